#include "editor_window/EditorWindowHost.h"

namespace {
EditorWindowHost g_none;
EditorWindowHost* g_host = nullptr;
} // namespace

EditorWindowHost& EditorHost() { return g_host ? *g_host : g_none; }

void SetEditorWindowHost(EditorWindowHost* host) { g_host = host; }
