#pragma once
// The one progress indicator of the editor. Long operations show it, report a
// fraction 0..1 and hide it. The engine only talks to this interface; the progress
// window puts itself in StorageServices::progress. Work moved to other threads
// reports through a ProgressLane, and the window's thread draws the lanes' sum.

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <vector>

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
    // Shows (on) or takes away a Cancel that calls progress::AskCancel. True when the
    // view shows it and keeps user input from the program's other windows meanwhile.
    virtual bool OfferCancel(bool on)
    {
        (void)on;
        return false;
    }
};

// One worker thread's part of the bar. While a lane's Scope lives on a thread, that
// thread's progress::Set and Get go to the lane and Show and Hide do nothing; the
// thread that owns the window reads Value. Stop makes the lane's next Set throw
// ProgressStopped, so a failure on one thread ends the work on the others.
class ProgressLane {
public:
    explicit ProgressLane(float start) : start_(start), value_(start) {}
    ProgressLane(const ProgressLane&) = delete;
    ProgressLane& operator=(const ProgressLane&) = delete;

    float Start() const { return start_; }
    float Value() const { return value_.load(std::memory_order_relaxed); }
    void Stop() { stop_.store(true, std::memory_order_relaxed); }
    // Stores v, or throws ProgressStopped once stopped.
    void Set(float v);

    class Scope {
    public:
        explicit Scope(ProgressLane& lane);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        ProgressLane* previous_;
    };

private:
    const float start_;
    std::atomic<float> value_;
    std::atomic<bool> stop_{false};
};

// One piece of work for a thread of its own, owning `share` of the bar from `start`.
struct ProgressLaneWork {
    float start = 0;
    float share = 0;
    std::function<void()> work;
};

// Thrown into a lane's work when another thread's work failed.
struct ProgressStopped : std::exception {
    const char* what() const noexcept override { return "stopped: another part of the command failed"; }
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

// Runs the works at once, each on a thread of its own with its own lane, while the
// calling thread only draws the bar (the lanes' progress summed, through its own
// Set, so a lane's thread may call it in turn) until all have ended. A failure
// stops the others at their next report; once all have ended, the first failure in
// the works' order that was not such a stop is thrown here.
void RunAtOnce(const std::vector<ProgressLaneWork>& works);

// A Cancel on the indicator for the life of the scope, for work on the window's
// thread that waits through Wait and asks CancelAsked between its steps. A new
// offer forgets an earlier request.
class CancelOffer {
public:
    CancelOffer();
    ~CancelOffer();
    CancelOffer(const CancelOffer&) = delete;
    CancelOffer& operator=(const CancelOffer&) = delete;
};
// What the indicator's Cancel does: CancelAsked is true until the offer ends, and a
// running Wait returns at once.
void AskCancel();
bool CancelAsked();
// Handles events for about ms milliseconds (timers, drawing; user input only while
// a view shows a Cancel and shields the other windows), or until a Cancel is asked.
// Without an application object it only sleeps.
void Wait(int ms);

// Shows the indicator for the life of a scope.
class Scope {
public:
    explicit Scope(uint32_t barColor) { Show(barColor); }
    ~Scope() { Hide(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};
} // namespace progress
