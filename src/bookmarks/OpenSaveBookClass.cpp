#include "bookmarks/OpenSaveBookClass.h"
