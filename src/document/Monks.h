#pragma once
// The document table. Slots are numbered 1..MonkCount and keep their numbers; the
// table only grows and free slots are reused. Entry 0 is a spare record that is
// never listed: a window writes into it before it is bound to a slot.

#include "document/MonkRecord.h"

#include <deque>

// A deque keeps records in place as the table grows.
extern std::deque<MonkRecord> Monks;
extern int32_t MonkCount;    // slots ever created
extern int32_t ActiveMonkNo; // 0 when no document is open

// True for 1 <= n <= MonkCount with the slot in use.
bool MonkInUse(int32_t n);
// The first free slot, or 0 when all are in use.
int32_t MonkFirstFree();
// Appends a free slot and returns its number.
int32_t MonkAppend();
// The slot to activate when slot n closes: the nearest in use below n, else above, else 0.
int32_t MonkNearestInUse(int32_t n);
// Slots in use, in slot order.
std::vector<int32_t> MonksInUse();
// Empties the table (program start; tests).
void MonksReset();
