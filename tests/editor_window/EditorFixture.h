#pragma once
// Documents in slots of the document table, each with its window, for the window
// tests. Windows live in a host widget of their own, so sizes are exactly as set.

#include "document/Monks.h"
#include "document/SettingsGlobals.h"
#include "editor_window/PicturePane.h"
#include "editor_window/WaveEditor_Frm.h"
#include "shell/ObjColors.h"
#include "storage/FileMemoClass.h"

#include "../support/DocumentLoad.h"
#include "../support/ScriptedEditorHost.h"
#include "../support/TempStore.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MonksReset();
        savedColors_ = ObjColors;
        for (int32_t n = 1; n <= ObjColorSlots; ++n)
            ObjColors[size_t(n)] = DefaultObjColor(n);
        BmVisible = false;
        FrqScaleVisible = false;
        WaveFormDrawStyle = 2;
        EditorHooks::OpenDroppedFile = nullptr;
        EditorHooks::SaveOnClose = nullptr;
        EditorHooks::SaveBookmarksOnClose = nullptr;
        EditorHooks::StopPlaybackOf = nullptr;
        EditorHooks::Activated = nullptr;
        EditorHooks::Closed = nullptr;
        EditorHooks::RecentFilesMenuRebuild = nullptr;
        EditorHooks::BandLevels = nullptr;
        host_.resize(1600, 1200);
        host_.show();
    }

    void TearDown() override
    {
        for (const QPointer<WaveEditor_Frm>& w : windows_)
            delete w.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MonksReset();
        ObjColors = savedColors_;
        BmVisible = true;
        FrqScaleVisible = true;
        WaveFormDrawStyle = 3;
    }

    // A used slot with an empty store of the given format.
    int32_t NewDoc(int32_t channels = 1, int32_t bits = 16, int32_t rate = 44100)
    {
        const int32_t slot = MonkAppend();
        MonkRecord& rec = Monks[size_t(slot)];
        rec.SlotFree = false;
        rec.FileMemo = std::make_shared<FileMemoClass>(t.store);
        rec.FileMemo->WavFmtChannel = channels;
        rec.FileMemo->WavFmtBits = bits;
        rec.FileMemo->WavFmtFreq = rate;
        rec.FileMemo->ThisMonkNo = slot;
        rec.FileMemo->AttachSlot(&rec);
        rec.FileName = QStringLiteral("New.wav");
        return slot;
    }

    // The window of a slot, made and bound in the order the shell does, sized w x h,
    // showing the whole document.
    template <class Frm = WaveEditor_Frm>
    Frm* OpenWindow(int32_t slot, int w = 400, int h = 300)
    {
        auto* frm = new Frm(&host_);
        windows_.emplace_back(frm);
        frm->SetObjectColors();
        frm->ThisMonkNo = slot;
        MonkRecord& rec = Monks[size_t(slot)];
        rec.EditorFrm = frm;
        rec.ViewFrom = 1;
        rec.ViewLen = rec.FileMemo ? rec.FileMemo->WavWaveINos : 0;
        rec.ViewWholeFile = true;
        frm->resize(w, h);
        frm->show();
        frm->Refresh_Wave_View();
        return frm;
    }

    static FileMemoClass& Doc(int32_t slot) { return *Monks[size_t(slot)].FileMemo; }
    static MonkRecord& Rec(int32_t slot) { return Monks[size_t(slot)]; }

    TempStore t{64};
    QWidget host_;
    ScriptedEditorHost editorHost_;

private:
    std::vector<QPointer<WaveEditor_Frm>> windows_;
    std::array<int32_t, ObjColorSlots + 1> savedColors_{};
};
