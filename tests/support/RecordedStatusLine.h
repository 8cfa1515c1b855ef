#pragma once
// Status-line hints recorded as the main window would show them, for tests.

#include "platform/ServicesOverride.h"
#include "shell/GuideMessages.h"
#include "shell/ShellServices.h"

#include <QString>

#include <vector>

// Status-line hints, as the main window would show them.
class RecordedStatusLine : public StatusLineView {
public:
    RecordedStatusLine() { services->statusLine = this; }
    void SetStatusGuideText(const QString& text) override { texts.push_back(text); }
    std::vector<QString> texts;

private:
    ServicesOverride<ShellServices> services{shell::Services()};
};
