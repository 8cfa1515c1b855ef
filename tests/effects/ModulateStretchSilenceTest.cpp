// Modulate, Stretch / Shrink, Change Speed and Delete Silence through their menu
// items on the real main window, on sox-made documents: results against the
// engines' python models, one Undo back to the same file, the dialogs' refusals
// and remembered entries, the [General] keys of Delete Silence, and store
// failures that leave the document as it was.

#include "../editing/ClipboardFixture.h"
#include "ModelRun.h"

#include "effects/silence_delete/DelSilenFrm.h"
#include "effects/modulate/EntFrqFrm.h"
#include "effects/stretch/EntStrchFrm.h"
#include "effects/EffectCommands.h"
#include "effects/EffectEntries.h"
#include "shell/PictureButton.h"
#include "storage/Numbers.h"
#include "storage/Progress.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <deque>
#include <functional>

#include "../support/ModalDialogs.h"

namespace {

// Runs the modulate, stretch, speed and silence commands through their menu actions on documents
// made by sox. A test marks a range with Select, queues steps in a DialogScript that fill and
// close the modal dialog, starts the script and then calls Trigger; started later, the dialog
// would find nobody to answer it. Expected samples come from the python models through raw files,
// or from ToneLevel in the spectrum test. Ranges are 1-based and include both ends. The remembered
// entries and the settings outlive a test, so SetUp resets them. Files are compared whole through
// Bytes, which gives an empty array when a file cannot be opened.
QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QString General = q("General");
// The order matters: the stored and written arrays in the dialog test are matched to these keys by
// index, with the style second, although the case tables list the style elsewhere.
const char* const SilenceKeys[] = {"SilenceVol", "SilenDelSty", "SilenceDur", "SilenBalDur",
                                   "SilenBalPer", "SilenMinDur", "SilenMaxDur"};

class ModulateStretchSilenceTest : public ClipboardTest {
protected:
    // Remembered entries go back to a default-made record and the silence keys are set to empty
    // text, so no test starts from what another one typed. The commands are installed last, on the
    // window the base class made.
    void SetUp() override
    {
        ClipboardTest::SetUp();
        TimeCommandsRemembered() = TimeCommandsMemory();
        for (const char* k : SilenceKeys)
            SettingWrite(General, q(k), q(""));
        InstallTimeCommandsA(*window);
    }

    // Makes the document active as well as setting its range, because the commands work on the
    // active document. A workChn of 0 means both channels and leaves SelChan at 1; 1 or 2 picks
    // that channel alone.
    static void Select(int32_t slot, int32_t from, int32_t to, int32_t workChn)
    {
        ActiveMonkNo = slot;
        MonkRecord& r = Monks[size_t(slot)];
        r.SelFrom = from;
        r.SelTo = to;
        r.SelBothChan = workChn == 0;
        r.SelChan = int16_t(workChn == 0 ? 1 : workChn);
    }

    // Returns after the command has finished, dialog included, so results can be checked on the
    // next line and the dialog's answers must be ready before the call.
    void Trigger(const QString& name) { window->MenuAction(name)->trigger(); }

    // Samples of a stereo document are interleaved, so channel 2 is read from indexes 1, 3, 5 and
    // so on. For mono the step is 1 and everything is returned.
    static Samples Channel(int32_t slot, int channel)
    {
        const Samples all = DocSamples(Doc(slot));
        const int channels = Doc(slot).WavFmtChannel;
        Samples v;
        for (size_t i = size_t(channel - 1); i < all.size(); i += size_t(channels))
            v.push_back(all[i]);
        return v;
    }

    // Reads m_out.raw whatever the arguments say, so they must name that file as the output. The
    // silence test writes one output per channel and therefore calls RunModel itself.
    Samples Model(const QStringList& args)
    {
        RunModel(args);
        return ReadRaw(file(q("m_out.raw")));
    }

    // Returns the path so that a save from before the command and one from after the undo can be
    // compared byte by byte.
    QString Save(int32_t slot, const QString& name)
    {
        const QString path = file(name);
        EXPECT_TRUE(OpenSaveClass().FileWriteWave(Doc(slot), path));
        return path;
    }

