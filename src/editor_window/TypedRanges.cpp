#include "editor_window/TypedRanges.h"

TypedRanges::TypedRanges(WaveEditor_Frm& frm)
    : frm_(frm)
{
}

void TypedRanges::EnterSelectRange(int32_t) {}
void TypedRanges::EnterViewRange(int32_t) {}
