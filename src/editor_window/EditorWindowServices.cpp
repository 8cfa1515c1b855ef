/*
 * Keeps the one services record shared by callers, built on first use.
 */
#include "editor_window/EditorWindowServices.h"

namespace editor_window {
EditorWindowServices& Services()
{
    static EditorWindowServices services;
    return services;
}
} // namespace editor_window
