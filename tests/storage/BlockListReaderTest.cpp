/*
 * Checks what BlockListReader returns against sample copies that don't come from it: the vector
 * model in the randomized test, sox's own decoding for the stereo WAV tests, and computed values
 * for the edge cases. Positions start at 1 and ranges include both ends, so buffer offsets are a
 * position minus one. The randomized and edge case tests also compare a StoreSnapshot from before
 * the reads with one from after, while the two WAV tests count the bytes the process reads. Lists
 * over source files are built by hand in a fixed order: register the file, create a block, place
 * it in the file, set its WavPos, then hand the block numbers on.
 */
#include "storage/BlockListReader.h"

#include "storage/FileMemoClass.h"

#include "../support/BlockLists.h"
#include "../support/RawFiles.h"
#include "../support/ReadBytes.h"
#include "../support/StoreModel.h"
#include "../support/TempStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

using Samples = std::vector<int16_t>;

// What reading may not change: every block's kind, file place and use stamp, and the memory in use.
struct StoreSnapshot {
    std::vector<std::tuple<int32_t, int32_t, int64_t, int64_t>> blocks;
    int64_t memoryUsed = 0;

    explicit StoreSnapshot(const WaveBlockMod& s)
        : memoryUsed(s.MemoryUsed())
    {
        // Block numbers start at 1. Blocks of every type are recorded, free ones too, so a block
        // that is added or reused during a read changes the snapshot as well.
        for (int32_t b = 1; b <= s.BlockCount(); ++b)
            blocks.emplace_back(s.Block(b).Type, s.Block(b).FileNo, s.Block(b).FilePos, s.Block(b).LastUse);
    }
    bool operator==(const StoreSnapshot&) const = default;
};

// Reads from..to chunk after chunk of random sizes.
Samples readInChunks(StoreModel& m, BlockListReader& r, int from, int to)
{
    // The filler makes a sample the reader left unwritten show up as a difference, unless the
    // model happens to hold the same value there. With to equal to from - 1 the buffer is empty
    // and the loop below doesn't run.
    Samples got(size_t(to - from + 1), int16_t(0x5555));
    for (int pos = from; pos <= to;) {
        // A chunk is 1 sample to three blocks long, and end is inclusive, hence the - 1. With pos
        // 11 and a draw of 7 the chunk is 11..17 and the next one starts at 18.
        const int end = std::min(to, pos + m.rnd(1, m.blockSize * 3) - 1);
        r.Read(pos, end, got.data() + (pos - from));
        pos = end + 1;
    }
    return got;
}

// Positions from..to of v, counted from 1: part(v, 3, 5) gives v[2], v[3] and v[4], and to equal
// to from - 1 gives an empty vector.
Samples part(const Samples& v, int from, int to) { return Samples(v.begin() + (from - 1), v.begin() + to); }

