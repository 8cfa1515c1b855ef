#include "platform/Dialogs.h"

#include <cstdio>

namespace {
DialogResponder* g_responder = nullptr;

QString resolvedTitle(const QString& title)
{
    return title.isEmpty() ? QString::fromLatin1(ProgramTitle) : title;
}
} // namespace

DialogResponder* SetDialogResponder(DialogResponder* responder)
{
    DialogResponder* previous = g_responder;
    g_responder = responder;
    return previous;
}

DialogResponder* CurrentDialogResponder() { return g_responder; }

QList<int> MsgBoxButtons(int style)
{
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
    if (index >= buttons.size())
        index = 0;
    return buttons[index];
}

int MsgBox(const QString& text, int style, const QString& title)
{
    const QString t = resolvedTitle(title);
    if (g_responder)
        return g_responder->msgBox(text, style, t);
    std::fprintf(stderr, "[%s] %s\n", t.toLocal8Bit().constData(), text.toLocal8Bit().constData());
    return MsgBoxDefaultAnswer(style);
}

QString InputBox(const QString& prompt, const QString& title, const QString& defaultText)
{
    const QString t = resolvedTitle(title);
    if (g_responder)
        return g_responder->inputBox(prompt, t, defaultText).value_or(QString());
    std::fprintf(stderr, "[%s] %s\n", t.toLocal8Bit().constData(), prompt.toLocal8Bit().constData());
    return defaultText;
}
