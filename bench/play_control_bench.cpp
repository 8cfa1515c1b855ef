// Play-control benchmark: a one-hour 44.1 kHz 16-bit stereo WAV made by sox, read in
// place under the editor's own budget, shown in a 1200-pixel document window, warm
// in the page cache. Run by hand, never from ctest:
//
//   ./build/bin/play_control_bench [--rounds N] [--budget=SIZE]
//
// - Play (code 1) of the whole file: from the request to the first frame the
//   device consumed (the real server, SDL's disk driver), beside
//   `sox f.wav -t raw /dev/null trim 1800 1` timed in the same rounds;
// - a PlayPosTimer tick beside one plain D-Bus round trip to the same server, p99,
//   and the samples a tick reads (pread calls, counted by a wrapper);
// - RefreshPlayScale + RefreshScrollScale beside Refresh_Wave_View, whole file and
//   one second.
// Steps are interleaved round by round; figures are medians unless marked p99.
// Needs about 640 MB free under $TMPDIR for the WAV, deleted at exit.

#include "BenchSupport.h"
#include "BenchWindow.h"
#include "audio_io/AudioIoServices.h"
#include "platform/ServicesOverride.h"

#include "audio_io/DsPlayClass.h"
#include "audio_io/PlayControlState.h"
#include "audio_io/PlayViews.h"
#include "audio_io/SoundDriverSwitch.h"
#include "document/Monks.h"
#include "document/SettingsGlobals.h"
#include "editor_window/PicturePane.h"
#include "editor_window/WaveEditor_Frm.h"
#include "play_control/PlayControl.h"
#include "play_control/PlayCursor.h"
#include "shell/ButtonPictureEngine.h"
#include "shell/MotherFrm.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <atomic>

// A tick must make no pread.
#include "PreadCounter.h"

namespace {

using bench::median;
using bench::preadCalls;
using bench::scratchPath;

constexpr int64_t Rate = 44100;
constexpr int PictureWidth = 1200;
constexpr int WindowHeight = 500;

int rounds = 15;
int64_t budget = 0; // 0: the editor's

QString q(const char* s) { return QString::fromUtf8(s); }

struct OneWindow : ActiveWindowSource {
    OneWindow() { services->activeWindow = this; }
    int32_t ActiveDocumentWindowId() override { return 4242; }
    ServicesOverride<AudioIoServices> services{audio_io::Services()};
};

double msOf(const std::function<void()>& f) { return 1000 * bench::wallSeconds(f); }

double p99(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(double(v.size()) * 0.99))];
}

void waitForState(int32_t wanted)
{
    QDeadlineTimer guard(10000);
    while (DsPlay->Dll->PlayRunningDx7State() != wanted) {
        if (guard.hasExpired())
            throw std::runtime_error("the server did not reach the play state it was asked for");
        QCoreApplication::processEvents();
        QThread::usleep(200);
    }
}

