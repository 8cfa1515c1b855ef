// Saves of documents cut into hundreds of blocks by edits: stretches that continue
// in a source file are joined into runs before writing, and the file still holds
// exactly what sox makes of the edited samples, whichever path writes them.

#include "formats/OpenSaveClass.h"
#include "formats/SourceRuns.h"

#include "storage/SourceFileWatch.h"

#include "../support/ChildProcess.h"
#include "../support/InPlaceDocs.h"
#include "../support/RawFiles.h"
#include "../support/ScriptedResponder.h"
#include "../support/TempStore.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

// Found by the test framework beside SourceRun.
void PrintTo(const SourceRun& r, std::ostream* os)
{
    *os << "{at " << r.at << ", " << r.frames << " frames, entry " << r.entry << ", byte " << r.byte << "}";
}

namespace {

QString q(const char* s) { return QString::fromUtf8(s); }

constexpr int Rate = 8000;
constexpr int BlockLen = 700;   // frames per block as the file is opened
constexpr int SourceLen = 20000;

// One sample of the edited document and the source frame it came from (-1: none).
struct Sample {
    int16_t v;
    int32_t src;
};

// The document's samples, edited alongside it.
struct Model {
    std::vector<std::vector<Sample>> ch;
    int bits = 16;

    static Model of(const QByteArray& data, int bits, int channels)
    {
        Model m{std::vector<std::vector<Sample>>(size_t(channels)), bits};
        const int bps = bits / 8;
        for (int f = 0; f < int(data.size()) / (bps * channels); ++f)
            for (int c = 0; c < channels; ++c) {
                const char* p = data.constData() + (f * channels + c) * bps;
                const int16_t v = bits == 16 ? int16_t(uint16_t(uint8_t(p[0]) | uint8_t(p[1]) << 8))
                                             : int16_t(int(uint8_t(p[0])) - 128);
                m.ch[size_t(c)].push_back({v, f});
            }
        return m;
    }
    int length() const { return int(ch[0].size()); }
    std::vector<std::vector<Sample>*> chosen(int workChn)
    {
        std::vector<std::vector<Sample>*> v;
        for (size_t c = 0; c < ch.size(); ++c)
            if (workChn == 0 || ch.size() == 1 || workChn == int(c) + 1)
                v.push_back(&ch[c]);
        return v;
    }
    void erase(int from, int len, int workChn)
    {
        for (auto* c : chosen(workChn))
            c->erase(c->begin() + (from - 1), c->begin() + (from - 1 + len));
    }
    void insertCopy(int at, int from, int len, int workChn)
    {
        for (auto* c : chosen(workChn)) {
            const std::vector<Sample> piece(c->begin() + (from - 1), c->begin() + (from - 1 + len));
            c->insert(c->begin() + (at - 1), piece.begin(), piece.end());
        }
    }
    // After an edit of one channel the shorter one ends in silence, as the document's do.
    void equalize()
    {
        const size_t n = std::max(ch.front().size(), ch.back().size());
        for (auto& c : ch)
            c.resize(n, Sample{0, -1});
    }
    void insert(int at, const std::vector<std::vector<Sample>>& pieces)
    {
        for (size_t c = 0; c < ch.size(); ++c)
            ch[c].insert(ch[c].begin() + (at - 1), pieces[c].begin(), pieces[c].end());
    }
    void replace(int at, const std::vector<std::vector<Sample>>& pieces)
    {
        for (size_t c = 0; c < ch.size(); ++c)
            std::copy(pieces[c].begin(), pieces[c].end(), ch[c].begin() + (at - 1));
    }
    // The file bytes of from..from+len-1 of the chosen channels; a sample whose bytes
    // lay past sourceBytes of the source's data reads as silence.
    QByteArray bytes(int from, int len, int workChn, int64_t sourceBytes = INT64_MAX)
    {
        const int bps = bits / 8;
        const int channels = int(ch.size());
        QByteArray out;
        for (int i = from - 1; i < from - 1 + len; ++i)
            for (int c = 0; c < channels; ++c) {
                if (workChn != 0 && channels == 2 && workChn != c + 1)
                    continue;
                const Sample s = ch[size_t(c)][size_t(i)];
                const bool gone = s.src >= 0 && int64_t(s.src * channels + c + 1) * bps > sourceBytes;
                const int v = gone ? 0 : s.v;
                if (bits == 16) {
                    out.append(char(v & 0xFF));
                    out.append(char((v >> 8) & 0xFF));
                } else {
                    out.append(char(v + 128));
                }
            }
        return out;
    }
};

QByteArray soxWav(const QByteArray& frames, int bits, int channels, const QString& dir)
{
    const QByteArray made = SoxWavOfFrames(frames, Rate, bits, channels, dir);
    EXPECT_FALSE(made.isEmpty());
    return made;
}

enum class Script { Deletes, PastesInPlace, PastesElsewhere, Mixed, ChannelsApart };

// ------------------------------------------------------------- fixture

class SaveAfterEdits : public ::testing::Test {
protected:
    // Block size 1000: writes of 2000 bytes, so joined runs take several.
    TempStore t{1000};
    QTemporaryDir user;
    FileMemoClass d{t.store};
    OpenSaveClass os{t.store};
    QString src;
    Model model;
    int bits = 16;
    int channels = 2;
    int64_t dataAt = 0;
    std::mt19937 rng{7};

