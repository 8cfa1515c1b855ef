// The decoding's progress, its bounds, the room it asks for and its Cancel.

#include "CompressedWavFixture.h"

#include "formats/FormatsServices.h"
#include "formats/OpenSaveAcmClass.h"

#include "../support/ScriptedResponder.h"

#include <QTimer>

#include <functional>

namespace {

// ---------------------------------------------------------------- progress and settings

TEST_F(CompressedWav, LoadingMovesTheBarToFourFifthsWhileDecoding)
{
    const QString p = Ffmpeg(QStringLiteral("a.wav"), {QStringLiteral("-c:a"), QStringLiteral("adpcm_ms")}, 44100, 2, 2.0);
    ProgressLog log;
    ASSERT_TRUE(LoadWave(p));
    // One entry means that decoding and the reading after it share a single showing of the bar.
    EXPECT_EQ(log.shows, (std::vector<uint32_t>{ProgressColorRead}));
    // Decoding runs the bar up to 0.8; the block cutting then starts again from 0.
    const auto top = std::find(log.values.begin(), log.values.end(), 0.8f);
    // The search is for exactly 0.8f, so decoding has to land on its end value and not just near
    // it. The assertion also guards the iterator used below.
    ASSERT_NE(top, log.values.end());
    // The range ends at top + 1 so that the 0.8 itself is part of the check. Equal neighbours are
    // allowed, steps back are not.
    EXPECT_TRUE(std::is_sorted(log.values.begin(), top + 1));
    EXPECT_LE(*std::max_element(log.values.begin(), top + 1), 0.8f);
    ASSERT_NE(top + 1, log.values.end());
    EXPECT_EQ(*(top + 1), 0.0f);
    EXPECT_FALSE(progress::Visible());
}

// The last argument of AcmDecodeFile is the share of the bar that decoding may use, counted from
// where the bar stands: from 0.1 with a share of 0.5 it ends at 0.6.
TEST_F(CompressedWav, DecodingAddsItsShareToTheBarAndHidesOnlyWhatItShowed)
{
    const QString p = Ffmpeg(QStringLiteral("a.wav"), {QStringLiteral("-c:a"), QStringLiteral("pcm_mulaw")}, 8000, 1);
    struct Case {
        const char* name;
        bool shownBefore;
        float start;
    };
    for (const Case& c : {Case{"bar already shown at 0.1", true, 0.1f}, Case{"bar not shown", false, 0.0f}}) {
        SCOPED_TRACE(c.name);
        ProgressLog log;
        if (c.shownBefore) {
            progress::Show(ProgressColorRead);
            progress::Set(c.start);
        }
        // Drops the value set just above, so the checks below see what decoding reported. The
        // shows stay in the log.
        log.values.clear();
        const QString out = t.path(QStringLiteral("out.wav"));
        {
            // The block ends the decoder and closes the input before the bar and the written file
            // are looked at.
            OpenSaveAcmClass acm;
            ASSERT_TRUE(acm.HandleReady);
            const OpenedFile in(p);
            EXPECT_TRUE(acm.AcmDecodeFile(in.fd, out, 0.5f));
        }
        // One show in both cases, but from different callers: the test's own when the bar was up
        // already, the decoder's when it was not.
        EXPECT_EQ(log.shows.size(), 1u);
        ASSERT_FALSE(log.values.empty());
        EXPECT_EQ(log.values.back(), c.start + 0.5f);
        EXPECT_GE(*std::min_element(log.values.begin(), log.values.end()), c.start);
        // A bar that the caller put up has to outlive the decoding; one that the decoder put up
        // has to be gone.
        EXPECT_EQ(progress::Visible(), c.shownBefore);
        // The samples start after the 44 bytes of header in the decoded file.
        EXPECT_EQ(Int16sOf(ReadAllBytes(out).mid(44)), FfmpegS16(p));
        // Both cases use the same bar and the same output path, so each has to start with the bar
        // down and no file left over.
        progress::Hide();
        QFile::remove(out);
    }
}

TEST_F(CompressedWav, DecodingObjectWritesTheWindowSizeAndReportsFailuresWithoutBoxes)
{
    // Stores another value first, so that reading 196500 afterwards shows that making the object
    // wrote it.
    SettingWrite(QStringLiteral("Misc"), QStringLiteral("WindowSize"), QStringLiteral("1"));
    ScriptedResponder noBoxes;
    OpenSaveAcmClass acm;
    EXPECT_TRUE(acm.HandleReady);
    EXPECT_EQ(SettingRead(QStringLiteral("Misc"), QStringLiteral("WindowSize"), QString()), QStringLiteral("196500"));
    const OpenedFile text(Write(QStringLiteral("notes.wav"), QByteArray("no audio in here, only these words")));
    // The descriptor has to be good here, so that the failure comes from the content. A bad
    // descriptor is tried on its own below.
    ASSERT_GE(text.fd, 0);
    EXPECT_FALSE(acm.AcmDecodeFile(text.fd, t.path(QStringLiteral("o.wav")), 0.8f));
    EXPECT_FALSE(acm.LastError().isEmpty());
    EXPECT_FALSE(acm.AcmDecodeFile(text.fd, QString(), 0.8f)) << "decoding cannot start";
    EXPECT_FALSE(acm.AcmDecodeFile(-1, t.path(QStringLiteral("o.wav")), 0.8f)) << "no file to decode";
    EXPECT_TRUE(noBoxes.shown().empty());
}

// ---------------------------------------------------------------- size, room and stopping

const QString TooLarge = QStringLiteral("This wav file is too large\nOnly about 2GB will be opened");
// The rate at which Mp3Wav encodes. It turns seconds into frames below and has to change along
// with the fixture.
constexpr int Mp3Rate = 22050;


TEST_F(CompressedWav, DecodingStopsAtWhatTheReaderOpens)
{
    constexpr int64_t limit = 3 * 1048576;
    // Lowers the limit to 3 MiB (3145728 bytes) so that short files can pass it. The destructor of
    // Reset puts back 0 even when an assertion leaves the test early.
    formats::Services().waveLengthLimit = limit;
    struct Reset {
        ~Reset() { formats::Services().waveLengthLimit = 0; }
    } reset;
    const QString once = Mp3Wav(QStringLiteral("once.wav"), 30);
    const int64_t fact = FactCount(ReadAllBytes(once));
    // Thirty seconds are about 661500 frames or 1.3 MB: over 1 MiB, yet with the header still
    // under the limit, so the single file opens whole.
    ASSERT_GT(fact * 2, 1048576);
    ASSERT_LT(fact * 2 + 44, limit);
    struct Case {
        const char* name;
        QString path;
        std::vector<Box> boxes;
        int64_t frames; // opened, and decoded
    };
    // The limit counts the whole decoded file, header included: (3145728 - 44) / 2 gives 1572842
    // mono frames of two bytes.
    const Case cases[] = {
        // Four times the open limit: decoding ends there, and says so as a longer PCM file does.
        {"a data chunk repeated with its fact count", Mp3Wav(QStringLiteral("x8.wav"), 30, 8),
         {{Program, TooLarge}}, (limit - 44) / 2},
        // The reader keeps no more than the fact chunk counts: no more is decoded either.
        {"a data chunk repeated, the fact count as it was", Mp3Wav(QStringLiteral("x8once.wav"), 30, 8, false), {}, fact},
        {"a file within both", once, {}, fact},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WithBoxes(c.boxes, [&] { return LoadWave(c.path); }));
        EXPECT_EQ(doc.LenL(), c.frames);
        EXPECT_EQ(doc.WavFmtFreq, Mp3Rate);
        // The work folder has to hold exactly one file of the expected size. With no file,
        // value(0) gives an empty name and the comparison fails without reading out of range.
        EXPECT_EQ(WorkSizes(), QStringList(t.files().value(0) + QLatin1Char(' ') + QString::number(44 + 2 * c.frames)));
        EXPECT_EQ(DecodedFrames(), c.frames);
        // The document lets go of the decoded file before the store cleans up; the next case again
        // expects a single file in the folder.
        doc.StorageReset();
        t.store.FilesCleanUnused();
    }
}

