/*
 * Switches the driver through DsPlay and turns the outcome into SoundDriverState. Both directions
 * share one catch, so a missing window, a failed server start and a failed call all end as state 0
 * with a message.
 */
#include "audio_io/SoundDriverSwitch.h"

#include "audio_io/DsPlayClass.h"
#include "audio_io/PlayControlState.h"
#include "audio_io/PlayViews.h"

#include "platform/Dialogs.h"

#include <exception>
#include <stdexcept>

namespace {

void showFailure(const QString& title) { MsgBox(SoundDriverFailureText(), vbOKOnly, title); }

DsPlayClass& client()
{
    // The catch in SoundDriverSwitch uses this text as the box's title.
    if (!DsPlay)
        throw std::runtime_error("Playback server is not available");
    return *DsPlay;
}

} // namespace

QString SoundDriverFailureText()
{
    return QStringLiteral("There is an error initializing Sound Driver\n"
                          "Check whether another application is using sound driver exclusively.\n"
                          "If yes, put that off and then ON the Sound driver in Options window (Tools-Options menu).\n"
                          "\n"
                          "Otherwise, if this problem persists you may need to reinstall SDL2 (package libsdl2-2.0-0) "
                          "or Sound Card's Driver");
}

void SoundDriverSwitch(int16_t onOff)
{
    if (onOff != -1 && onOff != 0)
        return;
    try {
        if (onOff == -1) {
            const int32_t windowId = ActiveDocumentWindowId();
            if (windowId == 0)
                throw std::runtime_error("No document window is open");
            DsPlayClass& ds = client();
            // This comes before Server() because a lost server still has its Dll set. If the new
            // server refuses the handshake, StartServer returns with Dll unset and Server()
            // throws.
            if (ds.ServerLost())
                ds.StartServer();
            const int32_t result = ds.Server().DxObj(windowId);
            SoundDriverState = result;
            if (result == -1 || result == 0)
                showFailure(QString());
        } else {
            client().Server().DxObj(0);
            SoundDriverState = 0;
        }
    } catch (const std::exception& e) {
        SoundDriverState = 0;
        showFailure(QString::fromUtf8(e.what()));
    }
}
