/*
 * Probes SDL for an audio output and turns the answer into a version number, a settings entry or a
 * message box. The probe fills a result struct; the overloads that take one only interpret it, and
 * those without arguments run a fresh probe first. Two kinds of failure stay apart: SDL not
 * starting at all, and a query that reports no usable sound device.
 */
#include "shell/DirectXCheck.h"

#include "document/ProgramSettings.h"
#include "platform/Dialogs.h"

#include <SDL.h>

namespace {

constexpr uint32_t kVersionBit = 0x40000;

const QString kDetectError = QStringLiteral("There was an error detecting the SDL2 sound system in your PC.");

} // namespace

DirectXSetupResult DirectXSetupGetVersion()
{
    DirectXSetupResult r;
    // SDL would otherwise take over SIGINT and SIGTERM while audio is up.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(0) != 0) {
        r.callFailed = true;
        return r;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return r;
    // -1: the driver cannot list its devices but opens its default one.
    const int outputs = SDL_GetNumAudioDevices(0);
    if (outputs != 0) {
        r.ok = true;
        r.version = kVersionBit | 7;
        r.revision = 0;
    }
    // SDL counts subsystem starts, so this undoes only the start made above and leaves running any
    // audio that other code has started.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return r;
}

int32_t DirectXMajorVersion(const DirectXSetupResult& r)
{
    // Both kinds of failure give 0, whatever the version field holds. Otherwise 0x40007 loses the
    // marker bit and becomes 7.
    if (r.callFailed || !r.ok)
        return 0;
    return int32_t(r.version & ~kVersionBit);
}

void DirectXVersionRecord() { DirectXVersionRecord(DirectXSetupGetVersion()); }

void DirectXVersionRecord(const DirectXSetupResult& r)
{
    if (r.callFailed) {
        settings::SetDirectXInstalled(QStringLiteral("ErrorInDetecting"));
        return;
    }
    const uint32_t revision = r.ok ? r.revision : 0;
    settings::SetDirectXInstalled(QStringLiteral("DirectX-%1-%2").arg(DirectXMajorVersion(r)).arg(revision));
}

void DirectX7CheckAndInfo() { DirectX7CheckAndInfo(DirectXSetupGetVersion()); }

void DirectX7CheckAndInfo(const DirectXSetupResult& r)
{
    QString detail = kDetectError;
    // Both failure kinds keep the general error text; only a good answer below 7 names its level.
    if (!r.callFailed && r.ok) {
        const int32_t version = DirectXMajorVersion(r);
        if (version > 6) {
            MsgBox(QStringLiteral("You have the SDL2 sound system with a sound device"), vbOKOnly,
                   QStringLiteral("Test Success"));
            return;
        }
        detail = QStringLiteral("An earlier sound system (level %1) is found in your PC.").arg(version);
    }
    MsgBox(QLatin1String(ProgramTitle)
               + QStringLiteral(" can manage play/record better with the SDL2 sound system and a sound device.\r\n")
               + detail
               + QStringLiteral("\r\nPlease read the help pages (Help menu) to set up a sound driver for play "
                                "and record."),
           vbOKOnly);
}
