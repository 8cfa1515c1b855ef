/*
 * Builds one service table on first use and shares it with callers.
 */
#include "formats/FormatsServices.h"

namespace formats {
FormatsServices& Services()
{
    static FormatsServices services;
    return services;
}
} // namespace formats
