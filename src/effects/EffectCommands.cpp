/*
 * Connects the Effects menu items to the commands that carry them out; no effect is worked here.
 * Items that come in pairs share one handler and are told apart by index 0 or 1, which the handler
 * receives as its argument.
 */
#include "effects/EffectCommands.h"

#include "effects/echo/EchoCommand.h"
#include "effects/equalizer/EqualizerCommand.h"
#include "effects/modulate/ModulateCommand.h"
#include "effects/noise_filter/NoiseFilterCommand.h"
#include "effects/reverb/ReverbCommand.h"
#include "effects/silence_delete/SilenceDeleteCommand.h"
#include "effects/stretch/StretchCommand.h"
#include "platform/ControlName.h"
#include "shell/MotherFrm.h"

#include <functional>

void InstallEffectCommands(MotherFrm& main)
{
    // The index is captured by value, because the loop variable is gone when the item is clicked.
    for (int16_t i = 0; i <= 1; ++i)
        WireCommand(main, ControlName("EffectNoisReduMnu", i), [i] { EffectNoisReduMnu_Click(i); });
    // The handlers keep this pointer, so the window must outlive them.
    MotherFrm* m = &main;
    for (int16_t i = 0; i <= 1; ++i)
        WireCommand(main, ControlName("Equalize_Mnu", i), [i, m] { Equalize_Mnu_Click(i, m); });
}

void InstallTimeCommandsA(MotherFrm& main)
{
    WireCommand(main, QStringLiteral("Modulate_Mnu"), [] { Modulate_Mnu_Click(); });
    for (int16_t i = 0; i <= 1; ++i)
        WireCommand(main, ControlName("Stretch_Mnu", i), [i] { Stretch_Mnu_Click(i); });
    WireCommand(main, QStringLiteral("DeleteSilence_Mnu"), [] { DeleteSilence_Mnu_Click(); });
}

void InstallTimeCommandsB(MotherFrm& main, std::function<void()> reverbReseed)
{
    WireCommand(main, QStringLiteral("Echo_Mnu"), [] { Echo_Mnu_Click(); });
    WireCommand(main, QStringLiteral("Reverb_Mnu"), [reverbReseed] { Reverb_Mnu_Click(reverbReseed); });
}
