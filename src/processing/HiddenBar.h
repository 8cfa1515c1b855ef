#pragma once
// Keeps bars out of a pipeline run for the commands that only move or place blocks:
// they have never shown the process bar, and a flash of it would be new.

#include "storage/Progress.h"
#include "storage/StorageServices.h"

#include <utility>

// No bar at all reaches the window while it lives.
class HiddenBar {
public:
    HiddenBar() : view_(std::exchange(storage::Services().progress, nullptr)) {}
    // The bar counts as hidden again before the window gets its view back.
    ~HiddenBar()
    {
        progress::Hide();
        std::exchange(storage::Services().progress, view_);
    }
    HiddenBar(const HiddenBar&) = delete;
    HiddenBar& operator=(const HiddenBar&) = delete;

private:
    ProgressView* view_;
};

// The reading bar of the range's collection reaches the window; the process bar does not.
class ProcessBarHidden : public ProgressView {
public:
    ProcessBarHidden() : next_(std::exchange(storage::Services().progress, this)) {}
    ~ProcessBarHidden() override { std::exchange(storage::Services().progress, next_); }
    ProcessBarHidden(const ProcessBarHidden&) = delete;
    ProcessBarHidden& operator=(const ProcessBarHidden&) = delete;

    void ShowProgress(uint32_t barColor) override
    {
        passing_ = barColor != ProgressColorProcess;
        if (passing_ && next_)
            next_->ShowProgress(barColor);
    }
    void SetProgress(float v) override
    {
        if (passing_ && next_)
            next_->SetProgress(v);
    }
    void HideProgress() override
    {
        if (passing_ && next_)
            next_->HideProgress();
    }

private:
    ProgressView* next_;
    bool passing_ = true;
};
