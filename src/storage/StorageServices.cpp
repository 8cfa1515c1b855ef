/*
 * Holds the one set of services, made at the first call.
 */
#include "storage/StorageServices.h"

namespace storage {
StorageServices& Services()
{
    static StorageServices services;
    return services;
}
} // namespace storage
