#pragma once
// The zoom steps on the active document's view, shared by the View menu and
// toolbar, the keys and the selection pop-up.

#include <cstdint>

// 1 zoom in, 2 zoom out, 3 one sample per pixel, 4 whole document, 5 the
// selection; any other value only clears ViewWholeFile. Nothing without an active
// document.
void View_Zoom(int16_t Index);

struct ZoomedView {
    int32_t ViewFrom = 0;
    int32_t ViewLen = 0;
};

// Zoom in (Index 1) or out (2) about the centre of the view from..from+len-1 in a
// document of n samples, with the end rule applied: the view then lies in 1..n.
// Worked in 64 bits, since zooming out a long view passes the 32-bit range before
// the end rule brings it back. Other indexes, and a step that does not apply
// (zoom in at 20 samples or less, zoom out over the whole document), give the view
// unchanged.
ZoomedView ZoomAboutCentre(int16_t Index, int32_t from, int32_t len, int32_t n);
