#include "editing/EditCommands.h"

void InstallEditingCommands(MotherFrm&) {}
