#pragma once
// What a document window hands to the program above it: opening, saving, play
// control and the recent-files menu. Start-up puts one host in EditorWindowServices;
// with none there (or a method not overridden) nothing is done, and where a
// window waits for an answer that counts as "not done".

#include "storage/BookmarkRec.h"

#include <QString>

#include <cstdint>
#include <vector>

class EditorWindowHost {
public:
    virtual ~EditorWindowHost() = default;

    // A file dropped on a window: its full path. Sets effect to 1 when the file was
    // opened, 0 when it was not.
    virtual void OpenDroppedFile(const QString& path, int32_t& effect) { (void)path, effect = 0; }

    // "Yes" to saving a changed document on close: save the slot with the save dialog
    // always shown (ActiveMonkNo is the slot by then). False when the user cancelled,
    // the save failed or none is available: the window then stays open, unchanged.
    virtual bool SaveOnClose(int32_t slot) { return (void)slot, false; }

    // "Yes" to saving changed bookmarks on close: write the slot's bookmarks to
    // sideFile (BookmarkSideFileName of the document's path). False when they could
    // not be written: the window then stays open.
    virtual bool SaveBookmarksOnClose(const QString& sideFile, int32_t slot) { return (void)sideFile, (void)slot, false; }

    // A window is closing: when the slot is the document last sent for playing, stop
    // playback and the position timer, and give the server time to stop.
    virtual void StopPlaybackOf(int32_t slot) { (void)slot; }

    // One of the play-time bookmark keys \ _ - * [ ( ] ) = or Backspace (8) typed in
    // the slot's window while that document plays; pos is the play position.
    virtual void PlayTimeBookmarkKey(int32_t slot, int32_t character, int64_t pos)
    {
        (void)slot, (void)character, (void)pos;
    }

    // The document last sent for playing (0 before the first play) and the first
    // sample of the range sent, from which the server counts its play position.
    virtual int32_t PlayMonkNo() { return 0; }
    virtual int32_t PlayStartPos() { return 0; }

    // A window became the active one; ActiveMonkNo is already the slot.
    virtual void Activated(int32_t slot) { (void)slot; }

    // A window was closed and its slot freed; ActiveMonkNo has already moved.
    virtual void Closed(int32_t slot) { (void)slot; }

    // A window has loaded: rebuild the recent-files menu without adding an entry.
    virtual void RecentFilesMenuRebuild() {}

    // The bookmark edit dialog in its edit mode on rec, a copy of a bookmark of the
    // document in slot: true when the user changed a field (rec then holds the
    // changes), false after Cancel or without a dialog (rec unchanged).
    virtual bool EditBookmark(int32_t slot, BookmarkRec& rec) { return (void)slot, (void)rec, false; }
    // The frequency displays' analysis, done by the effects engine above the window:
    // levels gets one mean absolute value per band, lowest band first, written afresh.
    // False when no engine is there; the displays then draw nothing.
    virtual bool BandLevels(const std::vector<int16_t>& samples, int32_t bandCount, int32_t rate, int32_t bits,
                            std::vector<int32_t>& levels)
    {
        return (void)samples, (void)bandCount, (void)rate, (void)bits, (void)levels, false;
    }
};

// EditorWindowServices' host; a do-nothing one while none is there.
EditorWindowHost& EditorHost();
