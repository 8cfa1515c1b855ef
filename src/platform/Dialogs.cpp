/*
 * Shows message and input boxes through the DialogResponder held in platform::Services(), or
 * answers for the user when there is none. Without a responder the text goes to stderr, MsgBox
 * returns the style's default button and InputBox its default text, so neither call blocks.
 */
#include "platform/Dialogs.h"

#include "platform/PlatformServices.h"

#include <cstdio>

namespace {
QString resolvedTitle(const QString& title)
{
    return title.isEmpty() ? QString::fromLatin1(ProgramTitle) : title;
}
} // namespace

QList<int> MsgBoxButtons(int style)
{
    // The low three bits choose the button set; values without a case get a single Ok.
    switch (style & 7) {
    case vbOKCancel: return {vbOK, vbCancel};
    case vbAbortRetryIgnore: return {vbAbort, vbRetry, vbIgnore};
    case vbYesNoCancel: return {vbYes, vbNo, vbCancel};
    case vbYesNo: return {vbYes, vbNo};
    case vbRetryCancel: return {vbRetry, vbCancel};
    default: return {vbOK};
    }
}

int MsgBoxDefaultAnswer(int style)
{
    const QList<int> buttons = MsgBoxButtons(style);
    int index = (style & vbDefaultButton3) ? 2 : (style & vbDefaultButton2) ? 1 : 0;
    // A default button the set lacks falls back to the first: vbYesNo with vbDefaultButton3 gives
    // index 2 of two buttons, so vbYes.
    if (index >= buttons.size())
        index = 0;
    return buttons[index];
}

int MsgBox(const QString& text, int style, const QString& title)
{
    const QString t = resolvedTitle(title);
    if (DialogResponder* responder = platform::Services().dialogs)
        return responder->msgBox(text, style, t);
    std::fprintf(stderr, "[%s] %s\n", t.toLocal8Bit().constData(), text.toLocal8Bit().constData());
    return MsgBoxDefaultAnswer(style);
}

QString InputBox(const QString& prompt, const QString& title, const QString& defaultText)
{
    const QString t = resolvedTitle(title);
    // A responder that returns no value yields an empty string, not defaultText.
    if (DialogResponder* responder = platform::Services().dialogs)
        return responder->inputBox(prompt, t, defaultText).value_or(QString());
    std::fprintf(stderr, "[%s] %s\n", t.toLocal8Bit().constData(), prompt.toLocal8Bit().constData());
    return defaultText;
}
