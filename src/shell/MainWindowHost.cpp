/*
 * Looks the host up afresh on every call, never null.
 */
#include "shell/MainWindowHost.h"

#include "shell/ShellServices.h"

MainWindowHost& MainHost()
{
    static MainWindowHost none;
    MainWindowHost* host = shell::Services().mainHost;
    return host ? *host : none;
}
