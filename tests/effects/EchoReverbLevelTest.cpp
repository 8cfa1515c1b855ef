// Echo, Reverb and the dynamic compress/expand run on sox-made documents through the
// main window and their dialogs: results against the numpy models fed the same
// delays and gains, one Undo restoring the file byte for byte, the [Effects] keys
// (fallbacks on load, written only after OK), the refusals, and a block store that
// fails half-way.

#include "../editing/ClipboardFixture.h"
#include "ModelRun.h"

#include "effects/dynamic_level/DynCompFrm.h"
#include "effects/echo/Echo.h"
#include "effects/echo/EchoFrm.h"
#include "effects/reverb/Reverb.h"
#include "effects/reverb/ReverbFrm.h"
#include "effects/dynamic_level/DynamicLevelCommand.h"
#include "effects/echo/EchoCommand.h"
#include "effects/EffectCommands.h"
#include "processing/ProcessingCommands.h"
#include "platform/ProgramRandom.h"
#include "shell/PictureButton.h"
#include "storage/BlockListWriter.h"
#include "storage/Progress.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>

namespace {

// The refusal boxes break their lines with this pair. The expected texts are joined with it,
// because they are compared whole.
const QString CR = q("\r\n");

// Runs the actions one by one, each on the next showing of the modal dialog T.
template <class T>
void OnDialogs(std::deque<std::function<void(T&)>> actions)
{
    // The queue and the polling function are shared pointers because the timers use them long
    // after OnDialogs has returned.
    auto queue = std::make_shared<std::deque<std::function<void(T&)>>>(std::move(actions));
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [poll, queue] {
        // The polling function holds a pointer to itself, which keeps it alive between timers.
        // Once the actions are used up it is cleared, which breaks that circle and ends the
        // polling.
        if (queue->empty()) {
            *poll = nullptr;
            // Clearing the function may have destroyed the captures of the very call that is
            // running, so nothing that uses them may follow.
            return;
        }
        // Polls until a visible dialog of type T is the active modal one. A dialog that hides
        // after a refused OK is passed over until it shows again, and that showing gets the next
        // action.
        if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget()); d && d->isVisible()) {
            // The action leaves the queue before it runs, so one showing uses up one action.
            auto action = std::move(queue->front());
            queue->pop_front();
            action(*d);
        }
        // Timers fire inside the event loop of the modal dialog, which is how an action gets in
        // while the menu trigger is still waiting. The next poll is set only after the action has
        // returned, so two never overlap.
        QTimer::singleShot(5, qApp, [poll] {
            if (*poll)
                (*poll)();
        });
    };
    // The first poll waits for an event loop to turn, so the caller can go on and open the dialog.
    QTimer::singleShot(0, qApp, *poll);
}

// The fallback text tells a key that was never written from one that holds something.
QString Key(const char* key) { return SettingRead(q("Effects"), q(key), q("unset")); }

QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Seventeen significant digits carry a double through text and back unchanged, and a float widens
// to double exactly. The model therefore works with the very gain the engine used: 0.8f goes out
// as 0.80000001192092896.
QString GainText(float g) { return QString::number(double(g), 'g', 17); }

// The expected mix of dry and wet, n samples long. The sum is made in int, so it cannot wrap
// before it is cut to the sample range: 30000 + 10000 gives 32767 at 16 bits, and 100 + 100 gives
// 127 at 8 bits, where samples are signed.
Samples Clamped(const Samples& dry, const Samples& wet, size_t n, int bits)
{
    const int lo = bits == 8 ? -128 : -32768, hi = bits == 8 ? 127 : 32767;
    Samples out(n, 0);
    for (size_t i = 0; i < n; ++i) {
        // Past its end either input counts as silence, so a tail beyond the document comes out as
        // the wet signal alone.
        const int a = i < dry.size() ? dry[i] : 0, b = i < wet.size() ? wet[i] : 0;
        out[i] = int16_t(std::clamp(a + b, lo, hi));
    }
    return out;
}

// Fixture for the effect tests. A test saves the document, runs the command through its dialog,
// and works out the expected samples by seeding the generator again, repeating the command's draws
// and handing them to the model. The last step is one Undo and a comparison with the saved file.
// The draws match only if the test takes them in the command's order, so the seed has to be set
// right before each side.
class EchoReverbLevelTest : public ClipboardTest {
protected:
    void SetUp() override
    {
        ClipboardTest::SetUp();
        InstallTimeCommandsB(*window, {}); // the tests seed the generator themselves
        InstallProcessingCommands(*window);
    }

