#pragma once
// Keeps the progress window out of a pipeline run for the commands that only move
// or place blocks: they have never shown it, and a flash of it would be new.

#include "storage/Progress.h"

class HiddenBar {
public:
    HiddenBar() : view_(progress::SetView(nullptr)) {}
    // The bar counts as hidden again before the window gets its view back.
    ~HiddenBar()
    {
        progress::Hide();
        progress::SetView(view_);
    }
    HiddenBar(const HiddenBar&) = delete;
    HiddenBar& operator=(const HiddenBar&) = delete;

private:
    ProgressView* view_;
};
