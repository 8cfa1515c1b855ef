#pragma once
// One document slot: the store, the window and everything known of the document
// outside its samples.

#include "storage/DocumentMarks.h"

#include <QString>
#include <array>
#include <cstdint>
#include <memory>

class FileMemoClass;
class WaveEditor_Frm;

inline constexpr int MonkHistSize = 51; // history entries 0..50

// The selection, view and bookmarks come from DocumentMarks, which the document
// store keeps in step with its edits.
struct MonkRecord : DocumentMarks {
    bool SlotFree = true;
    std::shared_ptr<FileMemoClass> FileMemo; // the document store
    WaveEditor_Frm* EditorFrm = nullptr;     // the document's window
    std::array<int32_t, MonkHistSize> ViewLenHist{};
    std::array<int32_t, MonkHistSize> ViewFromHist{};
    int32_t ViewHistIndex = 0; // 1..50, 0 before the first entry
    int32_t WavePicWidth = 0;  // pixels
    bool ViewWholeFile = false;
    std::array<int32_t, MonkHistSize> SelFromHist{};
    std::array<int32_t, MonkHistSize> SelToHist{};
    int32_t SelHistIndex = 0;
    int32_t ZoomFrom = 0;
    int32_t ZoomTo = 0;
    int32_t PlayFrom = 0; // quick-play range, also the range last played; 0 = none
    int32_t PlayTo = 0;
    bool SelBothChan = false;
    double XScale = 0; // pixels per sample
    double YScale = 0; // pixels per sample unit
    double CenterY = 0;
    double WaveHeight = 0;
    double BmBaseY = 0;
    double BmHeight = 0;
    int16_t SelChan = 0;        // 1 left, 2 right, while SelBothChan is false
    int32_t MouseMode = 0;      // 0 select, 1 second point, 2 set start, 3 set end, 7 draw
    int32_t MouseModeTemp = 0;  // wins when not 0: 4 zoom start, 5 zoom end, 6 zoom at click, 8 pan
    int32_t MouseModeShown = 0;
    bool CursorLineVisible = false;
    int32_t LastMouseButton = 0; // 1 left, 2 right
    bool Mp3ParamsChosen = false;
    QString FileName; // shown in the window title and in messages
    QString FilePath; // full path; the bookmark side file is derived from it
    // A new document never written to its file: its first Save always asks for a name,
    // even when a file of its default name exists.
    bool NeverWritten = false;
    // Opened through a decoder (a WAV layout read other than in place): its file holds
    // more than a save writes back, so a save asks for a name and asks before writing
    // over that file.
    bool SourceDecoded = false;
};
