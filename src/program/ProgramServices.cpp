/*
 * Holds the one set of program services, built on first use.
 */
#include "program/ProgramServices.h"

namespace program {
ProgramServices& Services()
{
    static ProgramServices services;
    return services;
}
} // namespace program