    // A tone with silent gaps of several lengths, made by sox.
    int32_t openGaps(const QString& name, int rate, int channels, int bits)
    {
        // The tone lasts 0.6 s. Silence of 0.05 s goes in at 0.1 s of the tone, 0.5 s at 0.2 and
        // 1.2 s at 0.4, and 0.9 s follows at the end: 3.25 s in all, 26000 samples at 8000 Hz.
        // Without dither (-D) the gaps are exact zeros, and the last one leaves a silent run open
        // at the end of the file.
        Sox({q("-D"), q("-R"), q("-r"), QString::number(rate), q("-c"), QString::number(channels), q("-n"), q("-b"),
             QString::number(bits), file(name), q("synth"), q("0.6"), q("sine"), q("300"), q("vol"), q("0.5"),
             q("pad"), q("0.05@0.1"), q("0.5@0.2"), q("1.2@0.4"), q("0.9")});
        return open(name);
    }
};

// Writes at most six significant digits, which is enough for the percentages and lengths here. A
// length of a million or more would come out in exponent form.
QString S(double v) { return QString::number(v); }

// ---- Modulate ----

TEST_F(ModulateStretchSilenceTest, ModulateFollowsTheSweepModelAndOneUndoRestoresTheFile)
{
    const struct {
        const char* what;
        int bits, channels;
        int32_t from, to, workChn;
        const char *f1, *f2;
        bool useTwo;
    } cases[] = {
        {"16-bit mono sweep up", 16, 1, 1001, 9000, 1, "200", "1000", true},
        {"8-bit mono sweep down", 8, 1, 1, 12000, 1, "3000", "150", true},
        {"stereo both, steady: the end box is ignored", 16, 2, 501, 11000, 0, "440.4", "9999", false},
        {"stereo right only", 16, 2, 2000, 7000, 2, "20000", "2", true},
    };
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString n = QString::number(++k);
        const int32_t slot = openSynth(q("mod") + n + q(".wav"), 22050, c.channels, c.bits, 12000);
        const QString original = Save(slot, q("mod_before") + n + q(".wav"));
        const Samples left = Channel(slot, 1), right = c.channels == 2 ? Channel(slot, 2) : Samples{};
        Select(slot, c.from, c.to, c.workChn);
        DialogScript<EntFrqFrm> script;
        script.then([&](EntFrqFrm& d) {
            d.EnterFrqTxt[1]->setText(q(c.f1));
            // Clicks only when the box is not already in the wanted state, since a click toggles
            // it and the dialog opens with the remembered setting.
            if (d.UseTwoChk->isChecked() != c.useTwo)
                d.UseTwoChk->click();
            if (c.useTwo)
                d.EnterFrqTxt[2]->setText(q(c.f2));
            d.OkBtn->click();
        });
        script.start();
        {
            ScriptedResponder none;
            Trigger(q("Modulate_Mnu"));
        }
        // Zero steps left proves that the dialog really opened and was answered. Without this
        // check a command that did nothing would be noticed only later, as wrong samples.
        EXPECT_EQ(script.left(), 0u);
        EXPECT_EQ(Doc(slot).UndoNameNewest(), q("Modulate"));
        EXPECT_EQ(Doc(slot).CheckConsistency(), "");
        EXPECT_FALSE(progress::Visible());
        const int len = c.to - c.from + 1;
        // Follows the same path as the entry: text to number, then half to even, so "440.4"
        // becomes 440. With one frequency the sweep starts and ends on the same value.
        const int f1 = int(RoundHalfEven(Val(q(c.f1))));
        const int f2 = c.useTwo ? int(RoundHalfEven(Val(q(c.f2)))) : f1;
        // One carrier serves every channel, as it depends on the length, the frequencies and the
        // rate but not on the sound. It is made at an amplitude of 15000, which is divided out
        // again below.
        const Samples carrier = Model({q("sweep"), file(q("m_out.raw")), S(len), q("15000"), S(f1), S(f2), q("22050")});
        ASSERT_EQ(carrier.size(), size_t(len));
        const int top = c.bits == 8 ? 127 : 32767;
        for (int ch = 1; ch <= c.channels; ++ch) {
            SCOPED_TRACE(ch);
            const Samples& was = ch == 1 ? left : right;
            const Samples now = Channel(slot, ch);
            ASSERT_EQ(now.size(), was.size());
            const bool worked = c.workChn == 0 || c.workChn == ch;
            int worst = 0;
            for (size_t i = 0; i < now.size(); ++i) {
                const bool in = int(i) >= c.from - 1 && int(i) < c.to;
                if (!worked || !in) {
                    ASSERT_EQ(now[i], was[i]) << i;
                    continue;
                }
                const double x = was[i], m = carrier[i - size_t(c.from - 1)];
                // The carrier acts as a factor from -1 to 1: a carrier of 7500 on a sample of 1000
                // gives 500. The result is capped at the largest sample value, 127 for 8-bit
                // sound.
                const double want = std::min<double>(RoundHalfEven(m / 15000 * x), top);
                // The model's closed-form phase may differ by 1 LSB of the carrier.
                const double slack = std::ceil(std::abs(x) / 15000) + 1;
                // Works as a flag, not a distance: it turns to 1 once a sample is off by more than
                // its slack. One unit of carrier moves the result by |x| / 15000, so a sample of
                // 30000 is allowed 2 + 1 = 3.
                worst = std::max(worst, int(std::abs(now[i] - want) > slack));
            }
            EXPECT_EQ(worst, 0);
        }
        const TimeCommandsMemory& m = TimeCommandsRemembered();
        EXPECT_EQ(m.modulateStart, q(c.f1));
        EXPECT_EQ(m.modulateUseTwo, c.useTwo);
        Doc(slot).Undo();
        // No undo data left after one Undo means the command recorded exactly one step, even when
        // it worked on both channels.
        EXPECT_FALSE(Doc(slot).HasUndoData());
        EXPECT_EQ(Bytes(Save(slot, q("mod_undone") + n + q(".wav"))), Bytes(original));
    }
}

