#pragma once
// What the main window and its dialogs hand to the layers above the shell: play
// control, the sound driver, the tempo and recorder windows and the document
// windows. Start-up puts one host in ShellServices; with none there (or a method
// not overridden) a command is left disabled or does nothing.

#include <cstdint>

class MainWindowHost {
public:
    virtual ~MainWindowHost() = default;

    // The play side. Without it the play buttons stay disabled.
    virtual bool PlaysAudio() const { return false; }
    // A play request (the play-control codes) at pos (0: none).
    virtual void PlayControl(int32_t code, int32_t pos) { (void)code, (void)pos; }
    virtual void LoopToServer(bool loopOn) { (void)loopOn; }
    // True while the direct player plays (with or without loop).
    virtual bool DirectSoundPlaying() { return false; }

    // onOff: -1 on, 0 off.
    virtual void SoundDriverSwitch(int16_t onOff) { (void)onOff; }
    // 0 off, 1 callback player (DirectX), 2 queue player, -1 error.
    virtual int32_t SoundDriverState() { return 0; }

    // The tempo window: load the current tempos, show it (noting that it is shown)
    // and focus it. Without it, its command stays disabled.
    virtual bool HasTempoWindow() const { return false; }
    virtual void TempoFrmShow() {}
    // The recorder. Without it, its command stays disabled.
    virtual bool HasRecorder() const { return false; }
    // Takes the insert point and format from the active document; false: nothing to record.
    virtual bool RecdFrmInitilizeForm() { return false; }
    // which: 0 automatic choice of the capture path.
    virtual void RecdFrmInitilizeDriver(int32_t which) { (void)which; }
    virtual void RecdFrmShow() {}

    // A document window's colour step (which also returns it to the select mouse
    // mode), its redraw, and the text colour of slot 11 on both its wave pictures.
    virtual void DocumentSetObjectColors(int32_t slot) { (void)slot; }
    virtual void DocumentRefreshWaveView(int32_t slot) { (void)slot; }
    virtual void WavePicturesTextColor(int32_t slot) { (void)slot; }
};

// ShellServices' host; a do-nothing one while none is there.
MainWindowHost& MainHost();
