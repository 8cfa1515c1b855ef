#pragma once
// What a user reads in a window, and the names of Windows parts that have no
// place in it: this build plays and records through SDL2 and encodes with lame
// and ffmpeg. "Windows Media" stays: it names the WMA file format.

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStringList>
#include <QVariant>
#include <QWidget>

inline QStringList WindowsPartsNamedIn(const QString& text)
{
    static const QRegularExpression parts(
        QStringLiteral(R"(DirectX|\bDx ?7\b|Win ?API|Win ?9[58]|\.exe\b|registry|task ?bar)"),
        QRegularExpression::CaseInsensitiveOption);
    // Capital W only: "windows" of the editor are its own.
    static const QRegularExpression platform(QStringLiteral(R"(\bWindows\b(?! [Mm]edia))"));
    QStringList found;
    for (const QRegularExpression* re : {&parts, &platform})
        for (const QRegularExpressionMatch& m : re->globalMatch(text))
            found << m.captured(0);
    return found;
}

// Titles, captions, texts, tool tips and the hints widgets keep in string properties.
inline QStringList ShownTexts(QWidget* top)
{
    QList<QWidget*> widgets = top->findChildren<QWidget*>();
    widgets.prepend(top);
    QStringList all;
    for (QWidget* w : widgets) {
        all << w->windowTitle() << w->toolTip() << w->statusTip() << w->whatsThis();
        if (auto* l = qobject_cast<QLabel*>(w))
            all << l->text();
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            all << b->text();
        if (auto* t = qobject_cast<QPlainTextEdit*>(w))
            all << t->toPlainText();
        if (auto* g = qobject_cast<QGroupBox*>(w))
            all << g->title();
        for (const QByteArray& name : w->dynamicPropertyNames()) {
            const QVariant v = w->property(name.constData());
            if (v.metaType().id() == QMetaType::QString)
                all << v.toString();
        }
    }
    all.removeAll(QString());
    return all;
}

// The texts among ShownTexts(top) that name a Windows part, for a failure message.
inline QStringList TextsNamingWindowsParts(QWidget* top)
{
    QStringList bad;
    for (const QString& t : ShownTexts(top))
        if (!WindowsPartsNamedIn(t).isEmpty())
            bad << t;
    return bad;
}
