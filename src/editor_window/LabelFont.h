#pragma once
// The document window's text font: "Arial" 8.25 pt, for the time ruler and the
// status panel's labels.

#include <QFont>

inline QFont LabelFont(bool bold = false)
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(8.25);
    f.setBold(bold);
    return f;
}
