#include "shell/MainWindowHost.h"

namespace {
MainWindowHost g_none;
MainWindowHost* g_host = nullptr;
} // namespace

MainWindowHost& MainHost() { return g_host ? *g_host : g_none; }

void SetMainWindowHost(MainWindowHost* host) { g_host = host; }
