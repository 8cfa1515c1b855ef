#pragma once
// A document made by sox, read in place into a window, and the real playback
// server of this build on SDL's disk driver: what the device received, silence
// stripped, beside what sox makes of the same file.

#include "audio_io/AudioIoServices.h"
#include "audio_io/DsPlayClass.h"
#include "audio_io/PlayViews.h"
#include "audio_io/PlayControlState.h"
#include "audio_io/SoundDriverSwitch.h"
#include "platform/Dialogs.h"
#include "platform/ServicesOverride.h"
#include "shell/ButtonPictureEngine.h"
#include "shell/MotherFrm.h"
#include "shell/PictureButton.h"
#include "play_control/PlayControl.h"
#include "play_control/PlayCursor.h"
#include "storage/Numbers.h"
#include "storage/STD1.h"

#include "../editor_window/EditorFixture.h"
#include "../support/InPlaceDocs.h"
#include "../support/LongPaths.h"
#include "../support/ScriptedResponder.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QThread>
#include <QTimer>

namespace playtest {

inline QString q(const char* s) { return QString::fromUtf8(s); }

// The sound driver asks for a document window to attach to.
struct OneWindow : ActiveWindowSource {
    OneWindow() { services->activeWindow = this; }
    int32_t ActiveDocumentWindowId() override { return 4242; }
    ServicesOverride<AudioIoServices> services{audio_io::Services()};
};

class PlayServerTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        savedTmp_ = AppTmpDir;
        AppTmpDir = t.dir.path();
        PlayDirection = PlayChanMode = PlayMonkNo = 0;
        PlayStartPos = PlayEndPos = PlayLength = 0;
    }
    void TearDown() override
    {
        DsPlay.reset();
        PlayBuffL.reset();
        PlayBuffR.reset();
        SoundDriverState = 0;
        AppTmpDir = savedTmp_;
        EditorTest::TearDown();
    }

    // A stereo sox file of frames at rate, read in place into an active document
    // with its window. Never zero, so the device's silence can be told from it.
    // tones: what follows sox's synth length (default 300 Hz left, 500 Hz right).
    int32_t SoxDoc(int32_t frames, int32_t rate = 44100, QStringList tones = {})
    {
        wav_ = t.path(q("in%1.wav").arg(++sources_));
        if (tones.isEmpty())
            tones = {q("sine"), q("300"), q("sine"), q("500"), q("vol"), q("0.8"), q("dcshift"), q("0.05")};
        EXPECT_TRUE(RunTool(q("sox"), QStringList{q("-D"), q("-R"), q("-r"), QString::number(rate), q("-c"), q("2"),
                                                  q("-n"), q("-b"), q("16"), wav_, q("synth"),
                                                  QString::number(frames) + q("s")} + tones));
        const int32_t slot = NewDoc(2, 16, rate);
        loadInPlace(Doc(slot), wav_, 700);
        OpenWindow(slot);
        ActiveMonkNo = slot;
        return slot;
    }

    // sox's frames of the file after the effects, as the device gets them.
    std::vector<int16_t> Sox(const QStringList& effects, bool oneChannel)
    {
        QByteArray raw;
        QStringList args{q("-D"), wav_, q("-t"), q("raw"), q("-e"), q("signed"), q("-b"), q("16"), q("-L"), q("-")};
        if (oneChannel)
            args << q("remix") << q("2");
        EXPECT_TRUE(RunTool(q("sox"), args + effects, &raw));
        return Int16sOf(raw);
    }

    // Runs the request against a fresh server and device; the samples it played.
    std::vector<int16_t> Played(const std::function<void()>& request)
    {
        const QString device = t.path(q("device%1.raw").arg(++devices_));
        EnvOverride driver("SDL_AUDIODRIVER", QByteArray("disk"));
        EnvOverride output("SDL_DISKAUDIOFILE", QFile::encodeName(device));
        EnvOverride pace("SDL_DISKAUDIODELAY", pace_);
        DsPlay = std::make_unique<DsPlayClass>();
        SoundDriverSwitch(-1);
        EXPECT_NE(SoundDriverState, 0);
        request();
        QDeadlineTimer guard(30000);
        while (DsPlay->Dll->PlayRunningDx7State() != 0 && !guard.hasExpired()) {
            QApplication::processEvents();
            QThread::msleep(5);
        }
        EXPECT_EQ(DsPlay->Dll->PlayRunningDx7State(), 0) << "play did not end";
        // Closing the device completes its file.
        SoundDriverSwitch(0);
        DsPlay.reset();
        std::vector<int16_t> played = Int16sOf(ReadAllBytes(device));
        played.erase(std::remove(played.begin(), played.end(), int16_t(0)), played.end());
        return played;
    }

protected:
    OneWindow window_;
    // Milliseconds the disk device waits per buffer: 4 runs several times faster than
    // real time; near 23 (1024 frames at 44.1 kHz) it keeps real time.
    QByteArray pace_ = QByteArray("4");
    QString wav_;
    QString savedTmp_;
    int devices_ = 0;
    int sources_ = 0;
};

} // namespace playtest
