#pragma once
// Message and input boxes with the classic button sets and answers.
// Texts are shown as plain text only: file and bookmark names are outside input.
// Engines call these without knowing whether a window system exists; the editor
// installs the widget responder at start-up and tests swap in a scripted one.

#include <QList>
#include <QString>
#include <optional>

// Button sets (low bits), icons and default button, combined with "|".
enum MsgBoxStyle : int {
    vbOKOnly = 0,
    vbOKCancel = 1,
    vbAbortRetryIgnore = 2,
    vbYesNoCancel = 3,
    vbYesNo = 4,
    vbRetryCancel = 5,
    vbCritical = 16,
    vbQuestion = 32,
    vbExclamation = 48,
    vbInformation = 64,
    vbDefaultButton1 = 0,
    vbDefaultButton2 = 256,
    vbDefaultButton3 = 512,
};

// Answers.
enum MsgBoxResult : int {
    vbOK = 1,
    vbCancel = 2,
    vbAbort = 3,
    vbRetry = 4,
    vbIgnore = 5,
    vbYes = 6,
    vbNo = 7,
};

// The program's title: every box without a title of its own shows it.
inline constexpr const char* ProgramTitle = "Sonvera Wave Editor";

class DialogResponder {
public:
    virtual ~DialogResponder() = default;
    // title is already resolved (never empty). Returns one of MsgBoxResult.
    virtual int msgBox(const QString& text, int style, const QString& title) = 0;
    // Returns no value when the user cancels.
    virtual std::optional<QString> inputBox(const QString& prompt, const QString& title,
                                            const QString& defaultText) = 0;
};

// Boxes go to platform::Services().dialogs; with none there they are written to
// standard error and answered with the default button (InputBox: its default text).
int MsgBox(const QString& text, int style = vbOKOnly, const QString& title = QString());
// Returns "" when cancelled, as the classic input box does.
QString InputBox(const QString& prompt, const QString& title = QString(),
                 const QString& defaultText = QString());

// The buttons a style shows, in order, and the one the default-button bits choose.
QList<int> MsgBoxButtons(int style);
int MsgBoxDefaultAnswer(int style);