TEST_F(ModulateStretchSilenceTest, ModulateShowsTheDialogAgainUntilBothFrequenciesFitAndCancelChangesNothing)
{
    const int32_t slot = openSynth(q("m.wav"), 22050, 1, 16, 6000);
    const Samples before = DocSamples(Doc(slot));
    Select(slot, 1, 6000, 1);
    std::vector<QString> shownStart, shownEnd;
    std::vector<bool> shownTwo;
    DialogScript<EntFrqFrm> script;
    const struct {
        const char *start, *end;
        bool two;
    } entries[] = {
        {"1", "1000", true},      // below 2
        {"500", "20001", true},   // above 20000
        {"abc", "300", true},     // not a number reads as 0
        {"1.4", "500", false},    // rounds to 1
        {"20000.6", "400", true}, // rounds to 20001
    };
    // Each step takes its own copy of the entry, because the steps run later, inside Trigger, when
    // the loop variable is gone. It notes what the dialog shows before typing over it, and that is
    // the previous entry carried forward.
    for (const auto& e : entries)
        script.then([&, e](EntFrqFrm& d) {
            shownStart.push_back(d.EnterFrqTxt[1]->text());
            shownEnd.push_back(d.EnterFrqTxt[2]->text());
            shownTwo.push_back(d.UseTwoChk->isChecked());
            // Set before the texts: while the box is off, the end field copies the start field, so
            // the two must be separated before the end value is typed.
            d.UseTwoChk->setChecked(e.two);
            d.EnterFrqTxt[1]->setText(q(e.start));
            if (e.two)
                d.EnterFrqTxt[2]->setText(q(e.end));
            d.OkBtn->click();
        });
    script.then([&](EntFrqFrm& d) {
        shownStart.push_back(d.EnterFrqTxt[1]->text());
        shownTwo.push_back(d.UseTwoChk->isChecked());
        d.CancelBtn->click();
    });
    script.start();
    // No answers are queued. Unlike the stretch dialog, this one shows no message on a bad entry
    // and simply comes back with the values just typed.
    ScriptedResponder none;
    Trigger(q("Modulate_Mnu"));
    EXPECT_EQ(script.left(), 0u);
    // Five refused entries and the final Cancel. The dialog at index i shows what was entered at i
    // - 1, which the loop below relies on.
    ASSERT_EQ(shownStart.size(), 6u);
    // First the remembered entry, then each time the values just entered.
    EXPECT_EQ(shownStart[0], q("200"));
    EXPECT_EQ(shownEnd[0], q("1000"));
    EXPECT_TRUE(shownTwo[0]);
    for (size_t i = 1; i < shownStart.size(); ++i) {
        EXPECT_EQ(shownStart[i], q(entries[i - 1].start)) << i;
        EXPECT_EQ(shownTwo[i], entries[i - 1].two) << i;
    }
    EXPECT_EQ(shownEnd[4], q("1.4")); // one value: the end box follows the start
    EXPECT_EQ(DocSamples(Doc(slot)), before);
    EXPECT_EQ(Doc(slot).UndoCount(), 0);
    EXPECT_EQ(TimeCommandsRemembered().modulateStart, q("200"));
}

// ---- Stretch / Shrink and Change Speed ----

TEST_F(ModulateStretchSilenceTest, StretchAndSpeedFollowTheResampleModelWithAndWithoutMove)
{
    // For Change Speed the typed figure is a tempo and the engine gets its inverse as a length,
    // 10000 divided by the tempo: 200 becomes 50, 80 becomes 125 and 125 becomes 80. For Stretch /
    // Shrink the two figures are the same.
    const struct {
        const char* what;
        int index, bits, channels;
        int32_t from, to, workChn;
        const char *start, *end;
        bool two, move;
        double lenStart, lenEnd; // length percentages the engine gets
    } cases[] = {
        {"shrink to half, no move: silence after", 0, 16, 1, 2001, 8000, 1, "50", "", false, false, 50, 50},
        {"stretch 150 no move overwrites what follows", 0, 16, 1, 2001, 6000, 1, "150", "", false, false, 150, 150},
        {"stretch past the end grows the document", 0, 8, 1, 9001, 12000, 1, "300", "", false, false, 300, 300},
        {"gliding 200 to 50 with move, stereo", 0, 16, 2, 101, 9000, 0, "200", "50", true, true, 200, 50},
        {"speed 200 halves the right channel, move", 1, 16, 2, 3001, 9000, 2, "200", "", false, true, 50, 50},
        {"speed 80 to 125 gliding, mono, no move", 1, 16, 1, 1, 5000, 1, "80", "125", true, false, 125, 80},
    };
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString n = QString::number(++k);
        const int32_t slot = openSynth(q("st") + n + q(".wav"), 22050, c.channels, c.bits, 12000);
        const QString original = Save(slot, q("st_before") + n + q(".wav"));
        // Indexed by channel number, with an empty entry at 0, so that 3 - ch gives the other
        // channel of a stereo pair.
        Samples was[3] = {{}, Channel(slot, 1), c.channels == 2 ? Channel(slot, 2) : Samples{}};
        Select(slot, c.from, c.to, c.workChn);
        DialogScript<EntStrchFrm> script;
        QString caption;
        script.then([&](EntStrchFrm& d) {
            caption = d.windowTitle();
            d.UseTwoChk->setChecked(c.two);
            d.MoveAudioChk->setChecked(c.move);
            d.EnterValTxt[1]->setText(q(c.start));
            if (c.two)
                d.EnterValTxt[2]->setText(q(c.end));
            d.OkBtn->click();
        });
        script.start();
        {
            ScriptedResponder none;
            Trigger(q("Stretch_Mnu(%1)").arg(c.index));
        }
        EXPECT_EQ(script.left(), 0u);
        EXPECT_EQ(caption, c.index == 0 ? q("Enter Percentage to Stretch/Shrink") : q("Enter Percentage Tempo"));
        EXPECT_EQ(Doc(slot).UndoNameNewest(), c.index == 0 ? q("Stretch/Shrink") : q("Change Speed"));
        EXPECT_EQ(Doc(slot).CheckConsistency(), "");
        const int32_t len = c.to - c.from + 1;
        Samples made[3];
        size_t longest = 0;
        for (int ch = 1; ch <= c.channels; ++ch) {
            if (c.workChn != 0 && c.workChn != ch)
                continue;
            WriteRaw(file(q("m_in.raw")), Samples(was[ch].begin() + (c.from - 1), was[ch].begin() + c.to));
            made[ch] = Model({q("resample"), file(q("m_in.raw")), file(q("m_out.raw")), S(c.bits), S(c.lenStart),
                              S(c.lenEnd)});
            longest = std::max(longest, made[ch].size());
        }
        for (int ch = 1; ch <= c.channels; ++ch) {
            SCOPED_TRACE(ch);
            const Samples now = Channel(slot, ch);
            Samples want = was[ch];
            if (c.workChn == 0 || c.workChn == ch) {
                Samples r = made[ch];
                if (c.move) {
                    // Uneven results are filled with silence up to the longest one, so that both
                    // channels gain or lose the same number of samples and what follows stays
                    // aligned.
                    r.resize(longest, 0);
                    want.erase(want.begin() + (c.from - 1), want.begin() + c.to);
                    want.insert(want.begin() + (c.from - 1), r.begin(), r.end());
                } else {
                    // Without moving, the sound after the selection keeps its place, so a shorter
                    // result is followed by silence: 6000 samples shrunk to half leave about 3000
                    // samples of sound and as many zeros.
                    if (r.size() < size_t(len))
                        r.resize(size_t(len), 0);
                    // A longer result overwrites what follows and makes the document grow if it
                    // runs past the end: 3000 samples from 9001 on at 300% need about 9000 places,
                    // so a document of 12000 ends near 18000.
                    want.resize(std::max(want.size(), size_t(c.from - 1) + r.size()), 0);
                    std::copy(r.begin(), r.end(), want.begin() + (c.from - 1));
                }
            }
            // One channel of two that got shorter ends in silence up to the other's length.
            if (c.channels == 2 && c.workChn != 0 && want.size() < was[3 - ch].size())
                want.resize(was[3 - ch].size(), 0);
            if (c.workChn == 0 || c.workChn == ch || c.channels == 1) {
                EXPECT_EQ(now.size(), want.size());
                // Counts the matching samples from the start, so a failure reports the place of
                // the first difference instead of printing two long vectors.
                size_t bad = 0;
                while (bad < std::min(now.size(), want.size()) && now[bad] == want[bad])
                    ++bad;
                EXPECT_EQ(bad, std::min(now.size(), want.size())) << now.size() << " " << want.size();
            }
            else
                EXPECT_EQ(Samples(now.begin(), now.begin() + std::min(now.size(), was[ch].size())),
                          Samples(was[ch].begin(), was[ch].begin() + std::min(now.size(), was[ch].size())));
        }
        const TimeCommandsMemory& m = TimeCommandsRemembered();
        // The percentages are kept as numbers for each command by its menu index, while the move
        // and two-value settings are shared by both commands.
        EXPECT_EQ(m.StretchLastPct[c.index][0], Val(q(c.start)));
        EXPECT_EQ(m.StretchMoveAudio, c.move);
        EXPECT_EQ(m.StretchUseTwo, c.two);
        Doc(slot).Undo();
        EXPECT_FALSE(Doc(slot).HasUndoData());
        EXPECT_EQ(Bytes(Save(slot, q("st_undone") + n + q(".wav"))), Bytes(original));
    }
}

