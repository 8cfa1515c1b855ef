#pragma once
// The objectName of one member of a control array, "Name(index)", the way tests and
// menus find it: ControlName("Wave_Pic", 1) is "Wave_Pic(1)".

#include <QAnyStringView>
#include <QString>

inline QString ControlName(QAnyStringView name, int index)
{
    return name.toString() + QLatin1Char('(') + QString::number(index) + QLatin1Char(')');
}
