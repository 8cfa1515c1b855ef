#pragma once
// The zoom steps on the active document's view, shared by the View menu and
// toolbar, the keys and the selection pop-up.

#include <cstdint>

// 1 zoom in, 2 zoom out, 3 one sample per pixel, 4 whole document, 5 the
// selection; any other value only clears ViewWholeFile. Nothing without an active
// document.
void View_Zoom(int16_t Index);