    // Selects by writing the record of the slot directly. workChn 0 sets the flag for both
    // channels and puts 1 in SelChan; 1 or 2 clears the flag and names that channel. Frames count
    // from 1 and both ends are included.
    static void Select(int32_t slot, int32_t from, int32_t to, int32_t workChn)
    {
        ActiveMonkNo = slot;
        MonkRecord& r = Monks[size_t(slot)];
        r.SelFrom = from;
        r.SelTo = to;
        r.SelBothChan = workChn == 0;
        r.SelChan = int16_t(workChn == 0 ? 1 : workChn);
    }

    void Menu(const char* name) { window->MenuAction(q(name))->trigger(); }

    // The samples of a document are interleaved, so a channel is every n-th one: channel 2 of a
    // stereo document takes indexes 1, 3, 5 and so on.
    static Samples Channel(int32_t slot, int channel)
    {
        const Samples all = DocSamples(Doc(slot));
        const int channels = Doc(slot).WavFmtChannel;
        Samples v;
        for (size_t i = size_t(channel - 1); i < all.size(); i += size_t(channels))
            v.push_back(all[i]);
        return v;
    }

    // Passes the samples to the model as a raw file and reads its answer back. Every call uses the
    // same two file names, so the result is read before the next call overwrites it.
    Samples Model(const QString& what, const Samples& x, const QStringList& args)
    {
        WriteRaw(file(q("m_in.raw")), x);
        RunModel(QStringList{what, file(q("m_in.raw")), file(q("m_out.raw"))} + args);
        return ReadRaw(file(q("m_out.raw")));
    }

    QString Save(int32_t slot, const QString& name)
    {
        const QString path = file(name);
        EXPECT_TRUE(OpenSaveClass().FileWriteWave(Doc(slot), path));
        return path;
    }

    // Undo takes the document back to the file saved before the command.
    void ExpectUndoRestores(int32_t slot, const QString& before, const QString& name)
    {
        Doc(slot).Undo();
        // The command is the only step on these documents, so one Undo must empty the stack.
        EXPECT_FALSE(Doc(slot).HasUndoData());
        // The undone document is written out anew and compared as a whole file, which covers the
        // header as well as the samples.
        EXPECT_EQ(Bytes(Save(slot, name)), Bytes(before));
    }
};

void ClickOk(QDialog& d) { d.findChild<QPushButton*>(q("OkBtn"))->click(); }
void ClickCancel(QDialog& d) { d.findChild<QPushButton*>(q("CancelBtn"))->click(); }

