#pragma once
// Answering modal dialogs in widget tests without waiting for them.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

// Runs steps on the modal dialog of type Dialog as soon as it shows; the steps close it.
// The wait belongs to context, so a dialog that never shows cannot be answered in a
// later test.
template <class Dialog>
void OnModal(QObject* context, std::function<void(Dialog*)> steps)
{
    QTimer::singleShot(0, context, [steps] {
        auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!d) {
            ADD_FAILURE() << "the dialog did not show";
            if (QWidget* other = QApplication::activeModalWidget())
                other->close();
            return;
        }
        steps(d);
        if (d->isVisible()) {
            ADD_FAILURE() << "the steps left the dialog open";
            d->reject();
        }
    });
}
