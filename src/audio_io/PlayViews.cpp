/*
 * Passes play-side requests on to the main window's views, looking each one up at every call, so
 * none is held here between calls.
 */
#include "audio_io/PlayViews.h"

#include "audio_io/AudioIoServices.h"

void ShowPlayStatus(const QString& text)
{
    if (PlayStatusView* view = audio_io::Services().playStatus)
        view->SetPlayStatus(text);
}

void DisablePauseButton()
{
    if (PlayButtonsView* view = audio_io::Services().playButtons)
        view->DisablePauseButton();
}

int32_t ActiveDocumentWindowId()
{
    ActiveWindowSource* source = audio_io::Services().activeWindow;
    return source ? source->ActiveDocumentWindowId() : 0;
}
