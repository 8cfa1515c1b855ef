#include "audio_io/PlayViews.h"

#include <utility>

namespace {
PlayStatusView* g_status = nullptr;
PlayButtonsView* g_buttons = nullptr;
ActiveWindowSource* g_windows = nullptr;
} // namespace

PlayStatusView* SetPlayStatusView(PlayStatusView* view) { return std::exchange(g_status, view); }

PlayButtonsView* SetPlayButtonsView(PlayButtonsView* view) { return std::exchange(g_buttons, view); }

ActiveWindowSource* SetActiveWindowSource(ActiveWindowSource* source) { return std::exchange(g_windows, source); }

void ShowPlayStatus(const QString& text)
{
    if (g_status)
        g_status->SetPlayStatus(text);
}

void DisablePauseButton()
{
    if (g_buttons)
        g_buttons->DisablePauseButton();
}

int32_t ActiveDocumentWindowId() { return g_windows ? g_windows->ActiveDocumentWindowId() : 0; }
