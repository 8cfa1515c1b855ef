#include "editing/LapCommand.h"

void InstallLapCommand(MotherFrm& main)
{
    (void)main;
}