    void SetUp() override { ASSERT_EQ(os.BlockSize, 1000); }
    void TearDown() override { SetFastCopyEnabled(true); }
    QString path(const char* name) const { return user.filePath(q(name)); }
    int all() const { return channels == 2 ? 0 : 1; }
    int any(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    void load(int b, int c, int frames = SourceLen)
    {
        bits = b;
        channels = c;
        src = path("src.wav");
        ASSERT_TRUE(soxMakeWav(src, Rate, bits, channels, frames));
        loadInPlace(d, src, BlockLen);
        const QByteArray file = ReadAllBytes(src);
        const auto [at, size] = WavDataChunk(file);
        dataAt = at;
        model = Model::of(file.mid(qsizetype(at), qsizetype(size)), bits, channels);
        d.SwitchUndoOff = true;
    }

    void del(int from, int len, int workChn)
    {
        ASSERT_TRUE(d.WaveDataDelete(from, workChn, len, QString(), true));
        model.erase(from, len, workChn);
        model.equalize();
    }
    void paste(int at, int from, int len, int workChn)
    {
        std::unique_ptr<BlockCarrBuffClass> l, r;
        d.WaveCollectData(from, from + len - 1, workChn, l, r);
        ASSERT_TRUE(d.WaveDataInsert(at, workChn, l.get(), r.get(), QString(), true));
        model.insertCopy(at, from, len, workChn);
        model.equalize();
    }
    // Lists of len samples of every channel: silence, or values made in memory.
    std::vector<std::vector<Sample>> lists(int len, bool values, std::vector<std::unique_ptr<BlockCarrBuffClass>>& out)
    {
        auto pieces = std::vector<std::vector<Sample>>(size_t(channels));
        for (int c = 0; c < channels; ++c) {
            auto list = std::make_unique<BlockCarrBuffClass>(t.store);
            list->ReDimSize(len);
            for (int i = 1; i <= len; ++i) {
                const int16_t v = !values ? 0 : bits == 16 ? int16_t(i * 37 * (c + 1) - 9000) : int16_t(i * 7 % 256 - 128);
                if (values)
                    list->SetWaveLR(i, v);
                pieces[size_t(c)].push_back({v, -1});
            }
            out.push_back(std::move(list));
        }
        return pieces;
    }
    void silence(int at, int len)
    {
        std::vector<std::unique_ptr<BlockCarrBuffClass>> l;
        model.insert(at, lists(len, false, l));
        ASSERT_TRUE(d.WaveDataInsert(at, all(), l[0].get(), channels == 2 ? l[1].get() : nullptr, QString(), true));
    }
    void change(int at, int len)
    {
        std::vector<std::unique_ptr<BlockCarrBuffClass>> l;
        model.replace(at, lists(len, true, l));
        d.WaveDataReplace(at, all(), l[0].get(), channels == 2 ? l[1].get() : nullptr, QString(), true);
    }
    // Every other memory block of the document moves to a temporary file.
    void spill()
    {
        int n = 0;
        for (const auto* list : {&d.BlocksL(), &d.BlocksR()})
            for (int32_t b : *list)
                if (t.store.Block(b).Type == BlkMem && n++ % 2 == 0)
                    t.store.BlockMoveToFile(b);
    }

    void edit(Script s)
    {
        switch (s) {
        case Script::Deletes:
            for (int i = 0; i < 150; ++i) {
                const int len = any(1, 60);
                del(any(1, model.length() - len), len, all());
            }
            break;
        case Script::PastesInPlace:
            // A copy put back just before or just after where it was taken from:
            // each continues the file on one side.
            for (int i = 0; i < 100; ++i) {
                const int len = any(1, 80);
                const int from = any(1, model.length() - len);
                paste(i % 2 ? from : from + len, from, len, all());
            }
            break;
        case Script::PastesElsewhere:
            for (int i = 0; i < 100; ++i) {
                const int len = i % 10 ? any(1, 80) : any(700, 2500); // some across many blocks
                paste(any(1, model.length() + 1), any(1, model.length() - len), len, all());
            }
            break;
        case Script::Mixed:
            for (int i = 0; i < 40; ++i) {
                const int len = any(1, 60);
                del(any(1, model.length() - len), len, all());
                paste(any(1, model.length() + 1), any(1, model.length() - len), len, all());
            }
            for (int i = 0; i < 5; ++i)
                silence(any(1, model.length() + 1), any(1, 900));
            change(model.length() / 2 - 300, 600);
            spill();
            // Pieces across the changed range and the silences.
            for (int i = 0; i < 20; ++i) {
                const int len = any(100, 1500);
                paste(any(1, model.length() + 1), any(1, model.length() - len), len, all());
            }
            break;
        case Script::ChannelsApart:
            // At 701 the left channel jumps ahead in the file and the right goes on:
            // each channel continues alone at some edge.
            del(701, 300, 1);
            del(1001, 300, 2);
            paste(3000, 5000, 200, 1);
            paste(3000, 8000, 200, 2);
            // The same piece on both channels, pasted apart: in step again.
            paste(6000, 9000, 150, 1);
            paste(6000, 9000, 150, 2);
            paste(7000, 12000, 333, 1);
            paste(7001, 12000, 333, 2);
            del(7000, 1, 2);
            del(7334, 1, 1);
            break;
        }
        // sox pads an odd number of data bytes, and the writer does not.
        if (bits == 8 && channels == 1 && model.length() % 2)
            del(model.length(), 1, all());
        ASSERT_EQ(d.LenL(), model.length());
        ASSERT_EQ(d.LenR(), channels == 2 ? model.length() : 0);
    }

    // Frames in one of the writer's chunks.
    int chunkFramesOf(int b, int c) const { return 2 * os.BlockSize / (b / 8 * c); }
    // A source of 800 chunks, then 800 pastes and deletes at random places, two in
    // three shorter than a chunk and the others up to six chunks long.
    void loadAndEditAtRandom(int b, int c)
    {
        const int chunkFrames = chunkFramesOf(b, c);
        const int frames = 800 * chunkFrames;
        load(b, c, frames);
        for (int i = 0; i < 800; ++i) {
            const int len = i % 3 ? any(1, chunkFrames - 1) : any(chunkFrames, 6 * chunkFrames);
            const int n = model.length();
            if (n > frames * 3 / 2 || (i % 2 && n > frames / 2))
                del(any(1, n - len + 1), len, all());
            else
                paste(any(1, n + 1), any(1, n - len + 1), len, all());
        }
        if (bits == 8 && channels == 1 && model.length() % 2)
            del(model.length(), 1, all());
    }

    // Whole document, a range inside, and one channel of it, through both paths.
    void expectSavesMatch()
    {
        struct Part {
            int from, to, workChn;
        };
        const int n = model.length();
        // Even lengths: sox pads an odd number of 8-bit samples.
        auto part = [](int from, int count, int workChn) { return Part{from, from + (count & ~1) - 1, workChn}; };
        std::vector<Part> parts{{1, n, 0}, part(n / 3, n / 3, 0), part(2, n - 2, 0)};
        if (channels == 2) {
            parts.push_back(part(n / 4, n / 2, 1));
            parts.push_back(part(1, n, 2));
        }
        for (const Part& p : parts) {
            const int written = channels == 2 && p.workChn == 0 ? 2 : 1;
            const QByteArray want =
                soxWav(model.bytes(p.from, p.to - p.from + 1, p.workChn), bits, written, user.path());
            ASSERT_EQ(want.size(), 44 + (p.to - p.from + 1) * written * bits / 8) << "sox chose another header";
            for (bool fast : {true, false}) {
                SCOPED_TRACE(std::to_string(p.from) + ".." + std::to_string(p.to) + " channels chosen "
                             + std::to_string(p.workChn) + (fast ? ", kernel copy" : ", through the program"));
                SetFastCopyEnabled(fast);
                const bool whole = p.from == 1 && p.to == n && p.workChn == 0;
                ASSERT_TRUE(whole ? os.FileWriteWave(d, path("out.wav"))
                                  : os.FileWriteWavePart(d, p.from, p.to, p.workChn, path("out.wav")));
                EXPECT_EQ(ReadAllBytes(path("out.wav")), want);
            }
            SetFastCopyEnabled(true);
        }
    }
};

// ------------------------------------------------------------- edited documents

struct DocCase {
    int bits;
    int channels;
    Script script;
};

std::string scriptName(Script s)
{
    switch (s) {
    case Script::Deletes: return "deletes";
    case Script::PastesInPlace: return "pastesinplace";
    case Script::PastesElsewhere: return "pasteselsewhere";
    case Script::Mixed: return "mixed";
    case Script::ChannelsApart: return "channelsapart";
    }
    return "";
}

class SaveAfterEditsDocs : public SaveAfterEdits, public ::testing::WithParamInterface<DocCase> {};

TEST_P(SaveAfterEditsDocs, FileHoldsWhatSoxMakesOfTheEditedSamples)
{
    const DocCase c = GetParam();
    load(c.bits, c.channels);
    edit(c.script);
    ASSERT_GT(d.BlocksL().size(), 20u) << "the edits should leave the document in many blocks";
    expectSavesMatch();
    EXPECT_EQ(t.store.CheckConsistency(true), std::string());
}

INSTANTIATE_TEST_SUITE_P(
    Docs, SaveAfterEditsDocs,
    ::testing::Values(DocCase{16, 2, Script::Deletes}, DocCase{16, 2, Script::PastesInPlace},
                      DocCase{16, 2, Script::PastesElsewhere}, DocCase{16, 2, Script::Mixed},
                      DocCase{16, 2, Script::ChannelsApart}, DocCase{16, 1, Script::Deletes},
                      DocCase{16, 1, Script::PastesInPlace}, DocCase{16, 1, Script::Mixed},
                      DocCase{8, 2, Script::PastesInPlace}, DocCase{8, 2, Script::Mixed},
                      DocCase{8, 2, Script::ChannelsApart}, DocCase{8, 1, Script::Mixed}),
    [](const auto& info) {
        return "b" + std::to_string(info.param.bits) + "c" + std::to_string(info.param.channels)
            + scriptName(info.param.script);
    });

// Pastes and deletes by the thousand at random places, pieces from one frame to
// several of the writer's chunks long: runs short and long side by side in every
// order, the short ones gathered into chunks between the long ones the kernel
// copies. A run written at the wrong place, or a chunk out of turn, shows.
TEST_F(SaveAfterEdits, ManyRandomEditsSaveWhatSoxMakesOfTheEditedSamples)
{
    const std::pair<int, int> formats[] = {{16, 2}, {16, 1}, {8, 2}, {8, 1}};
    for (const auto& [b, c] : formats) {
        SCOPED_TRACE(std::to_string(b) + " bits, " + std::to_string(c) + " channels");
        d.StorageReset();
        rng.seed(unsigned(b * 10 + c));
        const int chunkFrames = chunkFramesOf(b, c);
        loadAndEditAtRandom(b, c);
        int shortRuns = 0, longRuns = 0;
        for (const SourceRun& r :
             SourceRunsOf(t.store, d.BlocksL(), c == 2 ? &d.BlocksR() : nullptr, 1, model.length()))
            ++(r.frames < chunkFrames ? shortRuns : longRuns);
        ASSERT_GT(shortRuns, 500);
        ASSERT_GT(longRuns, 50);
        expectSavesMatch();
    }
}

// The file may not grow past half the document: a write or a kernel copy is refused
// with chunks queued before it, and the save fails with the refusal's reason and
// leaves no file behind.
TEST_F(SaveAfterEdits, WriteRefusedHalfwayFailsTheSaveAndLeavesNoFile)
{
    loadAndEditAtRandom(16, 2);
    const QString out = path("out.wav");
    const rlim_t limit = rlim_t(model.length()) * 2 + 1;
    for (bool fast : {true, false}) {
        SCOPED_TRACE(fast ? "kernel copy" : "through the program");
        SetFastCopyEnabled(fast);
        const int status = RunInChild([&] {
            rlimit rl{};
            ::getrlimit(RLIMIT_FSIZE, &rl);
            rl.rlim_cur = limit;
            ::setrlimit(RLIMIT_FSIZE, &rl);
            ScriptedResponder ui;
            ui.answer(vbOK);
            if (os.FileWriteWave(d, out))
                return 10;
            if (ui.shown().size() != 1)
                return 11;
            return ui.shown()[0].text
                    == q("Could not write ") + out + q("\n") + QString::fromLocal8Bit(std::strerror(EFBIG))
                ? 0
                : 12;
        });
        EXPECT_EQ(status, 0) << "10 written, 11 not one box, 12 another message, over 128 a signal";
        EXPECT_EQ(QDir(user.path()).entryList(QDir::Files | QDir::Hidden), QStringList{q("src.wav")});
    }
}

// Chunks of 6 MiB, each written in several writes, and a short last one: through
// the program the file is the source byte for byte.
TEST(SaveInLargeChunks, FileIsTheSourceByteForByte)
{
    TempStore t{3 << 20};
    QTemporaryDir user;
    FileMemoClass d{t.store};
    OpenSaveClass os{t.store};
    ASSERT_EQ(os.BlockSize, 3 << 20);
    const QString src = user.filePath(q("src.wav")), out = user.filePath(q("out.wav"));
    ASSERT_TRUE(soxMakeWav(src, Rate, 16, 2, 2000001));
    loadInPlace(d, src, 1 << 20);
    const QByteArray file = ReadAllBytes(src);
    ASSERT_EQ(WavDataChunk(file).first, 44) << "sox chose another header";
    SetFastCopyEnabled(false);
    const bool saved = os.FileWriteWave(d, out);
    SetFastCopyEnabled(true);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(ReadAllBytes(out) == file);
}

// ------------------------------------------------------------- sources cut short

struct CutCase {
    int bits;
    int channels;
    int keptSamples; // of the source's data, counted in samples of all channels
};

// After the user's Yes, every sample the shortened file no longer holds is silence,
// wherever the edits moved it, and every other sample is what it was.
TEST_F(SaveAfterEdits, SourceCutShortAfterYesGivesSilenceJustWhereTheFileEnds)
{
    const CutCase cases[] = {{16, 2, 2 * 12000}, {16, 2, 2 * 12000 + 1}, {8, 2, 2 * 9000 + 1}, {8, 1, 15000}};
    for (const CutCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.channels) + " channels, "
                     + std::to_string(c.keptSamples) + " samples kept");
        d.StorageReset();
        rng.seed(3);
        load(c.bits, c.channels);
        edit(Script::Mixed);
        const int64_t kept = int64_t(c.keptSamples) * (c.bits / 8);
        ASSERT_EQ(::truncate(QFile::encodeName(src).constData(), off_t(dataAt + kept)), 0);
        const QByteArray want = soxWav(model.bytes(1, model.length(), 0, kept), bits, channels, user.path());
        for (bool fast : {true, false}) {
            SCOPED_TRACE(fast ? "kernel copy" : "through the program");
            SetFastCopyEnabled(fast);
            ScriptedResponder ui;
            ui.answer(vbYes);
            ASSERT_TRUE(os.FileWriteWave(d, path("out.wav")));
            EXPECT_EQ(ui.shown().size(), 1u);
            EXPECT_EQ(ReadAllBytes(path("out.wav")), want);
        }
        SetFastCopyEnabled(true);
    }
}

