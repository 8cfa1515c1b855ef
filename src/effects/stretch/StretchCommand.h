#pragma once
// Effects > Stretch / Shrink and Change Speed: the selection taken to a new length
// by a percentage that may glide from a start to an end value, one undo step.

#include <cstdint>

// 0 Stretch / Shrink, 1 Change Speed.
void Stretch_Mnu_Click(int16_t Index);