TEST_F(EchoReverbLevelTest, EchoMixesTheModelsEchoesIntoTheAudioAndGrowsAtTheEnd)
{
    const struct {
        const char* what;
        int bits, channels, frames;
        int32_t from, to, workChn;
        // ini feeds the dialog and p the model, so the two must hold the same values. The text
        // also has to be in the form the dialog writes back, .01 and not 0.01, because the stored
        // key is compared with it after OK.
        const char* ini;
        EchoRecord p;
    } cases[] = {
        {"16-bit mono, middle: the tail mixes into what follows", 16, 1, 9000, 1001, 4000, 1,
         ".01,.015,4,70,0,100", {0.01f, 0.015f, 4, 70, 0, 100}},
        {"16-bit mono, to the end: the document grows by the tail", 16, 1, 6000, 2001, 6000, 1,
         ".02,.01,3,90,0,100", {0.02f, 0.01f, 3, 90, 0, 100}},
        {"8-bit, gains doubling: sums clamp", 8, 1, 5000, 1, 3000, 1, ".005,.005,5,200,0,100",
         {0.005f, 0.005f, 5, 200, 0, 100}},
        {"stereo, both, random delays, at the end", 16, 2, 7000, 3001, 7000, 0, ".01,.02,4,80,60,100",
         {0.01f, 0.02f, 4, 80, 60, 100}},
        {"stereo, left only, at the end: the right gets silence", 16, 2, 5000, 4001, 5000, 1,
         ".01,.01,2,50,0,100", {0.01f, 0.01f, 2, 50, 0, 100}},
        {"stereo, right only, middle, tone 150", 16, 2, 8000, 2001, 4000, 2, ".02,.03,3,80,20,150",
         {0.02f, 0.03f, 3, 80, 20, 150}},
    };
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString n = QString::number(++k);
        const int32_t slot = openSynth(q("echo") + n + q(".wav"), 22050, c.channels, c.bits, c.frames, "0.5");
        const QString before = Save(slot, q("echo_before") + n + q(".wav"));
        // Index 0 stays empty so that the channel number can be used as the index.
        const Samples was[3] = {{}, Channel(slot, 1), c.channels == 2 ? Channel(slot, 2) : Samples{}};
        SettingWrite(q("Effects"), q("Echo"), q(c.ini));

        program_random::Seed(4242);
        Select(slot, c.from, c.to, c.workChn);
        OnDialogs<EchoFrm>({[](EchoFrm& d) { ClickOk(d); }});
        {
            ScriptedResponder none;
            Menu("Echo_Mnu");
        }
        EXPECT_EQ(Doc(slot).UndoNameNewest(), q("Echo"));
        EXPECT_EQ(Doc(slot).CheckConsistency(), "");
        EXPECT_FALSE(progress::Visible());
        EXPECT_EQ(Key("Echo"), q(c.ini));

        // The same draws: one re-seed per worked channel, left first.
        program_random::Seed(4242);
        // Both ends count: 1001 to 4000 is 3000 samples.
        const int32_t len = c.to - c.from + 1;
        Samples wet[3];
        size_t longest = 0;
        for (int ch = 1; ch <= c.channels; ++ch) {
            // A channel that is not worked on must take no draws here, or the following numbers
            // would no longer be those the command used.
            if (c.workChn != 0 && c.workChn != ch)
                continue;
            program_random::Mix(echo::SeedValue(c.p));
            // The plan pulls its random numbers from the same generator as the command did, so its
            // offsets and gains are the engine's own and the model has nothing left to guess.
            const echo::Plan plan = echo::MakePlan(len, 22050, c.p, [] { return program_random::Next(); });
            QStringList args{q("22050"), QString::number(c.bits), QString::number(c.p.HiFi)};
            for (size_t e = 0; e < plan.offsets.size(); ++e)
                args << QString::number(plan.offsets[e]) + q(":") + GainText(plan.gains[e]);
            // Frames from 1 turn into an index from 0: the range 1001 to 4000 covers indexes 1000
            // to 3999.
            const Samples x(was[ch].begin() + (c.from - 1), was[ch].begin() + c.to);
            wet[ch] = Model(q("echo"), x, args);
            ASSERT_EQ(int64_t(wet[ch].size()), plan.length);
            // With random delays the tails of the two channels can differ in length, and the
            // longer one decides how far the document grows.
            longest = std::max(longest, wet[ch].size());
        }
        // A tail that ends inside the document changes no length. In the second case the range
        // starts at index 2000 of 6000, so only a wet signal of more than 4000 samples makes the
        // document longer.
        const size_t grownTo = std::max(was[1].size(), size_t(c.from - 1) + longest);
        EXPECT_EQ(size_t(Doc(slot).WavWaveINos), grownTo);
        for (int ch = 1; ch <= c.channels; ++ch) {
            SCOPED_TRACE(ch);
            Samples want = was[ch];
            // All channels of a document are equally long, so one that was not worked on grows
            // too, by silence.
            want.resize(grownTo, 0);
            if (!wet[ch].empty()) {
                // The dry part stops at the old end of the document; Clamped fills in the rest
                // with zeros.
                const Samples dry(was[ch].begin() + (c.from - 1),
                                  was[ch].begin() + std::min(was[ch].size(), size_t(c.from - 1) + longest));
                const Samples mixed = Clamped(dry, wet[ch], longest, c.bits);
                std::copy(mixed.begin(), mixed.end(), want.begin() + (c.from - 1));
            }
            EXPECT_EQ(Channel(slot, ch), want);
        }
        ExpectUndoRestores(slot, before, q("echo_undone") + n + q(".wav"));
    }
}

