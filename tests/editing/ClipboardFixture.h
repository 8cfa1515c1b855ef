#pragma once
// Documents read from sox-made files into the program's own store, a main window,
// and the real QClipboard of the offscreen platform, for the clipboard and paste
// tests. Blocks are small, so every clip and document spans many of them.

#include "document/Monks.h"
#include "document/SettingsGlobals.h"
#include "editing/EditingHost.h"
#include "editing/EditingServices.h"
#include "editing/PrivateClipboard.h"
#include "formats/OpenSaveClass.h"
#include "platform/ServicesOverride.h"
#include "program/DocumentSlots.h"
#include "program/ProgramEditingHost.h"
#include "program/ProgramServices.h"
#include "shell/MotherFrm.h"
#include "storage/DiskSpace.h"
#include "storage/FileMemoClass.h"
#include "storage/Progress.h"
#include "storage/STD1.h"
#include "storage/StorageServices.h"
#include "storage/WaveBlockMod.h"

#include "../support/DocumentGlobals.h"
#include "../support/RawFiles.h"
#include "../support/ScriptedResponder.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using Samples = std::vector<int16_t>;

inline QString q(const char* s) { return QString::fromUtf8(s); }

// Samples per block of the program's store in these tests.
inline constexpr int32_t TestBlockSize = 700;

// A file made by sox's synth effect: two tones, so a lost or swapped channel shows.
inline void SoxSynth(const QString& path, int rate, int channels, int bits, int frames, const char* volume = "0.9")
{
    QStringList args{q("-D"), q("-R"), q("-r"), QString::number(rate), q("-c"), QString::number(channels), q("-n"),
                     q("-b"), QString::number(bits)};
    args << path << q("synth") << QString::number(frames) + q("s") << q("sine") << q("440") << q("sine")
         << q("1250") << q("vol") << q(volume);
    ASSERT_TRUE(RunTool(q("sox"), args)) << "sox could not make " << path.toStdString();
}

// sox with any arguments; the test fails when it does.
inline void Sox(const QStringList& args)
{
    ASSERT_TRUE(RunTool(q("sox"), args)) << "sox " << args.join(q(" ")).toStdString();
}

// A file's samples as sox decodes them, 16-bit, channels interleaved.
inline Samples SoxSamples(const QString& path)
{
    QByteArray out;
    EXPECT_TRUE(RunTool(q("sox"), {q("-D"), path, q("-t"), q("raw"), q("-e"), q("signed-integer"), q("-b"), q("16"),
                                   q("-L"), q("-")},
                        &out))
        << "sox could not read " << path.toStdString();
    return Int16sOf(out);
}

// Samples from..to of a document, channels interleaved, in its own units (8-bit
// documents hold byte - 128).
inline Samples DocSamples(FileMemoClass& d, int32_t from = 1, int32_t to = 0)
{
    if (to == 0)
        to = d.WavWaveINos;
    Samples l, r, v;
    if (to < from)
        return v;
    d.QuickBuffGet(from, to - from + 1, d.WavFmtChannel == 2 ? 0 : 1, l, r);
    for (int32_t i = 0; i <= to - from; ++i) {
        v.push_back(l[size_t(i)]);
        if (d.WavFmtChannel == 2)
            v.push_back(r[size_t(i)]);
    }
    return v;
}

// After a command that failed: the document, its undo stack and the block store as
// they were, and no bar left up.
inline void ExpectAsBefore(FileMemoClass& d, const Samples& before, WaveBlockMod& store, int32_t blocks)
{
    EXPECT_EQ(DocSamples(d), before);
    EXPECT_EQ(d.UndoCount(), 0);
    EXPECT_FALSE(d.DataChanged);
    EXPECT_EQ(store.BlockCount(), blocks);
    EXPECT_EQ(store.CheckConsistency(), "");
    EXPECT_FALSE(progress::Visible());
}

// The system clipboard's text.
inline QString ClipText() { return QGuiApplication::clipboard()->text(); }
inline void SetClipText(const QString& text) { QGuiApplication::clipboard()->setText(text); }

