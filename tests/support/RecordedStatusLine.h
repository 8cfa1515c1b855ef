#pragma once
// Status-line hints recorded as the main window would show them, for tests.

#include "shell/GuideMessages.h"

#include <QString>

#include <vector>

// Status-line hints, as the main window would show them.
class RecordedStatusLine : public StatusLineView {
public:
    RecordedStatusLine() { previous_ = SetStatusLineView(this); }
    ~RecordedStatusLine() override { SetStatusLineView(previous_); }
    void SetStatusGuideText(const QString& text) override { texts.push_back(text); }
    std::vector<QString> texts;

private:
    StatusLineView* previous_ = nullptr;
};
