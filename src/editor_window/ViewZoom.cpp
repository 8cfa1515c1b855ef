#include "editor_window/ViewZoom.h"

void View_Zoom(int16_t Index)
{
    (void)Index;
}
