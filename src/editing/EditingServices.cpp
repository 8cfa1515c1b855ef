/*
 * Holds the one program-wide set of services, built on first use and shared by reference.
 */
#include "editing/EditingServices.h"

namespace editing {
EditingServices& Services()
{
    static EditingServices services;
    return services;
}
} // namespace editing
