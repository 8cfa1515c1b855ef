/*
 * Checks the program's colours: defaults, reading and saving the stored list, warnings for colours
 * that coincide, the scheme chooser and the colouring of the main window's controls. The colours
 * in use are global and indexed by slot from 1, and the settings file keeps them as a
 * comma-separated list beside the drawing style. Loading without stored settings opens the chooser
 * modally, so those tests queue their clicks before they call the load. Each test starts with the
 * settings file removed and the globals set to the defaults.
 */
#include "document/ProgramSettings.h"
#include "shell/ColorSchemeFrm.h"
#include "shell/ObjColors.h"
#include "storage/STD1.h"

#include "../support/ScriptedResponder.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Colors = std::array<int32_t, ObjColorSlots + 1>;

// Slot 0 is only a filler, so that slot numbers can be used as indexes. The values are the same as
// those of scheme 1, which one of the chooser tests confirms.
const Colors kDefaults = {0,     65535,    8388863, 16777215, 7890000,  8230500,  8421504,  16777215,
                          65280, 65535, 16711935, 16777215, 0,        8388608,  16443367, 16777215};

// The scheme table by slot: the master picture's colours, then schemes 1 to 9.
const int32_t kSchemeTable[ObjColorSlots][10] = {
    {65535, 65535, 6488262, 65280, 8452004, 12136239, 11880652, 16711680, 16777215, 16777215},
    {8388863, 8388863, 6447871, 11075496, 13171671, 14247012, 13997794, 16744448, 8404992, 12632256},
    {65280, 16777215, 12615935, 14811095, 15113305, 12878846, 12878846, 16744576, 255, 16762566},
    {7430223, 7890000, 13158655, 6586418, 16757960, 14076104, 14076104, 12618840, 6250335, 0},
    {8230500, 8230500, 11899391, 9418311, 15887529, 8224125, 8808070, 13609367, 11513775, 6250335},
    {4227200, 8421504, 8404992, 16762566, 15562477, 0, 0, 16744576, 16711680, 16762566},
    {16766463, 16777215, 13152511, 16756912, 8135814, 255, 255, 16711808, 65535, 16756912},
    {16744448, 65280, 9659647, 16776960, 15951143, 2719744, 2719744, 16735149, 16776960, 16776960},
    {33023, 65535, 3323135, 65535, 15698305, 24831, 24831, 14090347, 16777088, 65535},
    {11534512, 16711935, 34519, 16711935, 2961874, 11343507, 11343507, 16776960, 8388863, 16711935},
    {16777215, 16777215, 5460991, 13172580, 16493092, 2489569, 2489569, 16747718, 10223615, 16777215},
    {0, 0, 140, 5861677, 9907213, 1057172, 9383589, 12255326, 16744448, 12016384},
    {8388608, 8388608, 11796735, 32000, 16493092, 2489569, 2489569, 11993271, 255, 8388608},
    {16760445, 16443367, 14519551, 14811095, 10223981, 9933727, 9933727, 12615808, 16752543, 16443367},
    {16772829, 16777215, 15914495, 15859692, 10223981, 9933727, 9933727, 13014888, 16763025, 16777215},
};

// Turns one column of the table into an array indexed by slot: row n - 1 goes to slot n and slot 0
// stays 0. Column 0 gives the master picture's colours, not a scheme.
Colors schemeColumn(int column)
{
    Colors c{};
    for (int n = 1; n <= ObjColorSlots; ++n)
        c[size_t(n)] = kSchemeTable[n - 1][column];
    return c;
}

// The fallback text can't be mistaken for a stored value, so an absent key shows up in a
// comparison.
QString colorKey(const char* key) { return SettingRead(QStringLiteral("Color"), QLatin1String(key), QStringLiteral("<missing>")); }

