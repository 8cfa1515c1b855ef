#include "program/ProgramMainHost.h"

#include "audio_io/PlayControlState.h"
#include "audio_io/SoundDriverSwitch.h"
#include "document/Monks.h"
#include "editor_window/WaveEditor_Frm.h"

namespace {

WaveEditor_Frm* WindowOf(int32_t slot)
{
    return MonkInUse(slot) ? Monks[size_t(slot)].EditorFrm : nullptr;
}

} // namespace

ProgramMainHost& ProgramMainHost::Instance()
{
    static ProgramMainHost host;
    return host;
}

void ProgramMainHost::SoundDriverSwitch(int16_t onOff) { ::SoundDriverSwitch(onOff); }

int32_t ProgramMainHost::SoundDriverState() { return ::SoundDriverState; }

void ProgramMainHost::DocumentSetObjectColors(int32_t slot)
{
    if (WaveEditor_Frm* w = WindowOf(slot))
        w->SetObjectColors();
}

void ProgramMainHost::DocumentRefreshWaveView(int32_t slot)
{
    if (WaveEditor_Frm* w = WindowOf(slot))
        w->Refresh_Wave_View();
}
