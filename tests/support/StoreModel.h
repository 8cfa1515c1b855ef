/*
 * Drives a block store through seeded random operations and keeps a plain vector of the expected
 * samples for each list. lists, model and stereoOf run in parallel, so one index names the same
 * list in all three, and an operation that changes samples changes the store and the vector
 * together. Operations that only load or write out blocks leave the vector alone, because they
 * must not change what a list reads. A caller first adds a list, then mixes randomStep() with
 * check(), which compares the lists with their vectors and the source files with their first
 * bytes.
 */
#pragma once
// A randomized model of the block store for tests: block lists of every kind
// (memory, temporary files, in-place 8/16-bit mono and stereo source files,
// silence) beside a plain vector per list, with random operations and checks:
// splits of every kind of block, both channels of a stereo source split at one
// place, and writes into split parts.

#include "storage/BlockCarrBuffClass.h"

#include "BlockLists.h"
#include "RawFiles.h"
#include "TempStore.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

// Thousands of random block operations against a plain vector per list, with a tiny
// block size and a budget of a few blocks, so every path crosses block boundaries and
// eviction runs all the time.
class StoreModel {
public:
    // The budget is in bytes at two per sample: blockSize 16 and budgetBlocks 4 give 128. The
    // initializers use the parameter blockSize, as the member of that name is set only after t.
    StoreModel(uint32_t seed, int32_t blockSize, int budgetBlocks)
        : t(blockSize, int64_t(2) * blockSize * budgetBlocks)
        , rng(seed)
        , blockSize(blockSize)
    {
        user = std::make_unique<QTemporaryDir>();
    }

    // t stands before lists so that the lists are destroyed first, while their store still exists.
    // Source files go into the separate user folder, where checkNoOrphans() does not count them.
    TempStore t;
    std::unique_ptr<QTemporaryDir> user;
    std::mt19937 rng;
    int32_t blockSize;
    std::vector<std::unique_ptr<BlockCarrBuffClass>> lists;
    std::vector<std::vector<int16_t>> model;
    // Per list: +n for the left and -n for the right channel of stereo source n, else 0.
    std::vector<int> stereoOf;
    int sourceFiles = 0;
    // Every source file with its bytes: no write may ever reach one.
    std::vector<std::pair<QString, QByteArray>> sources;
    // Splits made, by the kind of block split, and writes into split parts.
    std::map<std::string, int64_t> splitsSeen;

    // Both ends are included, and lo must not exceed hi. Each call advances rng, so adding,
    // dropping or reordering draws changes the later steps a seed gives.
    int rnd(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    int16_t sample() { return int16_t(rnd(-32768, 32767)); }

    void add(std::unique_ptr<BlockCarrBuffClass> l, std::vector<int16_t> m, int stereo = 0)
    {
        lists.push_back(std::move(l));
        model.push_back(std::move(m));
        stereoOf.push_back(stereo);
    }

    void newMemoryList()
    {
        std::vector<int16_t> m(size_t(rnd(1, blockSize * 4)));
        for (auto& v : m)
            v = sample();
        add(ListOf(t.store, m, rnd(1, blockSize)), m);
    }

    // Writes interleaved frames to a raw file while collecting the expected samples of each
    // channel, then describes the file by blocks of random length, cut at the same places in both
    // channels so that breakPair() can find matching ones.
    void newSourceList()
    {
        const int channels = rnd(1, 2);
        const int bits = rnd(0, 1) ? 16 : 8;
        const int frames = rnd(1, blockSize * 3);
        QByteArray data;
        std::vector<int16_t> ch[2];
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c) {
                const int16_t v = sample();
                if (bits == 16) {
                    // Low byte first: -2 is 0xFFFE and is stored as FE FF.
                    data.append(char(v & 0xFF));
                    data.append(char((uint16_t(v) >> 8) & 0xFF));
                    ch[c].push_back(v);
                } else {
                    const uint8_t u = uint8_t(rnd(0, 255));
                    data.append(char(u));
                    // 8-bit samples are stored unsigned around 128, so bytes 0, 128 and 255 read
                    // as -128, 0 and 127.
                    ch[c].push_back(int16_t(int(u) - 128));
                }
            }
        const QString path = user->filePath(QStringLiteral("src%1.raw").arg(++sourceFiles));
        ASSERT_TRUE(WriteAllBytes(path, data));
        sources.push_back({path, data});
        WaveBlockMod& s = t.store;
        const int32_t e = s.OrgFileRegister(path, channels, bits);
        ASSERT_GT(e, 0);
        const int bpf = s.OrgBytesPerFrame(e);
        std::vector<int32_t> blocks[2];
        for (int pos = 0; pos < frames;) {
            const int len = std::min(rnd(1, blockSize), frames - pos);
            int32_t made[2] = {0, 0};
            for (int c = 0; c < channels; ++c) {
                made[c] = s.BlockCreate(len, BlkSilence);
                // File and sample positions count from 1. With 16-bit stereo at 4 bytes per frame,
                // pos 10 puts the left block at byte 41 and the right at 43, both with WavPos 11.
                s.BlockPlaceInFile(made[c], BlkOrg, e, 1 + int64_t(pos) * bpf + c * (bits / 8));
                s.BlockMutable(made[c]).WavPos = pos + 1;
                blocks[c].push_back(made[c]);
            }
            // About one stereo block in four stays unpaired, so both cases occur.
            if (channels == 2 && rnd(0, 3))
                s.OrgFilePairAdd(made[0], made[1]);
            pos += len;
        }
        for (int c = 0; c < channels; ++c) {
            auto l = std::make_unique<BlockCarrBuffClass>(s);
            l->BuffBlocksPutFresh(blocks[c]);
            // Source numbers start at 1, which leaves 0 free for mono and lets the sign tell the
            // channels apart: stereo source 3 gives 3 and -3.
            add(std::move(l), ch[c], channels == 2 ? (c == 0 ? sourceFiles : -sourceFiles) : 0);
        }
        // Sometimes the file is released at once, as before an overwrite.
        if (rnd(0, 4) == 0)
            s.OrgFileReleaseByName(path);
    }

