#pragma once
// The program's side of what the main window hands upward: the sound driver and
// the document windows' colours and redraws.

#include "shell/MainWindowHost.h"

class ProgramMainHost final : public MainWindowHost {
public:
    static ProgramMainHost& Instance();

    bool PlaysAudio() const override { return true; }
    // A failure ends the request with a box naming it; the previous lists stay.
    void PlayControl(int32_t code, int32_t pos) override;
    void LoopToServer(bool loopOn) override;
    bool DirectSoundPlaying() override;

    bool HasTempoWindow() const override { return true; }
    void TempoFrmShow() override;

    bool HasRecorder() const override { return true; }
    bool RecdFrmInitilizeForm() override;
    void RecdFrmInitilizeDriver(int32_t which) override;
    void RecdFrmShow() override;

    void SoundDriverSwitch(int16_t onOff) override;
    int32_t SoundDriverState() override;
    void DocumentSetObjectColors(int32_t slot) override;
    void DocumentRefreshWaveView(int32_t slot) override;
};
