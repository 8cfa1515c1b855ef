/*
 * The table is searched by slot number from 1, and MonkCount stays one less than the deque's size
 * because entry 0 is spare.
 */
#include "document/Monks.h"

std::deque<MonkRecord> Monks(1);
int32_t MonkCount = 0;
int32_t ActiveMonkNo = 0;

// The range test comes first, so an n outside the table never indexes it.
bool MonkInUse(int32_t n) { return n >= 1 && n <= MonkCount && !Monks[size_t(n)].SlotFree; }

int32_t MonkFirstFree()
{
    for (int32_t n = 1; n <= MonkCount; ++n)
        if (Monks[size_t(n)].SlotFree)
            return n;
    return 0;
}

int32_t MonkAppend()
{
    Monks.emplace_back();
    MonkCount = int32_t(Monks.size()) - 1;
    return MonkCount;
}

int32_t MonkNearestInUse(int32_t n)
{
    for (int32_t i = n - 1; i >= 1; --i)
        if (MonkInUse(i))
            return i;
    for (int32_t i = n + 1; i <= MonkCount; ++i)
        if (MonkInUse(i))
            return i;
    return 0;
}

std::vector<int32_t> MonksInUse()
{
    std::vector<int32_t> out;
    for (int32_t n = 1; n <= MonkCount; ++n)
        if (MonkInUse(n))
            out.push_back(n);
    return out;
}

void MonksReset()
{
    // Destroys every record, so references into the table end here.
    Monks.clear();
    Monks.emplace_back();
    MonkCount = 0;
    ActiveMonkNo = 0;
}