    // Needs at least one list, as rnd(0, -1) is not a valid range. release() never takes the last
    // one.
    size_t pick() { return size_t(rnd(0, int(lists.size()) - 1)); }

    // The copy gets no stereo tag, so breakPair() does not choose it.
    void copyList()
    {
        const size_t i = pick();
        auto l = std::make_unique<BlockCarrBuffClass>(t.store);
        l->BuffBlocksPutFresh(lists[i]->BuffBlocksGetCopy());
        add(std::move(l), model[i]);
    }

    // Positions are 1-based and inclusive: from 3 and to 5 take model elements 2 to 4. A block for
    // which BlockCopyPart returns 0 adds nothing to the new list.
    void copyRange()
    {
        const size_t i = pick();
        const int n = lists[i]->WaveINos;
        const int from = rnd(1, n);
        const int to = rnd(from, n);
        std::vector<int32_t> parts;
        for (int32_t b : lists[i]->BuffBlocksGet()) {
            const int32_t p = t.store.BlockCopyPart(b, from, to);
            if (p)
                parts.push_back(p);
        }
        auto l = std::make_unique<BlockCarrBuffClass>(t.store);
        l->BuffBlocksPutFresh(parts);
        add(std::move(l), std::vector<int16_t>(model[i].begin() + (from - 1), model[i].begin() + to));
    }

    // List i with block k replaced by the two parts (the other blocks as copies).
    void replaceByParts(size_t i, size_t k, int32_t a, int32_t b)
    {
        const auto blocks = lists[i]->BuffBlocksGet();
        std::vector<int32_t> next;
        for (size_t j = 0; j < blocks.size(); ++j) {
            if (j == k) {
                next.push_back(a);
                next.push_back(b);
            } else {
                next.push_back(t.store.BlockCopy(blocks[j]));
            }
        }
        lists[i]->BuffBlocksPutFresh(next);
    }

    // Sometimes a sample of one part changes: only that part may change.
    void maybeWriteInto(size_t i, int32_t part)
    {
        if (rnd(0, 1))
            return;
        const BlockRecord& r = t.store.Block(part);
        // The part must already be in list i, as the write goes through the list by position.
        // WavPos 11 and Len 4 allow positions 11 to 14, model elements 10 to 13.
        const int pos = rnd(r.WavPos, r.WavPos + r.Len - 1);
        const int16_t v = sample();
        lists[i]->SetWaveLR(pos, v);
        model[i][size_t(pos - 1)] = v;
        ++splitsSeen["write into a split part"];
    }

    void breakBlock()
    {
        const size_t i = pick();
        auto blocks = lists[i]->BuffBlocksGet();
        const size_t k = size_t(rnd(0, int(blocks.size()) - 1));
        const BlockRecord& r = t.store.Block(blocks[k]);
        // A single sample cannot be split, and the range below would be reversed. With WavPos 11
        // and Len 4 the split position is 12 to 14.
        if (r.Len < 2)
            return;
        const int32_t pos = rnd(r.WavPos + 1, r.WavPos + r.Len - 1);
        ++splitsSeen[BlockKindName(t.store, blocks[k])];
        const auto [a, b] = t.store.BlockBreak(blocks[k], pos);
        replaceByParts(i, k, a, b);
        maybeWriteInto(i, rnd(0, 1) ? a : b);
    }