TEST_F(ModulateStretchSilenceTest, StretchRefusesOutOfRangeEntriesAndStartsFromTheRememberedValues)
{
    const int32_t slot = openSynth(q("s.wav"), 22050, 1, 16, 4000);
    const Samples before = DocSamples(Doc(slot));
    Select(slot, 1, 4000, 1);
    // Percentages run from 10 to 1000, and text that is no number reads as 0 and falls below that.
    // A plain 100, or 100 at both ends, is refused although it is in range, because it would
    // change nothing; 100 to 101 is accepted further down.
    const struct {
        const char *start, *end;
        bool two;
    } refused[] = {{"9.99", "", false}, {"1000.01", "", false}, {"100", "100", true},
                   {"100", "", false},  {"50", "9", true},      {"x", "", false}};
    std::vector<QString> firstTexts;
    DialogScript<EntStrchFrm> script;
    for (const auto& e : refused)
        script.then([&, e](EntStrchFrm& d) {
            // Recorded in the first dialog alone, since the later ones show the refused entries
            // instead of the remembered values.
            if (firstTexts.empty())
                firstTexts = {d.EnterValTxt[1]->text(), d.EnterValTxt[2]->text()};
            d.UseTwoChk->setChecked(e.two);
            d.EnterValTxt[1]->setText(q(e.start));
            if (e.two)
                d.EnterValTxt[2]->setText(q(e.end));
            d.OkBtn->click();
        });
    script.then([](EntStrchFrm& d) { d.CancelBtn->click(); });
    script.start();
    ScriptedResponder boxes;
    // One answer for each refusal. Every refused entry costs one message box and brings the dialog
    // back, until the last step cancels it.
    for (size_t i = 0; i < std::size(refused); ++i)
        boxes.answer(vbOK);
    Trigger(q("Stretch_Mnu(1)"));
    EXPECT_EQ(script.left(), 0u);
    ASSERT_EQ(boxes.shown().size(), std::size(refused));
    for (const auto& b : boxes.shown())
        EXPECT_EQ(b.text, q("Invalid Entry"));
    EXPECT_EQ(firstTexts, (std::vector<QString>{q("120"), q("120")}));
    EXPECT_EQ(DocSamples(Doc(slot)), before);
    EXPECT_EQ(Doc(slot).UndoCount(), 0);
    // Cancel remembers nothing.
    EXPECT_EQ(TimeCommandsRemembered().StretchLastPct[1][0], 120);

    // The edges themselves pass: 100 / 101 and 10 / 1000.
    for (const auto& e : {std::pair{"100", "101"}, std::pair{"10", "1000"}}) {
        DialogScript<EntStrchFrm> ok;
        ok.then([e](EntStrchFrm& d) {
            d.UseTwoChk->setChecked(true);
            d.EnterValTxt[1]->setText(q(e.first));
            d.EnterValTxt[2]->setText(q(e.second));
            d.OkBtn->click();
        });
        ok.start();
        ScriptedResponder none;
        Trigger(q("Stretch_Mnu(0)"));
        EXPECT_EQ(ok.left(), 0u);
        EXPECT_EQ(Doc(slot).UndoNameNewest(), q("Stretch/Shrink"));
        EXPECT_EQ(TimeCommandsRemembered().StretchLastPct[0][1], Val(q(e.second)));
    }
}

