// MP3 and WMA through the real outside programs (lame, and ffmpeg behind the wmaenc
// wrapper), the program finder, the temporary WAV names and the process runner.
// The dialogs are replaced by fakes behind the engine's asker interfaces.

#include "formats/FormatsServices.h"
#include "formats/OpenSaveClass.h"
#include "platform/ServicesOverride.h"
#include "storage/StorageServices.h"

#include "document/Monks.h"
#include "platform/Fd.h"
#include "platform/HeldFolder.h"
#include "platform/PlatformServices.h"
#include "platform/Process.h"
#include "platform/ReplaceFile.h"
#include "platform/System.h"
#include "storage/DiskSpace.h"
#include "storage/FileMemoClass.h"
#include "storage/Progress.h"
#include "storage/STD1.h"

#include "../support/CancelPresser.h"
#include "../support/ChildProcess.h"
#include "../support/OtherUser.h"
#include "../support/RawFiles.h"
#include "../support/ScopedEnv.h"
#include "../support/ScriptedResponder.h"
#include "../support/StalledDecoder.h"
#include "../support/TempStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <random>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

// Reaches the private encoder steps.
struct EncodersTestAccess {
    static QString ExeNameGet(OpenSaveClass& os, int32_t which) { return os.EncoderExeNameGet(which); }
    static QString TempWavNameNew(OpenSaveClass& os) { return os.TempWavNameNew(); }
};

namespace {

using Samples = std::vector<int16_t>;

QString q(const char* s) { return QString::fromUtf8(s); }
QString num(int64_t v) { return QString::number(v); }

const QString Lame = q("/usr/bin/lame");
QString Wrapper() { return sys::ProgramDir() + q("/wmaenc"); }

// --- outside tools, run with argument lists ---

bool SoxSine(const QString& path, int rate, int channels, int frames)
{
    return RunTool(q("sox"), {q("-D"), q("-R"), q("-r"), num(rate), q("-c"), num(channels), q("-n"), q("-b"), q("16"),
                              path, q("synth"), num(frames) + q("s"), q("sine"), q("440"), q("sine"), q("1250")});
}

// The samples of a 16-bit PCM WAV's data chunk, interleaved.
Samples WavSamples(const QString& path)
{
    const QByteArray bytes = ReadAllBytes(path);
    const auto [at, size] = WavDataChunk(bytes);
    EXPECT_GT(at, 0) << "no data chunk in " << path.toStdString();
    return at > 0 ? Int16sOf(bytes.mid(at, size)) : Samples{};
}

std::map<QString, QString> Probe(const QString& path)
{
    QByteArray out;
    EXPECT_TRUE(RunTool(q("ffprobe"), {q("-v"), q("error"), q("-show_entries"),
                                       q("stream=codec_name,bit_rate,sample_rate,channels:format=duration"), q("-of"),
                                       q("default=nw=1"), q("file:") + QFileInfo(path).absoluteFilePath()},
                        &out))
        << "ffprobe could not read " << path.toStdString();
    std::map<QString, QString> v;
    for (const QByteArray& line : out.split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq > 0)
            v[QString::fromUtf8(line.left(eq))] = QString::fromUtf8(line.mid(eq + 1)).trimmed();
    }
    return v;
}

// Frames of the document, left and right interleaved.
Samples DocSamples(FileMemoClass& d)
{
    Samples l, r;
    d.QuickBuffGet(1, d.WavWaveINos, d.WavFmtChannel == 2 ? 0 : 1, l, r);
    if (d.WavFmtChannel == 1)
        return Samples(l.begin(), l.begin() + d.WavWaveINos);
    Samples v;
    for (int32_t i = 0; i < d.WavWaveINos; ++i) {
        v.push_back(l[size_t(i)]);
        v.push_back(r[size_t(i)]);
    }
    return v;
}

// All names in a folder, hidden ones too.
QStringList Entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// --- fakes for the dialogs ---

struct FakeChooser : EncoderAppChooser {
    std::vector<int32_t> asked;
    std::optional<QString> answer; // stored as the dialog's OK would; none: Cancel
    void ChooseEncoderApp(int32_t which) override
    {
        asked.push_back(which);
        if (answer)
            EncoderExeSettingWrite(which, *answer);
    }
};

struct FakeMp3Asker : Mp3ParamsAsker {
    struct Call {
        int32_t freq, bitRate, stereoMode;
    };
    std::vector<Call> calls;
    bool ok = true;
    int32_t pickBitRate = 0; // 0 keeps what was proposed
    int32_t pickMode = -1;
    bool AskMp3Params(int32_t freq, int32_t& bitRate, int32_t& stereoMode) override
    {
        calls.push_back({freq, bitRate, stereoMode});
        if (!ok)
            return false;
        if (pickBitRate)
            bitRate = pickBitRate;
        if (pickMode >= 0)
            stereoMode = pickMode;
        return true;
    }
};

struct FakeWmaAsker : WmaParamsAsker {
    struct Call {
        int32_t freq, channels, bitRate;
    };
    std::vector<Call> calls;
    bool ok = true;
    int32_t pick = 0;
    bool AskWmaParams(int32_t freq, int32_t channels, int32_t& bitRate) override
    {
        calls.push_back({freq, channels, bitRate});
        if (!ok)
            return false;
        if (pick)
            bitRate = pick;
        return true;
    }
};

struct FakeClipboard : ClipboardTextTarget {
    QStringList texts;
    void SetClipboardText(const QString& text) override { texts << text; }
};

// A work folder, a folder for the user's files, a document and the fakes installed,
// with the encoders found where the settings say.
class Encoders : public ::testing::Test {
protected:
    ServicesOverride<StorageServices> storageServices{storage::Services()};
    ServicesOverride<FormatsServices> formatsServices{formats::Services()};
    void SetUp() override
    {
        ASSERT_TRUE(user.isValid());
        storageServices->diskFreeSpace = [] { return int64_t(1) << 50; };
        formatsServices->encoderApp = &chooser;
        formatsServices->mp3Params = &mp3Asker;
        formatsServices->wmaParams = &wmaAsker;
        formatsServices->clipboardText = &clipboard;
        QFile::remove(ProgramIniPath());
        SettingWrite(q("Mp3"), q("ExeName"), Lame);
        SettingWrite(q("Mp3"), q("BitRate"), q("128"));
        SettingWrite(q("Mp3"), q("StereoMode"), q("0"));
        SettingWrite(q("Wma"), q("WM8EUTILExe"), Wrapper());
        SettingWrite(q("Wma"), q("BitRate"), q("128000"));
        doc.AttachSlot(&slot);
    }

    QString userPath(const QString& name) const { return user.filePath(name); }

    // The document holds a sine WAV made by sox, read in place as the WAV reader does.
    void LoadSine(int rate, int channels, int frames)
    {
        const QString wav = userPath(q("source-%1-%2.wav").arg(rate).arg(channels));
        ASSERT_TRUE(SoxSine(wav, rate, channels, frames));
        ASSERT_TRUE(OpenSaveClass(ts.store).FileLoadWave(doc, wav));
    }

    // Files the encoders left in the work folder (a document read from the user's
    // folder keeps none there).
    QStringList WorkLeftovers() const { return Entries(ts.dir.path()); }

    static QString Setting(const char* section, const char* key)
    {
        return SettingRead(q(section), q(key), q("(missing)"));
    }

    TempStore ts;
    QTemporaryDir user;
    FileMemoClass doc{ts.store};
    MonkRecord slot;
    FakeChooser chooser;
    FakeMp3Asker mp3Asker;
    FakeWmaAsker wmaAsker;
    FakeClipboard clipboard;
};

// The current folder for the length of a test, put back after.
struct CurrentDir {
    explicit CurrentDir(const QString& dir)
        : old(QDir::currentPath())
    {
        QDir::setCurrent(dir);
    }
    ~CurrentDir() { QDir::setCurrent(old); }
    QString old;
};

// ---------------------------------------------------------------- opening MP3

struct OpenCase {
    int rate, channels;
};

class Mp3Open : public Encoders, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(Mp3Open, HoldsTheSamplesLameDecodes)
{
    const auto [rate, channels] = GetParam();
    const QString wav = userPath(q("in.wav"));
    const QString mp3 = userPath(q("in.mp3"));
    const QString reference = userPath(q("reference.wav"));
    ASSERT_TRUE(SoxSine(wav, rate, channels, rate / 2));
    ASSERT_TRUE(RunTool(Lame, {q("--quiet"), wav, mp3}));
    ASSERT_TRUE(RunTool(Lame, {q("--quiet"), q("--decode"), mp3, reference}));
    const Samples expected = WavSamples(reference);
    ASSERT_FALSE(expected.empty());

    AuEncodingChoice = 3;
    ASSERT_TRUE(OpenSaveClass(ts.store).FileLoadMp3(doc, mp3));
    EXPECT_EQ(doc.WavFmtFreq, rate);
    EXPECT_EQ(doc.WavFmtChannel, channels);
    EXPECT_EQ(doc.WavFmtBits, 16);
    EXPECT_FALSE(doc.DataChanged);
    EXPECT_EQ(AuEncodingChoice, 0);
    EXPECT_EQ(DocSamples(doc), expected);
    // The decoded WAV is the document's source, read in place; the log is gone.
    EXPECT_NE(doc.OrgRoFileInUse, 0);
    const QStringList left = WorkLeftovers();
    ASSERT_EQ(left.size(), 1) << left.join(q(", ")).toStdString();
    EXPECT_TRUE(QRegularExpression(q("^tm\\d+\\.wav$")).match(left[0]).hasMatch()) << left[0].toStdString();
}

INSTANTIATE_TEST_SUITE_P(RatesAndChannels, Mp3Open,
                         ::testing::Values(OpenCase{44100, 2}, OpenCase{22050, 1}, OpenCase{8000, 1}),
                         [](const auto& info) {
                             return "Hz" + std::to_string(info.param.rate) + "_ch" + std::to_string(info.param.channels);
                         });

TEST_F(Encoders, UnreadableMp3FailsWithoutTouchingTheDocument)
{
    LoadSine(22050, 1, 3000);
    const Samples before = DocSamples(doc);
    const QString junk = userPath(q("junk.mp3"));
    QByteArray noise(6000, 0);
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919) % 253);
    ASSERT_TRUE(WriteAllBytes(junk, noise));

    // A file lame cannot read, and a decoder that fails.
    for (const QString& program : {Lame, q("/bin/false")}) {
        SCOPED_TRACE(program.toStdString());
        SettingWrite(q("Mp3"), q("ExeName"), program);
        ScriptedResponder boxes;
        boxes.answer(vbOK);
        EXPECT_FALSE(OpenSaveClass(ts.store).FileLoadMp3(doc, junk));
        EXPECT_EQ(boxes.texts(), q("Failed in decoding to intermediate wave file"));
        EXPECT_EQ(boxes.shown().at(0).title, q(ProgramTitle));
        EXPECT_EQ(DocSamples(doc), before);
        EXPECT_EQ(doc.WavFmtFreq, 22050);
        EXPECT_TRUE(WorkLeftovers().isEmpty()) << WorkLeftovers().join(q(", ")).toStdString();
    }
}

