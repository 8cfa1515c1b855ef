// The Equalize commands through their menu items on the real main window, on
// sox-made documents: the window driven as a user would (OK, Cancel), the result
// against the numpy model, one Undo step, and a failing store that leaves the
// document as it was under the command's own box title.

#include "../editing/ClipboardFixture.h"
#include "ModelRun.h"
#include "WhenEqualizerShown.h"

#include "effects/BandEngine.h"
#include "effects/EffectCommands.h"
#include "effects/equalizer/EqlizFrm.h"
#include "shell/PictureButton.h"
#include "storage/SourceFileWatch.h"
#include "storage/Progress.h"
#include "storage/STD1.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTimer>

#include <memory>

namespace {

// The [Effects] section of the settings file as stored (other parts of the
// program keep their own records in other sections).
QString EffectsSection()
{
    // An unreadable file or an absent section gives an empty string, so a caller that compares two
    // results should first check that the text holds something.
    QFile f(ProgramIniPath());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString all = QString::fromUtf8(f.readAll());
    const qsizetype at = all.indexOf(QStringLiteral("[Effects]"));
    if (at < 0)
        return {};
    // The search starts one past the section's own bracket, otherwise it would find that one
    // again. The next bracket ends the section, and with none left the rest of the file belongs to
    // it. A bracket inside a stored value would cut the text short.
    const qsizetype end = all.indexOf(QLatin1Char('['), at + 1);
    return all.mid(at, end < 0 ? -1 : end - at);
}

// Runs the commands from the menu action to the changed document. Run() answers the equaliser
// window and copies out the gains it handed over, and Model() works out the expected samples from
// the same gains, so the window, the engine and the command are checked in one pass.
class EqualizeCommandsTest : public ClipboardTest {
protected:
    void SetUp() override
    {
        ClipboardTest::SetUp();
        // Needs the main window that the base SetUp makes, so it comes second.
        InstallEffectCommands(*window);
    }

    // The menu item, with the window answered by OK or Cancel; EqGains gets what the
    // window handed the command's engine.
    void Run(int index, bool ok)
    {
        // The 99 shows whether the callback ran at all: after OK the count is the number of bands,
        // after Cancel it is 0.
        EqGains = {{}, 99};
        // Must be arranged before the trigger, since the callback has to be waiting when the
        // action opens the window. The gains are copied inside the callback, after the click has
        // set them and while the window still exists.
        WhenEqualizerShown([this, ok](EqlizFrm& f) {
            (ok ? f.OK_Btn : f.Cancel_Btn)->click();
            EqGains = f.Gains();
        });
        window->MenuAction(q("Equalize_Mnu(%1)").arg(index))->trigger();
    }

    EqGainsRecord EqGains;

