#include "processing/ProcessingCommands.h"

void InstallProcessingCommands(MotherFrm& main)
{
    (void)main;
}
