#pragma once
// A dialog responder for tests: records every box and answers from a queue.
// A box the test did not queue an answer for fails the test.

#include "platform/Dialogs.h"
#include "platform/PlatformServices.h"
#include "platform/ServicesOverride.h"
#include "QtPrinters.h"

#include <QString>
#include <deque>
#include <vector>

class ScriptedResponder : public DialogResponder {
public:
    struct Shown {
        QString title;
        QString text;
        int style = 0;     // MsgBox style; -1 for an input box
        QString defaultText;
    };
    ScriptedResponder();  // installs itself
    ~ScriptedResponder() override; // puts the previous responder back

    // Queue answers, used in order. 
    void answer(int msgBoxResult) { answers_.push_back({Answer::Box, msgBoxResult, {}}); }
    void answerInput(const QString& text) { answers_.push_back({Answer::Input, 0, text}); }
    void cancelInput() { answers_.push_back({Answer::CancelInput, 0, {}}); }

    const std::vector<Shown>& shown() const { return shown_; }
    // Texts of all boxes shown, joined with " | ", for compact assertions.
    QString texts() const;
    void clear() { shown_.clear(); }
    size_t pending() const { return answers_.size(); }

    int msgBox(const QString& text, int style, const QString& title) override;
    std::optional<QString> inputBox(const QString& prompt, const QString& title, const QString& defaultText) override;

private:
    struct Answer {
        enum Kind { Box, Input, CancelInput } kind;
        int code;
        QString text;
    };
    std::deque<Answer> answers_;
    std::vector<Shown> shown_;
    ServicesOverride<PlatformServices> services_{platform::Services()};
};