TEST_F(EchoReverbLevelTest, EchoDialogLoadsValidatesAndStoresOnlyAfterOk)
{
    const int32_t slot = openSynth(q("dlg.wav"), 22050, 1, 16, 3000);
    // A value out of range shows the box's fallback, and a missing or unreadable one counts as 0.
    // That is why the fifth box shows 10 for the stored 101 but 0 for the short last text: 0 is
    // allowed there. Halves round to the even number, so 2.5 shows 2 and 3.5 shows 4.
    const struct {
        const char* stored;
        const char* shown[6];
    } loads[] = {
        {"0.08,0.06,5,80,10,100", {".08", ".06", "5", "80", "10", "100"}},
        {"100,0.5,100,200,100,200", {"100", ".5", "100", "200", "100", "200"}},
        {"0,100.5,0,0,101,0", {".08", ".06", "5", "80", "10", "100"}},
        {"0.25,1e1,2.5,3.5,0,1", {".25", "10", "2", "4", "0", "1"}},
        {"abc,,-1", {".08", ".06", "5", "80", "0", "100"}},
    };
    for (const auto& c : loads) {
        SCOPED_TRACE(c.stored);
        SettingWrite(q("Effects"), q("Echo"), q(c.stored));
        EchoRecord params;
        EchoFrm d(params);
        for (int i = 1; i <= 6; ++i)
            EXPECT_EQ(d.EcoTxt[i]->text(), q(c.shown[i - 1])) << i;
    }

    // Leaving a box: in range goes into the record, out of range shows the value again.
    SettingWrite(q("Effects"), q("Echo"), q("0.08,0.06,5,80,10,100"));
    {
        EchoRecord params;
        EchoFrm d(params);
        // The edits act on one dialog in turn, so later ones build on earlier ones. In box 3 a 0
        // is refused and the 5 comes back, then 12 is taken. An accepted text stays as typed: 0.2
        // does not turn into .2.
        const struct {
            int box;
            const char* typed;
            const char* after;
        } edits[] = {{3, "0", "5"}, {3, "12", "12"}, {1, "-1", ".08"}, {2, "0.2", "0.2"}, {6, "201", "100"},
                     {4, "x", "80"}};
        for (const auto& e : edits) {
            d.EcoTxt[e.box]->setText(q(e.typed));
            // Called directly, as no focus changes hands without an event loop.
            d.Validate(e.box);
            EXPECT_EQ(d.EcoTxt[e.box]->text(), q(e.after)) << e.box << " " << e.typed;
        }
        // Only accepted entries reached the record; the refused 201 left HiFi at 100.
        EXPECT_EQ(params.Repeats, 12);
        EXPECT_FLOAT_EQ(params.NextDelay, 0.2f);
        EXPECT_EQ(params.HiFi, 100);
    }

    // Cancel stores nothing and changes nothing; OK stores the trimmed texts.
    Select(slot, 1, 3000, 1);
    const Samples before = DocSamples(Doc(slot));
    // The text is changed before Cancel, so a dialog that stored its boxes anyway would show a 7
    // in the key.
    OnDialogs<EchoFrm>({[](EchoFrm& d) {
        d.EcoTxt[3]->setText(q("7"));
        ClickCancel(d);
    }});
    {
        ScriptedResponder none;
        Menu("Echo_Mnu");
    }
    EXPECT_EQ(Key("Echo"), q("0.08,0.06,5,80,10,100"));
    EXPECT_EQ(DocSamples(Doc(slot)), before);
    EXPECT_EQ(Doc(slot).UndoCount(), 0);

    OnDialogs<EchoFrm>({[](EchoFrm& d) {
        d.EcoTxt[3]->setText(q(" 2 "));
                ClickOk(d);
    }});
    {
        ScriptedResponder none;
        Menu("Echo_Mnu");
    }
    // The stored text comes from the boxes and not from the old key, so 0.08 returns as .08 and
    // the blanks around the 2 are gone.
    EXPECT_EQ(Key("Echo"), q(".08,.06,2,80,10,100"));
    EXPECT_EQ(EchoRemembered().Repeats, 2);
    EXPECT_EQ(Doc(slot).UndoNameNewest(), q("Echo"));
}

TEST_F(EchoReverbLevelTest, ReverbFollowsTheModelWithTheSameTaps)
{
    const struct {
        const char* what;
        int bits, channels;
        int32_t from, to, workChn;
        const char* dur;
        const char* dens;
        // The same two values as numbers, for the layout the model needs; they must agree with the
        // typed texts. In the last case the range holds 2000 samples while 0.5 s at 22050 Hz is
        // 11025, so many taps reach back before its start.
        float duration;
        int32_t density;
    } cases[] = {
        {"16-bit mono, middle, 18 taps", 16, 1, 2001, 12000, 1, "0.3", "30", 0.3f, 30},
        {"stereo both, dense", 16, 2, 1, 14000, 0, "0.2", "100", 0.2f, 100},
        {"8-bit stereo right only, shorter than the taps reach", 8, 2, 501, 2500, 2, "0.5", "50", 0.5f, 50},
    };
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString n = QString::number(++k);
        const int32_t slot = openSynth(q("rev") + n + q(".wav"), 22050, c.channels, c.bits, 15000, "0.6");
        const QString before = Save(slot, q("rev_before") + n + q(".wav"));
        const Samples was[3] = {{}, Channel(slot, 1), c.channels == 2 ? Channel(slot, 2) : Samples{}};

        program_random::Seed(99);
        Select(slot, c.from, c.to, c.workChn);
        OnDialogs<ReverbFrm>({[&c](ReverbFrm& d) {
            d.DurTxt->setText(q(c.dur));
            d.DensTxt->setText(q(c.dens));
            ClickOk(d);
        }});
        {
            ScriptedResponder none;
            Menu("Reverb_Mnu");
        }
        EXPECT_EQ(Doc(slot).UndoNameNewest(), q("Reverb"));
        EXPECT_EQ(Key("Reverb"), q(c.dur) + q(",") + q(c.dens));
        EXPECT_FALSE(progress::Visible());

        program_random::Seed(99);
        // One layout serves both channels, but each worked channel draws its own taps, left first,
        // from one running sequence. Unlike the echo there is no mixing into the seed in between.
        const reverb::Layout layout = reverb::LayoutFor(22050, c.duration, c.density);
        for (int ch = 1; ch <= c.channels; ++ch) {
            SCOPED_TRACE(ch);
            Samples want = was[ch];
            if (c.workChn == 0 || c.workChn == ch) {
                const reverb::Taps taps = reverb::MakeTaps(layout, [] { return program_random::Next(); });
                QStringList args{QString::number(c.bits)};
                for (size_t t = 0; t < taps.delays.size(); ++t)
                    args << QString::number(taps.delays[t]) + q(":") + GainText(taps.gains[t]);
                // The reverb keeps the length of its range, so the result is copied straight over
                // it and nothing behind it changes.
                const Samples got =
                    Model(q("reverb"), Samples(was[ch].begin() + (c.from - 1), was[ch].begin() + c.to), args);
                std::copy(got.begin(), got.end(), want.begin() + (c.from - 1));
            }
            EXPECT_EQ(Channel(slot, ch), want);
        }
        ExpectUndoRestores(slot, before, q("rev_undone") + n + q(".wav"));
    }
}

