#pragma once
// The responder the editor installs: real modal boxes on the active window.

#include "platform/Dialogs.h"

class WidgetDialogResponder : public DialogResponder {
public:
    int msgBox(const QString& text, int style, const QString& title) override;
    std::optional<QString> inputBox(const QString& prompt, const QString& title,
                                    const QString& defaultText) override;
};

// Installs one process-wide WidgetDialogResponder.
void InstallWidgetDialogs();