// ---- Delete Silence ----

TEST_F(ModulateStretchSilenceTest, DeleteSilenceFollowsTheModelAndOneUndoRestoresTheFile)
{
    const struct {
        const char* what;
        int bits, channels;
        int32_t from, to, workChn;
        int style;
        const char *vol, *dur, *bal, *per, *mn, *mx;
    } cases[] = {
        {"mono style 1 keeps 0.1 s", 16, 1, 1, 0, 1, 1, "1", "0.1", "0.1", "30", "0", "100"},
        {"mono style 1 balance 0 removes the runs", 8, 1, 1, 0, 1, 1, "2", "0.05", "0", "30", "0", "100"},
        {"stereo both, style 2 held to min and max", 16, 2, 101, 0, 0, 2, "1", "0.1", "1", "30", "0.1", "0.3"},
        {"stereo right only, style 2, a run open at the end", 16, 2, 2000, 0, 2, 2, "1", "0.2", "1", "50", "0", "100"},
    };
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString n = QString::number(++k);
        const int32_t slot = openGaps(q("gap") + n + q(".wav"), 8000, c.channels, c.bits);
        const int32_t total = Doc(slot).WavWaveINos;
        // A 0 in the table stands for the last sample, as the length of the file is known only
        // after sox has made it.
        const int32_t to = c.to ? c.to : total;
        const QString original = Save(slot, q("gap_before") + n + q(".wav"));
        Samples was[3] = {{}, Channel(slot, 1), c.channels == 2 ? Channel(slot, 2) : Samples{}};
        Select(slot, c.from, to, c.workChn);
        DialogScript<DelSilenFrm> script;
        script.then([&](DelSilenFrm& d) {
            d.DetStylOpn[c.style]->setChecked(true);
            d.VolTxt->setText(q(c.vol));
            d.DurTxt->setText(q(c.dur));
            d.BalDurTxt->setText(q(c.bal));
            d.BalPerTxt->setText(q(c.per));
            d.BalMinDurTxt->setText(q(c.mn));
            d.BalMaxDurTxt->setText(q(c.mx));
            d.OkBtn->click();
        });
        script.start();
        {
            ScriptedResponder none;
            Trigger(q("DeleteSilence_Mnu"));
        }
        EXPECT_EQ(script.left(), 0u);
        EXPECT_EQ(Doc(slot).UndoNameNewest(), q("Delete Silence"));
        EXPECT_EQ(Doc(slot).CheckConsistency(), "");
        // The model takes the volume and balance percentages as fractions, 1 as 0.01 and 30 as
        // 0.3, and the durations in seconds as typed. Input and output file names follow in pairs.
        QStringList args = {q("silence"), S(c.bits),          q("8000"),        S(Val(q(c.vol)) / 100),
                            q(c.dur),     S(c.style),         q(c.bal),         S(Val(q(c.per)) / 100),
                            q(c.mn),      q(c.mx)};
        std::vector<int> worked;
        for (int ch = 1; ch <= c.channels; ++ch)
            if (c.workChn == 0 || c.workChn == ch) {
                worked.push_back(ch);
                const QString in = file(q("s_in%1.raw").arg(ch));
                WriteRaw(in, Samples(was[ch].begin() + (c.from - 1), was[ch].begin() + to));
                args << in << file(q("s_out%1.raw").arg(ch));
            }
        // All worked channels go through one run of the model, unlike the resampling test, which
        // runs it once per channel.
        RunModel(args);
        for (int ch : worked) {
            SCOPED_TRACE(ch);
            const Samples r = ReadRaw(file(q("s_out%1.raw").arg(ch)));
            // Makes sure something was removed. Otherwise a threshold that found no silence would
            // let an unchanged document pass.
            EXPECT_LT(r.size(), size_t(to - c.from + 1));
            Samples want = was[ch];
            want.erase(want.begin() + (c.from - 1), want.begin() + to);
            want.insert(want.begin() + (c.from - 1), r.begin(), r.end());
            const Samples now = Channel(slot, ch);
            if (c.channels == 1 || c.workChn == 0)
                EXPECT_EQ(now, want);
            else // the untouched channel keeps the length: the worked one ends padded with silence
                EXPECT_EQ(Samples(now.begin(), now.begin() + std::min(now.size(), want.size())),
                          Samples(want.begin(), want.begin() + std::min(now.size(), want.size())));
        }
        Doc(slot).Undo();
        EXPECT_FALSE(Doc(slot).HasUndoData());
        EXPECT_EQ(Bytes(Save(slot, q("gap_undone") + n + q(".wav"))), Bytes(original));
    }
}

