/*
 * Checks the global table of document slots and the bookmark set. The slot tests share the Monks
 * table, so each resets it first and appends the entries it needs, entry 0 being a spare that is
 * never handed out as in use. The bookmark test works on local objects and needs no reset.
 */
#include "document/Monks.h"

#include <gtest/gtest.h>

namespace {

TEST(Monks, SlotNumbersAreStableAndReused)
{
    MonksReset();
    EXPECT_EQ(MonkFirstFree(), 0);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(MonkAppend(), i);
        Monks[size_t(i)].SlotFree = false;
        Monks[size_t(i)].FileName = QStringLiteral("doc%1").arg(i);
    }
    // Taken before the append further down, so the later address comparison proves that growth
    // moves no record.
    MonkRecord* third = &Monks[3];
    Monks[2].SlotFree = true;
    EXPECT_EQ(MonkCount, 3);
    EXPECT_EQ(MonksInUse(), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(Monks[3].FileName, QStringLiteral("doc3"));
    EXPECT_EQ(MonkFirstFree(), 2);
    MonkAppend();
    EXPECT_EQ(third, &Monks[3]) << "records stay in place as the table grows";
    EXPECT_FALSE(MonkInUse(0)) << "entry 0 is the spare, never listed";
    EXPECT_FALSE(MonkInUse(99));
}

TEST(Monks, NearestInUseAfterClose)
{
    MonksReset();
    for (int i = 1; i <= 4; ++i)
        MonkAppend();
    // Frees entries 1 to MonkCount before marking the listed ones, so nothing carries over from
    // the previous call.
    auto use = [](std::vector<int> inUse) {
        for (int n = 1; n <= MonkCount; ++n)
            Monks[size_t(n)].SlotFree = true;
        for (int n : inUse)
            Monks[size_t(n)].SlotFree = false;
    };
    // Slots 1 and 3 are equally near to 2, and the lower one wins.
    use({1, 3});
    EXPECT_EQ(MonkNearestInUse(2), 1);
    use({3, 4});
    EXPECT_EQ(MonkNearestInUse(2), 3);
    use(std::vector<int>{});
    EXPECT_EQ(MonkNearestInUse(2), 0);
    use({1, 2, 4});
    EXPECT_EQ(MonkNearestInUse(3), 2);
}

TEST(Bookmarks, SetOperationsAndNames)
{
    BookmarkSet set;
    EXPECT_EQ(NewBookmarkName(set), QStringLiteral("New-1"));
    BookmarkRec a;
    a.Name = NewBookmarkName(set);
    set.Append(a);
    BookmarkRec b;
    b.Name = NewBookmarkName(set);
    set.Append(b);
    EXPECT_EQ(set.Item(2).Name, QStringLiteral("New-2"));
    set.Remove(1);
    EXPECT_EQ(set.Count, 1);
    // The number follows the count: one bookmark is left, so the next is 2, although the remaining
    // one already bears that name.
    EXPECT_EQ(NewBookmarkName(set), QStringLiteral("New-2")) << "numbers may repeat after a deletion";
    set.Remove(5);
    EXPECT_EQ(set.Count, 1);
    set.Current = 3;
    EXPECT_FALSE(set.CurrentValid());

    BookmarkRec r;
    r.MarkFloating = -1;
    EXPECT_FALSE(r.isFloating());
    r.MarkFrom = 1;
    r.MarkTo = 10;
    EXPECT_TRUE(r.isValidFor(10));
    EXPECT_FALSE(r.isValidFor(9));
    EXPECT_EQ(r.Height, 50);
}

} // namespace