// A decoder that ends well but writes a WAV of a header alone, which the WAV reader
// refuses: lame does so for many a run of random bytes. The box names the user's file,
// not the WAV in the work folder.
TEST_F(Encoders, Mp3DecodedToNothingIsRefusedUnderItsOwnName)
{
    const QString junk = userPath(q("random.mp3"));
    std::mt19937 bytes(2);
    QByteArray noise(20000, 0);
    for (char& b : noise)
        b = char(bytes() & 0xFF);
    ASSERT_TRUE(WriteAllBytes(junk, noise));
    const QString header = userPath(q("header-only.wav"));
    ASSERT_TRUE(WriteAllBytes(header, QByteArray("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x22\x56\0\0"
                                                 "\x44\xac\0\0\x02\0\x10\0data\0\0\0\0",
                                                 44)));
    const QString standIn = userPath(q("header-only-decoder"));
    ASSERT_TRUE(
        WriteAllBytes(standIn, ("#!/bin/sh\nfor last; do :; done\ncat '" + header + "' > \"$last\"\n").toUtf8()));
    ASSERT_TRUE(QFile::setPermissions(standIn, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    for (const QString& program : {Lame, standIn}) {
        SCOPED_TRACE(program.toStdString());
        SettingWrite(q("Mp3"), q("ExeName"), program);
        ScriptedResponder boxes;
        boxes.answer(vbOK);
        boxes.answer(vbOK);
        EXPECT_FALSE(OpenSaveClass(ts.store).FileLoadMp3(doc, junk));
        ASSERT_EQ(boxes.shown().size(), 2u) << boxes.texts().toStdString();
        EXPECT_EQ(boxes.shown()[0].title, q("Error Loading ") + junk);
        EXPECT_EQ(boxes.shown()[0].text, q("No wave Data found in file"));
        EXPECT_EQ(boxes.shown()[1].text, q("Wave file loading failed"));
        EXPECT_TRUE(WorkLeftovers().isEmpty()) << WorkLeftovers().join(q(", ")).toStdString();
    }
}

// A decoding that would take a day (lame on a sparse file of terabytes) is ended by
// the progress window's Cancel: the decoder is killed and reaped, the WAV it was
// writing and its log go, no box is shown and the document is as it was. The next
// open decodes as ever.
TEST_F(Encoders, CancelledMp3DecodingEndsTheDecoderAndLeavesNothing)
{
    LoadSine(22050, 1, 3000);
    const Samples before = DocSamples(doc);
    const QString mp3 = userPath(q("song.mp3"));
    {
        QFile sparse(mp3);
        ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
        ASSERT_TRUE(sparse.resize(int64_t(1) << 30));
    }
    const StalledDecoder decoder(user.path());
    SettingWrite(q("Mp3"), q("ExeName"), decoder.path);
    CancelPresser view;
    storageServices->progress = &view;
    QStringList whilePressed;
    view.ready = [&] {
        if (decoder.Pid() == 0)
            return false;
        whilePressed = WorkLeftovers();
        return true;
    };

    ScriptedResponder boxes;
    OpenSaveClass reader(ts.store);
    EXPECT_FALSE(reader.FileLoadMp3(doc, mp3));
    ASSERT_TRUE(view.pressed) << "the decoder never wrote, or no Cancel was offered";
    EXPECT_TRUE(reader.Cancelled);
    EXPECT_TRUE(StalledDecoder::Gone(decoder.Pid())) << "the decoder runs on, or was not reaped";
    EXPECT_FALSE(decoder.Finished()) << "the decoder ended by itself: the Cancel did not stop it";
    EXPECT_EQ(boxes.texts(), QString());
    // While it ran, the work folder held the WAV it was writing and its log.
    const std::string pressedIn = whilePressed.join(q(", ")).toStdString();
    EXPECT_EQ(whilePressed.filter(QRegularExpression(q("^tm\\d+\\.wav$"))).size(), 1) << pressedIn;
    EXPECT_EQ(whilePressed.filter(QRegularExpression(q("^run-.*\\.log$"))).size(), 1) << pressedIn;
    EXPECT_TRUE(WorkLeftovers().isEmpty()) << WorkLeftovers().join(q(", ")).toStdString();
    EXPECT_EQ(DocSamples(doc), before);
    EXPECT_EQ(doc.WavFmtFreq, 22050);
    EXPECT_EQ(doc.WavFmtChannel, 1);
    EXPECT_EQ(view.offers, (std::vector<bool>{true, false}));
    EXPECT_FALSE(progress::Visible());
    EXPECT_FALSE(progress::CancelAsked());

    const QString wav = userPath(q("in.wav"));
    const QString real = userPath(q("real.mp3"));
    const QString reference = userPath(q("reference.wav"));
    ASSERT_TRUE(SoxSine(wav, 44100, 2, 22050));
    ASSERT_TRUE(RunTool(Lame, {q("--quiet"), wav, real}));
    ASSERT_TRUE(RunTool(Lame, {q("--quiet"), q("--decode"), real, reference}));
    SettingWrite(q("Mp3"), q("ExeName"), Lame);
    view.ready = nullptr;
    OpenSaveClass next(ts.store);
    ASSERT_TRUE(next.FileLoadMp3(doc, real));
    EXPECT_FALSE(next.Cancelled);
    EXPECT_EQ(DocSamples(doc), WavSamples(reference));
    EXPECT_EQ(boxes.texts(), QString());
}

// Only the decoding offers a Cancel: an encode waits for its program as it did.
TEST_F(Encoders, EncodesOfferNoCancel)
{
    LoadSine(44100, 2, 4000);
    CancelPresser view;
    storageServices->progress = &view;
    view.ready = [] { return true; };
    ScriptedResponder boxes;
    ASSERT_TRUE(OpenSaveClass(ts.store).FileWriteMp3(doc, userPath(q("x.mp3")), false));
    ASSERT_TRUE(OpenSaveClass(ts.store).FileWriteWma(doc, userPath(q("x.wma")), false));
    EXPECT_EQ(view.offers, std::vector<bool>{});
    EXPECT_GE(view.shows, 2);
    EXPECT_EQ(Probe(userPath(q("x.mp3"))).at(q("codec_name")), q("mp3"));
    EXPECT_EQ(Probe(userPath(q("x.wma"))).at(q("codec_name")), q("wmav2"));
    EXPECT_EQ(boxes.texts(), QString());
}

// ---------------------------------------------------------------- saving MP3

struct SaveCase {
    int rate, channels, kbits;
};

class Mp3Save : public Encoders, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(Mp3Save, FfprobeShowsTheChosenBitRateAndTheDocumentsFormat)
{
    const auto [rate, channels, kbits] = GetParam();
    LoadSine(rate, channels, rate);
    mp3Asker.pickBitRate = kbits;
    mp3Asker.pickMode = 2;
    const QString mp3 = userPath(q("out/song.mp3"));
    QDir(user.path()).mkdir(q("out"));

    ASSERT_TRUE(OpenSaveClass(ts.store).FileWriteMp3(doc, mp3, false));
    const auto p = Probe(mp3);
    EXPECT_EQ(p.at(q("codec_name")), q("mp3"));
    EXPECT_EQ(p.at(q("bit_rate")), num(kbits * 1000));
    EXPECT_EQ(p.at(q("sample_rate")), num(rate));
    EXPECT_EQ(p.at(q("channels")), num(channels));

    ASSERT_EQ(mp3Asker.calls.size(), 1u);
    EXPECT_EQ(mp3Asker.calls[0].freq, rate);
    EXPECT_EQ(Setting("Mp3", "BitRate"), num(kbits));
    EXPECT_EQ(Setting("Mp3", "StereoMode"), q("2"));
    EXPECT_TRUE(slot.Mp3ParamsChosen);
    // Nothing is left beside the target or in the work folder.
    EXPECT_EQ(Entries(userPath(q("out"))), QStringList{q("song.mp3")});
    EXPECT_TRUE(WorkLeftovers().isEmpty()) << WorkLeftovers().join(q(", ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Formats, Mp3Save,
                         ::testing::Values(SaveCase{44100, 2, 64}, SaveCase{48000, 2, 320}, SaveCase{22050, 1, 32},
                                           SaveCase{8000, 1, 8}),
                         [](const auto& info) {
                             return "Hz" + std::to_string(info.param.rate) + "_ch" + std::to_string(info.param.channels)
                                 + "_kbps" + std::to_string(info.param.kbits);
                         });

TEST_F(Encoders, Mp3SaveReusesTheStoredRateOnlyWhenAllowedAndOffered)
{
    struct Case {
        int rate;
        const char* stored;
        bool reuse;
        bool asks;
        int encodedKbits;
    };
    const Case cases[] = {
        {22050, "128", true, false, 128}, // 128 is in the low list
        {22050, "320", true, true, 64},   // not offered at this rate
        {44100, "144", true, true, 96},   // not in the high list
        {44100, "128", false, true, 96},  // reuse not allowed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, stored " << c.stored << ", reuse " << c.reuse);
        FileMemoClass d(ts.store);
        MonkRecord record;
        d.AttachSlot(&record);
        const QString wav = userPath(q("reuse.wav"));
        ASSERT_TRUE(SoxSine(wav, c.rate, 1, 4000));
        ASSERT_TRUE(OpenSaveClass(ts.store).FileLoadWave(d, wav));
        SettingWrite(q("Mp3"), q("BitRate"), q(c.stored));
        mp3Asker.calls.clear();
        mp3Asker.pickBitRate = c.encodedKbits;

        const QString mp3 = userPath(q("reuse.mp3"));
        ASSERT_TRUE(OpenSaveClass(ts.store).FileWriteMp3(d, mp3, c.reuse));
        EXPECT_EQ(mp3Asker.calls.size(), c.asks ? 1u : 0u);
        if (c.asks) {
            EXPECT_EQ(mp3Asker.calls[0].bitRate, QString::fromLatin1(c.stored).toInt());
        }
        EXPECT_EQ(record.Mp3ParamsChosen, c.asks);
        EXPECT_EQ(Probe(mp3).at(q("bit_rate")), num(c.encodedKbits * 1000));
    }
}

TEST_F(Encoders, CancelledMp3ParametersWriteNothingAndKeepTheSettings)
{
    LoadSine(44100, 2, 2000);
    SettingWrite(q("Mp3"), q("BitRate"), q("96"));
    SettingWrite(q("Mp3"), q("StereoMode"), q("3"));
    const QString mp3 = userPath(q("old.mp3"));
    ASSERT_TRUE(WriteAllBytes(mp3, "old contents"));
    mp3Asker.ok = false;

    EXPECT_FALSE(OpenSaveClass(ts.store).FileWriteMp3(doc, mp3, false));
    EXPECT_FALSE(OpenSaveClass(ts.store).FileWriteMp3Part(doc, 1, 100, 0, mp3));
    ASSERT_EQ(mp3Asker.calls.size(), 2u);
    EXPECT_EQ(mp3Asker.calls[0].bitRate, 96);
    EXPECT_EQ(mp3Asker.calls[0].stereoMode, 3);
    EXPECT_EQ(ReadAllBytes(mp3), QByteArray("old contents"));
    EXPECT_EQ(Setting("Mp3", "BitRate"), q("96"));
    EXPECT_EQ(Setting("Mp3", "StereoMode"), q("3"));
    EXPECT_FALSE(slot.Mp3ParamsChosen);
    EXPECT_TRUE(WorkLeftovers().isEmpty());
}

TEST_F(Encoders, ChosenFlagOfADocumentOutsideAnySlotGoesToTheActiveSlotHoldingIt)
{
    LoadSine(22050, 1, 2000);
    doc.AttachSlot(nullptr);
    MonksReset();
    struct Cleared {
        ~Cleared() { MonksReset(); }
    } cleared;
    const int32_t other = MonkAppend();
    const int32_t mine = MonkAppend();
    FileMemoClass otherDoc(ts.store);
    Monks[size_t(other)].SlotFree = false;
    Monks[size_t(other)].FileMemo = std::shared_ptr<FileMemoClass>(&otherDoc, [](FileMemoClass*) {});
    Monks[size_t(mine)].SlotFree = false;
    Monks[size_t(mine)].FileMemo = std::shared_ptr<FileMemoClass>(&doc, [](FileMemoClass*) {});

    // The active slot holds another document: no slot is marked.
    ActiveMonkNo = other;
    ASSERT_TRUE(OpenSaveClass(ts.store).FileWriteMp3(doc, userPath(q("a.mp3")), false));
    EXPECT_FALSE(Monks[size_t(other)].Mp3ParamsChosen);
    EXPECT_FALSE(Monks[size_t(mine)].Mp3ParamsChosen);

    ActiveMonkNo = mine;
    ASSERT_TRUE(OpenSaveClass(ts.store).FileWriteMp3(doc, userPath(q("b.mp3")), false));
    EXPECT_FALSE(Monks[size_t(other)].Mp3ParamsChosen);
    EXPECT_TRUE(Monks[size_t(mine)].Mp3ParamsChosen);
    EXPECT_EQ(mp3Asker.calls.size(), 2u);
}

TEST_F(Encoders, Mp3PartWritesTheRangeOfTheChosenChannelAndAlwaysAsks)
{
    LoadSine(44100, 2, 44100);
    // The stored rate fits, yet every part asks.
    slot.Mp3ParamsChosen = true;
    mp3Asker.pickBitRate = 96;
    const QString a = userPath(q("part1.mp3"));
    const QString b = userPath(q("part2.mp3"));
    ASSERT_TRUE(OpenSaveClass(ts.store).FileWriteMp3Part(doc, 1001, 23050, 2, a));
    ASSERT_TRUE(OpenSaveClass(ts.store).FileWriteMp3Part(doc, 1, 44100, 0, b));
    EXPECT_EQ(mp3Asker.calls.size(), 2u);

    const auto p = Probe(a);
    EXPECT_EQ(p.at(q("channels")), q("1"));
    EXPECT_EQ(p.at(q("sample_rate")), q("44100"));
    EXPECT_EQ(Probe(b).at(q("channels")), q("2"));
    // lame's decode gives back the range's length (its tag records the padding).
    const QString back = userPath(q("part1.wav"));
    ASSERT_TRUE(RunTool(Lame, {q("--quiet"), q("--decode"), a, back}));
    EXPECT_EQ(WavSamples(back).size(), 22050u);
}

// ---------------------------------------------------------------- WMA export

struct WmaCase {
    int rate, channels, chosenBits;
    const char* setting;
    int probedBits; // ffmpeg's encoder takes 24 kbit/s at least
};

class WmaExport : public Encoders, public ::testing::WithParamInterface<WmaCase> {};

TEST_P(WmaExport, WritesWmav2AtTheChosenRateAndPutsTheCommandOnTheClipboard)
{
    const WmaCase c = GetParam();
    LoadSine(c.rate, c.channels, c.rate);
    SettingWrite(q("Wma"), q("BitRate"), q("96000"));
    wmaAsker.pick = c.chosenBits;
    const QString wma = userPath(q("out.wma"));

    ASSERT_TRUE(OpenSaveClass(ts.store).FileWriteWma(doc, wma, true));
    const auto p = Probe(wma);
    EXPECT_EQ(p.at(q("codec_name")), q("wmav2"));
    EXPECT_EQ(p.at(q("bit_rate")), num(c.probedBits));
    EXPECT_EQ(p.at(q("sample_rate")), num(c.rate));
    EXPECT_EQ(p.at(q("channels")), num(c.channels));

    ASSERT_EQ(wmaAsker.calls.size(), 1u);
    EXPECT_EQ(wmaAsker.calls[0].freq, c.rate);
    EXPECT_EQ(wmaAsker.calls[0].channels, c.channels);
    EXPECT_EQ(wmaAsker.calls[0].bitRate, 96000);
    EXPECT_EQ(Setting("Wma", "BitRate"), num(c.chosenBits));

    ASSERT_EQ(clipboard.texts.size(), 1);
    const QString expected = q("^") + QRegularExpression::escape(q("\"") + Wrapper() + q("\" -input \""))
        + QRegularExpression::escape(QFileInfo(ts.dir.path()).absoluteFilePath()) + q("/tm\\d+\\.wav")
        + QRegularExpression::escape(q("\" -output \"") + wma + q("\" -a_setting ") + q(c.setting)) + q("$");
    EXPECT_TRUE(QRegularExpression(expected).match(clipboard.texts[0]).hasMatch()) << clipboard.texts[0].toStdString();
    EXPECT_TRUE(WorkLeftovers().isEmpty()) << WorkLeftovers().join(q(", ")).toStdString();
    EXPECT_EQ(Entries(user.path()).filter(q("out")), QStringList{q("out.wma")});
}

INSTANTIATE_TEST_SUITE_P(Formats, WmaExport,
                         ::testing::Values(WmaCase{44100, 2, 128000, "128_44_2", 128000},
                                           WmaCase{44100, 1, 48000, "48_44_1", 48000},
                                           WmaCase{11025, 1, 10000, "10_11_1", 24000},
                                           WmaCase{8000, 1, 5000, "5_8_1", 24000}),
                         [](const auto& info) {
                             return "Hz" + std::to_string(info.param.rate) + "_ch" + std::to_string(info.param.channels)
                                 + "_bps" + std::to_string(info.param.chosenBits);
                         });

TEST_F(Encoders, CancelledWmaExportLeavesTargetSettingsAndClipboard)
{
    LoadSine(44100, 2, 2000);
    const QString wma = userPath(q("keep.wma"));
    ASSERT_TRUE(WriteAllBytes(wma, "old contents"));
    wmaAsker.ok = false;
    EXPECT_FALSE(OpenSaveClass(ts.store).FileWriteWma(doc, wma, false));
    EXPECT_EQ(ReadAllBytes(wma), QByteArray("old contents"));
    EXPECT_EQ(Setting("Wma", "BitRate"), q("128000"));
    EXPECT_TRUE(clipboard.texts.isEmpty());
    EXPECT_TRUE(WorkLeftovers().isEmpty());
}

// ---------------------------------------------------------------- failures

enum class Writer { Mp3, Mp3Part, Wma };

bool Write(Writer w, OpenSaveClass& os, FileMemoClass& d, const QString& path)
{
    switch (w) {
    case Writer::Mp3: return os.FileWriteMp3(d, path, false);
    case Writer::Mp3Part: return os.FileWriteMp3Part(d, 1, 500, 1, path);
    case Writer::Wma: return os.FileWriteWma(d, path, false);
    }
    return false;
}

TEST_F(Encoders, FailingOrMissingEncoderLeavesNoFileAndSaysSo)
{
    LoadSine(44100, 2, 4000);
    struct Case {
        Writer writer;
        const char* name;
    };
    const Case writers[] = {{Writer::Mp3, "mp3"}, {Writer::Mp3Part, "mp3 part"}, {Writer::Wma, "wma"}};
    for (const Case& w : writers) {
        const int32_t which = w.writer == Writer::Wma ? EncoderWma : EncoderMp3;
        const char* section = which == EncoderWma ? "Wma" : "Mp3";
        const char* key = which == EncoderWma ? "WM8EUTILExe" : "ExeName";
        for (const bool hadFile : {false, true}) {
            SCOPED_TRACE(testing::Message() << w.name << (hadFile ? ", over an old file" : ", new file"));
            const QString target = userPath(q("failed.out"));
            QFile::remove(target);
            if (hadFile) {
                ASSERT_TRUE(WriteAllBytes(target, "old contents"));
            }
            const QStringList before = Entries(user.path());

            // A program that fails, one that succeeds writing nothing, and one that is gone.
            struct Program {
                QString path;
                QString message;
                bool chooserAsked;
            };
            const QString missing = userPath(q("no-such-encoder"));
            const Program programs[] = {
                {q("/bin/false"),
                 q("Failed in encoding to ") + target + q("\nThe program /bin/false ended with exit status 1"), false},
                {q("/bin/true"), q("Failed in encoding to ") + target + q("\nThe program /bin/true wrote nothing"),
                 false},
                {missing, q("File not found\n") + missing, true},
            };
            for (const Program& p : programs) {
                SCOPED_TRACE(p.path.toStdString());
                SettingWrite(q(section), q(key), p.path);
                chooser.asked.clear();
                ScriptedResponder boxes;
                boxes.answer(vbOK);
                OpenSaveClass os(ts.store);
                EXPECT_FALSE(Write(w.writer, os, doc, target));
                EXPECT_EQ(boxes.texts(), p.message);
                EXPECT_EQ(chooser.asked, p.chooserAsked ? std::vector<int32_t>{which} : std::vector<int32_t>{});
                EXPECT_EQ(Entries(user.path()), before);
                EXPECT_EQ(ReadAllBytes(target), hadFile ? QByteArray("old contents") : QByteArray());
                EXPECT_TRUE(WorkLeftovers().isEmpty()) << WorkLeftovers().join(q(", ")).toStdString();
            }
        }
    }
}

// The lines of a log a message shows, as a plain reading has them: those free of
// control characters with a word in them. A first line cut by a window is left out.
QStringList PlainLines(const QByteArray& log, bool cut)
{
    QStringList plain;
    QStringList all = QString::fromLocal8Bit(log).split(q("\n"));
    if (cut)
        all.removeFirst();
    const QRegularExpression word(q("[A-Za-z]{2}"));
    for (const QString& line : all) {
        const bool control = std::any_of(line.begin(), line.end(), [](QChar c) { return c.unicode() < 0x20; });
        if (!control && line.contains(word))
            plain << line.trimmed();
    }
    return plain;
}

// lame failing to write, at its first frame (a full disk) and midway through (a size
// limit): its progress display (carriage returns, cursor moves, erases) and its banner
// end in its error. The box shows the banner and the error, and nothing of the table.
TEST_F(Encoders, FailedEncodeShowsTheEncodersMessagesAlone)
{
    LoadSine(44100, 2, 20 * 44100);
    const struct {
        const char* what;
        const char* run; // how the wrapper runs lame; its output goes to the log
    } cases[] = {
        {"a full disk", "/usr/bin/lame \"${@:1:$#-1}\" /dev/full"},
        {"room for half the file", "trap '' XFSZ; ulimit -f 150; /usr/bin/lame \"$@\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString wrapper = userPath(q("lame-failing"));
        const QString log = wrapper + q(".log");
        ASSERT_TRUE(WriteAllBytes(wrapper, QByteArray("#!/bin/bash\n(") + c.run + "\n) >\"$0.log\" 2>&1\n"
                                           "status=$?\ncat \"$0.log\"\nexit $status\n"));
        ASSERT_TRUE(QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        SettingWrite(q("Mp3"), q("ExeName"), wrapper);
        const QString target = userPath(q("full.mp3"));
        ScriptedResponder boxes;
        boxes.answer(vbOK);
        EXPECT_FALSE(OpenSaveClass(ts.store).FileWriteMp3(doc, target, false));
        ASSERT_EQ(boxes.shown().size(), 1u);
        const QString text = boxes.shown()[0].text;
        const QStringList lines = text.split(q("\n"));
        ASSERT_GE(lines.size(), 3) << text.toStdString();
        EXPECT_EQ(lines[0], q("Failed in encoding to ") + target);
        EXPECT_EQ(lines[1], q("The program ") + wrapper + q(" ended with exit status 1"));
        const QByteArray written = ReadAllBytes(log);
        ASSERT_TRUE(written.contains("\x1b[A")) << "lame drew its table";
        const QStringList banner = PlainLines(written, false);
        EXPECT_TRUE(banner.filter(q("Encoding as 44.1 kHz ")).size() == 1) << banner.join(q("\n")).toStdString();
        EXPECT_EQ(lines.mid(2), banner + QStringList{q("Error writing mp3 output")}) << text.toStdString();
        EXPECT_FALSE(QFileInfo::exists(target));
        QFile::remove(log);
    }
}

TEST_F(Encoders, FailingWrapperEncodeLeavesNoFile)
{
    // ffmpeg's WMA encoder takes no rate above 48 kHz.
    LoadSine(96000, 1, 9600);
    wmaAsker.pick = 32000;
    const QString wma = userPath(q("odd.wma"));
    ScriptedResponder boxes;
    boxes.answer(vbOK);
    EXPECT_FALSE(OpenSaveClass(ts.store).FileWriteWma(doc, wma, false));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_TRUE(boxes.shown()[0].text.startsWith(q("Failed in encoding to ") + wma + q("\nThe program ")))
        << boxes.shown()[0].text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(wma));
    EXPECT_EQ(Entries(user.path()).filter(q("odd")), QStringList{});
}

// ---------------------------------------------------------------- outside input

TEST_F(Encoders, FileNamesNeverBecomeOptionsOrCommands)
{
    LoadSine(44100, 2, 8000);
    const QString dir = userPath(q("names"));
    ASSERT_TRUE(QDir().mkpath(dir));
    CurrentDir here(dir);
    const QString names[] = {
        q("-b 8 --decode.mp3"),
        q("it's \"quoted\" $HOME $(touch x).mp3"),
        q("`touch x`; touch x & .mp3"),
        q("  spaced  name  .mp3"),
    };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        mp3Asker.pickBitRate = 128;
        // Relative, so a leading "-" reaches the program unless the path is made absolute.
        ASSERT_TRUE(OpenSaveClass(ts.store).FileWriteMp3(doc, name, false));
        ASSERT_TRUE(QFileInfo::exists(dir + q("/") + name));
        EXPECT_EQ(Probe(dir + q("/") + name).at(q("bit_rate")), q("128000"));

        FileMemoClass back(ts.store);
        ASSERT_TRUE(OpenSaveClass(ts.store).FileLoadMp3(back, name));
        EXPECT_EQ(back.WavFmtChannel, 2);
        EXPECT_EQ(back.WavWaveINos, 8000);

        const QString wma = QString(name).replace(q(".mp3"), q(".wma"));
        wmaAsker.pick = 64000;
        ASSERT_TRUE(OpenSaveClass(ts.store).FileWriteWma(doc, wma, false));
        EXPECT_EQ(Probe(dir + q("/") + wma).at(q("codec_name")), q("wmav2"));
    }
    // Nothing ran: no "x" anywhere, and only the files saved.
    EXPECT_FALSE(QFileInfo::exists(dir + q("/x")));
    EXPECT_FALSE(QFileInfo::exists(ts.dir.path() + q("/x")));
    EXPECT_EQ(Entries(dir).size(), 2 * int(std::size(names))) << Entries(dir).join(q(" | ")).toStdString();
}

// ---------------------------------------------------------------- the files the programs are given

// A stand-in set as the program: it records the folder it starts in, each argument
// and the file an argument names, and what lies in a watched folder while it runs
// (a "beside" line of size and name for each entry);
// then it runs the real command (prelude first) and keeps a copy of an output it
// wrote (an argument ending .mp3 or .wma that is not a folder) with its inode.
struct StandIn {
    QString path;
    QString record;
    StandIn(const QString& dir, const QString& name, const QString& command, const QString& watched,
            const QString& prelude = QString())
        : path(dir + q("/") + name)
        , record(path + q(".record"))
    {
        const QString script = q("#!/bin/bash\n{\n  echo \"cwd $(pwd -P)\"\n"
                                 "  for a in \"$@\"; do\n    echo \"arg $a\"\n"
                                 "    [ -e \"$a\" ] && echo \"file $(readlink -f -- \"$a\")\"\n  done\n"
                                 "  find '%1' -mindepth 1 -maxdepth 1 -printf 'beside %s %f\\n'\n"
                                 "} > '%2'\n%3\n%4 \"$@\"\nstatus=$?\n"
                                 "for a in \"$@\"; do\n  case \"$a\" in *.mp3|*.wma)\n"
                                 "    [ -f \"$a\" ] && cp -- \"$a\" '%2.output'\n"
                                 "    [ -f \"$a\" ] && echo \"output $(stat -c %i -- \"$a\")\" >> '%2';;\n"
                                 "  esac\ndone\nexit $status\n")
                                   .arg(watched, record, prelude, command);
        EXPECT_TRUE(WriteAllBytes(path, script.toUtf8()));
        EXPECT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    bool Ran() const { return QFileInfo::exists(record); }
    // The values of the record's lines that start with key.
    QStringList Values(const char* key) const
    {
        QStringList out;
        for (const QString& line : QString::fromUtf8(ReadAllBytes(record)).split(q("\n")))
            if (line.startsWith(q(key) + q(" ")))
                out << line.mid(qsizetype(std::strlen(key)) + 1);
        return out;
    }
};

QString CanonicalDir(const QString& dir) { return QFileInfo(dir).canonicalFilePath(); }

// lame writes into the work folder, wmaenc has ffmpeg write there, and neither is
// given a name anywhere else: another user who may write the target's folder finds
// nothing of theirs to swap. The target is a new file of the editor's own, written
// through its descriptor, on the same drive as the work folder or another one.
TEST_F(Encoders, ProgramsAreGivenWorkFilesAloneAndTheEditorWritesTheTarget)
{
    LoadSine(44100, 2, 8000);
    const QString work = CanonicalDir(ts.dir.path());
    QTemporaryDir otherDrive(q("/dev/shm/sv-encoders-XXXXXX"));
    const mode_t newMode = 0666 & ~mode_t(sys::CurrentUmask());
    const struct {
        const char* what;
        Writer writer;
        bool otherDrive;
        bool hadFile; // an old target, mode 0640, is replaced keeping its mode
    } cases[] = {
        {"mp3", Writer::Mp3, false, false},
        {"mp3 over an old file", Writer::Mp3, false, true},
        {"mp3 part", Writer::Mp3Part, false, false},
        {"wma", Writer::Wma, false, false},
        {"mp3 on another drive", Writer::Mp3, true, true},
        {"wma on another drive", Writer::Wma, true, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.otherDrive && !otherDrive.isValid()) {
            ADD_FAILURE() << "no folder in /dev/shm";
            continue;
        }
        const QString folder = (c.otherDrive ? otherDrive.path() : user.path()) + q("/shared%1").arg(++n);
        ASSERT_TRUE(QDir().mkpath(folder));
        const bool wma = c.writer == Writer::Wma;
        const QString target = folder + (wma ? q("/x.wma") : q("/x.mp3"));
        if (c.hadFile) {
            ASSERT_TRUE(WriteAllBytes(target, "old contents"));
            ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
        }
        const QStringList before = Entries(folder);
        QStringList sizedBefore;
        for (const QString& name : before)
            sizedBefore << num(QFileInfo(folder + q("/") + name).size()) + q(" ") + name;
        const StandIn program(user.path(), q("encoder%1").arg(n), wma ? Wrapper() : Lame, folder);
        SettingWrite(q(wma ? "Wma" : "Mp3"), q(wma ? "WM8EUTILExe" : "ExeName"), program.path);
        ScriptedResponder boxes;
        OpenSaveClass os(ts.store);
        ASSERT_TRUE(Write(c.writer, os, doc, target)) << boxes.texts().toStdString();
        EXPECT_EQ(boxes.texts(), QString());

        EXPECT_EQ(program.Values("cwd"), QStringList{work});
        for (const QString& arg : program.Values("arg"))
            EXPECT_TRUE(!arg.contains(q("/")) || arg.startsWith(q("./"))) << arg.toStdString();
        const QStringList files = program.Values("file");
        EXPECT_EQ(files.size(), 2) << "the intermediate WAV and the output";
        for (const QString& file : files)
            EXPECT_EQ(QFileInfo(file).path(), work) << file.toStdString();
        // While it ran, the editor's own new file stood beside the target, empty and named
        // to the program nowhere; nothing else had changed there.
        QStringList beside = program.Values("beside");
        const QRegularExpression made(q("^0 (\\.") + QRegularExpression::escape(QFileInfo(target).fileName())
                                      + q("\\.[A-Za-z0-9]{6})$"));
        const QStringList madeThere = beside.filter(made);
        ASSERT_EQ(madeThere.size(), 1) << beside.join(q(" | ")).toStdString();
        const QString madeName = made.match(madeThere[0]).captured(1);
        beside.removeOne(madeThere[0]);
        beside.sort();
        EXPECT_EQ(beside, sizedBefore);
        for (const QString& arg : program.Values("arg"))
            EXPECT_FALSE(arg.contains(madeName)) << arg.toStdString();

        // What the program wrote, copied by the editor into a file of its own.
        const QByteArray output = ReadAllBytes(program.record + q(".output"));
        ASSERT_FALSE(output.isEmpty());
        EXPECT_EQ(ReadAllBytes(target), output);
        EXPECT_EQ(Probe(target).at(q("codec_name")), wma ? q("wmav2") : q("mp3"));
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(target).constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        ASSERT_EQ(program.Values("output").size(), 1);
        EXPECT_NE(program.Values("output")[0], QString::number(st.st_ino));
        EXPECT_EQ(st.st_mode & 07777, c.hadFile ? 0640u : newMode);
        EXPECT_EQ(Entries(folder), QStringList{QFileInfo(target).fileName()});
        EXPECT_TRUE(WorkLeftovers().isEmpty()) << WorkLeftovers().join(q(", ")).toStdString();
    }
}

// Every entry of a folder with its identity, mode and, for a file, a hash of its
// bytes: what "as it was" keeps.
QStringList FolderState(const QString& dir)
{
    QStringList state;
    for (const QString& name : Entries(dir)) {
        const QString path = dir + q("/") + name;
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        QString what = name + q(" ") + num(int64_t(st.st_ino)) + q(" ") + num(st.st_mode) + q(" ") + num(st.st_uid);
        if (S_ISREG(st.st_mode))
            what += q(" ")
                + QString::fromLatin1(QCryptographicHash::hash(ReadAllBytes(path), QCryptographicHash::Sha1).toHex());
        state << what;
    }
    return state;
}

const char* WriterName(Writer w)
{
    return w == Writer::Mp3 ? "mp3" : w == Writer::Mp3Part ? "mp3 part" : "wma";
}

// Another user's folder for a test run as root: nobody's home with a work folder,
// a settings folder, a folder for a stand-in program and a source WAV of their own.
struct OtherUsersHome {
    SharedFolder shared{0755};
    QString home = shared.filePath(q("home"));
    QString work = home + q("/work");
    QString config = home + q("/config");
    QString programs = home + q("/programs");
    QString source = home + q("/source.wav");
    bool Make()
    {
        if (!shared.isValid())
            return false;
        for (const auto& [dir, mode] : {std::pair{home, 0755}, {work, 0700}, {config, 0700}, {programs, 0755}})
            if (::mkdir(QFile::encodeName(dir).constData(), mode_t(mode)) != 0)
                return false;
        if (!SoxSine(source, 44100, 2, 4000))
            return false;
        for (const QString& path : {home, work, config, programs, source})
            if (::chown(QFile::encodeName(path).constData(), OtherUid, OtherGid) != 0)
                return false;
        return true;
    }
    // The writer's save to target, tried in a forked child acting as nobody, in
    // nobody's work folder and settings, program set as both encoders: 0 when it
    // failed with the expected box alone.
    int TryAsOtherUser(Writer w, const QString& program, const QString& target, const QString& expected) const
    {
        return RunInChild([&]() -> int {
            ::alarm(60); // a hang ends the child instead of the test run
            if (::setgroups(0, nullptr) != 0 || ::setresgid(OtherGid, OtherGid, OtherGid) != 0
                || ::setresuid(OtherUid, OtherUid, OtherUid) != 0)
                return 10;
            ::setenv("XDG_CONFIG_HOME", QFile::encodeName(config).constData(), 1);
            if (!SettingWrite(q("Mp3"), q("ExeName"), program) || !SettingWrite(q("Mp3"), q("BitRate"), q("128"))
                || !SettingWrite(q("Mp3"), q("StereoMode"), q("0"))
                || !SettingWrite(q("Wma"), q("WM8EUTILExe"), program)
                || !SettingWrite(q("Wma"), q("BitRate"), q("128000")))
                return 11;
            const auto held = sys::FolderHold(work, nullptr, nullptr);
            if (!held)
                return 12;
            WaveBlockMod store(StoreMode::Editor);
            store.SetWorkDir(work);
            store.SetMemorySizeToUse(int64_t(1) << 30);
            FileMemoClass d(store);
            MonkRecord record;
            d.AttachSlot(&record);
            ScriptedResponder boxes;
            boxes.answer(vbOK);
            if (!OpenSaveClass(store).FileLoadWave(d, source))
                return 13;
            OpenSaveClass os(store);
            if (Write(w, os, d, target))
                return 14;
            if (boxes.texts() != expected) {
                std::fprintf(stderr, "the box: %s\n", qPrintable(boxes.texts()));
                return 15;
            }
            return 0;
        });
    }
};

// A target that cannot be written, or may not be, is told in the box any save gives
// before an encoder starts: none runs, and nothing is written beside the target, on
// the way to it or in the work folder. Root passes mode bits: as root, another user
// tries the folder of mode 0555, with a work folder and a document of their own.
TEST_F(Encoders, UnwritableTargetsAreToldBeforeAnyEncoderStarts)
{
    LoadSine(44100, 2, 4000);
    const bool root = ::geteuid() == 0;
    std::optional<OtherUsersHome> other;
    if (root) {
        ASSERT_TRUE(other.emplace().Make());
    }
    const QString programs = root ? other->programs : userPath(q("programs"));
    ASSERT_TRUE(QDir().mkpath(programs));
    ASSERT_TRUE(WriteAllBytes(userPath(q("plain")), "a plain file"));
    const QString theirs = userPath(q("theirs")); // where their links lead
    ASSERT_TRUE(QDir().mkpath(theirs));
    ASSERT_TRUE(WriteAllBytes(theirs + q("/x.out"), "their file"));
    const QString readOnly = (root ? other->home : user.path()) + q("/ro");
    ASSERT_EQ(::mkdir(QFile::encodeName(readOnly).constData(), 0555), 0);
    if (root) {
        ASSERT_EQ(::chown(QFile::encodeName(readOnly).constData(), OtherUid, OtherGid), 0);
    }
    const QString link = userPath(q("link.out"));
    const QString linked = userPath(q("linked"));
    if (root) {
        for (const auto& [to, at] : {std::pair{theirs + q("/x.out"), link}, {theirs, linked}}) {
            ASSERT_EQ(::symlink(QFile::encodeName(to).constData(), QFile::encodeName(at).constData()), 0);
            ASSERT_EQ(::lchown(QFile::encodeName(at).constData(), OtherUid, OtherGid), 0);
        }
    }
    const auto error = [](int err) { return QString::fromLocal8Bit(std::strerror(err)); };
    const QString notFollowed = q(" is a symbolic link of another user (nobody).\r\n"
                                  "It is not followed, and nothing was written. Please choose another name.");
    struct Case {
        const char* what;
        QString target;
        QString reason;
        bool asOtherUser = false; // tried by another user in a child
    };
    std::vector<Case> cases = {
        {"a folder that is not there", userPath(q("missing/x.out")), error(ENOENT)},
        {"a path through a plain file", userPath(q("plain/x.out")), error(ENOTDIR)},
        {"a folder of mode 0555", readOnly + q("/x.out"), error(EACCES), root},
    };
    if (root) {
        cases.push_back({"another user's link at the name", link, link + notFollowed});
        cases.push_back({"another user's link at a folder on the way", linked + q("/x.out"), linked + notFollowed});
    }
    QStringList watched{user.path(), theirs, readOnly};
    if (root)
        watched << other->home;
    for (const Case& c : cases) {
        for (const Writer w : {Writer::Mp3, Writer::Mp3Part, Writer::Wma}) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << WriterName(w));
            QList<QStringList> before;
            for (const QString& dir : watched)
                before.push_back(FolderState(dir));
            const StandIn program(programs, q("encoder"), w == Writer::Wma ? Wrapper() : Lame, readOnly);
            const QString expected = q("Could not write ") + c.target + q("\n") + c.reason;
            if (c.asOtherUser) {
                ASSERT_EQ(::chown(QFile::encodeName(program.path).constData(), OtherUid, OtherGid), 0);
                EXPECT_EQ(other->TryAsOtherUser(w, program.path, c.target, expected), 0)
                    << "10 acting as nobody, 11 settings, 12 work folder, 13 load, 14 saved, 15 the box";
                EXPECT_EQ(Entries(other->work), QStringList{});
            } else {
                SettingWrite(q(w == Writer::Wma ? "Wma" : "Mp3"), q(w == Writer::Wma ? "WM8EUTILExe" : "ExeName"),
                             program.path);
                ScriptedResponder boxes;
                boxes.answer(vbOK);
                OpenSaveClass os(ts.store);
                EXPECT_FALSE(Write(w, os, doc, c.target));
                EXPECT_EQ(boxes.texts(), expected);
            }
            EXPECT_FALSE(program.Ran()) << "the encoder ran";
            for (qsizetype i = 0; i < watched.size(); ++i)
                EXPECT_EQ(FolderState(watched[i]), before[i]) << watched[i].toStdString();
            EXPECT_TRUE(WorkLeftovers().isEmpty()) << WorkLeftovers().join(q(", ")).toStdString();
            QFile::remove(program.record);
            QFile::remove(program.record + q(".output"));
        }
    }
}

// Someone who may write the target's folder takes the new file's name while the
// editor writes it: the box says nothing was saved, the target is as it was, and
// what is at that name now, and where the new file went, are theirs and stay.
TEST_F(Encoders, ANewFileTakenWhileItIsWrittenIsToldAndLeftAlone)
{
    LoadSine(44100, 2, 4000);
    using Step = ReplaceFile::Step;
    const struct {
        const char* what;
        Writer writer;
        Step at;
        bool replaced; // another file put at the new file's name
        bool hadFile;
    } cases[] = {
        {"mp3, renamed aside before the flush", Writer::Mp3, Step::Flush, false, true},
        {"mp3, renamed aside before the rename", Writer::Mp3, Step::Rename, false, false},
        {"mp3 part, replaced before the rename", Writer::Mp3Part, Step::Rename, true, true},
        {"wma, renamed aside before the flush", Writer::Wma, Step::Flush, false, false},
        {"wma, replaced before the flush", Writer::Wma, Step::Flush, true, true},
    };
    const auto sorted = [](QStringList l) {
        l.sort();
        return l;
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = userPath(q("taken%1").arg(++n));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString target = folder + q("/x.out");
        if (c.hadFile) {
            ASSERT_TRUE(WriteAllBytes(target, "old contents"));
        }
        const QStringList before = Entries(folder);
        const QString aside = folder + q("/aside");
        QString madeAt;
        ServicesOverride<PlatformServices> platformServices{platform::Services()};
        platformServices->replaceFileStep = [&](Step step) {
            const QStringList made = Entries(folder).filter(QRegularExpression(q("^\\.x\\.out\\.[A-Za-z0-9]{6}$")));
            if (step != c.at || !madeAt.isEmpty() || made.size() != 1)
                return;
            madeAt = folder + q("/") + made[0];
            EXPECT_EQ(::rename(QFile::encodeName(madeAt).constData(), QFile::encodeName(aside).constData()), 0);
            if (c.replaced) {
                EXPECT_TRUE(WriteAllBytes(madeAt, "their file"));
            }
        };
        ScriptedResponder boxes;
        boxes.answer(vbOK);
        OpenSaveClass os(ts.store);
        EXPECT_FALSE(Write(c.writer, os, doc, target));
        EXPECT_EQ(boxes.texts(), q("Could not write ") + target
                                     + q("\nThe new file made beside it was moved or replaced by someone else while "
                                         "it was written. Nothing was saved."));
        ASSERT_FALSE(madeAt.isEmpty()) << "no new file beside the target";
        EXPECT_EQ(ReadAllBytes(target), c.hadFile ? QByteArray("old contents") : QByteArray());
        EXPECT_EQ(QFileInfo::exists(target), c.hadFile);
        // The new file went aside whole, and is no longer ours to delete.
        EXPECT_EQ(Probe(aside).at(q("codec_name")), c.writer == Writer::Wma ? q("wmav2") : q("mp3"));
        QStringList expected = before + QStringList{q("aside")};
        if (c.replaced) {
            expected << QFileInfo(madeAt).fileName();
            EXPECT_EQ(ReadAllBytes(madeAt), QByteArray("their file"));
        }
        EXPECT_EQ(sorted(Entries(folder)), sorted(expected));
        EXPECT_TRUE(WorkLeftovers().isEmpty()) << WorkLeftovers().join(q(", ")).toStdString();
    }
}

// A name of no ordinary file is refused as the WAV reader refuses one, before any
// decoder runs: lame would wait on a FIFO, and read a device such as /dev/zero for
// ever. The stand-in gives up after 10 s, should it be run all the same.
TEST_F(Encoders, Mp3NamesOfNoOrdinaryFileAreRefusedWithoutRunningTheDecoder)
{
    LoadSine(22050, 1, 3000);
    const Samples before = DocSamples(doc);
    const QString fifo = userPath(q("evil.mp3"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = userPath(q("zero.mp3"));
    ASSERT_TRUE(QFile::link(q("/dev/zero"), zero));
    const QString folder = userPath(q("folder.mp3"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const StandIn decoder(user.path(), q("decoder"), q("timeout 10 ") + Lame, user.path());
    SettingWrite(q("Mp3"), q("ExeName"), decoder.path);
    for (const QString& name : {fifo, zero, folder, userPath(q("missing.mp3"))}) {
        SCOPED_TRACE(name.toStdString());
        ScriptedResponder boxes;
        boxes.answer(vbOK);
        EXPECT_FALSE(OpenSaveClass(ts.store).FileLoadMp3(doc, name));
        ASSERT_EQ(boxes.shown().size(), 1u) << boxes.texts().toStdString();
        EXPECT_EQ(boxes.shown()[0].title, q(ProgramTitle));
        EXPECT_EQ(boxes.shown()[0].text, q("Failed in decoding to intermediate wave file"));
        EXPECT_FALSE(decoder.Ran());
        QFile::remove(decoder.record);
        EXPECT_EQ(DocSamples(doc), before);
        EXPECT_TRUE(WorkLeftovers().isEmpty()) << WorkLeftovers().join(q(", ")).toStdString();
    }
}

// The decoder reads the file opened and checked: another file put at the name
// before the decoder opens it is not what it decodes.
TEST_F(Encoders, Mp3SwappedAfterTheOpenStillDecodesTheFileOpened)
{
    const QString wav = userPath(q("in.wav"));
    const QString mp3 = userPath(q("song.mp3"));
    ASSERT_TRUE(SoxSine(wav, 22050, 1, 11025));
    ASSERT_TRUE(RunTool(Lame, {q("--quiet"), wav, mp3}));
    const QString reference = userPath(q("reference.wav"));
    ASSERT_TRUE(RunTool(Lame, {q("--quiet"), q("--decode"), mp3, reference}));
    const QString other = userPath(q("other.mp3"));
    ASSERT_TRUE(SoxSine(wav, 22050, 1, 44100));
    ASSERT_TRUE(RunTool(Lame, {q("--quiet"), wav, other}));
    const StandIn decoder(user.path(), q("decoder"), Lame, user.path(), q("mv -f '%1' '%2'").arg(other, mp3));
    SettingWrite(q("Mp3"), q("ExeName"), decoder.path);

    ASSERT_TRUE(OpenSaveClass(ts.store).FileLoadMp3(doc, mp3));
    EXPECT_FALSE(QFileInfo::exists(other)) << "the stand-in put the other file at the name";
    EXPECT_EQ(DocSamples(doc), WavSamples(reference));
    EXPECT_EQ(decoder.Values("cwd"), QStringList{CanonicalDir(ts.dir.path())});
    EXPECT_EQ(decoder.Values("arg").filter(user.path()), QStringList{}) << "no argument names the user's folder";
}

// lame tells an input's layer by its name's end otherwise: given the layer, it
// decodes every file as it decodes the file by its name.
TEST_F(Encoders, Mp3OfAnyLayerDecodesAsLameDecodesItByName)
{
    const QString wav = userPath(q("in.wav"));
    ASSERT_TRUE(SoxSine(wav, 22050, 2, 11025));
    const QString layer3 = userPath(q("layer3.mp3"));
    ASSERT_TRUE(RunTool(Lame, {q("--quiet"), wav, layer3}));
    const QString layer2 = userPath(q("layer2.mp2"));
    ASSERT_TRUE(RunTool(q("ffmpeg"), {q("-v"), q("error"), q("-y"), q("-i"), wav, q("-c:a"), q("mp2"), q("-f"),
                                       q("mp2"), layer2}));
    // A picture in a tag holds bytes that look like a frame header of another layer.
    const QByteArray picture =
        QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(300, 'p') + QByteArray("\xFF\xFD\x90\x00", 4);
    const auto size = [](qsizetype n) {
        const char bytes[] = {char((n >> 21) & 0x7F), char((n >> 14) & 0x7F), char((n >> 7) & 0x7F), char(n & 0x7F)};
        return QByteArray(bytes, 4);
    };
    const QByteArray tag = QByteArray("ID3\x03\0\0", 6) + size(picture.size()) + picture;
    const struct {
        const char* what;
        std::function<QByteArray()> make;
    } cases[] = {
        {"layer II", [&] { return ReadAllBytes(layer2); }},
        {"layer II after an ID3v2 tag", [&] { return tag + ReadAllBytes(layer2); }},
        {"layer III after two ID3v2 tags", [&] { return tag + tag + ReadAllBytes(layer3); }},
        {"layer III after an album ID header", [&] {
             return QByteArray("AiD\x01\x28\0", 6) + QByteArray(34, '\xFF') + ReadAllBytes(layer3);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString mp3 = userPath(q("case.mp3"));
        ASSERT_TRUE(WriteAllBytes(mp3, c.make()));
        const QString reference = userPath(q("reference.wav"));
        QFile::remove(reference);
        ASSERT_TRUE(RunTool(Lame, {q("--quiet"), q("--decode"), mp3, reference}));
        FileMemoClass back(ts.store);
        ASSERT_TRUE(OpenSaveClass(ts.store).FileLoadMp3(back, mp3));
        EXPECT_EQ(DocSamples(back), WavSamples(reference));
    }
}

// ---------------------------------------------------------------- finding the programs

TEST_F(Encoders, ProgramPathComesFromTheSettingTheInstalledProgramOrTheChooser)
{
    const QString missing = userPath(q("gone/lame"));
    QTemporaryDir noPrograms;
    ASSERT_TRUE(QFileInfo(Lame).isExecutable()) << "the tests need lame";
    struct Case {
        const char* what;
        int32_t which;
        std::optional<QString> stored; // none: the key is absent
        std::optional<QString> chosen; // none: the chooser is cancelled
        bool lameOnPath;
        bool asks;
        QString result;
        QString message;
    };
    const Case cases[] = {
        {"stored and there", EncoderMp3, Lame, {}, false, false, Lame, {}},
        {"absent, installed", EncoderMp3, {}, {}, true, false, Lame, {}},
        {"blanks, installed", EncoderMp3, q("   "), {}, true, false, Lame, {}},
        {"absent, not installed, cancelled", EncoderMp3, {}, {}, false, true, {}, {}},
        {"blanks, not installed, cancelled", EncoderMp3, q("   "), {}, false, true, {}, {}},
        {"stale, installed, cancelled: a choice is the user's", EncoderMp3, missing, {}, true, true, {},
         q("File not found\n") + missing},
        {"stale, chosen", EncoderMp3, missing, Lame, true, true, Lame, {}},
        {"blank, not installed, chosen with blanks", EncoderMp3, q(""), q(" "), false, true, {}, {}},
        {"wma absent: the wrapper beside the editor", EncoderWma, {}, {}, false, false, Wrapper(), {}},
        {"wma blanks: the wrapper beside the editor", EncoderWma, q("  "), {}, false, false, Wrapper(), {}},
        {"wma stale, cancelled", EncoderWma, missing, {}, true, true, {}, q("File not found\n") + missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScopedEnv path("PATH", QFile::encodeName(c.lameOnPath ? QFileInfo(Lame).path() : noPrograms.path()));
        QFile::remove(ProgramIniPath());
        if (c.stored)
            EncoderExeSettingWrite(c.which, *c.stored);
        chooser.asked.clear();
        chooser.answer = c.chosen;
        ScriptedResponder boxes;
        if (!c.message.isEmpty())
            boxes.answer(vbOK);
        OpenSaveClass os(ts.store);
        EXPECT_EQ(EncodersTestAccess::ExeNameGet(os, c.which), c.result);
        EXPECT_EQ(chooser.asked.size(), c.asks ? 1u : 0u);
        if (c.asks) {
            EXPECT_EQ(chooser.asked[0], c.which);
        }
        EXPECT_EQ(boxes.texts(), c.message);
    }
}

TEST_F(Encoders, TemporaryWavNamesAreNewConsecutiveAndReserved)
{
    OpenSaveClass os(ts.store);
    const QRegularExpression pattern(q("^") + QRegularExpression::escape(QFileInfo(ts.dir.path()).absoluteFilePath())
                                     + q("/tm(\\d+)\\.wav$"));
    const QString first = EncodersTestAccess::TempWavNameNew(os);
    const QString second = EncodersTestAccess::TempWavNameNew(os);
    const auto m1 = pattern.match(first);
    const auto m2 = pattern.match(second);
    ASSERT_TRUE(m1.hasMatch()) << first.toStdString();
    ASSERT_TRUE(m2.hasMatch()) << second.toStdString();
    const qint64 n = m1.captured(1).toLongLong();
    EXPECT_EQ(m2.captured(1).toLongLong(), n + 1);

    // Names already taken are passed over.
    for (qint64 k = n + 2; k <= n + 4; ++k)
        ASSERT_TRUE(WriteAllBytes(ts.path(q("tm%1.wav").arg(k)), "taken"));
    const auto m3 = pattern.match(EncodersTestAccess::TempWavNameNew(os));
    ASSERT_TRUE(m3.hasMatch());
    EXPECT_EQ(m3.captured(1).toLongLong(), n + 5);

    // Each is reserved by an empty file only this user can read.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(first).constData(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// ---------------------------------------------------------------- the process runner

class ProcessRunner : public ::testing::Test {
protected:
    QTemporaryDir dir;
};

TEST_F(ProcessRunner, ArgumentsArriveLiterallyAndOutputGoesToANewLog)
{
    CurrentDir here(dir.path());
    const QStringList args{q("%s|"), q("a b"), q("$(touch x)"), q("-n"), q("`touch x`;")};
    const sys::ProcessOutcome r = sys::ProcessRun(q("/usr/bin/printf"), args, dir.path());
    ASSERT_TRUE(r.Succeeded()) << r.error.toStdString();
    EXPECT_EQ(QFileInfo(r.logPath).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    EXPECT_EQ(ReadAllBytes(r.logPath), QByteArray("a b|$(touch x)|-n|`touch x`;|"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(q("x"))));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(r.logPath).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ProcessRunner, ExitStatusAndBothStreamsAreKept)
{
    const sys::ProcessOutcome r =
        sys::ProcessRun(q("/bin/ls"), {q("-d"), dir.path(), dir.filePath(q("missing"))}, dir.path());
    EXPECT_TRUE(r.started);
    EXPECT_FALSE(r.crashed);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_FALSE(r.Succeeded());
    const QString log = QString::fromLocal8Bit(ReadAllBytes(r.logPath));
    EXPECT_TRUE(log.contains(dir.path() + q("\n"))) << log.toStdString();
    EXPECT_TRUE(log.contains(q("missing"))) << log.toStdString();
    EXPECT_EQ(sys::ProcessLogTail(r.logPath, 1), log.trimmed().split(q("\n")).last().trimmed());
}

// In the held work folder a program starts in the folder itself and is given its
// files by name in it: a folder put at the folder's path meanwhile is never read,
// and its log is written where the folder went.
TEST_F(ProcessRunner, InAHeldFolderTheProgramFindsItsFilesWhereverTheFolderWent)
{
    const QString work = dir.filePath(q("work"));
    ASSERT_EQ(::mkdir(QFile::encodeName(work).constData(), 0700), 0);
    const auto held = sys::FolderHold(work, nullptr, nullptr);
    ASSERT_TRUE(held);
    const QString input = work + q("/tm7.wav");
    {
        const Fd fd(sys::OpenAt(input, O_CREAT | O_EXCL | O_WRONLY, 0600));
        ASSERT_GE(fd.get(), 0);
        ASSERT_EQ(::write(fd.get(), "ours", 4), 4);
    }
    EXPECT_EQ(sys::ProcessFileArgument(input, work), q("./tm7.wav"));
    EXPECT_EQ(sys::ProcessFileArgument(dir.filePath(q("song.wav")), work), dir.filePath(q("song.wav")));
    ASSERT_TRUE(QDir().rename(work, work + q(".moved")));
    ASSERT_TRUE(QDir().mkdir(work));
    ASSERT_TRUE(WriteAllBytes(work + q("/tm7.wav"), "theirs"));

    const sys::ProcessOutcome r = sys::ProcessRun(q("/bin/cat"), {sys::ProcessFileArgument(input, work)}, work);
    ASSERT_TRUE(r.Succeeded()) << r.error.toStdString();
    EXPECT_EQ(QFileInfo(r.logPath).path(), work);
    EXPECT_EQ(ReadAllBytes(work + q(".moved/") + QFileInfo(r.logPath).fileName()), QByteArray("ours"));
    EXPECT_EQ(QDir(work).entryList(QDir::Files), QStringList{q("tm7.wav")});
    EXPECT_EQ(sys::ProcessLogTail(r.logPath, 1), q("ours"));
    EXPECT_EQ(sys::UnlinkAt(r.logPath), 0);
    EXPECT_EQ(QDir(work + q(".moved")).entryList(QDir::Files), QStringList{q("tm7.wav")});
}

// What a message shows of a program's output: the lines it meant as messages,
// without terminal codes, and none of those a progress display rewrites in place.
TEST(ProcessLogLines, KeepMessagesAndDropProgressAndTerminalCodes)
{
    const struct {
        const char* what;
        const char* log;
        QStringList lines;
    } cases[] = {
        {"plain lines, blank and wordless ones left out", "first line\n\n  42  \nsecond line\n",
         {q("first line"), q("second line")}},
        {"CRLF line ends", "one\r\ntwo\r\n", {q("one"), q("two")}},
        {"a counter rewritten by carriage returns leaves its last words", "start\n 10%\r 50%\r100% done\rfinished\n",
         {q("start"), q("finished")}},
        {"a message written over a counter, shorter than it", "converting 100% done\rError: cannot write\n",
         {q("Error: cannot write")}},
        {"a counter the log ends in is still being rewritten", "working 10%\rworking 20%", {}},
        {"backspaces rewrite like a carriage return", "Frame# 2/233 kbps  \b\b\b\bWAVE file contains no samples\n",
         {q("WAVE file contains no samples")}},
        {"a line opened by a carriage return, no display after it", "\rinput: a.mp3 (24 kHz)\nnext\n",
         {q("input: a.mp3 (24 kHz)"), q("next")}},
        {"coloured text keeps its words", "\x1b[1;31mError:\x1b[0m no such file\n", {q("Error: no such file")}},
        {"text after an erase stays, text before it goes", "  0.0  \x1b[KError writing output\n",
         {q("Error writing output")}},
        {"rows redrawn after cursor moves", "head\nrow one\x1b[K\n\x1b[A\rrow two again\nlast words\n",
         {q("head"), q("last words")}},
        // lame's table in small: a heading it opens with a carriage return, rows it
        // returns to from below, and its error written after an erase.
        {"a table redrawn from below: its heading and rows go",
         "Encoding as x\n\rFrame | CPU time\n  first row (0%)|\r\n--00:30--\nkbps rate\n"
         " 0.0 \x1b[A\x1b[A\x1b[A\r last row (100%)|\n--00:00--\x1b[K\nkbps rate\x1b[K\n 0.0 \x1b[KError writing output\n",
         {q("Encoding as x"), q("Error writing output")}},
        {"one move of several rows, the heading a plain line", "Heading here\nrow one\nrow two\n\x1b[2A\rrow again\n",
         {q("Heading here")}},
        {"a hidden cursor is no move", "\x1b[?25lStill here\x1b[?25h\n", {q("Still here")}},
        {"a title sequence and a tab", "\x1b]0;title\x07tab\there\n", {q("tab here")}},
        {"a cut-off sequence at the end", "message\n\x1b[", {q("message")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sys::ProcessLogLines(QString::fromUtf8(c.log)), c.lines);
    }
}

// A long run that fails late writes more than the tail reads: the window begins inside
// lame's table, and no part of it shows.
TEST_F(ProcessRunner, TailCutInsideAProgressDisplayHoldsOnlyMessages)
{
    const QString wav = dir.filePath(q("long.wav"));
    ASSERT_TRUE(SoxSine(wav, 8000, 1, 600 * 8000));
    const QString script = q("trap '' XFSZ; ulimit -f 4500; exec /usr/bin/lame -b 64 \"$0\" \"$1\"");
    const sys::ProcessOutcome r =
        sys::ProcessRun(q("/bin/bash"), {q("-c"), script, wav, dir.filePath(q("long.mp3"))}, dir.path());
    ASSERT_TRUE(r.started) << r.error.toStdString();
    EXPECT_EQ(r.exitCode, 1);
    const QByteArray log = ReadAllBytes(r.logPath);
    ASSERT_GT(log.size(), 16384) << "the tail reads less than the whole log";
    EXPECT_EQ(sys::ProcessLogTail(r.logPath).split(q("\n")),
              PlainLines(log.right(16384), true) + QStringList{q("Error writing mp3 output")});
}

TEST_F(ProcessRunner, StandardInputIsEmpty)
{
    // cat would wait for input that never comes if it inherited ours.
    const sys::ProcessOutcome r = sys::ProcessRun(q("/bin/cat"), {}, dir.path());
    EXPECT_TRUE(r.Succeeded());
    EXPECT_TRUE(ReadAllBytes(r.logPath).isEmpty());
}

TEST_F(ProcessRunner, ProgramsThatCannotStartReturnAtOnce)
{
    const QString cases[] = {q("lame"), q("./lame"), dir.filePath(q("missing")), dir.path()};
    for (const QString& program : cases) {
        SCOPED_TRACE(program.toStdString());
        QElapsedTimer t;
        t.start();
        const sys::ProcessOutcome r = sys::ProcessRun(program, {}, dir.path());
        EXPECT_FALSE(r.started);
        EXPECT_FALSE(r.Succeeded());
        EXPECT_FALSE(r.error.isEmpty());
        EXPECT_LT(t.elapsed(), 5000);
    }
}

// A kept descriptor reaches the program as the file opened, whatever its name leads
// to by then; one not kept stays closed to it, and a standard stream is not taken.
TEST_F(ProcessRunner, AKeptFileIsTheOneOpenedWhateverItsNameLeadsTo)
{
    const QString name = dir.filePath(q("song.mp3"));
    ASSERT_TRUE(WriteAllBytes(name, "opened"));
    const Fd opened(::open(QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC));
    ASSERT_GE(opened.get(), 3);
    const QString other = dir.filePath(q("other"));
    ASSERT_TRUE(WriteAllBytes(other, "put there"));
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(name).constData()), 0);

    const QString argument = sys::ProcessFdArgument(opened.get());
    EXPECT_EQ(argument, q("/dev/fd/%1").arg(opened.get()));
    const sys::ProcessOutcome kept = sys::ProcessRun(q("/bin/cat"), {argument}, dir.path(), opened.get());
    ASSERT_TRUE(kept.Succeeded()) << kept.error.toStdString();
    EXPECT_EQ(ReadAllBytes(kept.logPath), QByteArray("opened"));

    const sys::ProcessOutcome closed = sys::ProcessRun(q("/bin/cat"), {argument}, dir.path());
    EXPECT_TRUE(closed.started);
    EXPECT_NE(closed.exitCode, 0);
    EXPECT_FALSE(ReadAllBytes(closed.logPath).contains("opened"));

    const sys::ProcessOutcome stream = sys::ProcessRun(q("/bin/cat"), {sys::ProcessFdArgument(2)}, dir.path(), 2);
    EXPECT_FALSE(stream.started);
    EXPECT_FALSE(stream.error.isEmpty());
}

TEST_F(ProcessRunner, EventsAreHandledWhileWaiting)
{
    bool fired = false;
    QTimer::singleShot(0, [&fired] { fired = true; });
    const sys::ProcessOutcome r = sys::ProcessRun(q("/bin/sleep"), {q("0.3")}, dir.path());
    EXPECT_TRUE(r.Succeeded());
    EXPECT_TRUE(fired);
}

// The caller's wait stops a program that would run for long: it is killed and reaped
// before ProcessRun returns, and the outcome says it was stopped.
TEST_F(ProcessRunner, TheCallersWaitStopsTheProgram)
{
    const QString pidFile = dir.filePath(q("pid"));
    int waits = 0;
    const sys::ProcessOutcome r = sys::ProcessRun(
        q("/bin/sh"), {q("-c"), q("echo $$ > '%1'; exec /bin/sleep 30").arg(pidFile)}, dir.path(), -1, [&] {
            ++waits;
            return !ReadAllBytes(pidFile).trimmed().isEmpty();
        });
    const pid_t pid = pid_t(ReadAllBytes(pidFile).trimmed().toInt());
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.stopped);
    EXPECT_FALSE(r.Succeeded());
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_TRUE(StalledDecoder::Gone(pid)) << "sleep runs on, or was not reaped";
    EXPECT_GT(waits, 0);
}

// A wait that never asks for a stop changes no outcome: each program ends as it
// would without one, and the outcome is the same.
TEST_F(ProcessRunner, AWaitThatNeverStopsChangesNoOutcome)
{
    const struct {
        const char* what;
        const char* script;
    } cases[] = {
        {"success", "sleep 0.3; echo done"},
        {"exit status", "echo failing >&2; exit 3"},
        {"killed by a signal", "kill -KILL $$"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const sys::ProcessOutcome plain = sys::ProcessRun(q("/bin/sh"), {q("-c"), q(c.script)}, dir.path());
        const sys::ProcessOutcome waited =
            sys::ProcessRun(q("/bin/sh"), {q("-c"), q(c.script)}, dir.path(), -1, [] { return false; });
        for (const sys::ProcessOutcome* r : {&plain, &waited}) {
            EXPECT_TRUE(r->started);
            EXPECT_FALSE(r->stopped);
        }
        EXPECT_EQ(waited.crashed, plain.crashed);
        EXPECT_EQ(waited.exitCode, plain.exitCode);
        EXPECT_EQ(waited.Succeeded(), plain.Succeeded());
        EXPECT_EQ(ReadAllBytes(waited.logPath), ReadAllBytes(plain.logPath));
    }
    // The wait is the caller's: it runs while the program does.
    int waits = 0;
    const sys::ProcessOutcome slow = sys::ProcessRun(q("/bin/sleep"), {q("0.5")}, dir.path(), -1, [&] {
        ++waits;
        return false;
    });
    EXPECT_TRUE(slow.Succeeded());
    EXPECT_GT(waits, 0);
}

// ---------------------------------------------------------------- the wmaenc wrapper

class WrapperProgram : public ::testing::Test {
protected:
    QTemporaryDir dir;
    int Run(const QStringList& args, QByteArray* errors = nullptr)
    {
        QProcess p;
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(Wrapper(), args);
        EXPECT_TRUE(p.waitForFinished(120000));
        if (errors)
            *errors = p.readAllStandardError();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
};

TEST_F(WrapperProgram, RefusesMalformedCommandLinesWithoutWriting)
{
    const QString in = dir.filePath(q("in.wav"));
    ASSERT_TRUE(SoxSine(in, 44100, 2, 4410));
    const QString out = dir.filePath(q("out.wma"));
    const QStringList cases[] = {
        {},
        {q("-input"), in, q("-output"), out},
        {q("-input"), in, q("-output"), out, q("-a_setting")},
        {q("-input"), in, q("-output"), out, q("-a_setting"), q("128_44")},
        {q("-input"), in, q("-output"), out, q("-a_setting"), q("x_44_2")},
        {q("-input"), in, q("-output"), out, q("-a_setting"), q("128_44_3")},
        {q("-input"), in, q("-output"), out, q("-a_setting"), q("128_44_2"), q("-extra"), q("1")},
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(q(" ")).toStdString());
        EXPECT_EQ(Run(args), 2);
        EXPECT_EQ(Entries(dir.path()), QStringList{q("in.wav")});
    }
}

TEST_F(WrapperProgram, FailedEncodeLeavesTheOldOutputAndNoPartialFile)
{
    const QString in = dir.filePath(q("not-audio.wav"));
    ASSERT_TRUE(WriteAllBytes(in, QByteArray(4000, 'z')));
    const QString out = dir.filePath(q("out.wma"));
    ASSERT_TRUE(WriteAllBytes(out, "old contents"));
    EXPECT_NE(Run({q("-input"), in, q("-output"), out, q("-a_setting"), q("128_44_2")}), 0);
    EXPECT_EQ(ReadAllBytes(out), QByteArray("old contents"));
    EXPECT_EQ(Entries(dir.path()), (QStringList{q("not-audio.wav"), q("out.wma")}));
}

// The editor hands the wrapper an empty file it has noted, to be deleted should the
// editor be killed: that very file is written, and emptied again on failure.
TEST_F(WrapperProgram, AnEmptyOutputIsWrittenWhereItIs)
{
    const QString in = dir.filePath(q("in.wav"));
    ASSERT_TRUE(SoxSine(in, 44100, 2, 44100));
    const QString notAudio = dir.filePath(q("not-audio.wav"));
    ASSERT_TRUE(WriteAllBytes(notAudio, QByteArray(4000, 'z')));
    const QString out = dir.filePath(q("out.wma"));
    for (const bool encodes : {true, false}) {
        SCOPED_TRACE(encodes ? "an encode" : "a failed encode");
        ASSERT_TRUE(WriteAllBytes(out, QByteArray()));
        ASSERT_EQ(::chmod(QFile::encodeName(out).constData(), 0640), 0);
        struct stat before {};
        ASSERT_EQ(::stat(QFile::encodeName(out).constData(), &before), 0);
        const int status = Run({q("-input"), encodes ? in : notAudio, q("-output"), out, q("-a_setting"), q("128_44_2")});
        struct stat after {};
        ASSERT_EQ(::stat(QFile::encodeName(out).constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode & 07777, 0640u);
        EXPECT_EQ(Entries(dir.path()), (QStringList{q("in.wav"), q("not-audio.wav"), q("out.wma")}));
        if (encodes) {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(Probe(out).at(q("codec_name")), q("wmav2"));
        } else {
            EXPECT_NE(status, 0);
            EXPECT_EQ(after.st_size, 0);
        }
    }
}

// The running processes whose parent is pid.
std::vector<pid_t> ChildrenOf(pid_t parent)
{
    std::vector<pid_t> out;
    for (const QString& entry : QDir(q("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        const QByteArray stat = number ? ReadAllBytes(q("/proc/") + entry + q("/stat")) : QByteArray();
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[0] != "Z" && fields[1].toInt() == parent)
            out.push_back(pid);
    }
    return out;
}

// No such process runs; a zombie waiting for a parent to reap it counts as gone.
bool ProcessGone(pid_t pid)
{
    const QByteArray stat = ReadAllBytes(q("/proc/%1/stat").arg(pid));
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return stat.isEmpty() || fields[0] == "Z" || fields[0] == "X";
}

// Killed while ffmpeg waits for more input, the wrapper takes ffmpeg with it, and
// the only file written is the output it was given.
TEST_F(WrapperProgram, KilledItTakesFfmpegWithIt)
{
    const QString made = dir.filePath(q("made.wav"));
    ASSERT_TRUE(SoxSine(made, 44100, 2, 44100 * 60));
    const QByteArray wav = ReadAllBytes(made);
    ASSERT_TRUE(QFile::remove(made));
    // Input through a pipe, fed until ffmpeg has written some of its output; then it
    // waits for more.
    const QString in = dir.filePath(q("in.wav"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(in).constData(), 0600), 0);
    const int fifo = ::open(QFile::encodeName(in).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    qsizetype fed = 0;
    const QString out = dir.filePath(q("out.wma"));
    ASSERT_TRUE(WriteAllBytes(out, QByteArray()));
    struct stat given {};
    ASSERT_EQ(::stat(QFile::encodeName(out).constData(), &given), 0);

    QProcess wrapper;
    wrapper.setStandardInputFile(QProcess::nullDevice());
    wrapper.setProcessChannelMode(QProcess::ForwardedChannels);
    wrapper.start(Wrapper(), {q("-input"), in, q("-output"), out, q("-a_setting"), q("128_44_2")});
    ASSERT_TRUE(wrapper.waitForStarted());
    // Some encoding in a file, wherever it went.
    const auto written = [&] {
        for (const QString& name : Entries(dir.path()))
            if (name != q("in.wav") && QFileInfo(dir.filePath(name)).size() > 0)
                return true;
        return false;
    };
    std::vector<pid_t> ffmpeg;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000 && fed < wav.size()) {
        ffmpeg = ChildrenOf(pid_t(wrapper.processId()));
        if (!ffmpeg.empty() && written())
            break;
        const ssize_t put = ::write(fifo, wav.constData() + fed, size_t(std::min<qsizetype>(65536, wav.size() - fed)));
        if (put > 0)
            fed += put;
        else
            QThread::msleep(10);
    }
    ASSERT_EQ(ffmpeg.size(), 1u);
    ASSERT_LT(fed, wav.size()) << "ffmpeg had all of the input";
    EXPECT_GT(QFileInfo(out).size(), 0) << "ffmpeg wrote elsewhere";

    ::kill(pid_t(wrapper.processId()), SIGKILL);
    ASSERT_TRUE(wrapper.waitForFinished());
    t.restart();
    while (!ProcessGone(ffmpeg[0]) && t.elapsed() < 1000)
        QThread::msleep(10);
    EXPECT_TRUE(ProcessGone(ffmpeg[0])) << "ffmpeg outlived the wrapper";
    if (!ProcessGone(ffmpeg[0]))
        ::kill(ffmpeg[0], SIGKILL);
    ::close(fifo);
    EXPECT_EQ(Entries(dir.path()), (QStringList{q("in.wav"), q("out.wma")}));
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(out).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, given.st_ino);
}

TEST_F(WrapperProgram, RaisesBitRatesBelowTheEncodersMinimum)
{
    const QString in = dir.filePath(q("in.wav"));
    ASSERT_TRUE(SoxSine(in, 8000, 1, 8000));
    const QString out = dir.filePath(q("out.wma"));
    ASSERT_EQ(Run({q("-input"), in, q("-output"), out, q("-a_setting"), q("8_8_1")}), 0);
    const auto p = Probe(out);
    EXPECT_EQ(p.at(q("codec_name")), q("wmav2"));
    EXPECT_EQ(p.at(q("bit_rate")), q("24000"));
    EXPECT_EQ(p.at(q("sample_rate")), q("8000"));
    EXPECT_EQ(p.at(q("channels")), q("1"));
}

// A folder of the other user's that anyone may write (0777, no sticky bit), made in
// shared; "" when it could not be made.
QString TheirOpenFolder(const SharedFolder& shared)
{
    if (!shared.isValid()
        || AsOtherUser(shared.path(), q("import os; os.mkdir('theirs'); os.chmod('theirs', 0o777)")) != 0)
        return QString();
    return shared.filePath(q("theirs"));
}

// The other user watches the folder OUT is in, and the moment a new file appears
// beside it moves that file aside and puts a link to my private file at its name;
// only then does ffmpeg get its input, so it writes while their link stands. What
// ffmpeg writes never goes through the link: my file keeps its bytes, and the wrapper
// either wrote OUT whole as a file of its own or says that it failed.
TEST_F(WrapperProgram, ALinkSwappedInForItsNewFileCatchesNothing)
{
    const QString missing = OtherUserMissing();
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    SharedFolder shared;
    const QString theirs = TheirOpenFolder(shared);
    ASSERT_FALSE(theirs.isEmpty());
    const QString myFile = dir.filePath(q("private.wav"));
    ASSERT_TRUE(WriteAllBytes(myFile, "my own bytes"));
    ASSERT_EQ(::chmod(QFile::encodeName(myFile).constData(), 0600), 0);

    const QString made = dir.filePath(q("made.wav"));
    ASSERT_TRUE(SoxSine(made, 44100, 2, 44100 * 30));
    const QByteArray wav = ReadAllBytes(made);
    // The input through a pipe, fed once their link is in place.
    const QString in = dir.filePath(q("in.wav"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(in).constData(), 0600), 0);
    Fd fifo(::open(QFile::encodeName(in).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    ASSERT_GE(fifo.get(), 0);

    OtherUserRunning watcher;
    ASSERT_TRUE(watcher.Start(theirs, q("import ctypes, os, select, struct, sys\n"
                                        "libc = ctypes.CDLL(None, use_errno=True)\n"
                                        "fd = libc.inotify_init1(os.O_CLOEXEC)\n"
                                        "IN_MOVED_TO, IN_CREATE = 0x80, 0x100\n"
                                        "assert fd >= 0\n"
                                        "assert libc.inotify_add_watch(fd, b'.', IN_MOVED_TO | IN_CREATE) >= 0\n"
                                        "print('ready', flush=True)\n"
                                        "swapped = set()\n"
                                        "while sys.stdin not in select.select([fd, sys.stdin], [], [])[0]:\n"
                                        "    events = os.read(fd, 65536)\n"
                                        "    while events:\n"
                                        "        size = struct.unpack_from('iIII', events)[3]\n"
                                        "        name = events[16:16 + size].rstrip(b'\\0').decode()\n"
                                        "        events = events[16 + size:]\n"
                                        "        if name.startswith('.x.wma.') and name not in swapped:\n"
                                        "            swapped.add(name)\n"
                                        "            os.rename(name, 'aside%d' % len(swapped))\n"
                                        "            os.symlink(sys.argv[1], name)\n"
                                        "            print('swapped', flush=True)\n")
                                          .replace(q("sys.argv[1]"), q("'") + myFile + q("'"))));

    const QString out = theirs + q("/x.wma");
    QProcess wrapper;
    wrapper.setStandardInputFile(QProcess::nullDevice());
    wrapper.start(Wrapper(), {q("-input"), in, q("-output"), out, q("-a_setting"), q("128_44_2")});
    ASSERT_TRUE(wrapper.waitForStarted());
    ASSERT_TRUE(watcher.Await("swapped")) << "the wrapper made no new file beside " << out.toStdString();
    for (qsizetype fed = 0; fed < wav.size() && wrapper.state() != QProcess::NotRunning;) {
        const ssize_t put =
            ::write(fifo.get(), wav.constData() + fed, size_t(std::min<qsizetype>(65536, wav.size() - fed)));
        if (put > 0)
            fed += put;
        else
            wrapper.waitForFinished(10);
    }
    // The input's end: ffmpeg reads the rest and finishes.
    fifo.reset();
    ASSERT_TRUE(wrapper.waitForFinished(120000));
    ASSERT_EQ(wrapper.exitStatus(), QProcess::NormalExit);
    const int status = wrapper.exitCode();
    const QByteArray errors = wrapper.readAllStandardError();

    EXPECT_EQ(ReadAllBytes(myFile), QByteArray("my own bytes"));
    struct stat mine {};
    ASSERT_EQ(::stat(QFile::encodeName(myFile).constData(), &mine), 0);
    EXPECT_EQ(mine.st_mode & 07777, 0600u);
    struct stat at {};
    const bool written = ::lstat(QFile::encodeName(out).constData(), &at) == 0;
    EXPECT_FALSE(written && S_ISLNK(at.st_mode)) << "their link was renamed over " << out.toStdString();
    if (status == 0) {
        ASSERT_TRUE(written && S_ISREG(at.st_mode));
        const auto p = Probe(out);
        EXPECT_EQ(p.at(q("codec_name")), q("wmav2"));
        EXPECT_NEAR(p.at(q("duration")).toDouble(), 30.0, 0.2);
    } else {
        EXPECT_TRUE(errors.contains("wmaenc: cannot ")) << errors.toStdString();
    }
}

// What stands at OUT in a folder the other user owns and anyone may write decides
// where the encoding goes, as for the editor's own saves: their link is refused
// with nothing written and named in the message; my link is written through, the
// file it leads to replaced; a file replaced gives its mode, less set-id bits, and
// its owner; only an empty file of my own is written where it is.
TEST_F(WrapperProgram, WhatStandsAtTheOutputDecidesWhereItIsWritten)
{
    const QString missing = OtherUserMissing();
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    const QString in = dir.filePath(q("in.wav"));
    ASSERT_TRUE(SoxSine(in, 44100, 2, 44100));
    const mode_t fresh = 0666 & ~mode_t(sys::CurrentUmask());
    // What is at x.wma: what the other user put there, my link to my file, my file
    // itself, or nothing.
    enum class At { Theirs, MyLink, Mine, Nothing };
    struct Case {
        const char* what;
        At at;
        const char* plant; // run as the other user in the folder; MINE is my file's path
        const char* mine;  // my file's bytes, nullptr for none
        mode_t mineMode;
        bool refused;
        bool inPlace;  // the file written is the one that was there
        mode_t mode;   // of the file written
        uid_t owner;
    };
    const Case cases[] = {
        {"their link to my set-user-ID file", At::Theirs, "os.symlink(MINE, 'x.wma')", "my own bytes", 04755, true, false,
         0, 0},
        {"their link to my empty file", At::Theirs, "os.symlink(MINE, 'x.wma')", "", 0640, true, false, 0, 0},
        {"my link to my set-user-ID file", At::MyLink, "", "my own bytes", 04755, false, false, 0755, 0},
        {"my set-group-ID file", At::Mine, "", "my own bytes", 02775, false, false, 0775, 0},
        {"my empty file", At::Mine, "", "", 0640, false, true, 0640, 0},
        {"their empty file", At::Theirs, "os.close(os.open('x.wma', os.O_CREAT | os.O_WRONLY, 0o640))", nullptr, 0,
         false, false, 0640, OtherUid},
        {"a free name", At::Nothing, "", nullptr, 0, false, false, fresh, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SharedFolder shared;
        const QString theirs = TheirOpenFolder(shared);
        ASSERT_FALSE(theirs.isEmpty());
        const QString out = theirs + q("/x.wma");
        QTemporaryDir mineDir;
        const QString myFile = c.at == At::Mine ? out : mineDir.filePath(q("mine.wma"));
        if (c.mine) {
            ASSERT_TRUE(WriteAllBytes(myFile, c.mine));
            ASSERT_EQ(::chmod(QFile::encodeName(myFile).constData(), c.mineMode), 0);
        }
        if (c.at == At::MyLink) {
            ASSERT_EQ(::symlink(QFile::encodeName(myFile).constData(), QFile::encodeName(out).constData()), 0);
        }
        if (*c.plant) {
            const QString plant = q("import os\n") + q(c.plant).replace(q("MINE"), q("'") + myFile + q("'"));
            ASSERT_EQ(AsOtherUser(theirs, plant), 0);
        }
        const QString written = c.at == At::MyLink ? myFile : out;
        struct stat before {};
        const bool wasThere = ::stat(QFile::encodeName(written).constData(), &before) == 0;

        QByteArray errors;
        const int status = Run({q("-input"), in, q("-output"), out, q("-a_setting"), q("128_44_2")}, &errors);
        for (const QString& folder : {theirs, mineDir.path()}) {
            for (const QString& e : Entries(folder)) {
                EXPECT_FALSE(e.startsWith(q("."))) << "left beside it: " << e.toStdString();
            }
        }
        if (c.refused) {
            EXPECT_NE(status, 0);
            const QByteArray why = QFile::encodeName(q("wmaenc: cannot write %1: %1 is a symbolic link of another "
                                                       "user (nobody). It is not followed").arg(out));
            EXPECT_TRUE(errors.contains(why)) << errors.toStdString();
            EXPECT_FALSE(errors.contains('\r'));
            EXPECT_EQ(QFileInfo(out).symLinkTarget(), myFile);
            EXPECT_EQ(ReadAllBytes(myFile), QByteArray(c.mine));
            struct stat after {};
            ASSERT_EQ(::stat(QFile::encodeName(myFile).constData(), &after), 0);
            EXPECT_EQ(after.st_mode & 07777, c.mineMode);
            EXPECT_EQ(after.st_ino, before.st_ino);
            continue;
        }
        ASSERT_EQ(status, 0) << errors.toStdString();
        EXPECT_EQ(Probe(written).at(q("codec_name")), q("wmav2"));
        struct stat after {};
        ASSERT_EQ(::lstat(QFile::encodeName(written).constData(), &after), 0);
        ASSERT_TRUE(S_ISREG(after.st_mode));
        EXPECT_EQ(after.st_mode & 07777, c.mode);
        EXPECT_EQ(after.st_uid, c.owner);
        if (wasThere) {
            EXPECT_EQ(after.st_ino == before.st_ino, c.inPlace);
        }
        if (c.at == At::MyLink) {
            EXPECT_EQ(QFileInfo(out).symLinkTarget(), myFile);
        }
    }
}

} // namespace