    // Both channels of a stereo source split at the same place: the parts pair again
    // and read both channels with one read.
    void breakPair()
    {
        std::vector<std::pair<size_t, size_t>> stereo;
        for (size_t i = 0; i < lists.size(); ++i)
            for (size_t j = 0; j < lists.size(); ++j)
                if (stereoOf[i] > 0 && stereoOf[j] == -stereoOf[i])
                    stereo.push_back({i, j});
        if (stereo.empty())
            return;
        const auto [li, ri] = stereo[size_t(rnd(0, int(stereo.size()) - 1))];
        const auto left = lists[li]->BuffBlocksGet();
        const auto right = lists[ri]->BuffBlocksGet();
        std::vector<size_t> together; // blocks of the same frames in both channels
        for (size_t k = 0; k < std::min(left.size(), right.size()); ++k) {
            const BlockRecord& l = t.store.Block(left[k]);
            const BlockRecord& r = t.store.Block(right[k]);
            // The right sample lies half a frame after the left: 2 bytes on for 16 bits, 1 byte
            // for 8.
            if (l.Type == BlkOrg && r.Type == BlkOrg && l.FileNo == r.FileNo && l.WavPos == r.WavPos
                && l.Len == r.Len && l.Len > 1 && r.FilePos == l.FilePos + t.store.OrgBytesPerFrame(l.FileNo) / 2)
                together.push_back(k);
        }
        if (together.empty())
            return;
        const size_t k = together[size_t(rnd(0, int(together.size()) - 1))];
        const BlockRecord& r = t.store.Block(left[k]);
        const int32_t pos = rnd(r.WavPos + 1, r.WavPos + r.Len - 1);
        const auto [l1, l2] = t.store.BlockBreak(left[k], pos);
        const auto [r1, r2] = t.store.BlockBreak(right[k], pos);
        ++splitsSeen["stereo pair at one place"];
        for (const auto& [l, rr] : {std::pair{l1, r1}, std::pair{l2, r2}}) {
            // Another part of the same frames (of a copied list) may have taken the partner.
            const auto& pairs = t.store.BlockPairs();
            if (std::any_of(pairs.begin(), pairs.end(),
                            [&](const BlockPairRecord& p) { return p.LeftBlock == l && p.RightBlock == rr; }))
                ++splitsSeen["stereo parts paired again"];
            const BlockRecord& x = t.store.Block(l);
            std::vector<int16_t> gotL(size_t(x.Len)), gotR(size_t(x.Len));
            // The read has to succeed whether or not the two parts were paired, and it is compared
            // before maybeWriteInto() can change a vector.
            ASSERT_TRUE(t.store.BlockReadPairInto(l, rr, x.WavPos, x.WavPos + x.Len - 1, gotL.data(), gotR.data()));
            const auto at = long(x.WavPos - 1);
            ASSERT_EQ(gotL, std::vector<int16_t>(model[li].begin() + at, model[li].begin() + at + x.Len));
            ASSERT_EQ(gotR, std::vector<int16_t>(model[ri].begin() + at, model[ri].begin() + at + x.Len));
        }
        replaceByParts(li, k, l1, l2);
        replaceByParts(ri, k, r1, r2);
        // At most one part of one channel is written, so a change that leaks into the partner or
        // the other part shows up in the next check().
        if (rnd(0, 1))
            maybeWriteInto(li, rnd(0, 1) ? l1 : l2);
        else
            maybeWriteInto(ri, rnd(0, 1) ? r1 : r2);
    }

    void release()
    {
        if (lists.size() < 2)
            return;
        const size_t i = pick();
        // The three vectors must lose the same index, or later lists would be compared with
        // another list's samples.
        lists.erase(lists.begin() + long(i));
        model.erase(model.begin() + long(i));
        stereoOf.erase(stereoOf.begin() + long(i));
    }

    void readSamples()
    {
        const size_t i = pick();
        for (int k = 0; k < 5; ++k) {
            const int pos = rnd(1, lists[i]->WaveINos);
            ASSERT_EQ(lists[i]->WaveLR(pos), model[i][size_t(pos - 1)]);
        }
        // One past the end must read as 0.
        EXPECT_EQ(lists[i]->WaveLR(lists[i]->WaveINos + 1), 0);
    }

