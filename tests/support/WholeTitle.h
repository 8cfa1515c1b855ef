#pragma once
// The width at which a window manager draws a title whole in the default fonts:
// 9 points bold (the usual themes), or the program's larger title font, and 100
// pixels for the manager's buttons, four of 20, and the title bar's ends.

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QString>

#include <algorithm>

inline int WidthForTitleAndButtons(const QString& title)
{
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    font.setPointSizeF(std::max(font.pointSizeF(), 9.0));
    return QFontMetrics(font).horizontalAdvance(title) + 100;
}