    // Every call reuses the same two file names, so the input is written anew and the output read
    // back before the next channel is processed. The gains go last because their number varies.
    Samples Model(const Samples& x, int rate, int bits, const std::vector<int32_t>& gains)
    {
        WriteRaw(file(q("m_in.raw")), x);
        QStringList args{q("eq"), file(q("m_in.raw")), file(q("m_out.raw")), QString::number(rate),
                         QString::number(bits)};
        for (int32_t g : gains)
            args << QString::number(g);
        RunModel(args);
        return ReadRaw(file(q("m_out.raw")));
    }
};

TEST_F(EqualizeCommandsTest, SelectionFollowsTheModelTheRestStaysAndOneUndoRestoresTheFile)
{
    const struct {
        const char* what;
        int index;       // 0 Equalizer, 1 Band Pass/Stop Filter
        const char* ini; // the mode's stored list
        std::vector<int32_t> gains;
        int rate, bits, channels;
        int32_t from, to, workChn;
    } cases[] = {
        {"equaliser, stereo both, strong gains that clip", 0, "8,50,-20,7,35,-50,12,0,50",
         {50, -20, 7, 35, -50, 12, 0, 50}, 22050, 16, 2, 1001, 9000, 0},
        {"equaliser, 8-bit mono, 10 bands at 8000 Hz (top bands left out)", 0, "10,3,-3,9,20,-40,7,7,44,-7,1",
         {3, -3, 9, 20, -40, 7, 7, 44, -7, 1}, 8000, 8, 1, 1, 6000, 1},
        {"equaliser, stereo right only, two bands", 0, "2,-10,40", {-10, 40}, 22050, 16, 2, 501, 12000, 2},
        {"band filter, stereo left only: stopped bands -50, passed 7", 1, "8,0,0,0,1,1,0,0,1",
         {7, 7, 7, -50, -50, 7, 7, -50}, 22050, 16, 2, 2000, 11000, 1},
        {"band filter, every band stopped gives silence", 1, "5,1,1,1,1,1", {-50, -50, -50, -50, -50}, 22050, 16, 1,
         100, 11900, 1},
    };
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString n = QString::number(++k);
        ASSERT_TRUE(SettingWrite(q("Effects"), c.index == 0 ? q("Equalizer") : q("EqBandStop"), q(c.ini)));
        const int32_t slot = openSynth(q("doc") + n + q(".wav"), c.rate, c.channels, c.bits, 12000);
        const QString original = file(q("before") + n + q(".wav"));
        // Saved before the command runs. The same document is written again after the undo and
        // must match this file, which covers more than the samples alone.
        ASSERT_TRUE(OpenSaveClass().FileWriteWave(Doc(slot), original));
        const Samples left = Channel(slot, 1), right = c.channels == 2 ? Channel(slot, 2) : Samples{};

        Select(slot, c.from, c.to, c.workChn);
        {
            ScriptedResponder none;
            Run(c.index, true);
        }
        EXPECT_EQ(EqGains.Count, int32_t(c.gains.size()));
        EXPECT_EQ(EqGains.Bands, c.gains);
        EXPECT_FALSE(progress::Visible());
        EXPECT_EQ(Doc(slot).CheckConsistency(), "");
        EXPECT_EQ(Doc(slot).UndoNameNewest(), c.index == 0 ? q("Equalize") : q("Band Pass Filter"));
        for (int ch = 1; ch <= c.channels; ++ch) {
            SCOPED_TRACE(ch);
            const Samples& was = ch == 1 ? left : right;
            const Samples now = Channel(slot, ch);
            ASSERT_EQ(now.size(), was.size());
            if (!(c.workChn == 0 || c.workChn == ch)) {
                EXPECT_EQ(now, was);
                continue;
            }
            // Selections are 1-based and include both ends, hence from - 1 but plain to: 1001 to
            // 9000 covers indexes 1000 to 8999, 8000 samples.
            const Samples in(was.begin() + (c.from - 1), was.begin() + c.to);
            const Samples got(now.begin() + (c.from - 1), now.begin() + c.to);
            const Samples want = Model(in, c.rate, c.bits, c.gains);
            EXPECT_EQ(got, want);
            // With every band at -50 the result must be pure silence. In the other cases some
            // sample must differ from 0, so that a model and an engine that both returned silence
            // would not pass as equal.
            if (std::all_of(c.gains.begin(), c.gains.end(), [](int32_t g) { return g == -50; }))
                EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](int16_t s) { return s == 0; }));
            else
                EXPECT_TRUE(std::any_of(got.begin(), got.end(), [](int16_t s) { return s != 0; }));
            EXPECT_EQ(Samples(now.begin(), now.begin() + (c.from - 1)),
                      Samples(was.begin(), was.begin() + (c.from - 1)));
            EXPECT_EQ(Samples(now.begin() + c.to, now.end()), Samples(was.begin() + c.to, was.end()));
        }

        ExpectOneUndoRestores(slot, original, q("undone") + n + q(".wav"));
    }
}

