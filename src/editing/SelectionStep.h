#pragma once
// The first step of every command that works on a range of the active document:
// the range and channel choice it may use, with the confirmation dialog when the
// selection does not fit what the command needs.

#include <QString>

#include <cstdint>

// Need: 0 nothing, 1 one point, 2 a range, 3 a point or a range. True: the command
// goes on with FromPos..ToPos on the channels of WorkChn (0 both, 1 left, 2 right).
// False: the command ends at once, without a message of its own.
bool SelectionForOperation(int32_t& FromPos, int32_t& ToPos, int32_t& WorkChn, int32_t Need,
                           const QString& OperationName);