TEST_F(ModulateStretchSilenceTest, DeleteSilenceDialogLoadsFallbacksInItsFormatsAndWritesOnlyAfterOk)
{
    // The first row of fields is what the settings hold and the second what the dialog must show.
    // Values out of range fall back to 1.00, 0.10, 1.00, 30.00, 0.00 and 60.00, and the style to
    // 1. Text that is no number counts as 0 first, so it stays 0.00 where 0 is allowed but becomes
    // 0.10 for the duration and 60.00 for the maximum. The duration can show a third decimal, as
    // in 0.125, while 12.345 is shown as 12.35.
    const struct {
        const char *vol, *dur, *bal, *per, *sty, *mn, *mx;
        const char *showVol, *showDur, *showBal, *showPer, *showMn, *showMx;
        int style;
    } cases[] = {
        {"", "", "", "", "", "", "", "0.00", "0.10", "0.00", "0.00", "0.00", "60.00", 1}, // no number reads as 0
        {"1", "0.1", "1", "30", "1", "0", "100", "1.00", "0.10", "1.00", "30.00", "0.00", "100.00", 1},
        {"100", "0.125", "2.5", "12.345", "2", "0.5", "2", "100.00", "0.125", "2.50", "12.35", "0.50", "2.00", 2},
        {"-1", "0.004", "101", "x", "3", "-0.1", "0.02", "1.00", "0.10", "1.00", "0.00", "0.00", "60.00", 1},
        {"abc", "100.1", "-0.5", "100.5", "0", "100.5", "100.5", "0.00", "0.10", "1.00", "30.00", "0.00", "60.00", 1},
    };
    const int32_t slot = openGaps(q("g.wav"), 8000, 1, 16);
    Select(slot, 1, Doc(slot).WavWaveINos, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vol);
        const char* stored[] = {c.vol, c.sty, c.dur, c.bal, c.per, c.mn, c.mx};
        for (size_t i = 0; i < std::size(SilenceKeys); ++i)
            SettingWrite(General, q(SilenceKeys[i]), q(stored[i]));
        QStringList shown;
        int style = 0;
        DialogScript<DelSilenFrm> script;
        script.then([&](DelSilenFrm& d) {
            shown = {d.VolTxt->text(),    d.DurTxt->text(),       d.BalDurTxt->text(),
                     d.BalPerTxt->text(), d.BalMinDurTxt->text(), d.BalMaxDurTxt->text()};
            style = d.SilenDelStyl;
            // Typed before Cancel so that there is a changed value which must not reach the
            // settings.
            d.VolTxt->setText(q("7"));
            d.CancelBtn->click();
        });
        script.start();
        Trigger(q("DeleteSilence_Mnu"));
        EXPECT_EQ(shown, (QStringList{q(c.showVol), q(c.showDur), q(c.showBal), q(c.showPer), q(c.showMn),
                                      q(c.showMx)}));
        EXPECT_EQ(style, c.style);
        // Cancel writes nothing.
        for (size_t i = 0; i < std::size(SilenceKeys); ++i)
            EXPECT_EQ(SettingRead(General, q(SilenceKeys[i]), q("?")), q(stored[i])) << SilenceKeys[i];
    }
    EXPECT_EQ(Doc(slot).UndoCount(), 0);

    // OK writes the numbers as plain text and the style.
    DialogScript<DelSilenFrm> script;
    script.then([](DelSilenFrm& d) {
        d.DetStylOpn[2]->setChecked(true);
        d.VolTxt->setText(q("0.50"));
        d.DurTxt->setText(q("0.250"));
        d.BalDurTxt->setText(q("3.00"));
        d.BalPerTxt->setText(q("25.00"));
        d.BalMinDurTxt->setText(q("0.05"));
        d.BalMaxDurTxt->setText(q("4.00"));
        d.OkBtn->click();
    });
    script.start();
    Trigger(q("DeleteSilence_Mnu"));
    // In the order of SilenceKeys, so the style comes second. Numbers lose their padding on the
    // way: 0.50 is stored as .5 and 3.00 as 3.
    const char* written[] = {".5", "2", ".25", "3", "25", ".05", "4"};
    for (size_t i = 0; i < std::size(SilenceKeys); ++i)
        EXPECT_EQ(SettingRead(General, q(SilenceKeys[i]), q("?")), q(written[i])) << SilenceKeys[i];
    EXPECT_EQ(Doc(slot).UndoNameNewest(), q("Delete Silence"));
}

