#pragma once
// The progress window as the engine sees it: it shows the Cancel it is offered, and
// the user presses it as soon as ready says so (looked at every 5 ms while the
// Cancel is offered).

#include "storage/Progress.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <vector>

struct CancelPresser : ProgressView {
    std::vector<bool> offers;
    int shows = 0;
    std::function<bool()> ready; // none: never pressed
    bool pressed = false;
    QTimer look;

    CancelPresser()
    {
        look.setInterval(5);
        QObject::connect(&look, &QTimer::timeout, [this] {
            if (!pressed && ready && ready()) {
                pressed = true;
                look.stop();
                progress::AskCancel();
            }
        });
    }
    void ShowProgress(uint32_t) override { ++shows; }
    void SetProgress(float) override {}
    void HideProgress() override {}
    bool OfferCancel(bool on) override
    {
        offers.push_back(on);
        if (on)
            look.start();
        else
            look.stop();
        return on;
    }
};
