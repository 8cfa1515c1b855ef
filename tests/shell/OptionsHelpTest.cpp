#include "document/Monks.h"
#include "document/SettingsGlobals.h"
#include "platform/Dialogs.h"
#include "platform/ServicesOverride.h"
#include "platform/System.h"
#include "shell/ButtonPictureEngine.h"
#include "shell/ColorSchemeFrm.h"
#include "shell/GuideMessages.h"
#include "shell/HelpFrm.h"
#include "shell/MotherFrm.h"
#include "shell/ObjColors.h"
#include "shell/OptionsFrm.h"
#include "shell/PictureButton.h"
#include "shell/ShellServices.h"
#include "shell/ToolsHelpCommands.h"
#include "shell/UserGuideFrm.h"
#include "storage/STD1.h"

#include "../support/PlatformWording.h"
#include "../support/ScriptedMainHost.h"
#include "../support/ModalDialogs.h"
#include "../support/ScriptedResponder.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QMdiArea>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#ifndef SV_HELP_SOURCE_DIR
#error "SV_HELP_SOURCE_DIR names the folder of the help page sources"
#endif

namespace {

const char* const CrLf = "\r\n";

QString GuideIni() { return sys::SettingsDir() + QStringLiteral("/UserGuide.ini"); }

// Every key of the settings file as "Section/Key" -> value.
QMap<QString, QString> IniEntries()
{
    QMap<QString, QString> out;
    QFile f(ProgramIniPath());
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return out;
    QString section;
    for (QString line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0)
            out.insert(section + QLatin1Char('/') + line.left(eq), line.mid(eq + 1));
    }
    return out;
}

class RecordingStatusLine : public StatusLineView {
public:
    void SetStatusGuideText(const QString& text) override { texts.append(text); }
    QStringList texts;
};

