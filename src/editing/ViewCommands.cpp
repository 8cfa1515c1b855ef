#include "editing/ViewCommands.h"

void InstallViewCommands(MotherFrm& main)
{
    (void)main;
}