TEST_F(EqualizeCommandsTest, CancelLeavesTheDocumentAndTheSettingsFileUntouched)
{
    ASSERT_TRUE(SettingWrite(q("Effects"), q("Equalizer"), q("4,1,2,3,4")));
    ASSERT_TRUE(SettingWrite(q("Effects"), q("EqBandStop"), q("3,1,0,1")));
    const QString ini = EffectsSection();
    // Shows that the snapshot really holds the section. If it were empty, comparing it with
    // another empty string below would prove nothing.
    ASSERT_TRUE(ini.contains(q("Equalizer=4,1,2,3,4")));
    const int32_t slot = openSynth(q("doc.wav"), 22050, 2, 16, 8000);
    const Samples before = DocSamples(Doc(slot));
    Select(slot, 100, 7000, 0);
    for (int index : {0, 1}) {
        SCOPED_TRACE(index);
        ScriptedResponder none;
        Run(index, false);
        EXPECT_EQ(EqGains.Count, 0);
        EXPECT_EQ(Doc(slot).UndoCount(), 0);
        EXPECT_FALSE(Doc(slot).DataChanged);
        EXPECT_EQ(DocSamples(Doc(slot)), before);
        EXPECT_EQ(EffectsSection(), ini);
    }
}

TEST_F(EqualizeCommandsTest, AStoreFailureShowsTheCommandsBoxAndLeavesTheDocumentAsItWas)
{
    for (int index : {0, 1}) {
        SCOPED_TRACE(index);
        const QString name = q("long%1.wav").arg(index);
        const int32_t slot = openSynth(name, 22050, 1, 16, 200000);
        // Taken after the document is opened, so the blocks it owns are part of the expected state
        // and anything the failed command leaves behind shows as a difference.
        const std::string storeBefore = WaveBlockMod::Default().CheckConsistency();
        {
            // The document reads its samples in place: a shortened file fails the reads.
            QFile f(file(name));
            ASSERT_TRUE(f.resize(2000));
        }
        Select(slot, 1, 200000, 1);
        ScriptedResponder boxes;
        boxes.answer(vbOK); // the file changed on disk, said before the command reads it
        boxes.answer(vbOK);
        Run(index, true);
        // Stops here if the number differs, because both entries are indexed next. The order
        // matters too: the warning about the changed file comes first and the command's own error
        // second.
        ASSERT_EQ(boxes.shown().size(), 2u);
        EXPECT_EQ(boxes.shown()[0].title, SourceFileWatch::ChangeTitle());
        EXPECT_EQ(boxes.shown()[1].title, index == 0 ? q("Equalizer Error") : q("Band Pass Filter Error"));
        EXPECT_EQ(Doc(slot).UndoCount(), 0);
        EXPECT_FALSE(Doc(slot).DataChanged);
        EXPECT_EQ(Doc(slot).WavWaveINos, 200000);
        EXPECT_EQ(Doc(slot).CheckConsistency(), "");
        EXPECT_FALSE(progress::Visible());
        EXPECT_EQ(WaveBlockMod::Default().CheckConsistency(), storeBefore);
    }
}

TEST_F(EqualizeCommandsTest, MenuItemsAndToolbarButtonsAreInstalledAndDoNothingWithoutADocument)
{
    for (int i = 0; i <= 1; ++i) {
        QAction* a = window->MenuAction(q("Equalize_Mnu(%1)").arg(i));
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(a->isEnabled());
        EXPECT_TRUE(MotherFrm::CommandInstalled(a));
        PictureButton* b = window->Button(q("EffectBtnPic"), i);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->isEnabled());
    }
    ScriptedResponder none;
    window->MenuAction(q("Equalize_Mnu(0)"))->trigger();
    window->MenuAction(q("Equalize_Mnu(1)"))->trigger();
    // Both triggers have returned by now. No equaliser window may be left among the top-level
    // widgets, not even a hidden one.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(dynamic_cast<EqlizFrm*>(w), nullptr);
}

} // namespace