// Sets an environment variable for the life of the object.
class EnvVar {
public:
    EnvVar(const char* name, const QByteArray& value) : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~EnvVar()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

template <class T>
T* Child(QObject* parent, const QString& name)
{
    T* c = parent->findChild<T*>(name);
    EXPECT_NE(c, nullptr) << name.toStdString();
    return c;
}

QString Indexed(const char* name, int i) { return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(i); }

void MoveOver(QWidget* w, QPoint local)
{
    QMouseEvent e(QEvent::MouseMove, QPointF(local), QPointF(w->mapToGlobal(local)), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void ResetHooks() { MainHooks::Clear(); }

// Slots 1 and 3 in use, 2 free.
void TwoDocumentsAroundAFreeSlot()
{
    MonksReset();
    for (int i = 1; i <= 3; ++i)
        Monks[size_t(MonkAppend())].SlotFree = i == 2;
    ActiveMonkNo = 1;
}

class OptionsHelp : public ::testing::Test {
protected:
    ServicesOverride<ShellServices> shellServices{shell::Services()};
    void SetUp() override
    {
        ASSERT_TRUE(runtimeDir.isValid());
        ASSERT_TRUE(scratch.isValid());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir.path()));
        QFile::remove(ProgramIniPath());
        QFile::remove(GuideIni());
        ResetGlobals();
        MonksReset();
        ResetHooks();
        main = MakeMain();
        shellServices->statusLine = &status;
    }

    void TearDown() override
    {
        if (HelpFrm* h = HelpFrm::Loaded())
            h->hide();
        main.reset();
        ResetHooks();
        MonksReset();
        QFile::remove(ProgramIniPath());
        QFile::remove(GuideIni());
    }

    ScriptedMainHost host;

    void ResetGlobals()
    {
        LoopOn = false;
        QuickPlay = true;
        TempoFor = 1;
        TempoRev = 1;
        ShowNewUserGuide = true;
        WaveFormDrawStyle = 3;
        for (int n = 1; n <= ObjColorSlots; ++n) {
            ObjColors[size_t(n)] = DefaultObjColor(n);
            ObjColorOrder[size_t(n)] = n;
        }
        TempRootDir = scratch.path();
    }

    static std::unique_ptr<MotherFrm> MakeMain()
    {
        auto w = std::make_unique<MotherFrm>();
        const QRect screen(0, 0, 1280, 800);
        w->PlacementScreen = [screen] { return screen; };
        w->Engine()->ScreenRect = [screen] { return screen; };
        w->Engine()->CursorPos = [] { return QPoint(200, 200); };
        w->Load();
        return w;
    }

    UserGuideFrm* GuideWindow() const
    {
        for (UserGuideFrm* g : main->findChildren<UserGuideFrm*>())
            if (!g->Unloaded())
                return g;
        return nullptr;
    }

    static void SelectSlot(OptionsFrm& d, int32_t slot)
    {
        QListWidget* list = Child<QListWidget>(&d, QStringLiteral("ColorNmLst"));
        for (int row = 0; row < list->count(); ++row)
            if (list->item(row)->data(Qt::UserRole).toInt() == slot)
                list->setCurrentRow(row);
    }

    static void Click(QWidget* d, const QString& name) { Child<QPushButton>(d, name)->click(); }

    QTemporaryDir runtimeDir;
    QTemporaryDir scratch;
    std::unique_ptr<MotherFrm> main;
    RecordingStatusLine status;
};

// ---------------------------------------------------------------- Options dialog

TEST_F(OptionsHelp, OpeningShowsTheCurrentSettings)
{
    struct Case {
        bool loop, quick;
        double tempoFor, tempoRev;
        int32_t style;
        bool guides;
        const char* forText;
        const char* revText;
        int guideOption;
    };
    const Case cases[] = {
        {true, false, 0.5, 2.0, 5, false, "50.0", "200.0", 0},
        {false, true, 0.1, 1.0, 1, true, "10.0", "100.0", 1},
        {false, false, 0.05, 1.234, 3, true, "05.0", "123.4", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.forText);
        LoopOn = c.loop;
        QuickPlay = c.quick;
        TempoFor = c.tempoFor;
        TempoRev = c.tempoRev;
        WaveFormDrawStyle = c.style;
        ShowNewUserGuide = c.guides;
        OptionsFrm d(main.get());
        EXPECT_EQ(d.windowTitle(), QStringLiteral(" Options"));
        EXPECT_EQ(d.size(), QSize(374, 285));
        EXPECT_EQ(Child<QCheckBox>(&d, QStringLiteral("LoopPlay_Chk"))->isChecked(), c.loop);
        EXPECT_EQ(Child<QCheckBox>(&d, QStringLiteral("QuickPlayChk"))->isChecked(), c.quick);
        EXPECT_EQ(Child<QLineEdit>(&d, QStringLiteral("TempoTxt(1)"))->text(), QLatin1String(c.forText));
        EXPECT_EQ(Child<QLineEdit>(&d, QStringLiteral("TempoTxt(2)"))->text(), QLatin1String(c.revText));
        EXPECT_EQ(Child<QComboBox>(&d, QStringLiteral("DispStylCmb"))->currentIndex(), c.style - 1);
        EXPECT_EQ(Child<QComboBox>(&d, QStringLiteral("DispStylCmb"))->currentText(), WaveFormDrawStyleNames[size_t(c.style)]);
        EXPECT_TRUE(Child<QRadioButton>(&d, Indexed("Guide_Option", c.guideOption))->isChecked());
        EXPECT_EQ(Child<QLineEdit>(&d, QStringLiteral("TempPathTxt"))->text(), TempRootDir);
    }
}

TEST_F(OptionsHelp, ColourListFollowsTheListOrderAndStartsOnItsFirstItem)
{
    for (int n = 1; n <= ObjColorSlots; ++n)
        ObjColorOrder[size_t(n)] = ObjColorSlots + 1 - n;
    ObjColors[15] = 0x123456;
    OptionsFrm d(main.get());
    QListWidget* list = Child<QListWidget>(&d, QStringLiteral("ColorNmLst"));
    ASSERT_EQ(list->count(), ObjColorSlots);
    for (int row = 0; row < ObjColorSlots; ++row) {
        EXPECT_EQ(list->item(row)->text(), ObjColorNames[size_t(ObjColorSlots - row)]) << row;
        EXPECT_EQ(list->item(row)->data(Qt::UserRole).toInt(), ObjColorSlots - row) << row;
    }
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(d.WorkColors, ObjColors);
    EXPECT_TRUE(Child<QPushButton>(&d, QStringLiteral("ColorBtn"))->styleSheet().contains(QLatin1String("#563412")))
        << "the button shows the first item's colour";
}

TEST_F(OptionsHelp, TabStripShowsOnlyThePageOfTheSelectedTab)
{
    OptionsFrm d(main.get());
    QTabBar* tabs = Child<QTabBar>(&d, QStringLiteral("TabStrip1"));
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Play Sound"));
    EXPECT_EQ(tabs->tabText(3), QStringLiteral("User Guide"));
    for (int tab : {-1, 2, 1, 3, 0}) {
        if (tab >= 0)
            tabs->setCurrentIndex(tab);
        const int shown = tab < 0 ? 1 : tab + 1;
        for (int page = 1; page <= 4; ++page)
            EXPECT_EQ(Child<QWidget>(&d, Indexed("TabFrame", page))->isVisibleTo(&d), page == shown)
                << "tab " << tab << " page " << page;
    }
}

TEST_F(OptionsHelp, EveryCaptionFitsTheFixedSize)
{
    OptionsFrm d(main.get());
    QWidget* colourDialog = Child<QWidget>(&d, QStringLiteral("CmnDialog1"));
    QTabBar* tabs = Child<QTabBar>(&d, QStringLiteral("TabStrip1"));
    EXPECT_LE(tabs->sizeHint().width(), tabs->width()) << "all four tabs show without scrolling";
    int checked = 0;
    for (QWidget* w : d.findChildren<QWidget*>()) {
        if (colourDialog->isAncestorOf(w))
            continue;
        int needed = 0;
        QString text;
        if (auto* l = qobject_cast<QLabel*>(w); l && !l->wordWrap() && !l->text().isEmpty()) {
            text = l->text();
            needed = l->sizeHint().width();
        } else if (auto* b = qobject_cast<QPushButton*>(w); b && !b->text().isEmpty()) {
            text = b->text();
            needed = b->fontMetrics().horizontalAdvance(text) + 8;
        } else if (auto* b = qobject_cast<QAbstractButton*>(w); b && !b->text().isEmpty()) {
            text = b->text();
            needed = b->sizeHint().width();
        } else {
            continue;
        }
        ++checked;
        EXPECT_LE(needed, w->width()) << text.toStdString();
        EXPECT_TRUE(d.rect().contains(QRect(w->mapTo(&d, QPoint(0, 0)), w->size()))) << text.toStdString();
    }
    EXPECT_GT(checked, 20);
}

TEST_F(OptionsHelp, SoundDriverTextsNameTheSdlPlayersNotWindowsParts)
{
    OptionsFrm d(main.get());
    EXPECT_EQ(Child<QGroupBox>(&d, QStringLiteral("SoundDriverFrame"))->title(), QStringLiteral("Sound Driver (and SDL2)"));
    EXPECT_EQ(Child<QPushButton>(&d, QStringLiteral("SoundDriverBtn(2)"))->text(), QStringLiteral("Check SDL2"));
    QStringList labels;
    for (QLabel* l : d.findChildren<QLabel*>())
        labels << l->text();
    for (const char* text : {"Tempo will work if the callback player is used.",
                             "(Green = Using callback player, Gray = Using queue player, Red = Off / Fail)"})
        EXPECT_TRUE(labels.contains(QLatin1String(text))) << text;
    EXPECT_EQ(TextsNamingWindowsParts(&d), QStringList());
}

TEST_F(OptionsHelp, HelpPagesNameNoWindowsParts)
{
    const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    for (const QString& page : HelpFrm::Pages()) {
        QFile f(QStringLiteral(":/help/") + page);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << page.toStdString();
        const QString text = QString::fromUtf8(f.readAll()).remove(tag);
        EXPECT_EQ(WindowsPartsNamedIn(text), QStringList()) << page.toStdString();
    }
}

TEST_F(OptionsHelp, OkWritesExactlyTheChangedSettings)
{
    // The guide shows only beside the main window it belongs to.
    main->show();
    const QString other = scratch.path() + QStringLiteral("/other");
    ASSERT_TRUE(QDir().mkpath(other));
    const QString link = scratch.path() + QStringLiteral("/link");
    ASSERT_TRUE(QFile::link(scratch.path(), link));
    const QString missing = scratch.path() + QStringLiteral("/missing");
    std::vector<int32_t> textColourSlots;
    const QString defaultList = QStringLiteral("65535,8388863,16777215,7890000,8230500,8421504,16777215,65280,65535,"
                                               "16711935,16777215,0,8388608,16443367,16777215");

    auto text = [](OptionsFrm& d, const char* name, const QString& value) {
        Child<QLineEdit>(&d, QLatin1String(name))->setText(value);
    };
    auto check = [](OptionsFrm& d, const QString& name) { Child<QAbstractButton>(&d, name)->click(); };

    struct Case {
        const char* name;
        std::function<void()> before;
        std::function<void(OptionsFrm&)> change;
        QMap<QString, QString> writes; // beyond the keys every OK writes
        QStringList messages;
        std::function<void()> after;
    };
    const Case cases[] = {
        {"untouched", [] {}, [](OptionsFrm&) {}, {}, {},
         [] {
             EXPECT_EQ(TempoFor, 1.0);
             EXPECT_EQ(TempoRev, 1.0);
             EXPECT_EQ(WaveFormDrawStyle, 3);
         }},
        {"quick play off", [] {}, [&](OptionsFrm& d) { check(d, QStringLiteral("QuickPlayChk")); },
         {{"Setting/QuickPlay", "0"}}, {}, [] { EXPECT_FALSE(QuickPlay); }},
        {"loop on", [] {}, [&](OptionsFrm& d) { check(d, QStringLiteral("LoopPlay_Chk")); },
         {{"Setting/LoopOn", "1"}}, {}, [] { EXPECT_TRUE(LoopOn); }},
        {"tempos outside 10 to 200", [] {},
         [&](OptionsFrm& d) {
             text(d, "TempoTxt(1)", QStringLiteral("5"));
             text(d, "TempoTxt(2)", QStringLiteral("250"));
         },
         {}, {},
         [] {
             EXPECT_DOUBLE_EQ(TempoFor, 0.1);
             EXPECT_DOUBLE_EQ(TempoRev, 2.0);
         }},
        {"tempo without a number", [] {},
         [&](OptionsFrm& d) {
             text(d, "TempoTxt(1)", QStringLiteral("fast"));
             text(d, "TempoTxt(2)", QStringLiteral(" 150.5%"));
         },
         {}, {},
         [] {
             EXPECT_DOUBLE_EQ(TempoFor, 0.1);
             EXPECT_DOUBLE_EQ(TempoRev, 1.505);
         }},
        {"draw style", [] {}, [](OptionsFrm& d) { Child<QComboBox>(&d, QStringLiteral("DispStylCmb"))->setCurrentIndex(0); },
         {{"Color/WaveFormDrawStyle", "1"}}, {}, [] { EXPECT_EQ(WaveFormDrawStyle, 1); }},
        {"default colour of slot 14",
         [&] {
             ObjColors[14] = 255;
             TwoDocumentsAroundAFreeSlot();
             textColourSlots.clear();
             MainHooks::WavePicturesTextColor = [&](int32_t slot) { textColourSlots.push_back(slot); };
         },
         [&](OptionsFrm& d) {
             SelectSlot(d, 14);
             Click(&d, QStringLiteral("ColorPresetBtn(1)"));
         },
         {{"Color/ColorList", defaultList}}, {},
         [&] {
             EXPECT_EQ(ObjColors[14], 16443367);
             EXPECT_EQ(textColourSlots, (std::vector<int32_t>{1, 3}));
             MainHooks::WavePicturesTextColor = nullptr;
             MonksReset();
         }},
        {"colour set back to the one in use", [] { ObjColors[14] = 255; },
         [&](OptionsFrm& d) {
             SelectSlot(d, 14);
             Click(&d, QStringLiteral("ColorPresetBtn(1)"));
             EXPECT_EQ(d.WorkColors[14], 16443367);
             Click(&d, QStringLiteral("ColorPresetBtn(2)"));
         },
         {}, {}, [] { EXPECT_EQ(ObjColors[14], 255); }},
        {"no guides", [] {}, [&](OptionsFrm& d) { check(d, QStringLiteral("Guide_Option(0)")); },
         {{"General/ShowNewUserGuide", "0"}}, {}, [] { EXPECT_FALSE(ShowNewUserGuide); }},
        {"all guides once again",
         [] {
             ShowNewUserGuide = false;
             IniFileWrite(QStringLiteral("I Know"), QStringLiteral("a tip"), QStringLiteral("Yes"),
                          QStringLiteral("UserGuide.ini"));
         },
         [&](OptionsFrm& d) { check(d, QStringLiteral("Guide_Option(2)")); }, {}, {},
         [] {
             EXPECT_TRUE(ShowNewUserGuide);
             EXPECT_FALSE(QFile::exists(GuideIni())) << "no tip counts as known any more";
         }},
        {"normal guides keep the known tips",
         [] {
             ShowNewUserGuide = false;
             IniFileWrite(QStringLiteral("I Know"), QStringLiteral("a tip"), QStringLiteral("Yes"),
                          QStringLiteral("UserGuide.ini"));
         },
         [&](OptionsFrm& d) { check(d, QStringLiteral("Guide_Option(1)")); }, {}, {},
         [] {
             EXPECT_TRUE(ShowNewUserGuide);
             EXPECT_TRUE(QFile::exists(GuideIni()));
         }},
        {"new temporary folder", [] {}, [&](OptionsFrm& d) { text(d, "TempPathTxt", other + QLatin1Char('/')); },
         {{"General/TmpDir0", other}},
         {QStringLiteral("New path for temporary files will be used") + QLatin1String(CrLf)
          + QStringLiteral("after you restart Sonvera Wave Editor")},
         [&] { EXPECT_EQ(TempRootDir, scratch.path()) << "it takes effect at the next start"; }},
        {"current folder with a trailing slash", [] {},
         [&](OptionsFrm& d) { text(d, "TempPathTxt", scratch.path() + QLatin1Char('/')); }, {}, {}, [] {}},
        {"current folder through a link", [] {}, [&](OptionsFrm& d) { text(d, "TempPathTxt", link); }, {}, {}, [] {}},
        {"missing folder", [] {}, [&](OptionsFrm& d) { text(d, "TempPathTxt", missing); }, {},
         {QStringLiteral("New path for temporary files") + QLatin1String(CrLf) + missing + QLatin1String(CrLf)
          + QStringLiteral("does not exists")},
         [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetGlobals();
        QFile::remove(GuideIni());
        c.before();
        // A tip on show, which OK leaves on the screen with guides on only.
        const bool guides = ShowNewUserGuide;
        ShowNewUserGuide = true;
        UserGuideShow(QStringLiteral("A tip on show"), QString(), true);
        ShowNewUserGuide = guides;
        OptionsFrm d(main.get());
        const QMap<QString, QString> before = IniEntries();
        c.change(d);
        ScriptedResponder r;
        for (int i = 0; i < c.messages.size(); ++i)
            r.answer(vbOK);
        Click(&d, QStringLiteral("OKBtn"));

        QMap<QString, QString> expected = before;
        expected.insert(QStringLiteral("Setting/LoopOn"), QStringLiteral("0"));
        expected.insert(QStringLiteral("Setting/QuickPlay"), QStringLiteral("1"));
        expected.insert(QStringLiteral("General/ShowNewUserGuide"), QStringLiteral("1"));
        for (auto it = c.writes.begin(); it != c.writes.end(); ++it)
            expected.insert(it.key(), it.value());
        EXPECT_EQ(IniEntries(), expected);
        QStringList shown;
        for (const auto& s : r.shown())
            shown << s.text;
        EXPECT_EQ(shown, c.messages);
        EXPECT_EQ(d.result(), QDialog::Accepted);
        UserGuideFrm* guide = GuideWindow();
        ASSERT_NE(guide, nullptr) << "OK loads the guide window";
        EXPECT_EQ(guide->isHidden(), !ShowNewUserGuide);
        c.after();
    }
}

TEST_F(OptionsHelp, CancelAndTheCloseButtonApplyNothing)
{
    const QString other = scratch.path() + QStringLiteral("/other");
    ASSERT_TRUE(QDir().mkpath(other));
    TwoDocumentsAroundAFreeSlot();
    int textColourCalls = 0;
    MainHooks::WavePicturesTextColor = [&](int32_t) { ++textColourCalls; };
    const struct {
        const char* name;
        std::function<void(OptionsFrm&)> close;
    } closers[] = {
        {"Cancel", [](OptionsFrm& d) { Click(&d, QStringLiteral("CancelBtn")); }},
        {"close button", [](OptionsFrm& d) { d.close(); }},
    };
    for (const auto& closer : closers) {
        SCOPED_TRACE(closer.name);
        ResetGlobals();
        IniFileWrite(QStringLiteral("I Know"), QStringLiteral("a tip"), QStringLiteral("Yes"), QStringLiteral("UserGuide.ini"));
        const auto colors = ObjColors;
        OptionsFrm d(main.get());
        d.show();
        const QMap<QString, QString> before = IniEntries();
        Child<QCheckBox>(&d, QStringLiteral("QuickPlayChk"))->click();
        Child<QCheckBox>(&d, QStringLiteral("LoopPlay_Chk"))->click();
        Child<QLineEdit>(&d, QStringLiteral("TempoTxt(1)"))->setText(QStringLiteral("50"));
        Child<QLineEdit>(&d, QStringLiteral("TempoTxt(2)"))->setText(QStringLiteral("150"));
        Child<QComboBox>(&d, QStringLiteral("DispStylCmb"))->setCurrentIndex(4);
        SelectSlot(d, 2);
        Click(&d, QStringLiteral("ColorPresetBtn(1)"));
        d.WorkColors[3] = 0x010203;
        Child<QRadioButton>(&d, QStringLiteral("Guide_Option(2)"))->click();
        Child<QLineEdit>(&d, QStringLiteral("TempPathTxt"))->setText(other);
        closer.close(d);

        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.result(), QDialog::Rejected);
        EXPECT_EQ(IniEntries(), before);
        EXPECT_TRUE(QuickPlay);
        EXPECT_FALSE(LoopOn);
        EXPECT_EQ(TempoFor, 1.0);
        EXPECT_EQ(TempoRev, 1.0);
        EXPECT_EQ(WaveFormDrawStyle, 3);
        EXPECT_EQ(ObjColors, colors);
        EXPECT_TRUE(ShowNewUserGuide);
        EXPECT_TRUE(QFile::exists(GuideIni()));
        EXPECT_EQ(textColourCalls, 0);
    }
}

TEST_F(OptionsHelp, AFailingStepIsReportedAndEndsTheApplying)
{
    // A folder where the settings file should be makes every write fail, also for root.
    ASSERT_TRUE(QFile::remove(ProgramIniPath()) || !QFile::exists(ProgramIniPath()));
    ASSERT_TRUE(QDir().mkpath(ProgramIniPath()));
    OptionsFrm d(main.get());
    Child<QCheckBox>(&d, QStringLiteral("LoopPlay_Chk"))->click();
    Child<QLineEdit>(&d, QStringLiteral("TempoTxt(1)"))->setText(QStringLiteral("50"));
    Child<QRadioButton>(&d, QStringLiteral("Guide_Option(0)"))->click();
    ScriptedResponder r;
    r.answer(vbOK);
    r.answer(vbOK);
    d.UpdateEditings();
    QDir(ProgramIniPath()).removeRecursively();

    // The folder is named once as a settings file that is not used, then the failed step.
    ASSERT_EQ(r.shown().size(), 2u) << r.texts().toStdString();
    EXPECT_TRUE(r.shown()[0].text.startsWith(QStringLiteral("The settings file \"") + ProgramIniPath()
                                             + QStringLiteral("\" was ignored: not an ordinary file (a folder)")))
        << r.shown()[0].text.toStdString();
    EXPECT_EQ(r.shown()[1].text, QStringLiteral("The settings file could not be written: ") + ProgramIniPath());
    EXPECT_EQ(r.shown()[1].style, int(vbOKOnly));
    EXPECT_TRUE(LoopOn) << "the step before the failure stays applied";
    EXPECT_EQ(TempoFor, 1.0) << "the steps after it are skipped";
    EXPECT_TRUE(ShowNewUserGuide);
}

TEST_F(OptionsHelp, SoundDriverStatusFollowsTheDriverState)
{
    struct Case {
        int32_t state;
        int image;
        bool putOn, putOff;
    };
    const Case cases[] = {{1, 1, false, true}, {2, 2, true, true}, {0, 0, true, false}, {-1, 0, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        MainHooks::SoundDriverState = [&c] { return c.state; };
        OptionsFrm d(main.get());
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Child<QLabel>(&d, Indexed("DSoundOnImg", i))->isVisibleTo(&d), i == c.image) << i;
        EXPECT_EQ(Child<QPushButton>(&d, QStringLiteral("SoundDriverBtn(1)"))->isEnabled(), c.putOn);
        EXPECT_EQ(Child<QPushButton>(&d, QStringLiteral("SoundDriverBtn(0)"))->isEnabled(), c.putOff);
    }
    // Without a driver switch the driver reads as off.
    MainHooks::SoundDriverState = nullptr;
    OptionsFrm d(main.get());
    EXPECT_TRUE(Child<QLabel>(&d, QStringLiteral("DSoundOnImg(0)"))->isVisibleTo(&d));
}

TEST_F(OptionsHelp, SoundDriverButtonsSwitchAtOnceAndShowTheNewState)
{
    int32_t state = 0;
    std::vector<int16_t> switched;
    MainHooks::SoundDriverState = [&] { return state; };
    MainHooks::SoundDriverSwitch = [&](int16_t onOff) {
        switched.push_back(onOff);
        EXPECT_NE(QApplication::overrideCursor(), nullptr) << "the hourglass shows while switching";
        state = onOff == -1 ? 2 : 0;
    };
    OptionsFrm d(main.get());
    Click(&d, QStringLiteral("SoundDriverBtn(1)"));
    EXPECT_TRUE(Child<QLabel>(&d, QStringLiteral("DSoundOnImg(2)"))->isVisibleTo(&d));
    EXPECT_TRUE(Child<QPushButton>(&d, QStringLiteral("SoundDriverBtn(0)"))->isEnabled());
    Click(&d, QStringLiteral("SoundDriverBtn(0)"));
    EXPECT_TRUE(Child<QLabel>(&d, QStringLiteral("DSoundOnImg(0)"))->isVisibleTo(&d));
    EXPECT_FALSE(Child<QPushButton>(&d, QStringLiteral("SoundDriverBtn(0)"))->isEnabled());
    EXPECT_EQ(switched, (std::vector<int16_t>{-1, 0}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // The sound system check reports in a box and leaves the driver alone.
    EnvVar driver("SDL_AUDIODRIVER", "dummy");
    ScriptedResponder r;
    r.answer(vbOK);
    Click(&d, QStringLiteral("SoundDriverBtn(2)"));
    EXPECT_EQ(r.shown().size(), 1u);
    EXPECT_EQ(switched.size(), 2u);

    // Cancel keeps what the buttons did.
    d.reject();
    EXPECT_EQ(state, 0);
}

TEST_F(OptionsHelp, ColourButtonTakesTheColourDialogsAnswer)
{
    const QColor picked(1, 2, 3);
    const struct {
        const char* name;
        bool accept;
        int32_t expected;
    } cases[] = {
        {"OK", true, 0x030201},
        {"Cancel", false, DefaultObjColor(2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OptionsFrm d(main.get());
        SelectSlot(d, 2);
        QColor initial;
        OnModal<QColorDialog>(&d, [&](QColorDialog* dlg) {
            EXPECT_EQ(dlg->objectName(), QStringLiteral("CmnDialog1"));
            initial = dlg->currentColor();
            dlg->setCurrentColor(picked);
            if (c.accept)
                dlg->accept();
            else
                dlg->reject();
        });
        Click(&d, QStringLiteral("ColorBtn"));
        EXPECT_EQ(initial, ColorFromRgbValue(DefaultObjColor(2)));
        EXPECT_EQ(d.WorkColors[2], c.expected);
        EXPECT_EQ(ObjColors[2], DefaultObjColor(2)) << "only OK of the Options applies it";
        EXPECT_TRUE(Child<QPushButton>(&d, QStringLiteral("ColorBtn"))
                        ->styleSheet()
                        .contains(ColorFromRgbValue(c.expected).name()));
    }
}

TEST_F(OptionsHelp, ChooseSchemeReplacesEveryWorkingColour)
{
    const struct {
        const char* name;
        bool ok;
    } cases[] = {{"OK", true}, {"Cancel", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OptionsFrm d(main.get());
        const int32_t style = Child<QComboBox>(&d, QStringLiteral("DispStylCmb"))->currentIndex();
        OnModal<ColorSchemeFrm>(&d, [&](ColorSchemeFrm* chooser) {
            EXPECT_FALSE(chooser->FirstTime);
            EXPECT_TRUE(Child<QPushButton>(chooser, QStringLiteral("CancelBtn"))->isVisible());
            QTest::mouseClick(Child<QLabel>(chooser, QStringLiteral("SchemePic(4)")), Qt::LeftButton);
            QTest::mouseClick(Child<QPushButton>(chooser, c.ok ? QStringLiteral("OkBtn") : QStringLiteral("CancelBtn")),
                              Qt::LeftButton);
        });
        Click(&d, QStringLiteral("ColorPresetBtn(0)"));
        std::array<int32_t, ObjColorSlots + 1> expected = ObjColors;
        if (c.ok)
            ColorSchemeFrm::Instance()->ColorSchemeChoose(expected);
        EXPECT_EQ(d.WorkColors, expected);
        if (c.ok) {
            EXPECT_NE(expected, ObjColors) << "scheme 4 differs from the defaults";
        }
        EXPECT_EQ(Child<QComboBox>(&d, QStringLiteral("DispStylCmb"))->currentIndex(), style);
    }
}

TEST_F(OptionsHelp, GuideSampleShowsItsTipEvenWithGuidesOff)
{
    const QString tip = QStringLiteral("This kind of yellow boxes will pop up at many places to guide you.");
    ShowNewUserGuide = false;
    IniFileWrite(QStringLiteral("I Know"), tip.left(50), QStringLiteral("Yes"), QStringLiteral("UserGuide.ini"));
    main->show();
    OptionsFrm d(main.get());
    Child<QTabBar>(&d, QStringLiteral("TabStrip1"))->setCurrentIndex(3);
    QTest::mouseClick(Child<QLabel>(&d, QStringLiteral("GuideImg")), Qt::LeftButton);
    UserGuideFrm* guide = GuideWindow();
    ASSERT_NE(guide, nullptr);
    EXPECT_FALSE(guide->isHidden());
    EXPECT_EQ(guide->ShortText1, tip.left(50));
    EXPECT_FALSE(ShowNewUserGuide) << "the switch is restored";
}

TEST_F(OptionsHelp, StatusHintsOfTheControls)
{
    MainHooks::SoundDriverState = [] { return 2; }; // both driver buttons enabled
    OptionsFrm d(main.get());
    d.show();
    QTabBar* tabs = Child<QTabBar>(&d, QStringLiteral("TabStrip1"));
    const QString unchanged = QStringLiteral("<unchanged>");
    struct Case {
        int tab;
        QString control;
        QPoint at; // (-1, -1): the control's centre
        QString hint;
    };
    const QPoint centre(-1, -1);
    const Case cases[] = {
        {0, QStringLiteral("LoopPlay_Chk"), centre,
         QStringLiteral("Check \"ON\" to keep playing the sound continuously")},
        {0, QStringLiteral("SoundDriverBtn(0)"), centre, QStringLiteral("Click to put OFF the Sound driver.")},
        {0, QStringLiteral("SoundDriverBtn(1)"), centre, QStringLiteral("Click to put ON the Sound driver.")},
        {0, QStringLiteral("SoundDriverBtn(2)"), centre, QStringLiteral("Click to check the SDL2 sound system in this PC.")},
        {0, QStringLiteral("DSoundOnImg(2)"), centre,
         QStringLiteral("Status of Sound driver. (Green=callback player, Gray=queue player, Red=Off/Fail). Use ON/OFF "
                        "buttons if needed.")},
        {0, QStringLiteral("SoundDriverFrame"), QPoint(3, 80), QString()},
        {0, QStringLiteral("TabFrame(1)"), QPoint(358, 100), QString()},
        {0, QStringLiteral("TabStrip1"), QPoint(358, 5), QString()},
        {0, QStringLiteral("QuickPlayChk"), centre, unchanged},
        {1, QStringLiteral("ColorBtn"), centre, QStringLiteral("Click here to choose a color")},
        {1, QStringLiteral("ColorNmLst"), centre, QStringLiteral("Choose an item here and choose a color")},
        {1, QStringLiteral("ColorPresetBtn(0)"), centre, QStringLiteral("Click to set all colors to default colors")},
        {1, QStringLiteral("ColorPresetBtn(1)"), centre,
         QStringLiteral("Click to set this (one) color to default color")},
        {1, QStringLiteral("ColorPresetBtn(2)"), centre,
         QStringLiteral("Click to set this (one) color to current color")},
        {3, QStringLiteral("Guide_Option(1)"), centre,
         QStringLiteral("Choose your option. Better to leave it as normal. New user should get more guide boxes, "
                        "which is unnessory for experienced user.")},
        {2, QStringLiteral("DiskFrame"), QPoint(3, 140), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control.toStdString());
        tabs->setCurrentIndex(c.tab);
        QWidget* w = Child<QWidget>(&d, c.control);
        if (auto* list = qobject_cast<QListWidget*>(w))
            w = list->viewport();
        StatusGuideShow(unchanged);
        MoveOver(w, c.at == centre ? w->rect().center() : c.at);
        EXPECT_EQ(status.texts.last(), c.hint);
    }

    // A click on a plain label clears the hint.
    tabs->setCurrentIndex(0);
    QLabel* label = nullptr;
    for (QLabel* l : d.findChildren<QLabel*>())
        if (l->text() == QLatin1String("Status:"))
            label = l;
    ASSERT_NE(label, nullptr);
    StatusGuideShow(unchanged);
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_EQ(status.texts.last(), QString());
}

// ---------------------------------------------------------------- help window

struct PageCase {
    const char* page;
    const char* heading;
};

TEST_F(OptionsHelp, TopicsOpenTheirPages)
{
    const struct {
        int topic;
        PageCase expected;
    } cases[] = {
        {HelpTopicMain, {"index.html", "Sonvera Wave Editor Help"}},
        {HelpTopicHowToSelect, {"select.html", "How to select"}},
        {HelpTopicFaq, {"faq.html", "How to .. ? (FAQ)"}},
        {HelpTopicEncoders, {"encoders.html", "MP3 and WMA: the encoder programs"}},
        {HelpTopicRecorder, {"recorder.html", "Recording"}},
        {HelpTopicBookmarks, {"bookmarks.html", "Bookmarks"}},
        {HelpTopicFeatures, {"features.html", "Program Features"}},
        {HelpTopicLicence, {"licence.html", "End Users License Agreement"}},
        {4711, {"index.html", "Sonvera Wave Editor Help"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.topic);
        HelpShowTopic(c.topic);
        HelpFrm* help = HelpFrm::Loaded();
        ASSERT_NE(help, nullptr);
        EXPECT_TRUE(help->isVisible());
        EXPECT_EQ(help->Browser()->source(), QUrl(QStringLiteral("qrc:/help/") + QLatin1String(c.expected.page)));
        EXPECT_EQ(help->Browser()->documentTitle(), QLatin1String(c.expected.heading));
        EXPECT_TRUE(help->Browser()->toPlainText().contains(QLatin1String(c.expected.heading)));
    }
    HelpShowPage(QStringLiteral("no-such-page.html"));
    EXPECT_EQ(HelpFrm::Loaded()->Browser()->source(), QUrl(QStringLiteral("qrc:/help/index.html")));
}

TEST_F(OptionsHelp, HelpMenuItemsOpenTheirPages)
{
    InstallToolsHelpCommands(main.get());
    const struct {
        const char* action;
        PageCase expected;
    } cases[] = {
        {"Help_Mnu(0)", {"index.html", "Sonvera Wave Editor Help"}},
        {"Help_Mnu(1)", {"faq.html", "How to .. ? (FAQ)"}},
        {"Help_Mnu(2)", {"features.html", "Program Features"}},
        {"Help_Mnu(3)", {"licence.html", "End Users License Agreement"}},
        {"MnuWebsite(0)", {"index.html", "Sonvera Wave Editor Help"}},
        {"MnuWebsite(1)", {"questions.html", "Asking a question"}},
        {"MnuWebsite(3)", {"whatsnew.html", "What is new"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        if (HelpFrm* h = HelpFrm::Loaded())
            h->hide();
        // The website item first says which page it opens.
        const bool asks = QLatin1String(c.action) == QLatin1String("MnuWebsite(0)");
        ScriptedResponder r;
        if (asks)
            r.answer(vbOK);
        main->MenuAction(QLatin1String(c.action))->trigger();
        EXPECT_EQ(r.shown().size(), asks ? 1u : 0u);
        HelpFrm* help = HelpFrm::Loaded();
        ASSERT_NE(help, nullptr);
        EXPECT_TRUE(help->isVisible());
        EXPECT_EQ(help->Browser()->source(), QUrl(QStringLiteral("qrc:/help/") + QLatin1String(c.expected.page)));
        EXPECT_EQ(help->Browser()->documentTitle(), QLatin1String(c.expected.heading));
    }
}

// Esc closes the help window wherever its focus is, as it closes a dialog; the
// window stays loaded and opens again where it is asked to.
TEST_F(OptionsHelp, EscClosesTheHelpWindow)
{
    for (const char* focus : {"HelpTxt", "ContentsBtn"}) {
        SCOPED_TRACE(focus);
        HelpShowPage(QStringLiteral("faq.html"));
        HelpFrm* help = HelpFrm::Loaded();
        ASSERT_NE(help, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(help));
        auto* target = help->findChild<QWidget*>(QLatin1String(focus));
        ASSERT_NE(target, nullptr);
        target->setFocus();
        ASSERT_TRUE(target->hasFocus());
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_FALSE(help->isVisible());
        EXPECT_EQ(HelpFrm::Loaded(), help) << "closed, not unloaded";
    }
    HelpShowTopic(HelpTopicFeatures);
    EXPECT_TRUE(HelpFrm::Loaded()->isVisible());
    EXPECT_EQ(HelpFrm::Loaded()->Browser()->source(), QUrl(QStringLiteral("qrc:/help/features.html")));
}

TEST_F(OptionsHelp, EveryPageIsCompiledInTitledAndNamesNoOutsideAddress)
{
    const QStringList pages = HelpFrm::Pages();
    EXPECT_EQ(pages, QDir(QStringLiteral(SV_HELP_SOURCE_DIR)).entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name));
    ASSERT_GE(pages.size(), 5);
    const QRegularExpression title(QStringLiteral("<title>([^<]*)</title>"));
    for (const QString& page : pages) {
        SCOPED_TRACE(page.toStdString());
        QFile f(QStringLiteral(":/help/") + page);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(f.readAll());
        const QRegularExpressionMatch m = title.match(html);
        ASSERT_TRUE(m.hasMatch());
        EXPECT_FALSE(m.captured(1).trimmed().isEmpty());
        for (const char* outside : {"http", "www", "@"})
            EXPECT_FALSE(html.contains(QLatin1String(outside), Qt::CaseInsensitive)) << outside;
    }
}

TEST_F(OptionsHelp, EveryLinkOfTheHelpPagesLeadsToAnExistingPageAndAnchor)
{
    const QStringList pages = HelpFrm::Pages();
    const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
    const QRegularExpression anchor(QStringLiteral("name=\"([^\"]*)\""));
    QMap<QString, QString> html;
    QMap<QString, QSet<QString>> anchors;
    for (const QString& page : pages) {
        QFile f(QStringLiteral(":/help/") + page);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        html[page] = QString::fromUtf8(f.readAll());
        for (const auto& m : anchor.globalMatch(html[page]))
            anchors[page].insert(m.captured(1));
    }
    QSet<QString> reached{QStringLiteral("index.html")};
    QStringList queue{QStringLiteral("index.html")};
    int links = 0;
    while (!queue.isEmpty()) {
        const QString page = queue.takeFirst();
        for (const auto& m : href.globalMatch(html[page])) {
            ++links;
            const QString target = m.captured(1);
            SCOPED_TRACE((page + QStringLiteral(" -> ") + target).toStdString());
            const QString file = target.section(QLatin1Char('#'), 0, 0);
            const QString name = target.section(QLatin1Char('#'), 1);
            const QString to = file.isEmpty() ? page : file;
            ASSERT_TRUE(pages.contains(to));
            if (!name.isEmpty()) {
                EXPECT_TRUE(anchors[to].contains(name));
            }
            if (!reached.contains(to)) {
                reached.insert(to);
                queue << to;
            }
        }
    }
    EXPECT_GT(links, 20);
    EXPECT_EQ(reached, QSet<QString>(pages.begin(), pages.end())) << "every page is reachable from the main page";
}

// ---------------------------------------------------------------- Tools and Help commands

TEST_F(OptionsHelp, VolumeControlMissingNamesTheProgramAndItsPackage)
{
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    EnvVar path("PATH", QFile::encodeName(empty.path()));
    ScriptedResponder r;
    r.answer(vbOK);
    SoundVolMnuClick();
    ASSERT_EQ(r.shown().size(), 1u);
    EXPECT_EQ(r.shown()[0].text, QStringLiteral("The volume control program pavucontrol is not installed.")
                                     + QLatin1String(CrLf)
                                     + QStringLiteral("It is needed to choose the playing devices and the recording "
                                                      "source.")
                                     + QLatin1String(CrLf)
                                     + QStringLiteral("Install the Debian package pavucontrol to use it."));
    EXPECT_EQ(r.shown()[0].title, QLatin1String(ProgramTitle));
    EXPECT_EQ(r.shown()[0].style, int(vbOKOnly));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the pointer is restored";
}

TEST_F(OptionsHelp, VolumeControlStartsTheFirstCopyOnThePath)
{
    QTemporaryDir a;
    QTemporaryDir b;
    ASSERT_TRUE(a.isValid() && b.isValid());
    const QString marker = scratch.path() + QStringLiteral("/started");
    for (const QString& dir : {a.path(), b.path()}) {
        QFile script(dir + QStringLiteral("/pavucontrol"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\necho \"$0\" > '%1'\n").arg(marker).toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    EnvVar path("PATH", QFile::encodeName(a.path() + QLatin1Char(':') + b.path()));
    InstallToolsHelpCommands(main.get());
    main->MenuAction(QStringLiteral("SoundVolMnu"))->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QFile f(marker);
        return f.open(QIODevice::ReadOnly) && f.readAll().endsWith('\n');
    }, 10000));
    QFile f(marker);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()).trimmed(), a.path() + QStringLiteral("/pavucontrol"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(OptionsHelp, RecordChecksForADocumentAndTheRecordersAnswer)
{
    struct Case {
        const char* name;
        int32_t activeDocument;
        bool formReady;
        QStringList messages;
        QStringList calls;
        bool mainVisible;
    };
    const Case cases[] = {
        {"no document", 0, true,
         {QStringLiteral("No current window selected to record") + QLatin1String(CrLf)
          + QStringLiteral("Make a new file or open a file to record")},
         {}, true},
        {"recorder declines", 1, false, {}, {QStringLiteral("form")}, true},
        {"recorder ready", 1, true, {}, {QStringLiteral("form"), QStringLiteral("driver 0"), QStringLiteral("show")}, false},
    };
    QStringList calls;
    bool formReady = true;
    MainHooks::RecdFrmInitilizeForm = [&] {
        calls << QStringLiteral("form");
        return formReady;
    };
    MainHooks::RecdFrmInitilizeDriver = [&](int32_t which) {
        EXPECT_TRUE(main->isVisible()) << "the driver opens before the main window hides";
        calls << QStringLiteral("driver %1").arg(which);
    };
    MainHooks::RecdFrmShow = [&] {
        EXPECT_FALSE(main->isVisible());
        calls << QStringLiteral("show");
    };
    InstallToolsHelpCommands(main.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        main->show();
        calls.clear();
        ActiveMonkNo = c.activeDocument;
        formReady = c.formReady;
        ScriptedResponder r;
        for (int i = 0; i < c.messages.size(); ++i)
            r.answer(vbOK);
        main->MenuAction(QStringLiteral("Record_Mnu"))->trigger();
        QStringList shown;
        for (const auto& s : r.shown())
            shown << s.text;
        EXPECT_EQ(shown, c.messages);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(main->isVisible(), c.mainVisible);
    }
}

// Tools > Record hides the main window and the guide with it; the recorder's end
// shows the main window again, and the tip on show comes back with it.
TEST_F(OptionsHelp, TheGuideHidesWithTheMainWindowWhileTheRecorderShows)
{
    main->show();
    UserGuideShow(QStringLiteral("A tip on show"), QString(), true);
    UserGuideFrm* guide = GuideWindow();
    ASSERT_NE(guide, nullptr);
    ASSERT_TRUE(guide->isVisible());
    ActiveMonkNo = 1;
    bool guideWhileRecording = true;
    MainHooks::RecdFrmInitilizeForm = [] { return true; };
    MainHooks::RecdFrmInitilizeDriver = [](int32_t) {};
    MainHooks::RecdFrmShow = [&] {
        // A tip of the recorder's own, shown while it opens.
        UserGuideShow(QStringLiteral("Please note: Most important thing in recording is \"recording source\"."),
                      QString(), true);
        guideWhileRecording = guide->isVisible();
    };
    InstallToolsHelpCommands(main.get());
    main->MenuAction(QStringLiteral("Record_Mnu"))->trigger();
    ASSERT_FALSE(main->isVisible());
    EXPECT_FALSE(guideWhileRecording) << "the guide stays on the desktop beside the recorder";
    EXPECT_FALSE(guide->isVisible());
    main->show();
    EXPECT_TRUE(guide->isVisible()) << "the guide comes back with the main window";
}

// There is no website: the item says it opens the help page that comes with the
// editor, and Cancel opens nothing.
TEST_F(OptionsHelp, VisitWebsiteSaysItOpensTheLocalHelpPage)
{
    InstallToolsHelpCommands(main.get());
    for (int answer : {vbCancel, vbOK}) {
        SCOPED_TRACE(answer);
        if (HelpFrm* h = HelpFrm::Loaded())
            h->hide();
        ScriptedResponder r;
        r.answer(answer);
        main->MenuAction(QStringLiteral("MnuWebsite(0)"))->trigger();
        ASSERT_EQ(r.shown().size(), 1u);
        EXPECT_EQ(r.shown()[0].text, QStringLiteral("This will open the main help page that comes with the editor; "
                                                    "there is no website to visit."));
        EXPECT_EQ(r.shown()[0].style & 7, int(vbOKCancel));
        HelpFrm* help = HelpFrm::Loaded();
        EXPECT_EQ(help && help->isVisible(), answer == vbOK);
        if (answer == vbOK) {
            EXPECT_EQ(help->Browser()->source(), QUrl(QStringLiteral("qrc:/help/index.html")));
        }
    }
}

TEST_F(OptionsHelp, CdRipperAsksBeforeOpeningItsPage)
{
    InstallToolsHelpCommands(main.get());
    const struct {
        int answer;
        bool opened;
    } cases[] = {{vbCancel, false}, {vbOK, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        if (HelpFrm* h = HelpFrm::Loaded())
            h->hide();
        ScriptedResponder r;
        r.answer(c.answer);
        main->MenuAction(QStringLiteral("MnuCDRipper"))->trigger();
        ASSERT_EQ(r.shown().size(), 1u);
        EXPECT_EQ(r.shown()[0].text,
                  QStringLiteral("This will open the help page on saving CD tracks with a CD ripper/extractor program."));
        EXPECT_EQ(r.shown()[0].style & 7, int(vbOKCancel));
        HelpFrm* help = HelpFrm::Loaded();
        EXPECT_EQ(help && help->isVisible(), c.opened);
        if (c.opened) {
            EXPECT_EQ(help->Browser()->source(), QUrl(QStringLiteral("qrc:/help/cdaudio.html")));
        }
    }
}

TEST_F(OptionsHelp, OptionsCommandRecoloursEveryOpenWindowAfterTheDialog)
{
    TwoDocumentsAroundAFreeSlot();
    ActiveMonkNo = 3; // the inactive windows are recoloured too
    ObjColors[11] = 255;
    ObjColors[2] = ObjColors[4]; // a clash the command warns of afterwards
    main->SetObjectColors();
    QStringList calls;
    MainHooks::DocumentSetObjectColors = [&](int32_t slot) { calls << QStringLiteral("colours %1").arg(slot); };
    MainHooks::DocumentRefreshWaveView = [&](int32_t slot) { calls << QStringLiteral("redraw %1").arg(slot); };
    InstallToolsHelpCommands(main.get());
    ScriptedResponder r;
    r.answer(vbOK);
    OnModal<OptionsFrm>(main.get(), [&](OptionsFrm* d) {
        EXPECT_TRUE(calls.isEmpty()) << "nothing is redrawn while the dialog is open";
        SelectSlot(*d, 11);
        Click(d, QStringLiteral("ColorPresetBtn(1)"));
        Click(d, QStringLiteral("OKBtn"));
    });
    main->MenuAction(QStringLiteral("Options_Mnu"))->trigger();

    EXPECT_EQ(calls, (QStringList{QStringLiteral("colours 1"), QStringLiteral("redraw 1"), QStringLiteral("colours 3"),
                                  QStringLiteral("redraw 3")}));
    ASSERT_EQ(r.shown().size(), 1u);
    EXPECT_TRUE(r.shown()[0].text.startsWith(QStringLiteral("Waveform Color and the Back color are the same")));
    EXPECT_EQ(Child<QLabel>(main.get(), QStringLiteral("StatusGuidsLbl"))->palette().color(QPalette::WindowText),
              ColorFromRgbValue(DefaultObjColor(11)))
        << "the main window takes the new text colour";
    EXPECT_TRUE(main->findChildren<OptionsFrm*>().isEmpty()) << "the dialog is unloaded";
}

TEST_F(OptionsHelp, InstallEnablesExactlyTheCommandsItServes)
{
    const QStringList always = {QStringLiteral("SoundVolMnu"),   QStringLiteral("MnuCDRipper"),
                                QStringLiteral("Options_Mnu"),   QStringLiteral("Help_Mnu(0)"),
                                QStringLiteral("Help_Mnu(1)"),   QStringLiteral("Help_Mnu(2)"),
                                QStringLiteral("Help_Mnu(3)"),   QStringLiteral("MnuWebsite(0)"),
                                QStringLiteral("MnuWebsite(1)"), QStringLiteral("MnuWebsite(3)")};
    const struct {
        const char* name;
        bool windowsProvided;
        QStringList extra;
    } cases[] = {
        {"without the tempo window and the recorder", false, {}},
        {"with them", true, {QStringLiteral("SoundTmpoMnu"), QStringLiteral("Record_Mnu")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetHooks();
        if (c.windowsProvided) {
            MainHooks::TempoFrmShow = [] {};
            MainHooks::RecdFrmInitilizeForm = [] { return false; };
            MainHooks::RecdFrmInitilizeDriver = [](int32_t) {};
            MainHooks::RecdFrmShow = [] {};
        }
        std::unique_ptr<MotherFrm> w = MakeMain();
        auto states = [&w] {
            std::map<QString, bool> out;
            for (QAction* a : w->findChildren<QAction*>())
                if (!a->objectName().isEmpty())
                    out[a->objectName()] = a->isEnabled();
            return out;
        };
        const std::map<QString, bool> before = states();
        InstallToolsHelpCommands(w.get());
        const std::map<QString, bool> after = states();
        QStringList enabled;
        for (const auto& [name, on] : after) {
            EXPECT_TRUE(on || !before.at(name)) << name.toStdString() << " was disabled";
            if (on && !before.at(name))
                enabled << name;
        }
        QStringList expected = always + c.extra;
        expected.sort();
        enabled.sort();
        EXPECT_EQ(enabled, expected);
        // The Tools buttons follow their commands.
        EXPECT_EQ(w->Button(QStringLiteral("ToolsBtnPic"), 0)->isEnabled(), c.windowsProvided);
        for (int i = 1; i <= 3; ++i)
            EXPECT_TRUE(w->Button(QStringLiteral("ToolsBtnPic"), i)->isEnabled()) << i;
    }
}

} // namespace
