/*
 * Hands every caller the same services object, built on first use.
 */
#include "platform/PlatformServices.h"

namespace platform {
PlatformServices& Services()
{
    static PlatformServices services;
    return services;
}
} // namespace platform