TEST_F(CompressedWav, TheRoomForTheDecodedFileIsCheckedFirst)
{
    constexpr int64_t limit = 3 * 1048576;
    const QString previous = Ffmpeg(QStringLiteral("previous.wav"), {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")},
                                    8000, 1);
    ASSERT_TRUE(LoadWave(previous));
    // Kept to show that a refused load leaves the open document as it was.
    const Samples before = DocChannel(doc, 1);

    const QString once = Mp3Wav(QStringLiteral("once.wav"), 20);
    const int64_t fact = FactCount(ReadAllBytes(once));
    std::vector<Chunk> noFact = ChunksOf(ReadAllBytes(once));
    // Without the fact chunk there is no frame count to go by, so the size has to be worked out
    // from the data length and the byte rate.
    noFact.erase(std::remove_if(noFact.begin(), noFact.end(), [](const Chunk& c) { return c.id == "fact"; }),
                 noFact.end());
    const QString byRate = Write(QStringLiteral("norate.wav"), RiffOf(noFact));
    struct Case {
        const char* name;
        QString path;
        int64_t low, high; // bytes the check is asked for
    };
    // For the byte rate the bounds are 20 and 21 seconds of mono 16-bit sound, 882044 to 926144
    // bytes. The repeated file would need about 7 MB, so there the request has to be the limit
    // itself.
    const Case cases[] = {
        {"the fact count's frames", once, 44 + 2 * fact, 44 + 2 * fact},
        // 32 kbit/s for 20 seconds, give or take the coder's frame of padding.
        {"the data at the byte rate", byRate, 44 + 2 * 20 * Mp3Rate, 44 + 2 * 21 * Mp3Rate},
        {"more than the open limit", Mp3Wav(QStringLiteral("x8.wav"), 20, 8), limit, limit},
    };
    formats::Services().waveLengthLimit = limit;
    struct Reset {
        ~Reset() { formats::Services().waveLengthLimit = 0; }
    } reset;
    // Set only now, so that the previous file loaded with plenty of room. 100000 bytes is less
    // than any of the cases asks for.
    storageServices->diskFreeSpace = [] { return int64_t(100000); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DiskAnswer refuse(false);
        // The dialog lives for one pass, so the pointer is set again before each load.
        storageServices->diskSpaceDialog = &refuse;
        ProgressLog log;
        EXPECT_FALSE(WithBoxes({}, [&] { return LoadWave(c.path); }));
        ASSERT_EQ(refuse.asked.size(), 1u);
        EXPECT_GE(refuse.asked[0], c.low);
        EXPECT_LE(refuse.asked[0], c.high);
        // The question has to come before the progress window goes up.
        EXPECT_FALSE(refuse.barShown);
        EXPECT_EQ(t.files(), QStringList()) << "nothing is decoded";
        EXPECT_EQ(DocChannel(doc, 1), before);
        EXPECT_FALSE(progress::Visible());
        EXPECT_FALSE(Registered(c.path));
    }

    // Told to go on, the user gets the file (and the reader's own warning of low space).
    DiskAnswer goOn(true);
    storageServices->diskSpaceDialog = &goOn;
    ASSERT_TRUE(WithBoxes({{Program, QStringLiteral("Free disk space for this is low.")}},
                          [&] { return LoadWave(once); }));
    EXPECT_EQ(goOn.asked.size(), 1u);
    EXPECT_FALSE(goOn.barShown);
    // The same file that was refused in the first case now opens in full.
    EXPECT_EQ(doc.LenL(), fact);
}

TEST_F(CompressedWav, CancelFromTheProgressWindowLeavesNothingAndOpensNothing)
{
    const QString previous = Ffmpeg(QStringLiteral("previous.wav"), {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")},
                                    8000, 1);
    ASSERT_TRUE(LoadWave(previous));
    const Samples before = DocChannel(doc, 1);
    // Compared after the cancelled load, to show that it left no blocks taken in the store.
    const int inUse = BlocksInUse(t.store);
    // Twenty minutes: decoding has not ended when the bar first moves.
    const QString p = Mp3Wav(QStringLiteral("long.wav"), 60, 20);

    ProgressLog log;
    // The log presses Cancel at the first value above 0; a bar set to 0 does not trigger it.
    log.cancelAbove = 0;
    OpenSaveClass reader(t.store);
    EXPECT_FALSE(WithBoxes({}, [&] { return reader.FileLoadWave(doc, p); }));
    EXPECT_TRUE(reader.Cancelled) << "the caller would tell of a failure";
    // Cancel is offered once and withdrawn once, also when the load was cancelled.
    EXPECT_EQ(log.offers, (std::vector<bool>{true, false}));
    ASSERT_FALSE(log.values.empty());
    EXPECT_LT(*std::max_element(log.values.begin(), log.values.end()), 0.8f) << "decoding had ended";
    EXPECT_EQ(t.files(), QStringList());
    EXPECT_EQ(DocChannel(doc, 1), before);
    EXPECT_EQ(BlocksInUse(t.store), inUse);
    EXPECT_FALSE(progress::Visible());
    EXPECT_FALSE(Registered(p));
    EXPECT_FALSE(progress::CancelAsked()) << "the next offer starts afresh";

    // Without a Cancel the same file opens whole.
    ProgressLog plain;
    // The newer log is now the progress view, and its cancelAbove is still -1, so it never presses
    // Cancel. The reader is the same object, which shows that Cancelled is cleared by a new load.
    ASSERT_TRUE(WithBoxes({}, [&] { return reader.FileLoadWave(doc, p); }));
    EXPECT_FALSE(reader.Cancelled);
    EXPECT_EQ(doc.LenL(), FactCount(ReadAllBytes(p)));
}

TEST_F(CompressedWav, EventsAreHandledWhileDecoding)
{
    const QString p = Mp3Wav(QStringLiteral("long.wav"), 60, 10);
    ProgressLog log;
    // A zero-delay timer that comes back until it sees the decoding under way.
    bool loading = true;
    int ticks = 0;
    float seen = 0;
    std::function<void()> tick = [&] {
        ++ticks;
        // The bar is read only once the work folder holds a file, so a tick before the decoding
        // has begun leaves seen at 0.
        if (!t.files().isEmpty())
            seen = std::max(seen, progress::Get());
        // Queues itself again only until the first value above 0, so seen keeps the bar as it
        // stood at that moment.
        if (loading && seen == 0)
            QTimer::singleShot(0, tick);
    };
    // This only queues the timer; tick runs when something inside the load handles events.
    QTimer::singleShot(0, tick);
    ASSERT_TRUE(WithBoxes({}, [&] { return LoadWave(p); }));
    loading = false;
    // The tick count in the message tells a load that handled no events from one that handled them
    // only while the bar stood at 0.
    EXPECT_GT(seen, 0.0f) << ticks << " ticks, none while the bar moved";
    EXPECT_LT(seen, 0.8f);
}

} // namespace
