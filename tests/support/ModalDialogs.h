#pragma once
// Answering modal dialogs in widget tests without waiting for them.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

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

// Runs each action on the next showing of a modal dialog of type D, in order.
template <class D>
class DialogScript {
public:
    void then(std::function<void(D&)> action) { actions_->push_back(std::move(action)); }
    void start()
    {
        auto actions = actions_;
        auto poll = std::make_shared<std::function<void()>>();
        *poll = [poll, actions] {
            if (actions->empty()) {
                *poll = nullptr;
                return;
            }
            if (auto* d = qobject_cast<D*>(QApplication::activeModalWidget()); d && d->isVisible()) {
                auto action = std::move(actions->front());
                actions->pop_front();
                action(*d);
            }
            QTimer::singleShot(5, qApp, [poll] {
                if (*poll)
                    (*poll)();
            });
        };
        QTimer::singleShot(0, qApp, *poll);
    }
    size_t left() const { return actions_->size(); }

private:
    std::shared_ptr<std::deque<std::function<void(D&)>>> actions_ =
        std::make_shared<std::deque<std::function<void(D&)>>>();
};
