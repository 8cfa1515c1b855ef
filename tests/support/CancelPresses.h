#pragma once
// The two ways a user ends work the progress window offers a Cancel for: a click on
// its Cancel button, and Escape.

#include "storage/ProgressFrm.h"

#include <QPushButton>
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
