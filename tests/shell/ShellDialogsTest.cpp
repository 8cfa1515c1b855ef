/*
 * Tests the shell's sound check and its About box. The sound tests either choose a real SDL driver
 * through an environment variable and let the probe run, or pass in a hand-made probe result, then
 * compare the recorded setting, the message box or the notice dialog with fixed wording. The
 * dialog tests register a callback before calling exec(), because exec() blocks until the dialog
 * closes; the callback inspects the open dialog and clicks its button to end it. Message boxes
 * work similarly, with the answer queued before the call that shows one.
 */
#include "platform/ServicesOverride.h"
#include "shell/About_Frm.h"
#include "shell/CheckDx7Frm.h"
#include "shell/DirectXCheck.h"
#include "shell/GuideMessages.h"
#include "shell/ShellServices.h"
#include "storage/STD1.h"

#include "../support/PlatformWording.h"
#include "../support/ModalDialogs.h"
#include "../support/ScriptedResponder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Sets SDL_AUDIODRIVER for the life of the object.
class AudioDriver {
public:
    // Both members read the environment before the body overwrites it, so the destructor can put
    // back what was there.
    explicit AudioDriver(const char* name)
        : had_(qEnvironmentVariableIsSet("SDL_AUDIODRIVER")), old_(qgetenv("SDL_AUDIODRIVER"))
    {
        qputenv("SDL_AUDIODRIVER", name);
    }
    ~AudioDriver()
    {
        // A variable that was set but empty must come back as empty, while one that was never set
        // must be removed. The saved bytes look the same in both cases, so had_ decides.
        if (had_)
            qputenv("SDL_AUDIODRIVER", old_);
        else
            qunsetenv("SDL_AUDIODRIVER");
    }

private:
    bool had_;
    QByteArray old_;
};

// The fallback text differs from every recorded value the tests expect, so an entry that was never
// written fails the comparison visibly.
QString directXInstalled()
{
    return SettingRead(QStringLiteral("General"), QStringLiteral("DirectXInstalled"), QStringLiteral("<missing>"));
}

// Every text a user can read on the dialog.
QStringList visibleTexts(QWidget* d)
{
    // findChildren searches descendants at any depth but leaves out the dialog itself, so its
    // title is added by hand. The dialog's own tooltip is not collected.
    QStringList all{d->windowTitle()};
    for (QWidget* w : d->findChildren<QWidget*>()) {
        all << w->toolTip();
        if (auto* l = qobject_cast<QLabel*>(w))
            all << l->text();
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            all << b->text();
        if (auto* t = qobject_cast<QPlainTextEdit*>(w))
            all << t->toPlainText();
        if (auto* g = qobject_cast<QGroupBox*>(w))
            all << g->title();
    }
    return all;
}

// Keeps each text in order of arrival, empty ones included, so a test can check the whole sequence
// of hints and not just the last.
class RecordingStatusLine : public StatusLineView {
public:
    void SetStatusGuideText(const QString& text) override { texts.append(text); }
    QStringList texts;
};

// Sends the event straight to the widget's centre and returns once it is handled, without moving
// the real cursor. A release names the left button as its cause but reports no buttons still held,
// as Qt does for real releases.
void mouseAt(QWidget* w, QEvent::Type type)
{
    const QPoint local = w->rect().center();
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(local), QPointF(w->mapToGlobal(local)), button,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Deletes the program's ini file before and after each test, so a value written there by one test
// cannot satisfy or upset another.
class SoundCheck : public ::testing::Test {
protected:
    void SetUp() override { QFile::remove(ProgramIniPath()); }
    void TearDown() override { QFile::remove(ProgramIniPath()); }
};

TEST_F(SoundCheck, ProbeOfTheDriverStandsForTheVersion)
{
    struct Case {
        const char* driver;
        bool ok;
        int32_t major;
        const char* recorded;
    };
    const Case cases[] = {
        {"dummy", true, 7, "DirectX-7-0"},
        {"no-such-sound-driver", false, 0, "DirectX-0-0"},
    };
    // The driver object lives for one pass, so the variable is restored before the next case sets
    // its own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver);
        AudioDriver driver(c.driver);
        const DirectXSetupResult r = DirectXSetupGetVersion();
        // An unknown driver counts as a call that worked and found nothing: ok is false, but
        // callFailed stays false.
        EXPECT_FALSE(r.callFailed);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(DirectXMajorVersion(r), c.major);
        if (c.ok) {
            // The major number sits in the low bits under the 0x40000 flag: 0x40007 gives major 7,
            // recorded as DirectX-7-0.
            EXPECT_EQ(r.version, 0x40007u) << "the version comes with the 0x40000 bit";
        }
        DirectXVersionRecord();
        EXPECT_EQ(directXInstalled(), QLatin1String(c.recorded));
    }
}