// Random ranges of random lists of the model, one channel and in pairs of lists of
// the same length, read in chunks and at random places: the samples of the vector
// model, and nothing in the store touched.
TEST(BlockListReaderRandomized, ReadsWhatTheModelHoldsAndTouchesNothing)
{
    for (uint32_t seed = 1; seed <= 10; ++seed) {
        StoreModel m(seed, int32_t(3 + seed % 15), int(5 + seed % 4));
        m.newMemoryList();
        m.newSourceList();
        int pairsRead = 0;
        for (int step = 0; step < 400; ++step) {
            m.randomStep();
            if (m.lists.size() > 12)
                m.release();
            // A failed ASSERT inside a helper of the model only returns from that helper, so the
            // test has to ask for it and stop here itself.
            ASSERT_FALSE(::testing::Test::HasFatalFailure()) << "seed " << seed;

            const size_t i = m.pick();
            const int n = m.lists[i]->WaveINos;
            const StoreSnapshot before(m.t.store);
            BlockListReader one(*m.lists[i]);
            ASSERT_EQ(one.Length(), n);
            const int from = m.rnd(1, n);
            // The range may be empty, with to one below from, so empty requests are compared too.
            const int to = m.rnd(from - 1, n);
            ASSERT_EQ(readInChunks(m, one, from, to), part(m.model[i], from, to)) << "seed " << seed << " step "
                                                                                  << step;
            // The same reader jumps back and forth here after its run in order, so anything it
            // keeps from one read to the next must not leak into the following one. These ranges
            // hold at least one sample.
            for (int k = 0; k < 3; ++k) {
                const int a = m.rnd(1, n);
                const int b = m.rnd(a, std::min(n, a + 2 * m.blockSize));
                Samples got(size_t(b - a + 1));
                one.Read(a, b, got.data());
                ASSERT_EQ(got, part(m.model[i], a, b)) << "seed " << seed << " step " << step;
            }

            // A pair is only built from two different lists of equal length, because one from..to
            // range has to be valid in both.
            std::vector<size_t> sameLength;
            for (size_t j = 0; j < m.lists.size(); ++j)
                if (j != i && m.lists[j]->WaveINos == n)
                    sameLength.push_back(j);
            if (!sameLength.empty()) {
                const size_t j = sameLength[size_t(m.rnd(0, int(sameLength.size()) - 1))];
                BlockListReader pair(*m.lists[i], *m.lists[j]);
                Samples gotL(size_t(to - from + 1)), gotR(gotL.size());
                for (int pos = from; pos <= to;) {
                    const int end = std::min(to, pos + m.rnd(1, m.blockSize * 3) - 1);
                    pair.Read(pos, end, gotL.data() + (pos - from), gotR.data() + (pos - from));
                    pos = end + 1;
                }
                ASSERT_EQ(gotL, part(m.model[i], from, to)) << "seed " << seed << " step " << step;
                ASSERT_EQ(gotR, part(m.model[j], from, to)) << "seed " << seed << " step " << step;
                ++pairsRead;
            }
            // Compared before m.check runs, so that only the readers' work lies between the two
            // snapshots.
            ASSERT_TRUE(StoreSnapshot(m.t.store) == before) << "seed " << seed << " step " << step;
            m.check(step);
            ASSERT_FALSE(::testing::Test::HasFatalFailure()) << "seed " << seed;
        }
        // Lists of equal length turn up by chance. This fails the test if the pair branch has
        // hardly run, instead of letting it pass without having tested pairs.
        EXPECT_GT(pairsRead, 20) << "seed " << seed;
    }
}

// A sox-made stereo WAV of whitenoise and a sine, with its samples as the store holds them.
struct SoxStereo {
    QString wav;
    Samples left, right;
};

SoxStereo makeSoxStereo(const QString& wav, int bits, int frames)
{
    SoxStereo f{wav, {}, {}};
    // The s after the frame count makes sox count samples, not seconds. -R makes the noise the
    // same on each run, and -D keeps dither from altering samples. The left channel gets the noise
    // and the right one the sine, so swapped channels are noticed.
    EXPECT_TRUE(RunTool(QStringLiteral("sox"),
                        {QStringLiteral("-D"), QStringLiteral("-R"), QStringLiteral("-r"), QStringLiteral("8000"),
                         QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-n"), QStringLiteral("-b"),
                         QString::number(bits), wav, QStringLiteral("synth"), QStringLiteral("%1s").arg(frames),
                         QStringLiteral("whitenoise"), QStringLiteral("sine"), QStringLiteral("440")}));
    QByteArray raw;
    EXPECT_TRUE(RunTool(QStringLiteral("sox"),
                        {QStringLiteral("-D"), wav, QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-e"),
                         QStringLiteral("signed-integer"), QStringLiteral("-b"), QStringLiteral("16"),
                         QStringLiteral("-L"), QStringLiteral("-")},
                        &raw));
    const Samples inter = Int16sOf(raw);
    EXPECT_EQ(inter.size(), size_t(2 * frames));
    // The bound is written as f2 + 1 < size because the EXPECT above doesn't stop the function:
    // empty or odd output must not be indexed past its end, and size() - 1 would wrap around at
    // zero.
    for (size_t f2 = 0; f2 + 1 < inter.size(); f2 += 2) {
        // sox gives 8-bit samples times 256; the store holds them as byte - 128.
        f.left.push_back(bits == 8 ? int16_t(inter[f2] / 256) : inter[f2]);
        f.right.push_back(bits == 8 ? int16_t(inter[f2 + 1] / 256) : inter[f2 + 1]);
    }
    return f;
}