// Runs steps on the chooser as soon as it shows modally; the steps close it.
void OnChooser(QObject* context, std::function<void(ColorSchemeFrm*)> steps)
{
    // A modal dialog blocks its caller, so the steps must be queued first; the zero timer fires
    // inside the dialog's own event loop. It is tied to the context object and does not fire once
    // that is destroyed.
    QTimer::singleShot(0, context, [steps] {
        auto* d = qobject_cast<ColorSchemeFrm*>(QApplication::activeModalWidget());
        if (!d) {
            ADD_FAILURE() << "the chooser did not show";
            // Closes whatever else is modal, since the caller would otherwise wait in its event
            // loop for ever.
            if (QWidget* other = QApplication::activeModalWidget())
                other->close();
            return;
        }
        steps(d);
        // Steps that leave the dialog open would block the test the same way, so it is reported
        // and closed here.
        if (d->isVisible()) {
            ADD_FAILURE() << "the steps left the chooser open";
            d->close();
        }
    });
}

// The search goes by type as well as name, so a control of the right name but another class counts
// as not found.
template <class T>
T* Child(QWidget* w, const QString& name)
{
    T* c = w->findChild<T*>(name);
    EXPECT_NE(c, nullptr) << "no control " << name.toStdString();
    return c;
}

QLabel* SchemePic(QWidget* d, int k) { return Child<QLabel>(d, QStringLiteral("SchemePic(%1)").arg(k)); }

// A chooser loaded afresh, so no earlier choice or drawn preview carries over.
ColorSchemeFrm* FreshChooser()
{
    ColorSchemeFrm* old = ColorSchemeFrm::Instance();
    old->show(); // the close button is there only while it shows
    old->close();
    // Closing by the window's button unloads the chooser, so Instance makes a new one here. Cancel
    // and OK keep it loaded, as the first-run choice test shows.
    ColorSchemeFrm* fresh = ColorSchemeFrm::Instance();
    EXPECT_NE(fresh, old);
    return fresh;
}

class Colours : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without the settings file the next load counts as a first run. The two globals are reset
        // as well, because they outlive a test.
        QFile::remove(ProgramIniPath());
        ObjColors = kDefaults;
        WaveFormDrawStyle = 3;
    }
    void TearDown() override { QFile::remove(ProgramIniPath()); }
};

TEST_F(Colours, DefaultsAndNamesBySlot)
{
    for (int n = 1; n <= ObjColorSlots; ++n)
        EXPECT_EQ(DefaultObjColor(n), kDefaults[size_t(n)]) << "slot " << n;
    // Numbers outside 1 to 15 give 255, which is pure red with red in the low byte; ObjColorQt
    // answers the same way for slot 99.
    for (int outside : {0, 16, -1, 1000})
        EXPECT_EQ(DefaultObjColor(outside), 255) << outside;
    EXPECT_EQ(ObjColorNames[1], QStringLiteral("Waveform Lines"));
    EXPECT_EQ(ObjColorNames[8], QStringLiteral("Line Cursor2 (for 2nd pt. select)"));
    EXPECT_EQ(ObjColorNames[15], QStringLiteral("Bottom Scale"));
    EXPECT_EQ(WaveFormDrawStyleNames[5], QStringLiteral("Uniform Bar and Line Graph"));
    // Red in the low byte.
    EXPECT_EQ(ColorFromRgbValue(8388863), QColor(255, 0, 128));
    // 120 * 65536 + 100 * 256 + 80 = 7890000, so blue is the highest byte and red the lowest.
    EXPECT_EQ(RgbValueFromColor(QColor(80, 100, 120)), 7890000);
    EXPECT_EQ(ObjColorQt(99), QColor(255, 0, 0));
}

