#include "storage/Progress.h"

namespace progress {
namespace {
ProgressView* g_view = nullptr;
float g_current = 0;
bool g_visible = false;
uint32_t g_color = ProgressColorRead;
} // namespace

ProgressView* SetView(ProgressView* view)
{
    ProgressView* old = g_view;
    g_view = view;
    return old;
}

void Show(uint32_t barColor)
{
    g_color = barColor;
    g_visible = true;
    g_current = 0;
    if (g_view) {
        g_view->ShowProgress(barColor);
        g_view->SetProgress(0);
    }
}

void Set(float v)
{
    g_current = v;
    if (g_view)
        g_view->SetProgress(v);
}

float Get() { return g_current; }

void Hide()
{
    g_visible = false;
    if (g_view)
        g_view->HideProgress();
}

bool Visible() { return g_visible; }
uint32_t BarColor() { return g_color; }
} // namespace progress