// Both channels of a sox-made stereo WAV read in place, the left and right lists cut
// at different places: the pair reader reads each frame from the file once, where
// one-channel readers read the file once for each channel.
TEST(BlockListReader, PairReadsAStereoSourceFileOnce)
{
    if (BytesReadSoFar() < 0)
        GTEST_SKIP() << "no /proc/self/io";
    for (int bits : {8, 16}) {
        SCOPED_TRACE(bits);
        TempStore t(64);
        QTemporaryDir user;
        const int frames = 30000;
        const SoxStereo src = makeSoxStereo(user.filePath(QStringLiteral("take.wav")), bits, frames);
        // makeSoxStereo returns a value and so can only use EXPECT; the test stops here if sox
        // failed.
        ASSERT_FALSE(::testing::Test::HasFailure());
        const QString& wav = src.wav;
        const Samples& wantL = src.left;
        const Samples& wantR = src.right;

        WaveBlockMod& s = t.store;
        const auto [dataAt, dataSize] = WavDataChunk(ReadAllBytes(wav));
        ASSERT_EQ(dataSize, int64_t(frames) * 2 * bits / 8);
        const int32_t e = s.OrgFileRegister(wav, 2, bits);
        ASSERT_GT(e, 0);
        std::vector<int32_t> side[2];
        for (int c = 0; c < 2; ++c) {
            // Cuts of 700 and 450 frames meet only at multiples of 6300, so nearly every block
            // border of one channel falls inside a block of the other.
            const int cut = c == 0 ? 700 : 450;
            for (int pos = 0; pos < frames; pos += cut) {
                const int32_t b = s.BlockCreate(std::min(cut, frames - pos), BlkSilence);
                // File positions count from 1 while dataAt is an offset from 0, hence the + 1. The
                // right channel starts one sample later: for 16 bits, pos 450 and c 1 this is
                // dataAt + 1 + 1800 + 2.
                s.BlockPlaceInFile(b, BlkOrg, e, dataAt + 1 + int64_t(pos) * s.OrgBytesPerFrame(e) + c * bits / 8);
                s.BlockMutable(b).WavPos = pos + 1;
                side[c].push_back(b);
            }
        }
        BlockListReader pair(s, side[0], side[1]);
        BlockListReader left(s, side[0]);
        BlockListReader right(s, side[1]);
        Samples gotL(static_cast<size_t>(frames)), gotR(gotL.size());
        // Returns the bytes the whole process read while the range was covered in chunks of 1000
        // frames. Other file reads inside read would be counted too, so the comparisons stay
        // outside.
        auto inChunks = [&](const auto& read) {
            const int64_t before = BytesReadSoFar();
            for (int pos = 1; pos <= frames; pos += 1000)
                read(pos, std::min(frames, pos + 999));
            return BytesReadSoFar() - before;
        };
        const int64_t paired = inChunks([&](int a, int b) { pair.Read(a, b, &gotL[size_t(a - 1)], &gotR[size_t(a - 1)]); });
        EXPECT_EQ(gotL, wantL);
        EXPECT_EQ(gotR, wantR);
        const int64_t alone = inChunks([&](int a, int b) {
            left.Read(a, b, &gotL[size_t(a - 1)]);
            right.Read(a, b, &gotR[size_t(a - 1)]);
        });
        EXPECT_EQ(gotL, wantL);
        EXPECT_EQ(gotR, wantR);
        // For 16 bits the data is 120000 bytes: reading each channel alone must take at least
        // 216000, and the pair at most 132000. The tenth of slack allows for small extra reads.
        EXPECT_GE(alone, dataSize * 18 / 10) << "one-channel reads span the other channel's samples too";
        EXPECT_LE(paired, dataSize * 11 / 10);
        // Source blocks were read in place; had the reader loaded one into the store, memory would
        // be in use here.
        EXPECT_EQ(s.MemoryUsed(), 0);
        EXPECT_EQ(s.CheckConsistency(), std::string());
    }
}

