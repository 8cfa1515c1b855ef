/*
 * Passes main to both command installers, volume and transform ahead of format and generate.
 */
#include "processing/ProcessingCommands.h"

#include "processing/FormatCommands.h"
#include "processing/VolumeTransformCommands.h"

void InstallProcessingCommands(MotherFrm& main)
{
    InstallVolumeTransformCommands(main);
    InstallFormatGenerateCommands(main);
}