class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DocumentGlobalsReset(files.path(), work.path());
        ShowNewUserGuide = false;
        UndoOptionON = true;
        WaveBlockMod::Default().SetBlockSizeOverride(TestBlockSize);
        storageServices->diskFreeSpace = [] { return int64_t(1) << 50; };
        editingServices->host = &ProgramEditingHost::Instance();
        ClipboardReleaseOwn();
        QGuiApplication::clipboard()->clear();

        window = std::make_unique<MotherFrm>();
        window->Load();
        programServices->mainWindow = window.get();
        window->show();
    }

    void TearDown() override
    {
        for (int32_t n : MonksInUse()) {
            if (Monks[size_t(n)].FileMemo)
                Monks[size_t(n)].FileMemo->DataChanged = false;
            Monks[size_t(n)].Bookmarks.Changed = false;
            DocumentWindowClose(n);
        }
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MonksReset();
        ClipboardReleaseOwn();
        QGuiApplication::clipboard()->clear();
        window.reset();
        WaveBlockMod::Default().SetBlockSizeOverride(0);
        const std::string left = WaveBlockMod::Default().CheckConsistency();
        EXPECT_TRUE(left.empty()) << left;
    }

    QString file(const QString& name) const { return files.filePath(name); }

    // A document read from a file of the files folder; made active.
    int32_t open(const QString& name)
    {
        const int32_t slot = WindowNewFile(0);
        EXPECT_TRUE(WindowOpenFile(files.path(), name, slot)) << name.toStdString();
        ActiveMonkNo = slot;
        return slot;
    }

    // A sox-made document; made active.
    int32_t openSynth(const QString& name, int rate, int channels, int bits, int frames, const char* volume = "0.9")
    {
        SoxSynth(file(name), rate, channels, bits, frames, volume);
        return open(name);
    }

    static FileMemoClass& Doc(int32_t slot) { return *Monks[size_t(slot)].FileMemo; }

    // Selects from..to of a document on the channels of workChn (0 both, 1 left, 2 right).
    static void Select(int32_t slot, int32_t from, int32_t to, int32_t workChn)
    {
        MonkRecord& r = Monks[size_t(slot)];
        r.SelFrom = from;
        r.SelTo = to;
        r.SelBothChan = workChn == 0;
        r.SelChan = int16_t(workChn == 0 ? 1 : workChn);
    }

    // One channel (1 left, 2 right) of a document's samples from..to.
    static Samples Channel(int32_t slot, int channel, int32_t from = 1, int32_t to = 0)
    {
        const Samples all = DocSamples(Doc(slot), from, to);
        const int channels = Doc(slot).WavFmtChannel;
        Samples v;
        for (size_t i = size_t(channel - 1); i < all.size(); i += size_t(channels))
            v.push_back(all[i]);
        return v;
    }

    // Undoes the document's one step and checks that, written as undoneName, it is
    // byte for byte the file it was read from.
    void ExpectOneUndoRestores(int32_t slot, const QString& original, const QString& undoneName)
    {
        Doc(slot).Undo();
        EXPECT_FALSE(Doc(slot).HasUndoData());
        const QString undone = file(undoneName);
        ASSERT_TRUE(OpenSaveClass().FileWriteWave(Doc(slot), undone));
        EXPECT_EQ(ReadAllBytes(undone), ReadAllBytes(original));
    }

    // Copies from..to of a document's channels onto the private clipboard.
    static bool CopyRange(int32_t slot, int32_t from, int32_t to, int32_t workChn)
    {
        FileMemoClass& d = Doc(slot);
        std::unique_ptr<BlockCarrBuffClass> l, r;
        d.WaveCollectData(from, to, workChn, l, r);
        return ClipboardCopyWave(workChn, d.WavFmtBits, d.WavFmtFreq, l.get(), r.get());
    }

    ServicesOverride<StorageServices> storageServices{storage::Services()};
    ServicesOverride<EditingServices> editingServices{editing::Services()};
    ServicesOverride<ProgramServices> programServices{program::Services()};
    QTemporaryDir files;
    QTemporaryDir work;
    std::unique_ptr<MotherFrm> window;
};
