// The recorder window in process on the offscreen platform: real capture through
// SDL's disk driver into real documents, Done and its undo, the hot keys, the
// automatic options, the format checks and the failures.

#include "CaptureInput.h"

#include "../editing/ClipboardFixture.h"
#include "../support/ModalDialogs.h"
#include "../support/PlatformWording.h"

#include "platform/SoundIn.h"
#include "recording/Recd_Frm.h"
#include "recording/RecordSettings.h"
#include "shell/CheckDx7Frm.h"
#include "storage/Numbers.h"
#include "storage/STD1.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QPointer>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

#include <cstdlib>
#include <functional>

namespace {

class RecorderTest : public ClipboardTest {
protected:
    void SetUp() override
    {
        ClipboardTest::SetUp();
        input = file(q("input.raw"));
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILEIN", QFile::encodeName(input).constData(), 1);
        ::setenv("SDL_DISKAUDIOFILE", QFile::encodeName(file(q("out.raw"))).constData(), 1);
        ::setenv("SDL_DISKAUDIODELAY", "10", 1);
        // Every recorder writes its settings on closing: each test starts from the defaults.
        ASSERT_TRUE(RecordSettingsWrite(RecordSettings{}));
    }

    void TearDown() override
    {
        if (rec)
            rec->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ClipboardTest::TearDown();
    }

    // The recorder for the active document, its driver chosen by dxVersion (7: path 1).
    Recd_Frm* openRecorder(int32_t dxVersion = 0)
    {
        rec = RecdFrmOf(window.get(), true);
        rec->DirectXMinorVersion = [dxVersion] { return dxVersion; };
        if (!rec->InitilizeForm())
            return nullptr;
        int32_t which = 0;
        rec->InitilizeDriver(which);
        rec->show();
        return rec;
    }