TEST_F(EchoReverbLevelTest, AnImpulseThroughReverbGivesOneTapInEachSlot)
{
    // 0.3 s at 30 % and 44.1 kHz: 735-sample slots, 18 taps, the last with gain 0.
    Sox({q("-D"), q("-R"), q("-r"), q("44100"), q("-c"), q("1"), q("-n"), q("-b"), q("16"), file(q("imp.wav")),
         q("synth"), q("20000s"), q("sine"), q("0"), q("vol"), q("0")});
    const int32_t slot = open(q("imp.wav"));
    std::vector<int16_t> impulse{32767};
    {
        BlockListWriter w;
        w.Append(impulse.data(), 1);
        auto list = w.Finish();
        // Puts one full-scale sample at frame 1001, index 1000, into a silent file, so whatever
        // sounds later must come from a tap.
        Doc(slot).WaveDataReplace(1001, 1, list.get(), nullptr, q("Impulse"), true);
    }
    // The range starts at the impulse and holds 19000 samples. The farthest tap lies at most 19 x
    // 735 - 2 = 13963 samples back, so no slot is cut off by the end.
    Select(slot, 1001, 20000, 1);
    program_random::Seed(5);
    OnDialogs<ReverbFrm>({[](ReverbFrm& d) {
        d.DurTxt->setText(q("0.3"));
        d.DensTxt->setText(q("30"));
        ClickOk(d);
    }});
    {
        ScriptedResponder none;
        Menu("Reverb_Mnu");
    }
    const Samples out = Channel(slot, 1);
    EXPECT_EQ(out[1000], 32767);
    // One entry more than there are slots, so that they can be counted from 1.
    std::vector<int> perSlot(19, 0);
    int outside = 0;
    for (size_t i = 1001; i < out.size(); ++i) {
        if (out[i] == 0)
            continue;
        // A delay of 734 gives 735 / 735 = 1, the first slot; 1468 still gives 1 and 1469 gives 2.
        // A delay of 733 gives 0 and counts as outside. If taps fed each other, the added delays
        // would land as extra samples in later slots.
        const int64_t delay = int64_t(i) - 1000; // samples after the impulse
        const int64_t s = (delay + 1) / 735; // tap k lies k x 735 - 1 .. (k + 1) x 735 - 2 back
        if (s >= 1 && s <= 18)
            ++perSlot[size_t(s)];
        else
            ++outside;
        // The bound is a tenth of full scale, 3276.7, rounded up.
        EXPECT_LE(std::abs(out[i]), 3277) << i;
    }
    EXPECT_EQ(outside, 0);
    for (int s = 1; s <= 17; ++s)
        EXPECT_EQ(perSlot[size_t(s)], 1) << "slot " << s;
    EXPECT_EQ(perSlot[18], 0); // sin(0) x 0.1
}