TEST_F(ModulateStretchSilenceTest, DeleteSilenceRefusesBadEntriesUnderInvalidEntryAndChangesNothing)
{
    const int32_t slot = openGaps(q("g.wav"), 8000, 1, 16);
    const Samples before = DocSamples(Doc(slot));
    Select(slot, 1, Doc(slot).WavWaveINos, 1);
    // In each refused row one rule is broken, and the message must name it. The accepted row has
    // to stay last, because it changes the document and the rows before it are compared with the
    // samples taken at the start.
    const struct {
        int style;
        const char *vol, *dur, *bal, *per, *mn, *mx;
        const char* message;
    } cases[] = {
        {1, "100.5", "0.1", "1", "30", "0", "100", "Volume threshold percentage should be between 0 and 100"},
        {1, "1", "0.004", "1", "30", "0", "100", "Duration threshold should be between 0.005 and 100 seconds"},
        {1, "1", "101", "1", "30", "0", "100", "Duration threshold should be between 0.005 and 100 seconds"},
        {1, "1", "0.1", "-1", "30", "0", "100", "Balance duration can not be less than zero"},
        {1, "1", "0.1", "100.5", "30", "0", "100", "Balance duration can not be more than 100 seconds"},
        {2, "1", "0.1", "1", "-1", "0", "100", "Balance duration % can not be less than 0%"},
        {2, "1", "0.1", "1", "101", "0", "100", "Balance duration % can not be more than 100%"},
        {2, "1", "0.1", "1", "30", "-1", "100", "Balance Min. duration can not be less than zero"},
        {2, "1", "0.1", "1", "30", "101", "100", "Balance Min. duration can not be more than 100 seconds"},
        {2, "1", "0.1", "1", "30", "0", "0.01", "Balance Max. duration can not be less than 0.025 seconds"},
        {2, "1", "0.1", "1", "30", "0", "100.5", "Balance Max. duration can not be more than 100 seconds"},
        {2, "1", "0.1", "1", "30", "2", "2", "Balance Min. duration can not be more than (or equal to) Max. duration"},
        {1, "1", "0.1", "1", "300", "-5", "0", ""}, // style 1 ignores the style 2 boxes: accepted
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const bool accepted = *c.message == 0;
        DialogScript<DelSilenFrm> script;
        script.then([&](DelSilenFrm& d) {
            d.DetStylOpn[c.style]->setChecked(true);
            d.VolTxt->setText(q(c.vol));
            d.DurTxt->setText(q(c.dur));
            d.BalDurTxt->setText(q(c.bal));
            d.BalPerTxt->setText(q(c.per));
            d.BalMinDurTxt->setText(q(c.mn));
            d.BalMaxDurTxt->setText(q(c.mx));
            d.OkBtn->click();
        });
        // A refused dialog comes back, so a second step is needed to leave it. In the accepted
        // case that step would remain in the script and fail the check on left().
        if (!accepted)
            script.then([](DelSilenFrm& d) { d.CancelBtn->click(); });
        script.start();
        ScriptedResponder boxes;
        if (!accepted)
            boxes.answer(vbOK);
        Trigger(q("DeleteSilence_Mnu"));
        EXPECT_EQ(script.left(), 0u);
        if (accepted) {
            EXPECT_EQ(boxes.shown().size(), 0u);
            EXPECT_EQ(Doc(slot).UndoNameNewest(), q("Delete Silence"));
            continue;
        }
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text, q(c.message));
        EXPECT_EQ(boxes.shown()[0].title, q("Invalid entry"));
        EXPECT_EQ(DocSamples(Doc(slot)), before);
        EXPECT_EQ(Doc(slot).UndoCount(), 0);
    }
}

// Amplitude of the frequency f in x (rate samples per second), by one DFT bin.
double ToneLevel(const Samples& x, double f, int rate)
{
    // Correlates the sound with a cosine and a sine, so the result does not depend on the phase.
    // Scaled by 2 / N, a sine of amplitude A gives A when the samples hold whole periods. The
    // input must not be empty, as its size is the divisor.
    double re = 0, im = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double w = 2 * M_PI * f * double(i) / rate;
        re += x[i] * std::cos(w);
        im += x[i] * std::sin(w);
    }
    return 2 * std::hypot(re, im) / double(x.size());
}

// Checked by its spectrum, not by a model: a steady 200 Hz carrier on a 1 kHz
// tone leaves 800 and 1200 Hz, each half the tone (6.02 dB below it), and no 1 kHz.
TEST_F(ModulateStretchSilenceTest, ASteadyCarrierSplitsAToneIntoTwoSidebandsSixDecibelsDown)
{
    // Exactly 8000 samples at 8000 Hz, one second, so 800, 1000 and 1200 Hz all fit in whole
    // periods and none of them leaks into another's reading.
    Sox({q("-D"), q("-R"), q("-r"), q("8000"), q("-c"), q("1"), q("-n"), q("-b"), q("16"), file(q("tone.wav")),
         q("synth"), q("8000s"), q("sine"), q("1000"), q("vol"), q("0.5")});
    const int32_t slot = open(q("tone.wav"));
    const Samples before = DocSamples(Doc(slot));
    Select(slot, 1, 8000, 1);
    DialogScript<EntFrqFrm> script;
    script.then([](EntFrqFrm& d) {
        d.UseTwoChk->setChecked(false);
        d.EnterFrqTxt[1]->setText(q("200"));
        d.OkBtn->click();
    });
    script.start();
    Trigger(q("Modulate_Mnu"));
    const Samples after = DocSamples(Doc(slot));
    const double tone = ToneLevel(before, 1000, 8000);
    for (double f : {800.0, 1200.0}) {
        SCOPED_TRACE(f);
        // The product of two sines is half the cosine of their difference less half that of their
        // sum. Half the amplitude is 20 x log10(2) = 6.02 dB down.
        EXPECT_NEAR(20 * std::log10(tone / ToneLevel(after, f, 8000)), 6.02, 0.1);
    }
    EXPECT_LT(ToneLevel(after, 1000, 8000), tone / 1000);
}