    void writeSamples()
    {
        const size_t i = pick();
        for (int k = 0; k < 5; ++k) {
            const int pos = rnd(1, lists[i]->WaveINos);
            const int16_t v = sample();
            lists[i]->SetWaveLR(pos, v);
            model[i][size_t(pos - 1)] = v;
        }
    }

    // Asks for about half of the list's blocks to be written out. The vector stays as it is, since
    // where a block is kept must not affect its samples; load() rests on the same rule.
    void writeToFile()
    {
        const size_t i = pick();
        for (int32_t b : lists[i]->BuffBlocksGet())
            if (rnd(0, 1))
                t.store.BlockWriteToFile(b);
    }

    void load()
    {
        const size_t i = pick();
        auto blocks = lists[i]->BuffBlocksGet();
        t.store.BlockMoveToBuff(blocks[size_t(rnd(0, int(blocks.size()) - 1))]);
    }

    // At least one sample stays, which other operations need for rnd(1, WaveINos). Growing from 10
    // to 12 samples must add two zeros.
    void resize()
    {
        const size_t i = pick();
        const int n = rnd(1, blockSize * 5);
        lists[i]->ReDimSize(n);
        model[i].resize(size_t(n), 0);
    }

    void quickRead()
    {
        const size_t i = pick();
        const int n = lists[i]->WaveINos;
        const int from = rnd(1, n);
        const int len = rnd(1, n + 3);
        // 4242 marks the entries QuickBuffGet must leave alone. With 10 samples, from 8 and len 5,
        // the first three come from the list and the last two keep the mark.
        std::vector<int16_t> buf(size_t(len), 4242);
        lists[i]->QuickBuffGet(from, buf);
        for (int k = 0; k < len; ++k) {
            const int pos = from + k;
            const int16_t want = pos <= n ? model[i][size_t(pos - 1)] : int16_t(4242);
            ASSERT_EQ(buf[size_t(k)], want) << "list " << i << " pos " << pos;
        }
    }

    // One of the operations above, chosen at random.
    void randomStep()
    {
        // An ASSERT inside an operation returns from that operation only, so a caller that wants
        // to stop at the first failure has to test for it.
        switch (rnd(0, 14)) {
        case 0: newMemoryList(); break;
        case 1: newSourceList(); break;
        case 2: copyList(); break;
        case 3: copyRange(); break;
        case 4: breakBlock(); break;
        case 5: release(); break;
        case 6: readSamples(); break;
        case 7: writeSamples(); break;
        case 8: writeToFile(); break;
        case 9: load(); break;
        case 10: resize(); break;
        case 11: quickRead(); break;
        case 12: checkNoOrphans(); break;
        case 13: breakPair(); break;
        default: t.store.MemoryLimitCheck(); break;
        }
    }

    // Indexed by block Type, which must stay below 6. Blocks are counted again at each check(), so
    // these are sightings, not separate blocks.
    std::array<int64_t, 6> kindsSeen{};

    void check(int step)
    {
        for (const auto& l : lists)
            for (int32_t b : l->BuffBlocksGet())
                ++kindsSeen[size_t(t.store.Block(b).Type)];
        ASSERT_EQ(t.store.CheckConsistency(true), std::string()) << "step " << step;
        for (size_t i = 0; i < lists.size(); ++i) {
            ASSERT_EQ(lists[i]->CheckTiling(), std::string()) << "step " << step << " list " << i;
            ASSERT_EQ(lists[i]->WaveINos, int(model[i].size()));
            ASSERT_EQ(ListSamples(*lists[i]), model[i]) << "step " << step << " list " << i;
        }
        // Released sources are compared too, as a release must leave the file's bytes alone.
        for (const auto& [path, bytes] : sources) {
            ASSERT_EQ(ReadAllBytes(path), bytes) << "step " << step << ": a write reached " << path.toStdString();
        }
        // Tested last, after the lists have been read in full. The limit never falls below 40
        // bytes per unit of blockSize, 640 for blockSize 16.
        ASSERT_LE(t.store.MemoryUsed(), std::max<int64_t>(t.store.MemorySizeToUse(), 2 * 4 * 5 * int64_t(blockSize)))
            << "the budget holds but for the four blocks that are never evicted";
    }

    // Every temporary file left in the work folder belongs to an entry still in use.
    void checkNoOrphans() { ASSERT_EQ(OrphanFiles(t), QStringList()) << "files survived without a reference"; }
};
