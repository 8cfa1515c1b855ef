/*
 * Hands the main-window calls made by code under test to functions the test supplies. MainHooks
 * holds those functions as static members, one set shared by the whole test binary, so
 * ScriptedMainHost empties them both when it is built and when it goes. A test therefore builds
 * the host first and sets its hooks afterwards. The host puts itself into the shell services
 * through an override member and looks a hook up at the moment of the call, so hooks can be
 * changed while it is in place.
 */
#pragma once
// The main window's host for tests: each call goes to the function of the same name
// in MainHooks when one is set, else to the do-nothing default. A window or command
// counts as present while its functions are set, as the program's host would have it.

#include "platform/ServicesOverride.h"
#include "shell/MainWindowHost.h"
#include "shell/ShellServices.h"

#include <functional>

struct MainHooks {
    static inline std::function<void(int32_t code, int32_t pos)> PlayControl;
    static inline std::function<void(bool loopOn)> LoopToServer;
    static inline std::function<bool()> DirectSoundPlaying;
    static inline std::function<void(int16_t onOff)> SoundDriverSwitch;
    static inline std::function<int32_t()> SoundDriverState;
    static inline std::function<void()> TempoFrmShow;
    static inline std::function<bool()> RecdFrmInitilizeForm;
    static inline std::function<void(int32_t which)> RecdFrmInitilizeDriver;
    static inline std::function<void()> RecdFrmShow;
    static inline std::function<void(int32_t slot)> DocumentSetObjectColors;
    static inline std::function<void(int32_t slot)> DocumentRefreshWaveView;
    static inline std::function<void(int32_t slot)> WavePicturesTextColor;

    // The hooks outlive any one host, so a hook missing from this list would carry over into the
    // next test.
    static void Clear()
    {
        PlayControl = nullptr;
        LoopToServer = nullptr;
        DirectSoundPlaying = nullptr;
        SoundDriverSwitch = nullptr;
        SoundDriverState = nullptr;
        TempoFrmShow = nullptr;
        RecdFrmInitilizeForm = nullptr;
        RecdFrmInitilizeDriver = nullptr;
        RecdFrmShow = nullptr;
        DocumentSetObjectColors = nullptr;
        DocumentRefreshWaveView = nullptr;
        WavePicturesTextColor = nullptr;
    }
};

class ScriptedMainHost final : public MainWindowHost {
public:
    ScriptedMainHost()
    {
        MainHooks::Clear();
        services_->mainHost = this;
    }
    // The body runs before services_ is destroyed, so the hooks are already empty when the
    // override ends.
    ~ScriptedMainHost() override { MainHooks::Clear(); }

    bool PlaysAudio() const override { return bool(MainHooks::PlayControl); }
    void PlayControl(int32_t code, int32_t pos) override { call(MainHooks::PlayControl, code, pos); }
    void LoopToServer(bool loopOn) override { call(MainHooks::LoopToServer, loopOn); }
    // The emptiness test comes first, since calling an empty std::function throws
    // std::bad_function_call.
    bool DirectSoundPlaying() override { return MainHooks::DirectSoundPlaying && MainHooks::DirectSoundPlaying(); }
    void SoundDriverSwitch(int16_t onOff) override { call(MainHooks::SoundDriverSwitch, onOff); }
    int32_t SoundDriverState() override { return MainHooks::SoundDriverState ? MainHooks::SoundDriverState() : 0; }
    bool HasTempoWindow() const override { return bool(MainHooks::TempoFrmShow); }
    void TempoFrmShow() override { call(MainHooks::TempoFrmShow); }
    // Needs all three hooks: with only RecdFrmShow set this is false, though RecdFrmShow() would
    // still call its hook.
    bool HasRecorder() const override
    {
        return MainHooks::RecdFrmInitilizeForm && MainHooks::RecdFrmInitilizeDriver && MainHooks::RecdFrmShow;
    }
    bool RecdFrmInitilizeForm() override { return MainHooks::RecdFrmInitilizeForm && MainHooks::RecdFrmInitilizeForm(); }
    void RecdFrmInitilizeDriver(int32_t which) override { call(MainHooks::RecdFrmInitilizeDriver, which); }
    void RecdFrmShow() override { call(MainHooks::RecdFrmShow); }
    void DocumentSetObjectColors(int32_t slot) override { call(MainHooks::DocumentSetObjectColors, slot); }
    void DocumentRefreshWaveView(int32_t slot) override { call(MainHooks::DocumentRefreshWaveView, slot); }
    void WavePicturesTextColor(int32_t slot) override { call(MainHooks::WavePicturesTextColor, slot); }

private:
    ServicesOverride<ShellServices> services_{shell::Services()};

    // Serves the hooks that return nothing; those with a result test for emptiness themselves and
    // supply a default.
    template <class F, class... A>
    static void call(const F& f, A... a)
    {
        if (f)
            f(a...);
    }
};