TEST_F(SoundCheck, RecordedTextByQueryResult)
{
    struct Case {
        DirectXSetupResult r;
        const char* recorded;
    };
    // The fields run callFailed, ok, version, then the number recorded last, so 0x40009 with 4
    // becomes DirectX-9-4. In the third row ok is false and the same version and number are
    // ignored, giving 0-0. Only a failed call records the error text.
    const Case cases[] = {
        {{false, true, 0x40009, 4}, "DirectX-9-4"},
        {{false, true, 0x40005, 0}, "DirectX-5-0"},
        {{false, false, 0x40009, 4}, "DirectX-0-0"},
        {{true, false, 0, 0}, "ErrorInDetecting"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recorded);
        DirectXVersionRecord(c.r);
        EXPECT_EQ(directXInstalled(), QLatin1String(c.recorded));
    }
}

TEST_F(SoundCheck, OptionsTestMessages)
{
    const QString first =
        QStringLiteral("Sonvera Wave Editor can manage play/record better with the SDL2 sound system and a sound device.");
    const QString detectError = QStringLiteral("There was an error detecting the SDL2 sound system in your PC.");
    const QString success = QStringLiteral("You have the SDL2 sound system with a sound device");
    struct Case {
        DirectXSetupResult r;
        QString title;
        QString middle; // empty: a one-line success message
        QString success;
    };
    // Level 7 passes and level 5 does not. A failed call and a probe that found nothing share one
    // message here, although the recorded setting tells them apart.
    const Case cases[] = {
        {{false, true, 0x40009, 0}, QStringLiteral("Test Success"), QString(), success},
        {{false, true, 0x40007, 0}, QStringLiteral("Test Success"), QString(), success},
        {{false, true, 0x40005, 0}, QStringLiteral("Sonvera Wave Editor"),
         QStringLiteral("An earlier sound system (level 5) is found in your PC."), QString()},
        {{false, false, 0, 0}, QStringLiteral("Sonvera Wave Editor"), detectError, QString()},
        {{true, false, 0, 0}, QStringLiteral("Sonvera Wave Editor"), detectError, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.middle.isEmpty() ? c.success.toStdString() : c.middle.toStdString());
        ScriptedResponder r;
        r.answer(vbOK);
        DirectX7CheckAndInfo(c.r);
        // Stops the test if there is not exactly one message, since the lines below index the
        // first entry.
        ASSERT_EQ(r.shown().size(), 1u);
        EXPECT_EQ(r.shown()[0].title, c.title);
        EXPECT_EQ(r.shown()[0].style, vbOKOnly);
        EXPECT_EQ(WindowsPartsNamedIn(r.shown()[0].text), QStringList());
        if (c.middle.isEmpty()) {
            EXPECT_EQ(r.shown()[0].text, c.success);
            continue;
        }
        // A failure message has three lines separated by CRLF. The last one is checked only for
        // holding no web address.
        const QStringList lines = r.shown()[0].text.split(QStringLiteral("\r\n"));
        ASSERT_EQ(lines.size(), 3);
        EXPECT_EQ(lines[0], first);
        EXPECT_EQ(lines[1], c.middle);
        EXPECT_FALSE(lines[2].contains(QStringLiteral("http")) || lines[2].contains(QStringLiteral("www")));
    }

    // The live probe under the dummy driver passes the test.
    AudioDriver driver("dummy");
    ScriptedResponder r;
    r.answer(vbOK);
    DirectX7CheckAndInfo();
    ASSERT_EQ(r.shown().size(), 1u);
    EXPECT_EQ(r.shown()[0].text, success);
}

TEST_F(SoundCheck, NoticeMessageByVersion)
{
    // MessageFor takes the bare major number, without the 0x40000 bit. Zero selects the detection
    // error, 5 the wording for an earlier system. Lines here are split by a plain newline, unlike
    // the CRLF of the options message.
    EXPECT_EQ(CheckDx7Frm::MessageFor(9),
              QStringLiteral("The SDL2 sound system finds a sound device in your PC. So it is fine."));
    EXPECT_EQ(CheckDx7Frm::MessageFor(5),
              QStringLiteral("This software requires the SDL2 sound system with a sound device to play and record.\n"
                             "An earlier sound system (level 5) is found in your PC.\n"
                             "Please connect a sound device (or set SDL_AUDIODRIVER) before running it"));
    EXPECT_EQ(CheckDx7Frm::MessageFor(0),
              QStringLiteral("This software requires the SDL2 sound system with a sound device to play and record.\n"
                             "There was an error detecting the SDL2 sound system in your PC.\n"
                             "Please connect a sound device (or set SDL_AUDIODRIVER) before running it"));
}

