/*
 * Hands out one shared services object, created on first use.
 */
#include "bookmarks/BookmarksServices.h"

namespace bookmarks {
BookmarksServices& Services()
{
    static BookmarksServices services;
    return services;
}
} // namespace bookmarks
