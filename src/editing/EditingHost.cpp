#include "editing/EditingHost.h"

namespace {
EditingHost g_none;
EditingHost* g_host = nullptr;
} // namespace

EditingHost& EditHost() { return g_host ? *g_host : g_none; }

void SetEditingHost(EditingHost* host) { g_host = host; }