// One file measured once gives the same entries, in the same order, as the check of
// each list block by block.
TEST_F(SaveAfterEdits, CutShortSourcesAreThoseEachListReports)
{
    load(16, 2);
    // A second source, its pieces pasted before and after the first one's.
    const QString other = path("other.wav");
    ASSERT_TRUE(soxMakeWav(other, Rate, 16, 2, 5000));
    FileMemoClass o(t.store);
    loadInPlace(o, other, BlockLen);
    for (int at : {1, 9000, 25000}) {
        std::unique_ptr<BlockCarrBuffClass> l, r;
        o.WaveCollectData(1, 5000, 0, l, r);
        ASSERT_TRUE(d.WaveDataInsert(at, 0, l.get(), r.get(), QString(), true));
    }
    del(12000, 3000, 2); // the right channel's blocks lie apart from the left's
    ASSERT_EQ(::truncate(QFile::encodeName(src).constData(), off_t(dataAt + 4 * 15000)), 0);
    ASSERT_EQ(::truncate(QFile::encodeName(other).constData(), off_t(44 + 4 * 4000 + 2)), 0);
    const int n = d.LenL();
    const std::pair<int, int> ranges[] = {{1, n}, {1, 1}, {1, 4000}, {4000, 4001}, {5001, 9000}, {9000, 14000},
                                          {20000, n}, {29001, 29001}, {n - 10, n}};
    for (const auto& [from, to] : ranges) {
        SCOPED_TRACE(std::to_string(from) + ".." + std::to_string(to));
        for (const auto& lists : {std::vector{&d.BlocksL(), &d.BlocksR()}, std::vector{&d.BlocksR(), &d.BlocksL()},
                                  std::vector{&d.BlocksR()}}) {
            std::vector<int32_t> want;
            for (const auto* list : lists)
                for (int32_t e : SourcesCutShort(t.store, *list, from, std::min(to, d.LenR())))
                    if (std::find(want.begin(), want.end(), e) == want.end())
                        want.push_back(e);
            EXPECT_EQ(SourcesCutShortOf(t.store, lists, from, std::min(to, d.LenR())), want);
        }
    }
}

