#include "editor_window/TypedRanges.h"

TypedRanges::TypedRanges(WaveEditor_Frm& frm)
    : frm_(frm)
{
}
