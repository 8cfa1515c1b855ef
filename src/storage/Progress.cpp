#include "storage/Progress.h"

#include "storage/StorageServices.h"

#include <utility>

namespace progress {
namespace {
float g_current = 0;
bool g_visible = false;
uint32_t g_color = ProgressColorRead;
thread_local ProgressLane* t_lane = nullptr;
} // namespace

void Show(uint32_t barColor)
{
    if (t_lane)
        return;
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
    if (t_lane) {
        t_lane->Set(v);
        return;
    }
    g_current = v;
    if (ProgressView* view = storage::Services().progress)
        view->SetProgress(v);
}

float Get() { return t_lane ? t_lane->Value() : g_current; }

void Hide()
{
    if (t_lane)
        return;
    g_visible = false;
    if (ProgressView* view = storage::Services().progress)
        view->HideProgress();
}

bool Visible() { return t_lane || g_visible; }
uint32_t BarColor() { return g_color; }
} // namespace progress

void ProgressLane::Set(float v)
{
    if (stop_.load(std::memory_order_relaxed))
        throw ProgressStopped();
    value_.store(v, std::memory_order_relaxed);
}

ProgressLane::Scope::Scope(ProgressLane& lane) : previous_(std::exchange(progress::t_lane, &lane)) {}

ProgressLane::Scope::~Scope() { progress::t_lane = previous_; }
