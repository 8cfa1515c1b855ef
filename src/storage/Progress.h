#pragma once
// The one progress indicator of the editor. Long operations run on the user-interface
// thread: they show it, report a fraction 0..1 and hide it. The engine only talks to
// this interface; the progress window puts itself in StorageServices::progress.

#include <cstdint>

// Bar colours by kind of work (0x00BBGGRR).
inline constexpr uint32_t ProgressColorRead = 25600;       // reading files, collecting ranges
inline constexpr uint32_t ProgressColorWrite = 255;        // writing files
inline constexpr uint32_t ProgressColorUndo = 0xFF0000;    // undoing
inline constexpr uint32_t ProgressColorProcess = 0x808000; // commands that process samples

class ProgressView {
public:
    virtual ~ProgressView() = default;
    virtual void ShowProgress(uint32_t barColor) = 0;
    // Redraws at fraction v (0 shows the waiting text, not a bar).
    virtual void SetProgress(float v) = 0;
    virtual void HideProgress() = 0;
};

namespace progress {
// Shows the indicator with the colour and the fraction 0.
void Show(uint32_t barColor);
void Set(float v);
// The last fraction set; parts of a larger job add their own share to it.
float Get();
void Hide();
bool Visible();
uint32_t BarColor();

// Shows the indicator for the life of a scope.
class Scope {
public:
    explicit Scope(uint32_t barColor) { Show(barColor); }
    ~Scope() { Hide(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};
} // namespace progress