// The same WAV read in place by a document and cut in both channels at the same
// places: the parts the cuts make still lie interleaved, and the pair reader reads
// each remaining frame from the file once, loading nothing.
TEST(BlockListReader, PairReadsSplitPartsOfAStereoSourceOnce)
{
    if (BytesReadSoFar() < 0)
        GTEST_SKIP() << "no /proc/self/io";
    for (int bits : {8, 16}) {
        SCOPED_TRACE(bits);
        TempStore t(1000);
        QTemporaryDir user;
        const SoxStereo src = makeSoxStereo(user.filePath(QStringLiteral("take.wav")), bits, 30000);
        ASSERT_FALSE(::testing::Test::HasFailure());
        WaveBlockMod& s = t.store;
        const int64_t dataAt = WavDataChunk(ReadAllBytes(src.wav)).first;
        const int32_t e = s.OrgFileRegister(src.wav, 2, bits);
        ASSERT_GT(e, 0);
        BlockCarrBuffClass lists[2] = {BlockCarrBuffClass(s), BlockCarrBuffClass(s)};
        for (int c = 0; c < 2; ++c) {
            std::vector<int32_t> blocks;
            for (int pos = 0; pos < 30000; pos += 700) {
                const int32_t b = s.BlockCreate(std::min(700, 30000 - pos), BlkSilence);
                s.BlockPlaceInFile(b, BlkOrg, e, dataAt + 1 + int64_t(pos) * s.OrgBytesPerFrame(e) + c * bits / 8);
                s.BlockMutable(b).WavPos = pos + 1;
                blocks.push_back(b);
            }
            lists[c].BuffBlocksPutFresh(blocks);
        }
        FileMemoClass doc(s);
        doc.WavFmtChannel = 2;
        doc.WavFmtBits = bits;
        doc.SwitchUndoOff = true;
        doc.WaveDataInsert(1, 0, &lists[0], &lists[1], QString(), true);
        doc.SwitchUndoOff = false;
        Samples want[2] = {src.left, src.right};
        // Each position counts in the document as the cuts before it left it. In source frames the
        // first cut is 5000..5332, inside the block 4901..5600, and the third is 20335..22834,
        // which takes two whole blocks and trims one at each end.
        for (const auto& [at, n] : {std::pair{5000, 333}, std::pair{12000, 1}, std::pair{20001, 2500}}) {
            doc.WaveDataDelete(at, 0, n, QStringLiteral("Cut"), true);
            // The expected samples are cut in the same order and at the same positions, since a
            // later position is only right once the earlier cuts are made.
            for (Samples& w : want)
                w.erase(w.begin() + (at - 1), w.begin() + (at - 1 + n));
        }
        const int frames = doc.WavWaveINos;
        BlockListReader pair(s, doc.BlocksL(), doc.BlocksR());
        Samples gotL(static_cast<size_t>(frames)), gotR(gotL.size());
        const int64_t before = BytesReadSoFar();
        for (int pos = 1; pos <= frames; pos += 1000) {
            const int to = std::min(frames, pos + 999);
            pair.Read(pos, to, &gotL[size_t(pos - 1)], &gotR[size_t(pos - 1)]);
        }
        const int64_t read = BytesReadSoFar() - before;
        EXPECT_EQ(gotL, want[0]);
        EXPECT_EQ(gotR, want[1]);
        // The cuts remove 2834 frames and leave 27166. For 16 bits that is 108664 bytes, so the
        // limit is 119530, far below the roughly 217000 that fetching the frames once per channel
        // would take.
        EXPECT_LE(read, int64_t(frames) * 2 * bits / 8 * 11 / 10);
        EXPECT_EQ(s.MemoryUsed(), 0);
        EXPECT_EQ(s.CheckConsistency(true), std::string());
        EXPECT_EQ(doc.CheckConsistency(), std::string());
    }
}

// Ranges the reader refuses or reads as nothing, and a source file cut short under
// a block, in each way a block in a source file is read: mono 16-bit straight into
// the caller's buffer, one channel of a stereo file, and both channels at once.
struct EdgeCase {
    const char* what;
    int from, to;
    enum { Reads, Nothing, OutOfRange, FileError } outcome;
};

