#include "editing/SelectCommands.h"

void InstallSelectCommands(MotherFrm& main)
{
    (void)main;
}