TEST_F(EchoReverbLevelTest, ReverbRefusalsShowTheirBoxesAndChangeNothing)
{
    const int32_t slot = openSynth(q("refuse.wav"), 22050, 1, 16, 4000);
    const Samples before = DocSamples(Doc(slot));
    // The messages show the number as it was read: without a leading zero, 0 for text that is no
    // number, and the density rounded, so 0.4 appears as 0% and 100.6 as 101%.
    const struct {
        const char* what;
        const char* dur;
        const char* dens;
        QString message; // the box before the dialog shows again (then Cancel)
    } cases[] = {
        {"below 0.005 s", "0.004", "30", q("Invalid duration") + CR + q("Entered duration is .004") + CR
                                            + q("(0.005 to 2.0 is allowed)")},
        {"over 2 s", "2.5", "30", q("Invalid duration") + CR + q("Entered duration is 2.5") + CR
                                      + q("(0.005 to 2.0 is allowed)")},
        {"not a number", "abc", "30", q("Invalid duration") + CR + q("Entered duration is 0") + CR
                                          + q("(0.005 to 2.0 is allowed)")},
        {"density 0", "0.3", "0.4", q("Invalid density") + CR + q("Entered density is 0%") + CR
                                        + q("(1 to 100 is allowed)")},
        {"density 101", "0.3", "100.6", q("Invalid density") + CR + q("Entered density is 101%") + CR
                                            + q("(1 to 100 is allowed)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SettingWrite(q("Effects"), q("Reverb"), q("0.3,30"));
        Select(slot, 1, 4000, 1);
        bool shownAgain = false;
        // Two actions for one command: the first is refused and the second meets the dialog when
        // it comes back. Without the Cancel the command would never return.
        OnDialogs<ReverbFrm>({[&c](ReverbFrm& d) {
                                  d.DurTxt->setText(q(c.dur));
                                  d.DensTxt->setText(q(c.dens));
                                  ClickOk(d);
                              },
                              [&shownAgain, &c](ReverbFrm& d) {
                                  // Hidden, not unloaded: the typed texts are still there.
                                  shownAgain = d.DurTxt->text() == q(c.dur);
                                  ClickCancel(d);
                              }});
        ScriptedResponder boxes;
        boxes.answer(vbOK);
        Menu("Reverb_Mnu");
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text, c.message);
        EXPECT_TRUE(shownAgain);
        // The refused entry must not have reached the settings, although OK was clicked.
        EXPECT_EQ(Key("Reverb"), q("0.3,30"));
        EXPECT_EQ(DocSamples(Doc(slot)), before);
        EXPECT_EQ(Doc(slot).UndoCount(), 0);
    }

    // No tap fits: 0.005 s at 1 % passes the dialog, then stops under "Reverb Error".
    const int32_t blocks = WaveBlockMod::Default().BlockCount();
    OnDialogs<ReverbFrm>({[](ReverbFrm& d) {
        d.DurTxt->setText(q("0.005"));
        d.DensTxt->setText(q("1"));
        ClickOk(d);
    }});
    ScriptedResponder boxes;
    boxes.answer(vbOK);
    Menu("Reverb_Mnu");
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].title, q("Reverb Error"));
    EXPECT_EQ(DocSamples(Doc(slot)), before);
    EXPECT_EQ(Doc(slot).UndoCount(), 0);
    EXPECT_EQ(WaveBlockMod::Default().BlockCount(), blocks);
    EXPECT_FALSE(progress::Visible());
}