TEST(BlockListReader, RangesOutsideTheListEmptyRangesAndCutFiles)
{
    constexpr int Frames = 40;
    // An empty range is written with to exactly one below from, and from may then be as high as
    // Frames + 1. So 5..4 and 41..40 read nothing, while 5..3 is refused.
    const EdgeCase cases[] = {
        {"whole list", 1, Frames, EdgeCase::Reads},
        {"past the end", Frames - 2, Frames + 1, EdgeCase::OutOfRange},
        {"from zero", 0, 3, EdgeCase::OutOfRange},
        {"to below the empty range", 5, 3, EdgeCase::OutOfRange},
        {"empty range", 5, 4, EdgeCase::Nothing},
        {"empty range after the end", Frames + 1, Frames, EdgeCase::Nothing},
        {"source file cut under a block", 1, Frames, EdgeCase::FileError},
    };
    enum Layout { Mono16, OneOfStereo, Pair };
    for (Layout layout : {Mono16, OneOfStereo, Pair}) {
        for (const EdgeCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", layout " + std::to_string(int(layout)));
            TempStore t(8);
            QTemporaryDir user;
            WaveBlockMod& s = t.store;
            const int channels = layout == Mono16 ? 1 : 2;
            QByteArray data;
            Samples want[2];
            for (int f = 0; f < Frames; ++f)
                for (int ch = 0; ch < channels; ++ch) {
                    // Stays within 16 bits: the left channel runs from 0 to 31629 and the right
                    // from -20000 to 11629. The two differ in each frame, so a mix-up of channels
                    // is seen.
                    const auto v = int16_t(f * 811 - ch * 20000);
                    // Low byte first. The cast to unsigned keeps the sign of a negative sample out
                    // of the shift.
                    data.append(char(uint16_t(v) & 0xFF)).append(char(uint16_t(v) >> 8));
                    want[ch].push_back(v);
                }
            const QString path = user.filePath(QStringLiteral("src.raw"));
            ASSERT_TRUE(WriteAllBytes(path, data));
            const int32_t e = s.OrgFileRegister(path, channels, 16);
            std::vector<int32_t> side[2];
            for (int pos = 0; pos < Frames; pos += 8)
                for (int ch = 0; ch < channels; ++ch) {
                    const int32_t b = s.BlockCreate(8, BlkSilence);
                    // Two bytes per sample, counted from 1: in stereo the right channel's second
                    // block, at pos 8, starts at 1 + 32 + 2 = 35; in mono the block at pos 8
                    // starts at 17.
                    s.BlockPlaceInFile(b, BlkOrg, e, 1 + int64_t(pos) * 2 * channels + 2 * ch);
                    s.BlockMutable(b).WavPos = pos + 1;
                    side[ch].push_back(b);
                }
            BlockListReader r = layout == Pair ? BlockListReader(s, side[0], side[1]) : BlockListReader(s, side[0]);
            if (c.outcome == EdgeCase::FileError) {
                // Takes off the last three frames, 6 bytes in mono and 12 in stereo, after the
                // reader was made. 37 frames remain, so the file ends inside the last block,
                // 33..40, and the earlier blocks are still whole.
                ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), off_t(data.size() - 3 * 2 * channels)), 0);
            }

            const StoreSnapshot before(s);
            // Filled with 99 and compared whole in the empty and refused cases, so a single sample
            // written to either buffer is noticed.
            Samples outL(Frames + 2, 99), outR(Frames + 2, 99);
            auto read = [&] {
                if (layout == Pair)
                    r.Read(c.from, c.to, outL.data(), outR.data());
                else
                    r.Read(c.from, c.to, outL.data());
            };
            switch (c.outcome) {
            case EdgeCase::Reads:
                read();
                EXPECT_EQ(part(outL, 1, Frames), want[0]);
                if (layout == Pair) {
                    EXPECT_EQ(part(outR, 1, Frames), want[1]);
                }
                break;
            case EdgeCase::Nothing:
                read();
                EXPECT_EQ(outL, Samples(Frames + 2, 99));
                EXPECT_EQ(outR, Samples(Frames + 2, 99));
                break;
            case EdgeCase::OutOfRange:
                EXPECT_THROW(read(), std::out_of_range);
                EXPECT_EQ(outL, Samples(Frames + 2, 99)) << "refused before reading";
                EXPECT_EQ(outR, Samples(Frames + 2, 99));
                break;
            // Only the exception is checked: what the buffers hold after a read that failed
            // partway is left open.
            case EdgeCase::FileError:
                EXPECT_THROW(read(), StorageError);
                break;
            }
            // Holds for the refused and failed reads too: an exception must leave the blocks and
            // the memory in use as they were.
            EXPECT_TRUE(StoreSnapshot(s) == before);
            EXPECT_EQ(s.CheckConsistency(), std::string());
            // The reader goes on reading what the file still holds.
            Samples l(8), rr(8);
            // Frames 9..16 are the second block, which lies before the cut. Using the same reader
            // shows that an earlier exception hasn't spoiled it.
            if (layout == Pair) {
                r.Read(9, 16, l.data(), rr.data());
                EXPECT_EQ(rr, part(want[1], 9, 16));
            } else {
                r.Read(9, 16, l.data());
            }
            EXPECT_EQ(l, part(want[0], 9, 16));
        }
    }
}

} // namespace
