// Echo's run on the range pipeline as the progress window sees it: the mix with the
// dry signal is the last pass, on the bar, and nothing runs once the bar is hidden.

#include "../editing/ClipboardFixture.h"

#include "editing/EditingServices.h"
#include "editing/RangeCommand.h"
#include "effects/echo/Echo.h"
#include "effects/echo/EchoCommand.h"
#include "storage/Progress.h"
#include "storage/StorageServices.h"

#include "platform/ServicesOverride.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// Every show, set (in percent) and hide, in order.
class BarLog : public ProgressView {
public:
    BarLog() { services->progress = this; }
    void ShowProgress(uint32_t color) override { events.push_back(color == ProgressColorRead ? "show read" : "show"); }
    void SetProgress(float v) override { events.push_back("set " + std::to_string(int(v * 100 + 0.5f))); }
    void HideProgress() override { events.push_back("hide"); }
    std::vector<std::string> events;

private:
    ServicesOverride<StorageServices> services{storage::Services()};
};

int Percent(const std::string& event) { return std::stoi(event.substr(4)); }

using EchoCommandTest = ClipboardTest;

} // namespace

TEST_F(EchoCommandTest, TheMixWithTheDrySignalReportsOnTheBarBeforeItIsHidden)
{
    for (bool atOnce : {false, true})
    for (int channels : {1, 2}) {
        SCOPED_TRACE(std::string(atOnce ? "at once, " : "one after the other, ") + std::to_string(channels));
        ServicesOverride mode(editing::Services());
        mode->channelsAtOnce = atOnce;
        const int32_t frames = 300000;
        const int32_t slot =
            openSynth(q("doc%1%2.wav").arg(channels).arg(atOnce ? 1 : 0), 22050, channels, 16, frames);
        Select(slot, 1, frames, 0);
        const EchoRecord params{0.1f, 0.05f, 3, 80, 0, 100};
        BarLog log;
        const bool done = EffectCommandRun(q("Echo Error"), CommandScope::EditsSamples, [&](CommandScope& cmd) {
            EffectRange r;
            if (!EffectRangeChoose(cmd.Doc(), 2, q("Echo"), r))
                return false;
            // Past the frame's repaint throttle, so that every report is logged; the
            // frame's own hide still reaches the log through it.
            ProgressView* throttle = std::exchange(storage::Services().progress, &log);
            struct Back {
                ProgressView* view;
                ~Back() { storage::Services().progress = view; }
            } back{throttle};
            const RangeRequest request = EchoRequest(params, cmd.Memo().WavFmtBits,
                                                     echo::LengthEstimate(r.Length(), cmd.Memo().WavFmtFreq, params));
            return EffectReplaceRange(cmd.Doc(), r, request);
        });
        ASSERT_TRUE(done);
        EXPECT_EQ(Doc(slot).UndoNameNewest(), q("Echo"));
        EXPECT_GT(Doc(slot).WavWaveINos, frames);
        EXPECT_FALSE(progress::Visible());

        const std::vector<std::string>& e = log.events;
        ASSERT_FALSE(e.empty());
        EXPECT_EQ(e.back(), "hide") << "the bar is hidden last";
        EXPECT_EQ(std::count(e.begin(), e.end(), "hide"), std::count(e.begin(), e.end(), "show read") + 1);
        // The last read is the dry signal's, in the finishing step.
        const auto lastRead = std::find(e.rbegin(), e.rend(), "show read").base() - 1;
        ASSERT_NE(lastRead + 1, e.begin());
        // Before it, the engines never pass their share of the bar.
        bool reading = false;
        for (auto it = e.begin(); it != lastRead; ++it) {
            if (*it == "show read" || *it == "show" || *it == "hide")
                reading = *it == "show read";
            else if (!reading) {
                EXPECT_LE(Percent(*it), 90) << *it;
            }
        }
        // After it: the read's own hide, the bar up again at the finish's share, the
        // mix's reports up to the end, and only then the one hide.
        const auto readHide = std::find(lastRead, e.end(), "hide");
        ASSERT_NE(readHide, e.end());
        const std::vector<std::string> tail(readHide + 1, e.end());
        ASSERT_GE(tail.size(), 5u);
        EXPECT_EQ(tail[0], "show");
        EXPECT_EQ(tail[1], "set 0");
        EXPECT_EQ(tail[2], "set 90");
        int last = 90, reports = 0;
        for (size_t i = 3; i + 1 < tail.size(); ++i) {
            ASSERT_EQ(tail[i].rfind("set ", 0), 0u) << "nothing but the mix's reports before the hide: " << tail[i];
            EXPECT_GE(Percent(tail[i]), last);
            last = Percent(tail[i]);
            ++reports;
        }
        EXPECT_EQ(last, 100) << "the mix reports its end before the bar goes";
        // 65536 samples a report over more than 300000 samples, per channel; at once,
        // the window sees the channels' reports only as often as it polls them.
        EXPECT_GE(reports, atOnce ? 1 : 5 * channels);
        EXPECT_EQ(tail.back(), "hide");
        Doc(slot).DataChanged = false;
    }
}
