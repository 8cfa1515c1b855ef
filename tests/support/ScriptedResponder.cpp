/*
 * Answers dialogs from a queue: each box is recorded first, then takes the front answer if it is
 * of the right kind, and otherwise fails the test and returns a fallback.
 */
#include "ScriptedResponder.h"

#include <gtest/gtest.h>

ScriptedResponder::ScriptedResponder() { services_->dialogs = this; }

ScriptedResponder::~ScriptedResponder()
{
    EXPECT_TRUE(answers_.empty()) << answers_.size() << " queued dialog answers were not used";
}

QString ScriptedResponder::texts() const
{
    QStringList parts;
    for (const Shown& s : shown_)
        parts.append(s.text);
    return parts.join(QStringLiteral(" | "));
}

int ScriptedResponder::msgBox(const QString& text, int style, const QString& title)
{
    shown_.push_back({title, text, style, {}});
    // An answer of the wrong kind stays in the queue, so the destructor reports it if no later box
    // takes it.
    if (answers_.empty() || answers_.front().kind != Answer::Box) {
        ADD_FAILURE() << "unexpected message box [" << title.toStdString() << "] " << text.toStdString();
        return MsgBoxDefaultAnswer(style);
    }
    const int a = answers_.front().code;
    answers_.pop_front();
    return a;
}

std::optional<QString> ScriptedResponder::inputBox(const QString& prompt, const QString& title,
                                                   const QString& defaultText)
{
    shown_.push_back({title, prompt, -1, defaultText});
    // Text and cancel answers both fit an input box, so only Box is refused.
    if (answers_.empty() || answers_.front().kind == Answer::Box) {
        ADD_FAILURE() << "unexpected input box [" << title.toStdString() << "] " << prompt.toStdString();
        return std::nullopt;
    }
    const Answer a = answers_.front();
    answers_.pop_front();
    if (a.kind == Answer::CancelInput)
        return std::nullopt;
    return a.text;
}