void runBench()
{
    const QString root = bench::makeScratch("play_control_bench", {"work", "src", "config", "data", "runtime"});
    QFile::setPermissions(scratchPath(q("runtime")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(scratchPath(q("runtime"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratchPath(q("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(scratchPath(q("data"))));

    const QString wav = scratchPath(q("src/f.wav"));
    std::printf("making a one-hour 44.1 kHz 16-bit stereo WAV with sox under %s ...\n", qPrintable(root));
    std::fflush(stdout);
    if (bench::runQuiet({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav.toStdString(), "synth", "3600", "sine",
                         "440", "vol", "0.5"})
        != 0)
        throw std::runtime_error("sox could not make the WAV");
    bench::warm(wav);

    TempRootDir = scratchPath(q("work"));
    AppTmpDir = scratchPath(q("work"));
    WaveBlockMod store;
    store.SetWorkDir(scratchPath(q("work")));
    store.SetMemorySizeToUse(budget > 0 ? budget : bench::editorBudget());

    MonksReset();
    const int32_t slot = bench::openInNewSlot(store, wav);
    MonkRecord& rec = Monks[size_t(slot)];
    FileMemoClass& doc = *rec.FileMemo;
    const int32_t frames = doc.WavWaveINos;

    auto frm = bench::showWholeDocument(slot, PictureWidth, WindowHeight);
    ActiveMonkNo = slot;

    MotherFrm mother;
    mother.PlacementScreen = [] { return QRect(0, 0, 1280, 800); };
    mother.Engine()->ScreenRect = [] { return QRect(0, 0, 1280, 800); };
    mother.Load();

    const QString device = scratchPath(q("work/device.raw"));
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(device));
    OneWindow window;
    DsPlay = std::make_unique<DsPlayClass>();
    SoundDriverSwitch(-1);
    if (SoundDriverState == 0 || !DsPlay->Dll)
        throw std::runtime_error("the playback server did not start");
    PlayDllProxy& server = DsPlay->Server();

    std::printf("\nbudget %.1f MiB%s, the reader's blocks of %d samples, %d per channel; window %d px; %d rounds\n",
                double(store.MemorySizeToUse()) / 1048576.0, budget > 0 ? " (--budget)" : " (the editor's)",
                store.Block(doc.BlocksL().front()).Len, int32_t(doc.BlocksL().size()), PictureWidth, rounds);

    // Play of the whole file beside sox seeking to the middle and decoding a second.
    std::vector<double> play, request, sox, deviceWait;
    const auto playOnce = [&] {
        rec.SelFrom = rec.SelTo = 0;
        const auto t0 = std::chrono::steady_clock::now();
        PlayControl(PlayCmdPlay, 0, &mother);
        request.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        QDeadlineTimer guard(10000);
        while (server.PlayCurrentPosition() <= 0)
            if (guard.hasExpired())
                throw std::runtime_error("the device consumed nothing");
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        deviceWait.push_back(ms - request.back());
        PlayControl(PlayCmdStop, 0, &mother);
        waitForState(0);
        return ms;
    };
    const std::vector<std::string> soxTrim{"sox", wav.toStdString(), "-t", "raw", "/dev/null", "trim", "1800", "1"};
    playOnce(); // warm
    bench::runQuiet(soxTrim);
    request.clear();
    deviceWait.clear();
    for (int i = 0; i < rounds; ++i) {
        play.push_back(playOnce());
        sox.push_back(msOf([&] { bench::runQuiet(soxTrim); }));
    }
    const double playMs = median(play), soxMs = median(sox);
    std::printf("\n%-52s %9s %9s\n", "step", "median", "p99");
    std::printf("%-52s %9.3f %9.3f ms\n", "Play (code 1), whole hour: request to first frame", playMs, p99(play));
    std::printf("%-52s %9.3f %9.3f ms\n", "  of which the request (collect, hand over, start)", median(request),
                p99(request));
    // The device pulls a buffer (about 23 ms at 44.1 kHz) at its own pace: play begins
    // at the next pull after the request. Each round here starts a fixed time after
    // a pull (the previous round's first frame), so this is about one period less
    // the stop and sox, whatever the request costs.
    std::printf("%-52s %9.3f %9.3f ms\n", "  then waiting for the device's next pull", median(deviceWait),
                p99(deviceWait));
    std::printf("%-52s %9.3f %9.3f ms\n", "sox f.wav -t raw /dev/null trim 1800 1", soxMs, p99(sox));
    std::printf("  ratio %.2fx sox (aim <= 2x); %s 100 ms\n", playMs / soxMs, playMs < 100 ? "under" : "OVER");

    // Ticks while the hour plays, interleaved with plain round trips.
    rec.SelFrom = rec.SelTo = 0;
    PlayControl(PlayCmdPlay, 0, &mother);
    waitForState(1);
    std::vector<double> tick, trip;
    int64_t tickReads = 0;
    for (int i = 0; i < rounds * 200; ++i) {
        const int64_t before = preadCalls.load();
        tick.push_back(msOf([&] { PlayPosTimerTick(&mother); }));
        tickReads += preadCalls.load() - before;
        trip.push_back(msOf([&] { (void)server.PlayRunningDx7State(); }));
    }
    const double tickP99 = p99(tick), tripP99 = p99(trip);
    std::printf("%-52s %9.3f %9.3f ms\n", "PlayPosTimer tick (hour playing)", median(tick), tickP99);
    std::printf("%-52s %9.3f %9.3f ms\n", "D-Bus round trip (PlayRunningDx7State)", median(trip), tripP99);
    std::printf("  tick p99 = %.2f round trips (aim <= 5); preads in %zu ticks: %lld (aim 0)\n", tickP99 / tripP99,
                tick.size(), static_cast<long long>(tickReads));
    PlayControl(PlayCmdStop, 0, &mother);
    waitForState(0);

    // The scales beside the wave view, zoomed out and in.
    rec.PlayFrom = frames / 3;
    rec.PlayTo = frames / 3 * 2;
    for (const bool whole : {true, false}) {
        rec.ViewWholeFile = whole;
        rec.ViewFrom = whole ? 1 : int32_t(frames / 2);
        rec.ViewLen = whole ? frames : int32_t(Rate);
        if (!whole)
            rec.PlayFrom = rec.ViewFrom + int32_t(Rate / 4), rec.PlayTo = rec.ViewFrom + int32_t(Rate / 2);
        for (int i = 0; i < 3; ++i)
            frm->Refresh_Wave_View();
        std::vector<double> scales, view;
        for (int i = 0; i < rounds * 4; ++i) {
            scales.push_back(msOf([&] {
                frm->RefreshPlayScale();
                frm->RefreshScrollScale();
            }));
            view.push_back(msOf([&] { frm->Refresh_Wave_View(); }));
        }
        const char* what = whole ? "whole hour" : "one second";
        std::printf("%-52s %9.3f %9.3f ms\n",
                    (std::string("RefreshPlayScale + RefreshScrollScale, ") + what).c_str(), median(scales),
                    p99(scales));
        std::printf("%-52s %9.3f %9.3f ms\n", (std::string("Refresh_Wave_View, ") + what).c_str(), median(view),
                    p99(view));
        std::printf("  ratio %.4fx (aim <= 0.1x)\n", median(scales) / median(view));
    }

    PlayControl(PlayCmdStopRelease, 0, &mother);
    SoundDriverSwitch(0);
    DsPlay.reset();
    frm.reset();
    MonksReset();
    store.TmpFilesDeleteAll();
    QFile::remove(device);
    QFile::remove(wav);
}

} // namespace

int main(int argc, char** argv)
{
    if (!bench::parseArgs(argc, argv, "--rounds", rounds, &budget))
        return 2;
    bench::preferOffscreen();
    QApplication app(argc, argv);
    return bench::runReported("play_control_bench", runBench);
}
