/*
 * Holds the remembered entries in one function-local object, built on first use.
 */
#include "effects/EffectEntries.h"

TimeCommandsMemory& TimeCommandsRemembered()
{
    static TimeCommandsMemory memory;
    return memory;
}