// An entry outside 0 to 16777215 takes its slot's default, so -5 in slot 1 becomes 65535. Text is
// read as far as it makes a number: 12abc gives 12 and x gives 0. Halves go to the even number,
// 2.5 to 2 and 3.5 to 4, and &HFF is read as hexadecimal. Slots without an entry become 0, and
// entries after the 15th are dropped.
TEST_F(Colours, ColorListParseTakesEachEntryOrTheSlotDefault)
{
    struct Case {
        const char* list;
        std::vector<std::pair<int, int32_t>> expect; // slot, colour; unnamed slots are 0
    };
    const Case cases[] = {
        {"-5,16777216", {{1, 65535}, {2, 8388863}}},
        {"0,16777215,7", {{2, 16777215}, {3, 7}}},
        {" 12abc, 2.5 ,3.5,x", {{1, 12}, {2, 2}, {3, 4}}},
        {"1e99,-0.4,&HFF", {{1, 65535}, {3, 255}}},
        {"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17",
         {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}, {10, 10}, {11, 11}, {12, 12},
          {13, 13}, {14, 14}, {15, 15}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        Colors expected{};
        for (const auto& [slot, colour] : c.expect)
            expected[size_t(slot)] = colour;
        Colors got;
        // A value no case expects, so a slot the parser failed to write would be noticed.
        got.fill(-7);
        ColorListParse(QLatin1String(c.list), got);
        for (int n = 1; n <= ObjColorSlots; ++n)
            EXPECT_EQ(got[size_t(n)], expected[size_t(n)]) << "slot " << n;
    }
}

TEST_F(Colours, LaterRunReadsStyleAndListWithoutWriting)
{
    struct Case {
        const char* style;
        int32_t expected;
    };
    // Styles 1 to 5 are taken, 4.6 rounds to 5, and everything else falls back to 3.
    const Case cases[] = {{"5", 5}, {"1", 1}, {"0", 3}, {"6", 3}, {"no number", 3}, {"4.6", 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        SettingWrite(QStringLiteral("Color"), QStringLiteral("WaveFormDrawStyle"), QLatin1String(c.style));
        // Both keys are present, so no chooser opens. The list gives slots 2, 4, 5 and 10 the
        // values 8388863, 1, 2 and 7; as they all differ, no clash warning interrupts the load.
        SettingWrite(QStringLiteral("Color"), QStringLiteral("ColorList"), QStringLiteral("-5,16777216,300,1,2,3,4,5,6,7"));
        ColorSchemeLoad();
        EXPECT_EQ(WaveFormDrawStyle, c.expected);
        EXPECT_EQ(ObjColors[1], 65535);
        EXPECT_EQ(ObjColors[3], 300);
        EXPECT_EQ(ObjColors[15], 0);
        for (int n = 1; n <= ObjColorSlots; ++n)
            EXPECT_EQ(ObjColorOrder[size_t(n)], n);
        EXPECT_EQ(colorKey("WaveFormDrawStyle"), QLatin1String(c.style)) << "a bad style is not rewritten";
    }
    // Slots 4, 5 and 10 read as 0 coincide: the load warns.
    ScriptedResponder r;
    // Slot 2 holds 2 and stays out of it, which leaves three equal pairs: 5 with 4, 10 with 4, and
    // 10 with 5. Each brings its own message and needs an answer.
    for (int i = 0; i < 3; ++i)
        r.answer(vbOK);
    SettingWrite(QStringLiteral("Color"), QStringLiteral("ColorList"), QStringLiteral("1,2,3"));
    ColorSchemeLoad();
    EXPECT_EQ(r.shown().size(), 3u);
}

TEST_F(Colours, SaveAndLoadRoundTrip)
{
    ObjColors = schemeColumn(4);
    WaveFormDrawStyle = 5;
    ObjColorsSave();
    EXPECT_EQ(colorKey("ColorList"),
              QStringLiteral("8452004,13171671,15113305,16757960,15887529,15562477,8135814,15951143,15698305,"
                             "2961874,16493092,9907213,16493092,10223981,10223981"));
    // Both globals are changed after saving, so the values checked below can only have come from
    // the file.
    ObjColors = kDefaults;
    WaveFormDrawStyle = 1;
    ObjColorsLoad();
    EXPECT_EQ(ObjColors, schemeColumn(4));
    EXPECT_EQ(WaveFormDrawStyle, 5);
}

TEST_F(Colours, EachClashGivesItsWarning)
{
    const QString tail = QStringLiteral("\r\nPlease go to Options and change the colors");
    struct Case {
        int a, b;
        QString text;
    };
    // The order of the rows matters: the last part of the test expects the five messages in this
    // order.
    const Case cases[] = {
        {2, 4, QStringLiteral("Waveform Color and the Back color are the same\r\nYou may not see the wave correctly")},
        {2, 5,
         QStringLiteral("Waveform Color and the Selected area back color are the same\r\n"
                        "You may not see the wave correctly in selected area")},
        {5, 4,
         QStringLiteral("Normal back Color and the Selected area back color are the same\r\n"
                        "You may not see the selected area differently")},
        {10, 4,
         QStringLiteral("Play position indicator Color and the Back color are the same\r\n"
                        "You may not see the play indicator")},
        {10, 5,
         QStringLiteral("Play position indicator Color and Selected area back color are the same\r\n"
                        "You may not see the play indicator in Selected area")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        ObjColors = kDefaults;
        // Only one slot takes over another's colour; the rest keep their defaults, which differ
        // enough for exactly one warning.
        ObjColors[size_t(c.a)] = ObjColors[size_t(c.b)];
        ScriptedResponder r;
        r.answer(vbOK);
        EXPECT_TRUE(ColorClashWarn());
        ASSERT_EQ(r.shown().size(), 1u);
        EXPECT_EQ(r.shown()[0].text, c.text + tail);
        EXPECT_EQ(r.shown()[0].title, QLatin1String(ProgramTitle));
        EXPECT_EQ(r.shown()[0].style, vbOKOnly);
    }

    // All five in their order when slots 2, 4, 5 and 10 coincide.
    ObjColors = kDefaults;
    // All four slots end up with slot 4's colour, which makes every pair in the table clash at
    // once.
    ObjColors[2] = ObjColors[5] = ObjColors[10] = ObjColors[4];
    ScriptedResponder all;
    for (int i = 0; i < 5; ++i)
        all.answer(vbOK);
    EXPECT_TRUE(ColorClashWarn());
    ASSERT_EQ(all.shown().size(), 5u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(all.shown()[i].text, cases[i].text + tail);
}

TEST_F(Colours, NoClashWarningForTheDefaultsOrTheSchemes)
{
    // Has no answers ready, as no message is expected from any of the nine schemes.
    ScriptedResponder none;
    for (int k = 1; k <= 9; ++k) {
        ObjColors = schemeColumn(k);
        EXPECT_FALSE(ColorClashWarn()) << "scheme " << k;
    }
    EXPECT_TRUE(none.shown().empty());

    // Scheme 8 with its normal background set to its selected background.
    ObjColors = schemeColumn(8);
    // 11513775 is scheme 8's slot 5 colour. Slots 2 and 10 still differ from it, so the single
    // answer is enough.
    ObjColors[4] = 11513775;
    ScriptedResponder r;
    r.answer(vbOK);
    EXPECT_TRUE(ColorClashWarn());
    ASSERT_EQ(r.shown().size(), 1u);
    EXPECT_TRUE(r.shown()[0].text.startsWith(QStringLiteral("Normal back Color and the Selected area")));
}

TEST_F(Colours, FirstRunClosedWithoutOkTakesTheDefaults)
{
    FreshChooser();
    // Colours other than the defaults, so that the load itself must put the defaults in place.
    ObjColors = schemeColumn(5);
    QObject context;
    bool checked = false;
    OnChooser(&context, [&](ColorSchemeFrm* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Sonvera Wave Editor - Please choose a color scheme to use"));
        EXPECT_FALSE(Child<QPushButton>(d, QStringLiteral("CancelBtn"))->isVisible());
        EXPECT_TRUE(Child<QPushButton>(d, QStringLiteral("OkBtn"))->isVisible());
        EXPECT_EQ(Child<QPushButton>(d, QStringLiteral("OkBtn"))->x(), 248);
        EXPECT_FALSE(d->windowFlags() & Qt::WindowMinimizeButtonHint);
        // Choosing a preview is not enough: closing without OK must drop scheme 6 and fall back to
        // the defaults.
        QTest::mouseClick(SchemePic(d, 6), Qt::LeftButton);
        d->close();
        checked = true;
    });
    ColorSchemeLoad();
    EXPECT_TRUE(checked);
    EXPECT_EQ(ObjColors, kDefaults);
    EXPECT_EQ(WaveFormDrawStyle, 3);
    EXPECT_EQ(colorKey("WaveFormDrawStyle"), QStringLiteral("3"));
    EXPECT_EQ(colorKey("ColorList"), QStringLiteral("65535,8388863,16777215,7890000,8230500,8421504,16777215,65280,"
                                                    "65535,16711935,16777215,0,8388608,16443367,16777215"));

    // Once written, the next start does not ask again.
    ColorSchemeLoad();
    EXPECT_EQ(ObjColors, kDefaults);
}

// Takes scheme 9 with OK on a first run, then shows the same chooser again in normal mode. The
// chooser stays loaded between the two, which is how its frame can still be around preview 9.
TEST_F(Colours, FirstRunChoiceIsWrittenAndKeptForTheNextShowing)
{
    FreshChooser();
    QObject context;
    OnChooser(&context, [](ColorSchemeFrm* d) {
        QTest::mouseClick(SchemePic(d, 9), Qt::LeftButton);
        QTest::mouseClick(Child<QPushButton>(d, QStringLiteral("OkBtn")), Qt::LeftButton);
    });
    ColorSchemeLoad();
    EXPECT_EQ(ObjColors[4], 0);
    EXPECT_TRUE(colorKey("ColorList").startsWith(QStringLiteral("16777215,12632256,16762566,0,")));
    EXPECT_EQ(colorKey("WaveFormDrawStyle"), QStringLiteral("3"));

    // Shown again from the Options dialog: normal mode, the first choice still framed.
    ColorSchemeFrm* chooser = ColorSchemeFrm::Instance();
    // Set to true beforehand, so the check after Cancel proves that the showing clears it.
    chooser->OkClicked = true;
    chooser->FirstTime = false;
    bool checked = false;
    OnChooser(&context, [&](ColorSchemeFrm* d) {
        EXPECT_EQ(d, chooser);
        EXPECT_EQ(d->windowTitle(), QStringLiteral(" Color Scheme (choose one to use)"));
        auto* cancel = Child<QPushButton>(d, QStringLiteral("CancelBtn"));
        EXPECT_TRUE(cancel->isVisible());
        EXPECT_LT(Child<QPushButton>(d, QStringLiteral("OkBtn"))->geometry().right(), cancel->x());
        EXPECT_EQ(Child<QLabel>(d, QStringLiteral("ChooseLbl"))->geometry(),
                  SchemePic(d, 9)->geometry().adjusted(-7, -7, 7, 7));
        // Picks another scheme before cancelling, so Cancel is tested with a changed choice.
        QTest::mouseClick(SchemePic(d, 2), Qt::LeftButton);
        QTest::mouseClick(cancel, Qt::LeftButton);
        checked = true;
    });
    chooser->ShowModal(nullptr);
    EXPECT_TRUE(checked);
    EXPECT_FALSE(chooser->OkClicked);
    EXPECT_EQ(ColorSchemeFrm::Instance(), chooser) << "Cancel keeps the chooser loaded";
}

TEST_F(Colours, EachPreviewChoosesItsSchemeAndFramesIt)
{
    ColorSchemeFrm* d = FreshChooser();
    auto* frame = Child<QLabel>(d, QStringLiteral("ChooseLbl"));
    Colors chosen{};
    d->ColorSchemeChoose(chosen);
    EXPECT_EQ(chosen, schemeColumn(1)) << "scheme 1 is chosen at load";
    EXPECT_EQ(schemeColumn(1), kDefaults);
    // Counts down because scheme 1 is already chosen at load; starting at 9 makes each click a
    // real change.
    for (int k = 9; k >= 1; --k) {
        SCOPED_TRACE(k);
        QTest::mouseClick(SchemePic(d, k), Qt::LeftButton);
        d->ColorSchemeChoose(chosen);
        EXPECT_EQ(chosen, schemeColumn(k));
        EXPECT_EQ(frame->geometry(), SchemePic(d, k)->geometry().adjusted(-7, -7, 7, 7));
        // Qt paints sibling widgets in child order, so an earlier child lies beneath a later one.
        // The frame is 7 pixels larger on each side and would cover the preview if it came after
        // it.
        EXPECT_LT(d->children().indexOf(frame), d->children().indexOf(SchemePic(d, k))) << "the frame lies behind";
    }
}

// The master picture works as a map from pixel to slot: its 15 colours are all different, so a
// pixel's colour names exactly one slot. Each preview must show its scheme's colour for that slot
// at the same pixel. Scheme 1 could not serve as the map, since white stands in several of its
// slots.
TEST_F(Colours, PreviewsRecolourTheMasterPictureSlotBySlot)
{
    ColorSchemeFrm* d = FreshChooser();
    const QImage master = Child<QLabel>(d, QStringLiteral("MasterPic"))->pixmap().toImage();
    ASSERT_EQ(master.size(), QSize(180, 120));

    // The master picture uses every master colour and no other.
    const Colors masterColors = schemeColumn(0);
    QSet<int32_t> distinct;
    for (int n = 1; n <= ObjColorSlots; ++n)
        distinct.insert(masterColors[size_t(n)]);
    ASSERT_EQ(distinct.size(), ObjColorSlots);
    QSet<int32_t> used;
    // Counts pixels with a colour outside the table; such a pixel would belong to no slot and
    // could not be recoloured.
    int foreign = 0;
    for (int y = 0; y < master.height(); ++y)
        for (int x = 0; x < master.width(); ++x) {
            const int32_t v = RgbValueFromColor(master.pixelColor(x, y));
            used.insert(v);
            foreign += !distinct.contains(v);
        }
    EXPECT_EQ(foreign, 0);
    EXPECT_EQ(used, distinct);

    // The previews appear one per tick; the ticks are made immediate here.
    auto* timer = d->findChild<QTimer*>(QStringLiteral("MakPicTimer"));
    ASSERT_NE(timer, nullptr);
    timer->setInterval(0);
    // Previews are drawn in order, so once the ninth has a picture the first eight have theirs
    // too.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !SchemePic(d, 9)->pixmap().isNull(); }));

    for (int k = 1; k <= 9; ++k) {
        SCOPED_TRACE(k);
        const Colors scheme = schemeColumn(k);
        const QImage preview = SchemePic(d, k)->pixmap().toImage();
        ASSERT_EQ(preview.size(), master.size());
        // Mismatches are counted and checked once per preview, which avoids up to 21600 separate
        // failure messages.
        int wrong = 0;
        for (int y = 0; y < master.height(); ++y)
            for (int x = 0; x < master.width(); ++x) {
                const int32_t m = RgbValueFromColor(master.pixelColor(x, y));
                // Looks up the slot from the master pixel; the scheme's own colours may repeat and
                // could not be traced back.
                int slot = 1;
                while (masterColors[size_t(slot)] != m)
                    ++slot;
                wrong += RgbValueFromColor(preview.pixelColor(x, y)) != scheme[size_t(slot)];
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(Colours, MainWindowColourStepColoursItsNamedControls)
{
    ObjColors = schemeColumn(7);
    QWidget main;
    auto* playPos = new QLabel(&main);
    playPos->setObjectName(QStringLiteral("PlayPosLbl"));
    auto* status = new QWidget(&main);
    status->setObjectName(QStringLiteral("StatusFramePic"));
    auto* hint = new QLabel(status);
    hint->setObjectName(QStringLiteral("StatusGuidsLbl"));
    auto* pos3 = new QLabel(&main);
    pos3->setObjectName(QStringLiteral("DisplayPos2Lbl(3)"));
    auto* meter = new QWidget(&main);
    meter->setObjectName(QStringLiteral("DispFrqVolPic"));

    MotherFrmSetObjectColors(&main);

    const QColor text = ColorFromRgbValue(16747718), back = ColorFromRgbValue(12255326);
    EXPECT_EQ(playPos->palette().color(QPalette::Window), back);
    EXPECT_EQ(playPos->palette().color(QPalette::WindowText), text);
    // A plain child widget does not paint its palette's window colour unless this is on, so
    // setting the palette alone would leave the background unchanged.
    EXPECT_TRUE(playPos->autoFillBackground());
    EXPECT_EQ(status->palette().color(QPalette::Window), back);
    EXPECT_EQ(hint->palette().color(QPalette::WindowText), text);
    EXPECT_FALSE(hint->autoFillBackground()) << "the hint label shows the strip's background";
    EXPECT_EQ(pos3->palette().color(QPalette::Window), back);
    EXPECT_EQ(pos3->palette().color(QPalette::WindowText), text);
    EXPECT_EQ(meter->palette().color(QPalette::Window), ColorFromRgbValue(12618840));
}

} // namespace