    // Waits (events flowing) until done() or a minute has passed.
    static bool waitFor(const std::function<bool()>& done)
    {
        QDeadlineTimer hang(60000);
        while (!done() && !hang.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        return done();
    }

    // Start, at least chunks chunks, Stop.
    void recordChunks(int chunks)
    {
        CaptureEngine& e = rec->Engine();
        rec->Start_Btn[0]->click();
        ASSERT_EQ(e.RecState, CaptureEngine::Recording);
        const int64_t target = int64_t(chunks) * rec->Sound().ChunkFrames();
        ASSERT_TRUE(waitFor([&] { return e.RecordedSamples >= target; }));
        rec->Start_Btn[2]->click();
        ASSERT_EQ(e.RecState, CaptureEngine::Ready);
        EXPECT_TRUE(rec->Done_Btn->isEnabled());
    }

    // Samples at..at+n-1 of one channel are a contiguous run of the input starting
    // at a whole chunk; returns the first input frame.
    static int64_t ExpectRunOfInput(const Samples& s, int bits, int channel, int chunkFrames, int64_t first = -1)
    {
        EXPECT_FALSE(s.empty());
        if (s.empty())
            return -1;
        if (first < 0) {
            // The counter repeats every 30000 (8-bit: 251) frames; chunks are whole frames,
            // so the start is the first chunk boundary whose value matches.
            for (int64_t i = 0; i < 30000L * 251 && first < 0; i += chunkFrames)
                if (Expected(bits, channel, i) == s[0])
                    first = i;
        }
        EXPECT_GE(first, 0);
        EXPECT_EQ(first % chunkFrames, 0);
        for (size_t j = 0; j < s.size(); ++j) {
            EXPECT_EQ(s[j], Expected(bits, channel, first + int64_t(j))) << "sample " << j;
            if (s[j] != Expected(bits, channel, first + int64_t(j)))
                break;
        }
        return first;
    }

    static int TmpFiles(const QString& folder)
    {
        return int(QDir(folder).entryList({q("tm*.tmp")}, QDir::Files).size());
    }

    QString input;
    QPointer<Recd_Frm> rec;
    ScriptedResponder boxes;
};

struct PathCase {
    const char* name;
    int bits, rate, channels;
    int32_t workChn; // 0 both, 1 left, 2 right
    int32_t dx;      // 7: path 1, 0: path 2
};

class RecorderPaths : public RecorderTest, public ::testing::WithParamInterface<PathCase> {};

// What the device delivered goes in at the insert point, whole chunks, in place,
// the rest of the document as it was; one undo step takes it back.
TEST_P(RecorderPaths, DoneInsertsExactlyWhatTheDeviceDelivered)
{
    const PathCase c = GetParam();
    const int32_t frames = 3000, P = 1234;
    const int32_t slot = openSynth(q("doc.wav"), c.rate, c.channels, c.bits, frames);
    const int recChannels = c.channels == 2 && c.workChn == 0 ? 2 : 1;
    ASSERT_TRUE(MakeInput(input, c.bits, recChannels, int64_t(c.rate) * 6));
    const Samples before = DocSamples(Doc(slot));
    Select(slot, P, P, c.workChn);
    ASSERT_NE(openRecorder(c.dx), nullptr);
    EXPECT_EQ(rec->CaptureKind, c.dx == 7 ? 1 : 2);
    EXPECT_EQ(rec->InsertPos, P);
    ASSERT_EQ(rec->Engine().RecState, CaptureEngine::Ready) << boxes.texts().toStdString();
    recordChunks(12);
    const int64_t n = rec->Engine().RecordedSamples;
    const int chunk = rec->Sound().ChunkFrames();
    EXPECT_EQ(n % chunk, 0);
    rec->Done_Btn->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(rec.isNull() || !rec->isVisible());
    rec = nullptr;
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(Doc(slot).UndoNameNewest(), q("Record"));

    for (int ch = 1; ch <= c.channels; ++ch) {
        const Samples orig = [&] {
            Samples v;
            for (size_t i = size_t(ch - 1); i < before.size(); i += size_t(c.channels))
                v.push_back(before[i]);
            return v;
        }();
        const bool received = c.workChn == 0 || c.workChn == ch;
        const Samples now = Channel(slot, ch, 1, received ? frames + int32_t(n) : frames);
        if (!received) {
            EXPECT_EQ(now, orig) << "channel " << ch << " must not change";
            continue;
        }
        ASSERT_EQ(int64_t(now.size()), frames + n);
        EXPECT_TRUE(std::equal(orig.begin(), orig.begin() + (P - 1), now.begin()));
        EXPECT_TRUE(std::equal(orig.begin() + (P - 1), orig.end(), now.begin() + (P - 1) + n));
        const Samples got(now.begin() + (P - 1), now.begin() + (P - 1) + n);
        // A stereo recording's right channel carries the input's right samples.
        const int inputChannel = recChannels == 2 && ch == 2 ? 1 : 0;
        ExpectRunOfInput(got, c.bits, inputChannel, chunk);
    }
    Doc(slot).Undo();
    EXPECT_EQ(DocSamples(Doc(slot)), before);
}

INSTANTIATE_TEST_SUITE_P(Table, RecorderPaths, ::testing::Values(
    PathCase{"Mono22050Path1", 16, 22050, 1, 1, 7},
    PathCase{"Stereo11025Path1", 16, 11025, 2, 0, 7},
    PathCase{"Stereo44100Path2", 16, 44100, 2, 0, 0},
    PathCase{"RightOnlyPath2", 16, 22050, 2, 2, 0},
    PathCase{"EightBitMonoPath2", 8, 11025, 1, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The hot-key example: key 2 (2 s) after 3.0 s, B after another 1.0 s.
TEST_F(RecorderTest, HotKeysInsertSilencesAndRecordedBookmarksInOneUndoStep)
{
    const int32_t frames = 1000, P = 501;
    const int32_t slot = openSynth(q("doc.wav"), 44100, 1, 16, frames);
    const Samples before = DocSamples(Doc(slot));
    Select(slot, P, P, 1);
    rec = RecdFrmOf(window.get(), true);
    ASSERT_TRUE(rec->InitilizeForm());
    rec->Settings().InsSilen = {false, true, false, false, false};
    rec->Settings().InsSilenVal[1] = 2;
    rec->Settings().HotBkMrkB = true;
    CaptureEngine& e = rec->Engine();
    e.RecState = CaptureEngine::Ready;
    rec->RecordStart();
    std::vector<int16_t> chunk(4410, 5000);
    auto feed = [&](int chunks) {
        for (int i = 0; i < chunks; ++i)
            e.ProcessDeviceChunk(reinterpret_cast<const uint8_t*>(chunk.data()), int64_t(chunk.size() * 2));
    };
    feed(30);
    QTest::keyClick(rec->Start_Btn[2], Qt::Key_2); // the window sees keys before its controls
    EXPECT_EQ(rec->SilenceMarkPos.size(), 1u);
    feed(10);
    QTest::keyClick(rec->TimeTxt[1], Qt::Key_B);
    QTest::keyClick(rec->TimeTxt[1], Qt::Key_3);   // slot 3 is off
    rec->RecordStop();
    rec->DoneClick();
    rec = nullptr;

    FileMemoClass& d = Doc(slot);
    const int32_t rate = 44100;
    ASSERT_EQ(d.WavWaveINos, frames + 4 * rate + 2 * rate);
    const Samples now = DocSamples(d);
    auto run = [&](int64_t from, int64_t len, int16_t v) {
        for (int64_t i = from; i < from + len; ++i)
            if (now[size_t(i)] != v)
                return false;
        return true;
    };
    EXPECT_TRUE(run(P - 1, 3 * rate, 5000));
    EXPECT_TRUE(run(P - 1 + 3 * rate, 2 * rate, 0));
    EXPECT_TRUE(run(P - 1 + 5 * rate, rate, 5000));
    EXPECT_TRUE(std::equal(before.begin() + (P - 1), before.end(), now.begin() + (P - 1) + 6 * rate));
    BookmarkSet& set = Monks[size_t(slot)].Bookmarks;
    ASSERT_EQ(set.Count, 1);
    const BookmarkRec& b = set.Item(1);
    EXPECT_EQ(b.Name, q("Recorded-1"));
    EXPECT_EQ(b.MarkFrom, P + 6 * rate);
    EXPECT_EQ(b.MarkTo, b.MarkFrom);
    EXPECT_EQ(b.MarkType, 1);
    EXPECT_EQ(b.MarkFloating, 1);
    EXPECT_EQ(b.Height, 60);
    EXPECT_EQ(b.Color, 0xFFFFFF);
    d.Undo();
    EXPECT_EQ(DocSamples(d), before);
    EXPECT_FALSE(d.HasUndoData());
}

// B then N one second later makes a range; N with no B before it does nothing;
// with their switches off, B and N do nothing at all.
TEST_F(RecorderTest, BookmarkKeysFollowTheirSwitches)
{
    const int32_t slot = openSynth(q("doc.wav"), 11025, 2, 16, 800);
    Select(slot, 1, 1, 0);
    rec = RecdFrmOf(window.get(), true);
    ASSERT_TRUE(rec->InitilizeForm());
    CaptureEngine& e = rec->Engine();
    e.RecState = CaptureEngine::Ready;
    rec->RecordStart();
    std::vector<int16_t> chunk(2 * 1103, 100);
    auto feed = [&](int chunks) {
        for (int i = 0; i < chunks; ++i)
            e.ProcessDeviceChunk(reinterpret_cast<const uint8_t*>(chunk.data()), int64_t(chunk.size() * 2));
    };
    rec->Settings().HotBkMrkB = false;
    rec->Settings().HotBkMrkN = false;
    rec->HotKey(Qt::Key_B);
    EXPECT_TRUE(rec->HotMarkFrom.empty());
    rec->Settings().HotBkMrkB = true;
    rec->HotKey(Qt::Key_N);
    feed(2);
    rec->HotKey(Qt::Key_B);
    feed(10);
    rec->HotKey(Qt::Key_N); // N off: the mark stays a flag
    ASSERT_EQ(rec->HotMarkTo.size(), 1u);
    EXPECT_EQ(rec->HotMarkTo[0], rec->HotMarkFrom[0]);
    rec->Settings().HotBkMrkN = true;
    rec->HotKey(Qt::Key_N);
    EXPECT_EQ(rec->HotMarkFrom[0], 2 * 1103);
    EXPECT_EQ(rec->HotMarkTo[0], 12 * 1103);
    rec->RecordStop();
    rec->DoneClick();
    rec = nullptr;
    const BookmarkRec& b = Monks[size_t(slot)].Bookmarks.Item(1);
    EXPECT_EQ(b.MarkType, 2);
    EXPECT_EQ(b.MarkTo - b.MarkFrom, 10 * 1103);
}

// Start then Stop at once still inserts the one silent sample per channel.
TEST_F(RecorderTest, StopAtOnceInsertsOneSilentSample)
{
    const int32_t slot = openSynth(q("doc.wav"), 22050, 2, 16, 500);
    Select(slot, 10, 10, 0);
    rec = RecdFrmOf(window.get(), true);
    ASSERT_TRUE(rec->InitilizeForm());
    rec->Engine().RecState = CaptureEngine::Ready;
    rec->RecordStart();
    rec->RecordStop();
    rec->DoneClick();
    rec = nullptr;
    EXPECT_EQ(Doc(slot).WavWaveINos, 501);
    EXPECT_EQ(Channel(slot, 1, 10, 10), Samples{0});
    EXPECT_EQ(Channel(slot, 2, 10, 10), Samples{0});
}

TEST_F(RecorderTest, RecordTimeThreeSecondsHoldsExactlyThirtyChunks)
{
    const int32_t slot = openSynth(q("doc.wav"), 22050, 1, 16, 400);
    Select(slot, 1, 1, 1);
    ASSERT_TRUE(MakeInput(input, 16, 1, 22050 * 8));
    ASSERT_NE(openRecorder(7), nullptr);
    CaptureEngine& e = rec->Engine();
    e.StopAfterRecfor = true;
    e.RecordTime = 3;
    rec->Start_Btn[0]->click();
    ASSERT_TRUE(waitFor([&] { return e.RecState == CaptureEngine::Ready; }));
    EXPECT_EQ(e.RecordedSamples, 30 * 2205);
    EXPECT_EQ(rec->Rec_Stat_Lbl->text(), q("Recording Done"));
    EXPECT_EQ(rec->Start_Btn[0]->text(), q("Restart"));
    rec->Done_Btn->click();
    rec = nullptr;
    EXPECT_EQ(Doc(slot).WavWaveINos, 400 + 30 * 2205);
    ExpectRunOfInput(Channel(slot, 1, 1, 30 * 2205), 16, 0, 2205);
}

// Sound, then silence: pause after 1 s of it, continue when sound returns; then
// the input's end is silence for good and stop after silence ends it.
TEST_F(RecorderTest, PauseAndStopOnSilenceContinueOnSound)
{
    const int rate = 22050, chunk = 2205;
    const int32_t slot = openSynth(q("doc.wav"), rate, 1, 16, 400);
    Select(slot, 1, 1, 1);
    ASSERT_TRUE(MakeInput(input, 16, 1, int64_t(rate) * 6, int64_t(rate) * 2, int64_t(rate) * 4));
    ASSERT_NE(openRecorder(0), nullptr);
    CaptureEngine& e = rec->Engine();
    rec->SilenthresSlider->setValue(1);
    EXPECT_FLOAT_EQ(e.Silenthreshold, 0.01f);
    e.PauseIfSilentfor = true;
    e.PauseTime = 1;
    e.ContinWhenNotSilen = true;
    e.StopIfSilentfor = false;
    // Start at the input's first frame: the device is reopened from its start.
    rec->CaptureHalt();
    int32_t which = 2;
    rec->InitilizeDriver(which);
    rec->Start_Btn[0]->click();
    bool paused = false;
    ASSERT_TRUE(waitFor([&] {
        paused = paused || e.RecState == CaptureEngine::Paused;
        return paused && e.RecState == CaptureEngine::Recording;
    }));
    EXPECT_EQ(rec->Start_Btn[1]->text(), q("Pause"));
    e.StopIfSilentfor = true;
    e.StopTime = 1;
    ASSERT_TRUE(waitFor([&] { return e.RecState == CaptureEngine::Ready; }));
    EXPECT_FALSE(rec->Dur_Lbl[0]->text().endsWith(q(" [P]")));
    const int64_t n = e.RecordedSamples;
    EXPECT_EQ(n % chunk, 0);
    rec->Done_Btn->click();
    rec = nullptr;
    // Sound from 0, 1 s of the silence kept, the pause, then sound again from 4 s
    // (plus the chunk that sounded), then 1 s of the final silence.
    const Samples got = Channel(slot, 1, 1, int32_t(n));
    int64_t i = 0;
    while (i < n && got[size_t(i)] != 0)
        ++i;
    EXPECT_GE(i, chunk);
    ExpectRunOfInput(Samples(got.begin(), got.begin() + i), 16, 0, chunk);
    int64_t silent = 0;
    while (i < n && got[size_t(i)] == 0)
        ++i, ++silent;
    // The chunk that reached the pause time is not kept.
    EXPECT_EQ(silent % chunk, 0);
    EXPECT_GE(silent, 9 * chunk);
    EXPECT_LE(silent, 10 * chunk);
    const int64_t resume = i;
    while (i < n && got[size_t(i)] != 0)
        ++i;
    EXPECT_GT(i, resume);
    ExpectRunOfInput(Samples(got.begin() + resume, got.begin() + i), 16, 0, chunk, int64_t(rate) * 4);
    // The final silence, up to the chunk that stopped it.
    EXPECT_GE(n - i, 9 * chunk);
    EXPECT_LE(n - i, 10 * chunk);
}

TEST_F(RecorderTest, TimedStartBeginsAtTheClockTime)
{
    const int32_t slot = openSynth(q("doc.wav"), 22050, 1, 16, 400);
    Select(slot, 1, 1, 1);
    ASSERT_TRUE(MakeInput(input, 16, 1, 22050 * 30));
    ASSERT_NE(openRecorder(0), nullptr);
    CaptureEngine& e = rec->Engine();
    const float now = e.Clock();
    if (now > 86390)
        GTEST_SKIP() << "too close to midnight";
    e.StartRecAtTime = std::ceil(now) + 2;
    e.StartRecordAt = true;
    ASSERT_TRUE(waitFor([&] { return e.RecState == CaptureEngine::Recording; }));
    EXPECT_GE(e.Clock(), e.StartRecAtTime);
    EXPECT_EQ(rec->Rec_Stat_Lbl->text(), q("Now Recording"));
    ASSERT_TRUE(waitFor([&] { return e.RecordedSamples >= 5 * 2205; }));
    rec->Start_Btn[2]->click();
    const int64_t n = e.RecordedSamples;
    rec->Done_Btn->click();
    rec = nullptr;
    ExpectRunOfInput(Channel(slot, 1, 1, int32_t(n)), 16, 0, 2205);
}

// An 8-bit document on path 1: not supported there, with the six formats listed;
// path 2 then records it.
TEST_F(RecorderTest, EightBitDocumentNeedsPathTwo)
{
    const int32_t slot = openSynth(q("doc.wav"), 22050, 1, 8, 400);
    Select(slot, 1, 1, 1);
    ASSERT_TRUE(MakeInput(input, 8, 1, 22050 * 6));
    boxes.answer(vbOK);
    ASSERT_NE(openRecorder(7), nullptr);
    EXPECT_EQ(rec->FmtSup_Lbl->text(), q("Format not supported"));
    EXPECT_FALSE(rec->Start_Btn[0]->isEnabled());
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text,
              q("Format not supported for recording\r\nYou may try changing the device\r\nOr change the format "
                "before recording\r\n\r\nSupported formats:\r\n11.025 kHz, mono, 16-bit\r\n11.025 kHz, stereo, "
                "16-bit\r\n22.05 kHz, mono, 16-bit\r\n22.05 kHz, stereo, 16-bit\r\n44.1 kHz, mono, 16-bit\r\n"
                "44.1 kHz, stereo, 16-bit"));
    rec->Dx7OrApiOpn[2]->click();
    EXPECT_EQ(rec->Rec_Stat_Lbl->text(), q("Please wait.."));
    EXPECT_FALSE(rec->SrcFrame->isEnabled());
    ASSERT_TRUE(waitFor([&] { return rec->Engine().RecState == CaptureEngine::Ready; }));
    EXPECT_TRUE(rec->SrcFrame->isEnabled());
    EXPECT_EQ(rec->FmtSup_Lbl->text(), q("Format supported"));
    recordChunks(5);
    const int64_t n = rec->Engine().RecordedSamples;
    rec->Done_Btn->click();
    rec = nullptr;
    ExpectRunOfInput(Channel(slot, 1, 1, int32_t(n)), 8, 0, 2205);
}

TEST_F(RecorderTest, NoDeviceLeavesStartDisabledAndCancelLeavesNoTrace)
{
    const int32_t slot = openSynth(q("doc.wav"), 22050, 1, 16, 400);
    Select(slot, 1, 1, 1);
    const Samples before = DocSamples(Doc(slot));
    const int tmpBefore = TmpFiles(AppTmpDir);
    rec = RecdFrmOf(window.get(), true);
    rec->CaptureDevices = [] { return QStringList(); };
    rec->DirectXMinorVersion = [] { return 0; };
    ASSERT_TRUE(rec->InitilizeForm());
    int32_t which = 0;
    boxes.answer(vbOK);
    rec->InitilizeDriver(which);
    EXPECT_EQ(which, 2);
    EXPECT_EQ(rec->Rec_Stat_Lbl->text(), q("Audio Device not found"));
    EXPECT_EQ(boxes.texts(), q("No audio device found\r\n(Open audio device for recording - failed)"));
    EXPECT_FALSE(rec->Start_Btn[0]->isEnabled());
    EXPECT_EQ(rec->Engine().RecState, CaptureEngine::Idle);
    window->hide();
    rec->show();
    rec->Cancel_Btn->click();
    rec = nullptr;
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(DocSamples(Doc(slot)), before);
    EXPECT_FALSE(Doc(slot).HasUndoData());
    EXPECT_EQ(TmpFiles(AppTmpDir), tmpBefore);
}

// The capture paths are named by what each records, and the first path without a
// sound device shows the sound system notice.
TEST_F(RecorderTest, CapturePathsAreNamedByWhatTheyRecord)
{
    const int32_t slot = openSynth(q("doc.wav"), 22050, 1, 16, 400);
    Select(slot, 1, 1, 1);
    ASSERT_TRUE(MakeInput(input, 16, 1, 22050));
    rec = RecdFrmOf(window.get(), true);
    rec->DirectXMinorVersion = [] { return 0; };
    ASSERT_TRUE(rec->InitilizeForm());
    EXPECT_EQ(rec->Dx7OrApiOpn[1]->text(), q("Record 16-bit at 11025, 22050 or 44100 Hz"));
    EXPECT_EQ(rec->Dx7OrApiOpn[2]->text(), q("Record in any format"));
    EXPECT_EQ(rec->Dx7OrApiOpn[1]->property("recHint").toString(),
              q("To record 16-bit sound at 11025, 22050 or 44100 Hz; another format is refused before the device "
                "opens"));
    EXPECT_EQ(rec->Dx7OrApiOpn[2]->property("recHint").toString(),
              q("To record in the document's format, whatever it is, when the device takes it"));
    QStringList notice;
    OnModal<CheckDx7Frm>(rec, [&](CheckDx7Frm* d) {
        notice = TextsNamingWindowsParts(d);
        d->accept();
    });
    int32_t which = 1;
    rec->InitilizeDriver(which);
    EXPECT_EQ(notice, QStringList());
    EXPECT_EQ(rec->Rec_Stat_Lbl->text(), q("Need the SDL2 sound system to use this drive"));
    EXPECT_EQ(TextsNamingWindowsParts(rec), QStringList());
}

TEST_F(RecorderTest, DeviceThatWillNotOpenIsReported)
{
    const int32_t slot = openSynth(q("doc.wav"), 22050, 1, 16, 400);
    Select(slot, 1, 1, 1);
    // No input file: the disk driver refuses the open.
    boxes.answer(vbOK);
    ASSERT_NE(openRecorder(0), nullptr);
    EXPECT_EQ(rec->Rec_Stat_Lbl->text(), q("Failed to open device"));
    EXPECT_EQ(boxes.texts(), q("Unable to open audio device.\r\n(Open audio device for recording - failed)"));
    EXPECT_FALSE(rec->Start_Btn[0]->isEnabled());
    EXPECT_EQ(rec->CaptureKind, 0);
}

// A document emptied by deleting all of it: the selection step has nothing to ask.
TEST_F(RecorderTest, EmptyDocumentRecordsFromItsStart)
{
    const int32_t slot = WindowNewFile(0, 22050, 16, 2, 5000);
    ActiveMonkNo = slot;
    ASSERT_TRUE(Doc(slot).WaveDataDelete(1, 0, 5000, q("Delete"), true));
    ASSERT_EQ(Doc(slot).WavWaveINos, 0);
    ASSERT_TRUE(MakeInput(input, 16, 2, 22050 * 6));
    ASSERT_NE(openRecorder(7), nullptr);
    EXPECT_EQ(rec->InsertPos, 1);
    EXPECT_EQ(rec->InsertChn, 0);
    recordChunks(4);
    const int64_t n = rec->Engine().RecordedSamples;
    rec->Done_Btn->click();
    rec = nullptr;
    ASSERT_EQ(Doc(slot).WavWaveINos, n);
    const int64_t first = ExpectRunOfInput(Channel(slot, 1), 16, 0, 2205);
    ExpectRunOfInput(Channel(slot, 2), 16, 1, 2205, first);
}

// Stored values out of their limits are shown corrected and written back corrected,
// each in its own format.
TEST_F(RecorderTest, OutOfRangeKeysAreShownCorrectedAndWrittenBack)
{
    const int32_t slot = openSynth(q("doc.wav"), 22050, 1, 16, 400);
    Select(slot, 1, 1, 1);
    ASSERT_TRUE(MakeInput(input, 16, 1, 22050 * 4));
    ASSERT_TRUE(SettingWriteMany(q("Record"), {{q("StartRecAtTime"), q("1e99")}, {q("RecordTime"), q("-5")},
                                               {q("StopTime"), q("abc")}, {q("PauseTime"), q("99999")},
                                               {q("Silenthreshold"), q("nan")}, {q("InsSilen"), q("1,1")},
                                               {q("InsSilenVal"), q("0,500")}, {q("ApiDiv"), q("1e99")}}));
    ASSERT_NE(openRecorder(0), nullptr);
    EXPECT_EQ(rec->TimeTxt[0]->text(), SecondsToTimeText(0));
    EXPECT_EQ(rec->TimeTxt[1]->text(), SecondsToTimeText(300));
    EXPECT_EQ(rec->TimeTxt[2]->text(), SecondsToTimeText(30));
    EXPECT_EQ(rec->TimeTxt[3]->text(), SecondsToTimeText(3600));
    EXPECT_EQ(rec->SilenthresSlider->value(), 1);
    EXPECT_EQ(rec->MoreOpnsBtn->text(), q("More Options *"));
    EXPECT_EQ(rec->DxDivLstCmb->currentIndex(), 0);
    EXPECT_EQ(rec->Engine().RecState, CaptureEngine::Ready);
    // A typed time is limited the same way when the box is left.
    rec->TimeTxt[1]->setText(q("30:00:00"));
    emit rec->TimeTxt[1]->editingFinished();
    EXPECT_EQ(rec->TimeTxt[1]->text(), SecondsToTimeText(86400));
    EXPECT_FLOAT_EQ(rec->Engine().RecordTime, 86400);
    rec->close();
    rec = nullptr;
    auto key = [](const char* k) { return SettingRead(q("Record"), q(k), q("missing")); };
    EXPECT_EQ(key("StartRecAtTime"), q("0"));
    EXPECT_EQ(key("RecordTime"), q("86400"));
    EXPECT_EQ(key("StopTime"), q("30"));
    EXPECT_EQ(key("PauseTime"), q("3600"));
    EXPECT_EQ(key("Silenthreshold"), q(".01"));
    EXPECT_EQ(key("InsSilen"), q("1,1,0,0,0"));
    EXPECT_EQ(key("InsSilenVal"), q("0.10,100.00,3.00,4.00,10.00"));
    EXPECT_EQ(key("ApiDiv"), q("1"));
}

// A document near the longest length: the recording stops with a message before
// it would pass it, a silence key past it is ignored, and Done inserts what was kept.
TEST_F(RecorderTest, RecordingStopsBeforeTheDocumentPassesItsLongestLength)
{
    const int64_t max = 2147483647;
    const auto start = int32_t(max - 5 * 2205 - 100);
    const int32_t slot = WindowNewFile(0, 22050, 16, 1, start);
    ActiveMonkNo = slot;
    Select(slot, 1, 1, 1);
    ASSERT_TRUE(MakeInput(input, 16, 1, 22050 * 4));
    ASSERT_NE(openRecorder(0), nullptr);
    rec->Settings().InsSilen = {true, false, false, false, false};
    rec->Settings().InsSilenVal[0] = 10;
    boxes.answer(vbOK);
    rec->Start_Btn[0]->click();
    CaptureEngine& e = rec->Engine();
    ASSERT_TRUE(waitFor([&] { return e.RecState == CaptureEngine::Ready; }));
    EXPECT_EQ(boxes.texts(), q("Recording stopped: the document cannot hold a longer recording."));
    EXPECT_EQ(e.RecordedSamples, 5 * 2205);
    rec->HotKey(Qt::Key_1);
    EXPECT_TRUE(rec->SilenceMarkPos.empty());
    rec->Done_Btn->click();
    rec = nullptr;
    EXPECT_EQ(Doc(slot).WavWaveINos, int64_t(start) + 5 * 2205);
    ExpectRunOfInput(Channel(slot, 1, 1, 5 * 2205), 16, 0, 2205);
}

// Done that fails takes its insert back, says why, and returns to the recorder
// with the recording kept and Done enabled.
TEST_F(RecorderTest, FailedDoneLeavesTheDocumentAndReturnsToTheRecorder)
{
    const int32_t slot = openSynth(q("doc.wav"), 22050, 1, 16, 400);
    Select(slot, 100, 100, 1);
    const Samples before = DocSamples(Doc(slot));
    const int32_t undoBefore = Doc(slot).UndoCount();
    rec = RecdFrmOf(window.get(), true);
    rec->CaptureDevices = [] { return QStringList(); };
    rec->DirectXMinorVersion = [] { return 0; };
    ASSERT_TRUE(rec->InitilizeForm());
    CaptureEngine& e = rec->Engine();
    e.RecState = CaptureEngine::Ready;
    const QStringList filesBefore = QDir(AppTmpDir).entryList({q("tm*.tmp")}, QDir::Files);
    rec->RecordStart();
    std::vector<int16_t> chunk(2205, 700);
    for (int i = 0; i < 3; ++i)
        e.ProcessDeviceChunk(reinterpret_cast<const uint8_t*>(chunk.data()), int64_t(chunk.size() * 2));
    rec->RecordStop();
    rec->show();
    // The recording's file taken away while its last samples are still in memory.
    int removed = 0;
    for (const QString& f : QDir(AppTmpDir).entryList({q("tm*.tmp")}, QDir::Files))
        if (!filesBefore.contains(f))
            removed += QFile::remove(QDir(AppTmpDir).filePath(f)) ? 1 : 0;
    ASSERT_EQ(removed, 1);
    boxes.answer(vbOK);
    boxes.answer(vbOK);
    rec->DoneClick();
    ASSERT_FALSE(rec.isNull());
    EXPECT_TRUE(rec->isVisible());
    EXPECT_TRUE(rec->Done_Btn->isEnabled());
    ASSERT_GE(boxes.shown().size(), 1u);
    EXPECT_TRUE(boxes.shown()[0].text.contains(q("Cannot open"))) << boxes.texts().toStdString();
    EXPECT_EQ(DocSamples(Doc(slot)), before);
    EXPECT_EQ(Doc(slot).UndoCount(), undoBefore);
}

} // namespace