TEST_F(SoundCheck, NoticeDialogWordsWhatTheProbeFound)
{
    struct Case {
        const char* driver;
        int32_t version;
    };
    for (const Case& c : {Case{"dummy", 7}, Case{"no-such-sound-driver", 0}}) {
        SCOPED_TRACE(c.driver);
        // Set before the dialog is built, so the probe meets this driver whether it runs during
        // construction or later.
        AudioDriver driver(c.driver);
        CheckDx7Frm notice;
        QObject context;
        // Proves that the callback ran to its end; without it, expectations that were never
        // reached would go unnoticed.
        bool checked = false;
        OnModal<CheckDx7Frm>(&context, [&](CheckDx7Frm* d) {
            EXPECT_EQ(d->windowTitle(), QStringLiteral(" The SDL2 sound system with a sound device is recommended "
                                                       "for better Play/Record management:"));
            EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("NoteLbl"))->text(),
                      QStringLiteral("Note: a sound device is needed only for play and record"));
            EXPECT_EQ(TextsNamingWindowsParts(d), QStringList());
            EXPECT_EQ(d->size(), QSize(419, 192));
            auto* msg = d->findChild<QLabel*>(QStringLiteral("Msg1Lbl(1)"));
            ASSERT_NE(msg, nullptr);
            EXPECT_EQ(msg->text(), CheckDx7Frm::MessageFor(c.version));
            // Plain text keeps the newlines in the message as line breaks; rich text would fold
            // them into spaces.
            EXPECT_EQ(msg->textFormat(), Qt::PlainText);
            for (const QString& t : visibleTexts(d))
                EXPECT_FALSE(t.contains(QStringLiteral("http")) || t.contains(QStringLiteral("www."))) << t.toStdString();
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("OKBtn")), Qt::LeftButton);
            checked = true;
        });
        notice.exec();
        EXPECT_TRUE(checked);
    }
}

class AboutBox : public ::testing::Test {
protected:
    // Points the shell's status line at the recorder, so hints sent through it end up in
    // status.texts.
    void SetUp() override { shellServices->statusLine = &status; }
    ServicesOverride<ShellServices> shellServices{shell::Services()};
    RecordingStatusLine status;
};

TEST_F(AboutBox, ShowsTitleAndVersionAndNoAddresses)
{
    QWidget owner;
    owner.resize(600, 400);
    owner.show();
    About_Frm box(&owner);
    QObject context;
    bool checked = false;
    OnModal<About_Frm>(&context, [&](About_Frm* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral(" About Sonvera Wave Editor"));
        EXPECT_EQ(d->size(), QSize(408, 359));
        EXPECT_FALSE(d->windowFlags() & Qt::WindowCloseButtonHint);
        EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("AppTitleLbl"))->text(), QStringLiteral("Sonvera Wave Editor"));
        const QString version = d->findChild<QLabel*>(QStringLiteral("open_lbl"))->text();
        // Requires at least two numeric parts: "Version 1.0" matches, "Version 1" does not.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^Version \\d+(\\.\\d+)+$")).match(version).hasMatch())
            << version.toStdString();
        EXPECT_EQ(d->findChild<QPlainTextEdit*>(QStringLiteral("ch"))->toolTip(), QStringLiteral("Author"));
        const QStringList texts = visibleTexts(d);
        for (const QString& t : texts)
            for (const char* banned : {"http", "@", "www.", "mailto"})
                EXPECT_FALSE(t.contains(QLatin1String(banned), Qt::CaseInsensitive)) << t.toStdString();
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("OK")), Qt::LeftButton);
        checked = true;
    });
    // Accepted shows that the OK click closed the box by accepting it, not by rejecting it.
    EXPECT_EQ(box.exec(), QDialog::Accepted);
    EXPECT_TRUE(checked);
}

TEST_F(AboutBox, StatusHintsAndFocus)
{
    About_Frm box;
    QObject context;
    OnModal<About_Frm>(&context, [&](About_Frm* d) {
        auto* ch = d->findChild<QPlainTextEdit*>(QStringLiteral("ch"));
        auto* info = d->findChild<QPlainTextEdit*>(QStringLiteral("InfoTxt"));
        auto* version = d->findChild<QLabel*>(QStringLiteral("open_lbl"));
        auto* ok = d->findChild<QPushButton*>(QStringLiteral("OK"));
        auto* logo = d->findChild<QLabel*>(QStringLiteral("imgLogo"));
        mouseAt(version, QEvent::MouseMove);
        // A QPlainTextEdit is a scroll area, so the mouse events over its text arrive at the
        // viewport; the event goes there and not to the edit itself.
        mouseAt(info->viewport(), QEvent::MouseMove);
        mouseAt(ch->viewport(), QEvent::MouseMove);
        mouseAt(logo, QEvent::MouseMove);
        mouseAt(ch->viewport(), QEvent::MouseButtonRelease);
        mouseAt(ok, QEvent::MouseMove);
        // One entry per event sent above, in the same order. Moving over the logo or the OK button
        // clears the hint with an empty text, and the author field gives "Authorship" on a move
        // but "Author" on a release.
        EXPECT_EQ(status.texts, (QStringList{QStringLiteral("Version"), QStringLiteral("Contact info"),
                                             QStringLiteral("Authorship"), QString(), QStringLiteral("Author"),
                                             QString()}));

        // QApplication::focusWidget() returns a widget only while one of the application's windows
        // has focus, so the dialog must be active before focus is tested.
        d->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(d));
        ch->setFocus(Qt::TabFocusReason);
        // Focus given to the author field has to move on, possibly only after more events are
        // processed, hence the wait. A null focus widget would also end the wait, so the next line
        // checks that OK received it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() != ch; }));
        EXPECT_EQ(QApplication::focusWidget(), ok);
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    box.exec();
}

} // namespace
