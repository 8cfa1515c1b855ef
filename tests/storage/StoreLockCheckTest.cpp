// The check that the block store's functions that work under its lock are given
// that lock, held: on in the sanitizer builds, where a wrong lock stops the program.

#include "storage/BlockResidence.h"
#include "storage/StoreLock.h"
#include "storage/WaveBlockMod.h"

#include "../support/TempStore.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <vector>

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
TEST(StoreLockCheck, IsOnInTheSanitizerBuilds)
{
#ifndef SV_CHECK_LOCKS
    FAIL() << "a sanitizer build without SV_CHECK_LOCKS checks no lock";
#endif
}
#endif

#ifdef SV_CHECK_LOCKS

struct WrongLock {
    const char* what;
    std::function<StoreLock(std::mutex& own, std::mutex& other)> make;
    const char* says;
};

const std::vector<WrongLock>& WrongLocks()
{
    static const std::vector<WrongLock> locks = {
        {"another mutex's", [](std::mutex&, std::mutex& other) { return StoreLock(other); }, "a lock of another mutex"},
        {"of no mutex", [](std::mutex&, std::mutex&) { return StoreLock(); }, "a lock of no mutex"},
        {"the own mutex's, let go", [](std::mutex& own, std::mutex&) { return StoreLock(own, std::defer_lock); },
         "the store's lock, not held"},
    };
    return locks;
}

class WrongStoreLock : public ::testing::Test {
protected:
    // The death tests' child starts the binary afresh: no threads of this one go along.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    std::mutex other;
};

TEST_F(WrongStoreLock, StopsTheResidence)
{
    std::mutex own;
    BlockResidence residence(own);
    {
        StoreLock held(own);
        EXPECT_FALSE(residence.Contains(held, 1, 0));
        EXPECT_FALSE(residence.Deferring(held));
    }
    for (const WrongLock& w : WrongLocks()) {
        SCOPED_TRACE(w.what);
        const std::string says = std::string(" was given ") + w.says;
        EXPECT_DEATH(residence.Contains(w.make(own, other), 1, 0), "Store lock check failed: Contains" + says);
        EXPECT_DEATH(residence.DeferFrees(w.make(own, other)), "Store lock check failed: DeferFrees" + says);
    }
}

// The store's own mutex is its secret, so a lock of it let go is not among these.
TEST_F(WrongStoreLock, StopsTheStoresHelpers)
{
    TempStore t(1024);
    const int32_t block = t.store.BlockCreate(1024, BlkMem);
    ASSERT_GT(block, 0);
    // The table the residence sees of the store, through the base the store keeps
    // private (a C-style cast may name an inaccessible base).
    auto& blocks = (BlockResidence::Blocks&)t.store;
    std::mutex unused;
    for (const WrongLock& w : WrongLocks()) {
        if (w.make(unused, other).mutex() == &unused)
            continue;
        SCOPED_TRACE(w.what);
        const std::string says = std::string(" was given ") + w.says;
        EXPECT_DEATH(blocks.DropSamples(block, w.make(unused, other)), "Store lock check failed: DropSamples" + says);
        EXPECT_DEATH(
            {
                StoreLock lk = w.make(unused, other);
                blocks.WriteOut(block, lk);
            },
            "Store lock check failed: writeOutLocked" + says);
    }
    EXPECT_EQ(t.store.CheckConsistency(), "");
}

#endif

} // namespace
