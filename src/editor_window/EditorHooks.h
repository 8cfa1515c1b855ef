#pragma once
// What the program installs for the document windows: the commands a window hands
// work to that live above it (opening, saving, play control, menus). An unset hook
// does nothing; where a window waits for an answer, unset counts as "not done".

#include <QString>

#include <cstdint>
#include <functional>

struct EditorHooks {
    // A file dropped on a window: its full path. Sets effect to 1 when the file was
    // opened, 0 when it was not.
    static inline std::function<void(const QString& path, int32_t& effect)> OpenDroppedFile;

    // "Yes" to saving a changed document on close: save the slot with the save dialog
    // always shown (ActiveMonkNo is the slot by then). False when the user cancelled,
    // the save failed or none is available: the window then stays open, unchanged.
    static inline std::function<bool(int32_t slot)> SaveOnClose;

    // "Yes" to saving changed bookmarks on close: write the slot's bookmarks to
    // sideFile (BookmarkSideFileName of the document's path). False when they could
    // not be written: the window then stays open.
    static inline std::function<bool(const QString& sideFile, int32_t slot)> SaveBookmarksOnClose;

    // A window is closing: when the slot is the document last sent for playing, stop
    // playback and the position timer, and give the server time to stop.
    static inline std::function<void(int32_t slot)> StopPlaybackOf;

    // A window became the active one; ActiveMonkNo is already the slot.
    static inline std::function<void(int32_t slot)> Activated;

    // A window was closed and its slot freed; ActiveMonkNo has already moved.
    static inline std::function<void(int32_t slot)> Closed;

    // A window has loaded: rebuild the recent-files menu without adding an entry.
    static inline std::function<void()> RecentFilesMenuRebuild;
};