// ------------------------------------------------------------- runs

// Blocks placed by hand in a 16-bit stereo source: left at frame f, right beside it.
class Runs : public ::testing::Test {
protected:
    TempStore t{1000};
    QTemporaryDir user;
    int32_t entry = 0;

    void SetUp() override
    {
        const QString wav = user.filePath(q("src.wav"));
        ASSERT_TRUE(soxMakeWav(wav, Rate, 16, 2, 10000));
        entry = t.store.OrgFileRegister(wav, 2, 16);
        ASSERT_NE(entry, 0);
    }
    // A block of len frames from source frame f of channel c (0 left, 1 right); frame
    // -1 gives silence.
    int32_t block(int len, int f, int c)
    {
        const int32_t b = t.store.BlockCreate(len, BlkSilence);
        if (f >= 0)
            t.store.BlockPlaceInFile(b, BlkOrg, entry, 44 + 1 + int64_t(f) * 4 + 2 * c);
        return b;
    }
};

struct Piece {
    int len;
    int frame; // -1: silence
};

struct RunCase {
    const char* name;
    std::vector<Piece> left, right; // right empty: one list walked
    int first, last;
    std::vector<SourceRun> want; // entry filled in by the test
};

TEST_F(Runs, NeighboursContinuingInTheFileJoinAndRunsEndAtTheFirstBreak)
{
    const int64_t D = 44; // data offset
    const RunCase cases[] = {
        {"blocks continuing join", {{100, 0}, {50, 100}, {10, 150}}, {{60, 0}, {90, 60}, {10, 150}}, 1, 160,
         {{0, 160, 1, D}}},
        {"a run ends exactly at a block edge", {{100, 0}, {50, 500}}, {{100, 0}, {50, 500}}, 1, 150,
         {{0, 100, 1, D}, {100, 50, 1, D + 4 * 500}}},
        {"a range inside blocks starts and ends there", {{100, 0}, {100, 100}}, {{100, 0}, {100, 100}}, 31, 170,
         {{0, 140, 1, D + 4 * 30}}},
        {"silence between", {{40, 0}, {10, -1}, {40, 50}}, {{40, 0}, {10, -1}, {40, 50}}, 1, 90,
         {{0, 40, 1, D}, {50, 40, 1, D + 4 * 50}}},
        {"right goes on alone", {{40, 0}, {40, 300}}, {{80, 0}}, 1, 80, {{0, 40, 1, D}}},
        {"left goes on alone, then both in step", {{80, 0}, {20, 80}}, {{40, 0}, {40, 700}, {20, 80}}, 1, 100,
         {{0, 40, 1, D}, {80, 20, 1, D + 4 * 80}}},
        {"the right list ends first", {{100, 0}}, {{60, 0}}, 1, 100, {{0, 60, 1, D}}},
        {"one list of a stereo file is no run", {{100, 0}}, {}, 1, 100, {}},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int32_t> l, r;
        for (const Piece& p : c.left)
            l.push_back(block(p.len, p.frame, 0));
        for (const Piece& p : c.right)
            r.push_back(block(p.len, p.frame, 1));
        std::vector<SourceRun> want = c.want;
        for (SourceRun& w : want)
            w.entry = entry;
        EXPECT_EQ(SourceRunsOf(t.store, l, r.empty() ? nullptr : &r, c.first, c.last), want);
    }
}

// Left and right read from each other's place: the bytes are not the frames.
TEST_F(Runs, ChannelsReadFromEachOthersPlaceAreNoRun)
{
    const std::vector<int32_t> l{block(50, 0, 1)}, r{block(50, 0, 0)};
    EXPECT_TRUE(SourceRunsOf(t.store, l, &r, 1, 50).empty());
}

} // namespace