TEST_F(EchoReverbLevelTest, ReverbDialogShowsStoredValuesOrItsFallbacks)
{
    // The leading zero tells where a text came from: a stored 0.3 is shown as .3, while the
    // fallback reads 0.3. A stored density of 50.5 rounds to the even 50.
    const struct {
        const char* stored;
        const char* dur;
        const char* dens;
    } cases[] = {
        {"0.3,30", ".3", "30"},  {"2,100", "2", "100"},   {"0.005,1", "0.3", "1"},
        {"2.1,0", "0.3", "30"},   {"0.75,50.5", ".75", "50"}, {"x", "0.3", "30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        SettingWrite(q("Effects"), q("Reverb"), q(c.stored));
        ReverbFrm d;
        EXPECT_EQ(d.DurTxt->text(), q(c.dur));
        EXPECT_EQ(d.DensTxt->text(), q(c.dens));
    }
}

TEST_F(EchoReverbLevelTest, DynamicCompressFollowsTheModelAndStoresOnlyAcceptedValues)
{
    const struct {
        const char* what;
        int bits, channels;
        int32_t from, to, workChn;
        // The three typed texts. They go unchanged to the dialog and to the model and are expected
        // unchanged in the key. The last case has a window of 0.5 s, 11025 samples, over a range
        // of only 1000.
        const char* d;
        const char* t;
        const char* c;
    } cases[] = {
        {"16-bit mono, expand", 16, 1, 1001, 9000, 1, "0.1", "150", "3"},
        {"stereo both, compress, no cut-off", 16, 2, 1, 12000, 0, "0.25", "40", "0"},
        {"8-bit right only, window longer than the range", 8, 2, 3001, 4000, 2, "0.5", "100", "1"},
    };
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString n = QString::number(++k);
        const int32_t slot = openSynth(q("dyn") + n + q(".wav"), 22050, c.channels, c.bits, 12000, "0.3");
        const QString before = Save(slot, q("dyn_before") + n + q(".wav"));
        const Samples was[3] = {{}, Channel(slot, 1), c.channels == 2 ? Channel(slot, 2) : Samples{}};
        Select(slot, c.from, c.to, c.workChn);
        OnDialogs<DynCompFrm>({[&c](DynCompFrm& d) {
            d.SampDurTxt->setText(q(c.d));
            d.TargetVolTxt->setText(q(c.t));
            d.CutOffVolTxt->setText(q(c.c));
            ClickOk(d);
        }});
        {
            ScriptedResponder none;
            // The first case through the Volume menu's item, the others called directly.
            if (k == 1)
                Menu("Volume_DynComp_Mnu");
            else
                DynamicCompressRun();
        }
        EXPECT_EQ(Doc(slot).UndoNameNewest(), q("Dynamic Compress/Expand"));
        EXPECT_EQ(Key("DynamicCE"), q(c.d) + q(",") + q(c.t) + q(",") + q(c.c));
        for (int ch = 1; ch <= c.channels; ++ch) {
            SCOPED_TRACE(ch);
            Samples want = was[ch];
            if (c.workChn == 0 || c.workChn == ch) {
                const Samples got = Model(q("dyn"), Samples(was[ch].begin() + (c.from - 1), was[ch].begin() + c.to),
                                          {q("22050"), QString::number(c.bits), q(c.d), q(c.t), q(c.c)});
                std::copy(got.begin(), got.end(), want.begin() + (c.from - 1));
            }
            EXPECT_EQ(Channel(slot, ch), want);
        }
        ExpectUndoRestores(slot, before, q("dyn_undone") + n + q(".wav"));
    }
}

