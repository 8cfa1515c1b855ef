#include "storage/Progress.h"

#include "storage/StorageServices.h"

namespace progress {
namespace {
float g_current = 0;
bool g_visible = false;
uint32_t g_color = ProgressColorRead;
} // namespace

void Show(uint32_t barColor)
{
    g_color = barColor;
    g_visible = true;
    g_current = 0;
    if (ProgressView* view = storage::Services().progress) {
        view->ShowProgress(barColor);
        view->SetProgress(0);
    }
}

void Set(float v)
{
    g_current = v;
    if (ProgressView* view = storage::Services().progress)
        view->SetProgress(v);
}

float Get() { return g_current; }

void Hide()
{
    g_visible = false;
    if (ProgressView* view = storage::Services().progress)
        view->HideProgress();
}

bool Visible() { return g_visible; }
uint32_t BarColor() { return g_color; }
} // namespace progress
