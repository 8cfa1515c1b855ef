#pragma once
// The program's side of what document windows hand upward: dropped files, the
// save on close and the recent-files menu.

#include "editor_window/EditorWindowHost.h"

class QWidget;

class ProgramEditorHost final : public EditorWindowHost {
public:
    static ProgramEditorHost& Instance();

    void OpenDroppedFile(const QString& path, int32_t& effect) override;
    bool SaveOnClose(int32_t slot) override;
    bool SaveBookmarksOnClose(const QString& sideFile, int32_t slot) override;
    void RecentFilesMenuRebuild() override;
    bool EditBookmark(int32_t slot, BookmarkRec& rec) override;
    int32_t PlayMonkNo() override;
    int32_t PlayStartPos() override;
    // Stops the server when slot is the document last sent for playing, then gives
    // it 400 ms to let go of the document's files.
    void StopPlaybackOf(int32_t slot) override;
    bool BandLevels(const std::vector<int16_t>& samples, int32_t bandCount, int32_t rate, int32_t bits,
                    std::vector<int32_t>& levels) override;
    void PlayTimeBookmarkKey(int32_t slot, int32_t character, int64_t pos) override;
};

// Bookmark side files for saves and for the list merge on load, with window as the
// choice window's parent.
void InstallBookmarkSideFiles(QWidget* window);