TEST_F(EchoReverbLevelTest, DynamicCompressRefusesEachBadValueAndShowsTheDialogAgain)
{
    const int32_t slot = openSynth(q("dynbad.wav"), 22050, 1, 16, 3000);
    const Samples before = DocSamples(Doc(slot));
    // The values are checked in the order of the boxes, and the first bad one ends the check. The
    // second case has a bad duration, target and cut-off, yet just the duration is reported.
    const struct {
        const char *d, *t, *c;
        QString message;
    } cases[] = {
        {"0.05", "100", "3", q("Invalid sampling duration") + CR + q("Entered sampling duration is .05")},
        {"4.5", "abc", "99", q("Invalid sampling duration") + CR + q("Entered sampling duration is 4.5")},
        {"0.3", "9.4", "3", q("Invalid target volume") + CR + q("Entered target volume is 9%") + CR
                                + q("(10 to 200 is allowed)")},
        {"0.3", "200.6", "3", q("Invalid target volume") + CR + q("Entered target volume is 201%") + CR
                                  + q("(10 to 200 is allowed)")},
        {"0.3", "100", "10.6", q("Invalid cut off volume") + CR + q("Entered cut off volume is 11%") + CR
                                   + q("(0 to 10 is allowed)")},
        {"0.3", "100", "-1", q("Invalid cut off volume") + CR + q("Entered cut off volume is -1%") + CR
                                 + q("(0 to 10 is allowed)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        SettingWrite(q("Effects"), q("DynamicCE"), q("0.3,100,3"));
        Select(slot, 1, 3000, 1);
        bool kept = false;
        OnDialogs<DynCompFrm>({[&c](DynCompFrm& d) {
                                   d.SampDurTxt->setText(q(c.d));
                                   d.TargetVolTxt->setText(q(c.t));
                                   d.CutOffVolTxt->setText(q(c.c));
                                   ClickOk(d);
                               },
                               [&kept, &c](DynCompFrm& d) {
                                   // The texts are still those typed, so the dialog was hidden and
                                   // shown again and not built anew from the settings.
                                   kept = d.SampDurTxt->text() == q(c.d) && d.CutOffVolTxt->text() == q(c.c);
                                   ClickCancel(d);
                               }});
        ScriptedResponder boxes;
        boxes.answer(vbOK);
        DynamicCompressRun();
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text, c.message);
        EXPECT_TRUE(kept);
        EXPECT_EQ(Key("DynamicCE"), q("0.3,100,3"));
        EXPECT_EQ(DocSamples(Doc(slot)), before);
        EXPECT_EQ(Doc(slot).UndoCount(), 0);
    }
}

TEST_F(EchoReverbLevelTest, DynamicDialogShowsStoredValuesOrItsFallbacks)
{
    // As in the other dialogs, .3 is a stored value and 0.3 the fallback. A cut-off of -1 is out
    // of range and shows 3, but unreadable text counts as 0, which is allowed and stays. 200.5 and
    // 2.5 round to the even 200 and 2.
    const struct {
        const char *stored, *d, *t, *c;
    } cases[] = {
        {"0.3,100,3", ".3", "100", "3"}, {"0.1,10,0", ".1", "10", "0"}, {"5,300,-1", "0.3", "30", "3"},
        {"abc", "0.3", "30", "0"},         {"4,200.5,2.5", "4", "200", "2"}, {"", "0.3", "30", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        SettingWrite(q("Effects"), q("DynamicCE"), q(c.stored));
        DynCompFrm d;
        EXPECT_EQ(d.SampDurTxt->text(), q(c.d));
        EXPECT_EQ(d.TargetVolTxt->text(), q(c.t));
        EXPECT_EQ(d.CutOffVolTxt->text(), q(c.c));
    }
}

// The block store runs out of room half-way: the command's box, the document and
// the store as before.
TEST_F(EchoReverbLevelTest, AStoreFailureMidWayLeavesTheDocumentAndStoreAsBefore)
{
    // A null menu name stands for the command that is called directly.
    const struct {
        const char* menu;
        const char* title;
    } cases[] = {{"Echo_Mnu", "Echo Error"}, {"Reverb_Mnu", "Reverb Error"}, {nullptr, "Dynamic Compress/Expand Error"}};
    SettingWrite(q("Effects"), q("Echo"), q("0.05,0.05,3,80,0,100"));
    SettingWrite(q("Effects"), q("Reverb"), q("0.3,30"));
    SettingWrite(q("Effects"), q("DynamicCE"), q("0.3,100,3"));
    // All three commands run on this one document, so each case also depends on the one before
    // having left it whole.
    const int32_t slot = openSynth(q("fail.wav"), 22050, 2, 16, 30000, "0.6");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        WaveBlockMod& store = WaveBlockMod::Default();
        const Samples before = DocSamples(Doc(slot));
        const int32_t blocks = store.BlockCount();
        // Allows 50 more blocks of two-byte samples. Together with the missing folder below, the
        // command can begin its result but finds no place for all of it.
        store.SetMemorySizeToUse(store.MemoryUsed() + int64_t(2) * TestBlockSize * 50);
        store.SetWorkDir(work.filePath(q("gone")));
        Select(slot, 1, 30000, 0);
        // QByteArray compares the characters; comparing the two pointers would not be reliable.
        if (c.menu && QByteArray(c.menu) == "Echo_Mnu")
            OnDialogs<EchoFrm>({[](EchoFrm& d) { ClickOk(d); }});
        else if (c.menu)
            OnDialogs<ReverbFrm>({[](ReverbFrm& d) { ClickOk(d); }});
        else
            OnDialogs<DynCompFrm>({[](DynCompFrm& d) { ClickOk(d); }});
        {
            ScriptedResponder boxes;
            boxes.answer(vbOK);
            if (c.menu)
                Menu(c.menu);
            else
                DynamicCompressRun();
            ASSERT_EQ(boxes.shown().size(), 1u);
            EXPECT_EQ(boxes.shown()[0].title, q(c.title));
            EXPECT_FALSE(boxes.shown()[0].text.isEmpty());
        }
        ExpectAsBefore(Doc(slot), before, store, blocks);
        // The real folder and a budget of 64 MiB return before the next case, which again sets its
        // own limit on top of the memory in use.
        store.SetWorkDir(AppTmpDir);
        store.SetMemorySizeToUse(64 << 20);
    }
}

TEST_F(EchoReverbLevelTest, MenuItemsAndToolbarButtonsAreInstalledAndEnabled)
{
    const char* names[] = {"Echo_Mnu", "Reverb_Mnu"};
    for (int i = 0; i < 2; ++i) {
        QAction* a = window->MenuAction(q(names[i]));
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(a->isEnabled());
        EXPECT_TRUE(MotherFrm::CommandInstalled(a));
        // The two effects sit side by side on the toolbar, as buttons 4 and 5 in the order of the
        // names.
        PictureButton* b = window->Button(q("EffectBtnPic"), 4 + i);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->isEnabled());
    }
    // Without a document nothing is asked.
    ScriptedResponder none;
    // No action waits for a dialog here and no answer is queued, so the commands must return by
    // themselves.
    Menu("Echo_Mnu");
    Menu("Reverb_Mnu");
    DynamicCompressRun();
}

} // namespace