TEST_F(ModulateStretchSilenceTest, DeleteSilenceDialogFlagsBadValuesWhileTyping)
{
    // These marks appear on typing and follow rules of their own: 100 as the volume and 0.005 as
    // the duration are already marked, while 99.99 and 0.0051 are not. A bad balance value is
    // marked only in the style that uses its box.
    const struct {
        const char* box;
        const char* text;
        int style;
        const char* label; // the one red label shown; "" none
    } cases[] = {
        {"VolTxt", "100", 1, "Err1Lbl"},     {"VolTxt", "99.99", 1, ""},       {"VolTxt", "-0.1", 1, "Err1Lbl"},
        {"DurTxt", "0.005", 1, "Err2Lbl"},   {"DurTxt", "0.0051", 1, ""},      {"BalDurTxt", "-1", 1, "Err3Lbl"},
        {"BalDurTxt", "-1", 2, ""},          {"BalPerTxt", "100", 2, "Err3Lbl"}, {"BalPerTxt", "100", 1, ""},
        {"BalMinDurTxt", "100.1", 2, "Err4Lbl"}, {"BalMinDurTxt", "100.1", 1, ""},
        {"BalMaxDurTxt", "0.01", 2, "Err5Lbl"},  {"BalMaxDurTxt", "0.025", 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " " + c.text + " style " + std::to_string(c.style));
        // The dialog is never shown, so the checks below ask isHidden; isVisible would be false
        // for every child of a closed window.
        DelSilenFrm d;
        d.DetStylOpn[c.style]->setChecked(true);
        EXPECT_EQ(d.SilenDelStyl, c.style);
        // Found by object name, so the names in the table must match those set in the dialog.
        // Setting the text raises the same change signal as typing.
        d.findChild<QLineEdit*>(q(c.box))->setText(q(c.text));
        for (QLabel* l : {d.Err1Lbl, d.Err2Lbl, d.Err3Lbl, d.Err4Lbl, d.Err5Lbl})
            EXPECT_EQ(!l->isHidden(), l->objectName() == q(c.label)) << l->objectName().toStdString();
        EXPECT_EQ(d.BalPerTxt->isHidden(), c.style == 1);
        EXPECT_EQ(d.BalDurTxt->isHidden(), c.style == 2);
        EXPECT_EQ(d.BalUnitLbl->text(), c.style == 1 ? q("(Seconds)") : q("(% of original silence duration)"));
    }
}

// ---- failures and wiring ----

// The store runs out of room half-way: one box titled after the command, the
// document, its undo stack and the store as before. For the commands that delete
// then insert, the delete is taken back.
TEST_F(ModulateStretchSilenceTest, AStoreFailureLeavesTheDocumentAsBefore)
{
    const struct {
        const char* title;
        const char* menu;
        std::function<void()> answer;
    } cases[] = {
        {"Modulate Error", "Modulate_Mnu",
         [] {
             // The script must outlive this function, since the dialog opens later, inside
             // Trigger. Its own step holds a shared pointer to it and keeps it alive until then.
             auto s = std::make_shared<DialogScript<EntFrqFrm>>();
             s->then([s](EntFrqFrm& d) { d.OkBtn->click(); });
             s->start();
         }},
        {"Stretch / Shrink Error", "Stretch_Mnu(0)",
         [] {
             auto s = std::make_shared<DialogScript<EntStrchFrm>>();
             s->then([s](EntStrchFrm& d) {
                 // Three times the length needs new blocks, and with the move option the old
                 // selection is deleted before the insert. A failure in between is the case where
                 // that delete must be taken back.
                 d.EnterValTxt[1]->setText(q("300"));
                 d.MoveAudioChk->setChecked(true);
                 d.OkBtn->click();
             });
             s->start();
         }},
        {"Change speed Error", "Stretch_Mnu(1)",
         [] {
             auto s = std::make_shared<DialogScript<EntStrchFrm>>();
             s->then([s](EntStrchFrm& d) {
                 // A tempo of 40 means a length of 250%, so this command needs more room than the
                 // selection had.
                 d.EnterValTxt[1]->setText(q("40"));
                 d.OkBtn->click();
             });
             s->start();
         }},
        {"Delete Silence Error", "DeleteSilence_Mnu",
         [] {
             auto s = std::make_shared<DialogScript<DelSilenFrm>>();
             s->then([s](DelSilenFrm& d) { d.OkBtn->click(); });
             s->start();
         }},
    };
    WaveBlockMod& store = WaveBlockMod::Default();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const int32_t slot = openGaps(q("fail.wav"), 8000, 2, 16);
        const Samples before = DocSamples(Doc(slot));
        const int32_t blocks = store.BlockCount();
        Select(slot, 1, Doc(slot).WavWaveINos, 0);
        // The limit is set a little above the present use, so the command can start but soon needs
        // the work folder, which the next line points at a path that this test does not create.
        store.SetMemorySizeToUse(store.MemoryUsed() + int64_t(2) * TestBlockSize * 4);
        store.SetWorkDir(work.filePath(q("gone")));
        c.answer();
        {
            ScriptedResponder boxes;
            boxes.answer(vbOK);
            Trigger(q(c.menu));
            ASSERT_EQ(boxes.shown().size(), 1u);
            EXPECT_EQ(boxes.shown()[0].title, q(c.title));
        }
        // Folder and memory limit are put back before the checks, because the same store serves
        // both the comparison and the next case.
        store.SetWorkDir(AppTmpDir);
        store.SetMemorySizeToUse(64 << 20);
        ExpectAsBefore(Doc(slot), before, store, blocks);
        Doc(slot).DataChanged = false;
        // Closed in every round so that the next case opens fail.wav as a fresh document and
        // counts its blocks from the start.
        DocumentWindowClose(slot);
    }
}

TEST_F(ModulateStretchSilenceTest, MenuItemsAndToolbarButtonsAreInstalledAndEnabled)
{
    const struct {
        const char* menu;
        int button;
    } items[] = {{"Modulate_Mnu", 6}, {"Stretch_Mnu(0)", 7}, {"Stretch_Mnu(1)", 8}, {"DeleteSilence_Mnu", 9}};
    // The numbers are positions in the EffectBtnPic group, so moving a toolbar button there means
    // changing this table. Being enabled is not taken as enough: the action must also have a
    // command installed behind it.
    for (const auto& i : items) {
        SCOPED_TRACE(i.menu);
        QAction* a = window->MenuAction(q(i.menu));
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(a->isEnabled());
        EXPECT_TRUE(MotherFrm::CommandInstalled(a));
        PictureButton* b = window->Button(q("EffectBtnPic"), i.button);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->isEnabled());
    }
}

} // namespace
