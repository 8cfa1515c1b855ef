/*
 * Stands in for the window host in tests and lets a test script its answers through a table of
 * static functions. Constructing a ScriptedEditorHost puts its own address into the editor window
 * services, so calls made through that host pointer arrive at the overrides here. Each override
 * looks up its hook at the moment of the call, so a test may set or replace hooks before or after
 * the host is built. The host itself keeps no record of calls; a hook has to capture what a test
 * wants to check.
 */
#pragma once
// A document window's host for tests: each call goes to the function of the same
// name in EditorHooks when one is set, else to the do-nothing default.

#include "editor_window/EditorWindowHost.h"
#include "editor_window/EditorWindowServices.h"
#include "platform/ServicesOverride.h"

#include <functional>

// The hooks are static, shared by every host in the process and not reset by the host's
// constructor. One set in a test stays set until it is assigned nullptr.
struct EditorHooks {
    static inline std::function<void(const QString& path, int32_t& effect)> OpenDroppedFile;
    static inline std::function<bool(int32_t slot)> SaveOnClose;
    static inline std::function<bool(const QString& sideFile, int32_t slot)> SaveBookmarksOnClose;
    static inline std::function<void(int32_t slot)> StopPlaybackOf;
    static inline std::function<void(int32_t slot)> Activated;
    static inline std::function<void(int32_t slot)> Closed;
    static inline std::function<void()> RecentFilesMenuRebuild;
    static inline std::function<void(int32_t slot, int32_t character, int64_t pos)> PlayTimeBookmarkKey;
    static inline std::function<int32_t()> PlayMonkNo;
    static inline std::function<int32_t()> PlayStartPos;
    static inline std::function<bool(int32_t slot, BookmarkRec& rec)> EditBookmark;
    static inline std::function<bool(const std::vector<int16_t>& samples, int32_t bandCount, int32_t rate,
                                     int32_t bits, std::vector<int32_t>& levels)>
        BandLevels;
};

class ScriptedEditorHost final : public EditorWindowHost {
public:
    // services_ is already constructed when this body runs, so the pointer goes in through the
    // override.
    ScriptedEditorHost() { services_->host = this; }

    void OpenDroppedFile(const QString& path, int32_t& effect) override
    {
        // Zeroed before the hook runs, so the caller gets 0 when no hook is set or the hook leaves
        // effect alone.
        effect = 0;
        if (EditorHooks::OpenDroppedFile)
            EditorHooks::OpenDroppedFile(path, effect);
    }
    // Without a hook the answer is false; the test comes first because calling an empty
    // std::function throws.
    bool SaveOnClose(int32_t slot) override { return EditorHooks::SaveOnClose && EditorHooks::SaveOnClose(slot); }
    bool SaveBookmarksOnClose(const QString& sideFile, int32_t slot) override
    {
        return EditorHooks::SaveBookmarksOnClose && EditorHooks::SaveBookmarksOnClose(sideFile, slot);
    }
    void StopPlaybackOf(int32_t slot) override
    {
        if (EditorHooks::StopPlaybackOf)
            EditorHooks::StopPlaybackOf(slot);
    }
    void Activated(int32_t slot) override
    {
        if (EditorHooks::Activated)
            EditorHooks::Activated(slot);
    }
    void Closed(int32_t slot) override
    {
        if (EditorHooks::Closed)
            EditorHooks::Closed(slot);
    }
    void PlayTimeBookmarkKey(int32_t slot, int32_t character, int64_t pos) override
    {
        if (EditorHooks::PlayTimeBookmarkKey)
            EditorHooks::PlayTimeBookmarkKey(slot, character, pos);
    }
    int32_t PlayMonkNo() override { return EditorHooks::PlayMonkNo ? EditorHooks::PlayMonkNo() : 0; }
    int32_t PlayStartPos() override { return EditorHooks::PlayStartPos ? EditorHooks::PlayStartPos() : 0; }
    bool BandLevels(const std::vector<int16_t>& samples, int32_t bandCount, int32_t rate, int32_t bits,
                    std::vector<int32_t>& levels) override
    {
        // With no hook this returns false and levels stays as the caller passed it.
        return EditorHooks::BandLevels && EditorHooks::BandLevels(samples, bandCount, rate, bits, levels);
    }
    void RecentFilesMenuRebuild() override
    {
        if (EditorHooks::RecentFilesMenuRebuild)
            EditorHooks::RecentFilesMenuRebuild();
    }
    bool EditBookmark(int32_t slot, BookmarkRec& rec) override
    {
        // A hook edits rec in place; without one, rec is unchanged and the result is false.
        return EditorHooks::EditBookmark && EditorHooks::EditBookmark(slot, rec);
    }

private:
    ServicesOverride<EditorWindowServices> services_{editor_window::Services()};
};
