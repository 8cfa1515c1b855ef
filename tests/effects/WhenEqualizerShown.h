#pragma once
// Acts on the equaliser window as soon as a command shows it (it runs modal).

#include "effects/equalizer/EqlizFrm.h"

#include <QApplication>
#include <QTimer>

#include <functional>
#include <memory>

inline void WhenEqualizerShown(std::function<void(EqlizFrm&)> act)
{
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [act, poll] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = dynamic_cast<EqlizFrm*>(w); f && f->isVisible()) {
                act(*f);
                *poll = nullptr; // breaks the cycle
                return;
            }
        QTimer::singleShot(5, *poll);
    };
    QTimer::singleShot(0, *poll);
}
