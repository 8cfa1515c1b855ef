// The budget's bytes held by reservations: given back on every way out of the code
// that took them unless handed to the block they were taken for, and the store's
// counts back where they were after a block's making or loading fails.

#include "storage/MemoryBudget.h"
#include "storage/WaveBlockMod.h"

#include "../support/RawFiles.h"
#include "../support/TempStore.h"

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>
#include <type_traits>

#include <sys/mman.h>
#include <unistd.h>

namespace {

static_assert(!std::is_copy_constructible_v<MemoryReservation> && !std::is_copy_assignable_v<MemoryReservation>,
              "a reservation's bytes have one owner");
static_assert(std::is_nothrow_move_constructible_v<MemoryReservation>);

// Each way a function that reserved bytes can end without handing them on.
TEST(MemoryReservation, GivenBackOnEveryWayOut)
{
    struct Case {
        const char* name;
        std::function<void(MemoryBudget&)> run;
    };
    const std::vector<Case> cases = {
        {"end of scope", [](MemoryBudget& b) { MemoryReservation r = b.Reserve(100); }},
        {"exception",
         [](MemoryBudget& b) {
             try {
                 MemoryReservation r = b.Reserve(100);
                 throw std::runtime_error("no room");
             } catch (const std::runtime_error&) {
             }
         }},
        {"early return",
         [](MemoryBudget& b) {
             const auto f = [&](bool leave) {
                 MemoryReservation r = b.Reserve(100);
                 if (leave)
                     return 1;
                 b.HandToBlock(std::move(r));
                 return 0;
             };
             f(true);
         }},
        {"moved, then the new owner ends",
         [](MemoryBudget& b) {
             MemoryReservation r = b.Reserve(100);
             { MemoryReservation s = std::move(r); }
             EXPECT_EQ(r.Bytes(), 0);
         }},
        {"assigned over",
         [](MemoryBudget& b) {
             MemoryReservation r = b.Reserve(100);
             r = b.Reserve(30);
             EXPECT_EQ(b.Held(), 30);
         }},
        {"split and both parts end",
         [](MemoryBudget& b) {
             MemoryReservation r = b.Reserve(100);
             MemoryReservation part = r.Take(40);
             EXPECT_EQ(part.Bytes(), 40);
             EXPECT_EQ(r.Bytes(), 60);
         }},
        {"a part larger than the whole",
         [](MemoryBudget& b) {
             MemoryReservation r = b.Reserve(100);
             MemoryReservation part = r.Take(150);
             EXPECT_EQ(part.Bytes(), 150);
             EXPECT_EQ(r.Bytes(), 0);
             EXPECT_EQ(b.Held(), 150);
         }},
    };
    for (const Case& c : cases) {
        MemoryBudget b;
        c.run(b);
        EXPECT_EQ(b.Held(), 0) << c.name;
        EXPECT_EQ(b.Used(), 0) << c.name;
        EXPECT_GE(b.Peak(), 100) << c.name;
    }
}

// Handed to a block, the bytes are the block's until they leave it; leaving, they
// are counted until the reservation that carries them out ends.
TEST(MemoryReservation, HandedToABlockStaysUntilItLeaves)
{
    MemoryBudget b;
    {
        MemoryReservation r = b.Reserve(64);
        EXPECT_EQ(b.Held(), 64);
        EXPECT_EQ(b.Used(), 0);
        b.HandToBlock(std::move(r));
    }
    EXPECT_EQ(b.Used(), 64);
    EXPECT_EQ(b.Held(), 64);
    MemoryReservation out = b.Release(64);
    EXPECT_EQ(b.Used(), 0);
    EXPECT_EQ(b.Held(), 64);
    out.GiveBack();
    EXPECT_EQ(b.Held(), 0);
    EXPECT_EQ(b.Peak(), 64);
    b.PeakReset();
    EXPECT_EQ(b.Peak(), 0);
}

#define EXPECT_CONSISTENT(store) EXPECT_EQ((store).CheckConsistency(), std::string())

// A load that fails gives back the room it took: nothing is left counted in flight,
// and the block is as it was.
TEST(StoreReservations, AFailedLoadGivesItsRoomBack)
{
    constexpr int32_t Len = 1000;
    TempStore t(Len, 6 * 2 * Len);
    WaveBlockMod& s = t.store;
    const int32_t b = s.BlockCreate(Len, BlkMem);
    s.BlockMoveToFile(b);
    ASSERT_EQ(s.Block(b).Type, BlkTmp);
    const QString name = s.TmpFile(s.Block(b).FileNo).Name;
    s.TmpFileReadClose(s.Block(b).FileNo);
    ASSERT_TRUE(QFile::remove(name));
    EXPECT_THROW(s.BlockMoveToBuff(b), StorageError);
    EXPECT_EQ(s.Block(b).Type, BlkTmp);
    EXPECT_EQ(s.MemoryUsed(), 0);
    EXPECT_EQ(s.MemoryHeld(), 0);
    // A source block whose file was cut short: its pair's room goes back too.
    const QString wav = t.path(QStringLiteral("src.raw"));
    ASSERT_TRUE(WriteAllBytes(wav, QByteArray(8 * Len, 7)));
    const int32_t entry = s.OrgFileRegister(wav, 2, 16);
    ASSERT_GT(entry, 0);
    const int32_t l = s.BlockCreate(Len, BlkSilence);
    const int32_t r = s.BlockCreate(Len, BlkSilence);
    s.BlockPlaceInFile(l, BlkOrg, entry, 1);
    s.BlockPlaceInFile(r, BlkOrg, entry, 3);
    s.OrgFilePairAdd(l, r);
    ASSERT_EQ(::truncate(QFile::encodeName(wav).constData(), 100), 0);
    EXPECT_THROW(s.BlockMoveToBuff(l), StorageError);
    EXPECT_EQ(s.MemoryHeld(), s.MemoryUsed());
    EXPECT_EQ(s.MemoryHeld(), 0);
    EXPECT_CONSISTENT(s);
}

// A block whose making fails (the budget cannot write the blocks it must move out)
// leaves nothing counted: no block, no bytes in flight.
TEST(StoreReservations, AFailedMakingLeavesNothingCounted)
{
    constexpr int32_t Len = 1000;
    TempStore t(Len, 5 * 2 * Len);
    WaveBlockMod& s = t.store;
    for (int i = 0; i < 5; ++i)
        s.BlockCreate(Len, BlkMem);
    ASSERT_EQ(s.MemoryHeld(), 5 * 2 * Len);
    s.SetWorkDir(t.path(QStringLiteral("gone")));
    EXPECT_THROW(s.BlockCreate(Len, BlkMem), StorageError);
    int32_t held = 0;
    EXPECT_THROW(s.BlockCreateHeld(Len, &held), StorageError);
    EXPECT_THROW(s.BlockCopy(1), StorageError);
    EXPECT_EQ(s.MemoryHeld(), 5 * 2 * Len);
    EXPECT_EQ(s.MemoryUsed(), 5 * 2 * Len);
    int32_t inUse = 0;
    for (int32_t b = 1; b <= s.BlockCount(); ++b)
        inUse += s.Block(b).Type != BlkFree;
    EXPECT_EQ(inUse, 5);
    EXPECT_CONSISTENT(s);
}

// Whether the pages at p are mapped in this process.
bool Mapped(const void* p)
{
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    unsigned char v = 0;
    return ::mincore(reinterpret_cast<void*>(uintptr_t(p) & ~(page - 1)), page, &v) == 0;
}

// In a process that set nothing up for the allocator (as the playback server), a
// block's memory still goes back to the system the moment its block is released,
// also after the heap has seen larger buffers freed (which raises the allocator's
// own threshold for mapping them).
TEST(StoreReservations, AReleasedBlockGivesItsPagesBackInTheServersStore)
{
    TempStore t(0, int64_t(64) << 20, StoreMode::Server);
    WaveBlockMod& s = t.store;
    for (int i = 0; i < 3; ++i)
        delete[] new char[size_t(16) << 20];
    const int32_t len = s.BlockSize();
    ASSERT_GE(2 * int64_t(len), int64_t(SampleBuffer::MappedFromBytes));
    for (int round = 0; round < 3; ++round) {
        const int32_t b = s.BlockCreate(len, BlkMem);
        const int16_t* p = s.Block(b).Samples.data();
        const int16_t* last = p + len - 1;
        EXPECT_TRUE(Mapped(p));
        s.BlockRelease(b);
        EXPECT_FALSE(Mapped(p)) << round;
        EXPECT_FALSE(Mapped(last)) << round;
    }
    // Cut short, the pages past the samples kept go at once.
    int32_t b = 0;
    int16_t* p = s.BlockCreateHeld(len, &b);
    std::vector<int16_t> kept(size_t(len / 4));
    for (size_t i = 0; i < kept.size(); ++i)
        kept[i] = p[i] = int16_t(i * 7);
    s.BlockShortenHeld(b, len / 4);
    EXPECT_FALSE(Mapped(p + len - 1));
    s.BlockUnhold(b);
    s.BlockSetWavPos(b, 1);
    EXPECT_EQ(s.BlockReadForQuickBuff(b, 1, len / 4), kept);
    s.BlockRelease(b);
    EXPECT_EQ(s.MemoryHeld(), 0);
}

// Blocks made, copied and released on several threads at once, under a budget that
// moves blocks out (and hands their buffers on) all the time: every byte reserved
// comes back, and the counts end where they began.
TEST(StoreReservationsThreads, ReservationsTakenOnManyThreadsAllComeBack)
{
    constexpr int32_t Len = 4096;
    constexpr int Threads = 4;
    TempStore t(Len, 6 * 2 * Len);
    WaveBlockMod& s = t.store;
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int k = 0; k < Threads; ++k) {
        threads.emplace_back([&, k] {
            for (int round = 0; round < 150; ++round) {
                int32_t b = 0;
                int16_t* p = s.BlockCreateHeld(Len, &b);
                for (int32_t i = 0; i < Len; ++i)
                    p[i] = int16_t(k * 1000 + round + i);
                s.BlockUnhold(b);
                const int32_t c = s.BlockCopy(b);
                std::vector<int16_t> back(static_cast<size_t>(Len));
                s.BlockReadInto(c, 0, Len - 1, back.data());
                for (int32_t i = 0; i < Len; ++i)
                    wrong += back[size_t(i)] != int16_t(k * 1000 + round + i);
                s.BlockRelease(b);
                s.BlockRelease(c);
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(s.MemoryUsed(), 0);
    EXPECT_EQ(s.MemoryHeld(), 0);
    EXPECT_EQ(s.ResidentCount(), 0);
    EXPECT_CONSISTENT(s);
}

} // namespace
