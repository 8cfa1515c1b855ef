#pragma once
// The two ways a user ends work the progress window offers a Cancel for: a click on
// its Cancel button, and Escape.

#include "storage/ProgressFrm.h"

#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <functional>
#include <vector>

struct CancelPress {
    const char* name;
    std::function<void(ProgressFrm* frm, QPushButton* cancel)> press;
};

inline const std::vector<CancelPress>& CancelPresses()
{
    static const std::vector<CancelPress> presses = {
        {"the Cancel button", [](ProgressFrm*, QPushButton* cancel) { QTest::mouseClick(cancel, Qt::LeftButton); }},
        {"Escape", [](ProgressFrm* frm, QPushButton*) { QTest::keyClick(frm, Qt::Key_Escape); }},
    };
    return presses;
}

// While it lives, looks every 5 ms for the progress window showing its Cancel while
// ready() holds, and then calls act once with the button.
class WhenCancelShown {
public:
    WhenCancelShown(ProgressFrm* frm, std::function<bool()> ready, std::function<void(QPushButton* cancel)> act)
    {
        look_.setInterval(5);
        QObject::connect(&look_, &QTimer::timeout, [this, frm, ready = std::move(ready), act = std::move(act)] {
            auto* cancel = frm->findChild<QPushButton*>(QStringLiteral("CancelBtn"));
            if (pressed_ || !frm->isVisible() || !cancel || !cancel->isVisible() || !ready())
                return;
            // Before act, which may run an event loop of its own.
            pressed_ = true;
            look_.stop();
            act(cancel);
        });
        look_.start();
    }
    bool Pressed() const { return pressed_; }

private:
    QTimer look_;
    bool pressed_ = false;
};
