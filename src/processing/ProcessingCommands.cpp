#include "processing/ProcessingCommands.h"

#include "processing/FormatCommands.h"

void InstallProcessingCommands(MotherFrm& main)
{
    InstallFormatGenerateCommands(main);
}
