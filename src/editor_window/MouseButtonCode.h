#pragma once
// A Qt mouse button as the window's handlers number it: 1 left, 2 right, 4 middle,
// 0 any other.

#include <Qt>

#include <cstdint>

inline int16_t ButtonOf(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    default: return 0;
    }
}
