#pragma once
// Labels that show their text as plain text, whatever it holds (file names and
// other outside text never become markup).

#include <QLabel>

// A word-wrapped plain-text label with an object name.
inline QLabel* WrappedLabel(QWidget* parent, const QString& name, const QString& text)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setText(text);
    return l;
}
