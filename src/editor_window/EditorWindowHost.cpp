/*
 * Looks the host up on each call, so a host changed in Services() takes effect at once.
 */
#include "editor_window/EditorWindowHost.h"

#include "editor_window/EditorWindowServices.h"

EditorWindowHost& EditorHost()
{
    static EditorWindowHost none;
    EditorWindowHost* host = editor_window::Services().host;
    return host ? *host : none;
}
