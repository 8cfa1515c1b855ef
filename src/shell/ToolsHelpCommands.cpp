/*
 * Carries out the Tools and Help menu commands. InstallToolsHelpCommands ties handlers to the main
 * window's actions by object name, and a click then runs the handler directly. The handlers keep
 * no state of their own: they read the active document number and the document slots, and reach
 * the recorder, tempo and document windows through MainHost(). The host therefore has to be in
 * place before the install call, which already asks it what windows it has.
 */
#include "shell/ToolsHelpCommands.h"

#include "document/Monks.h"
#include "platform/ControlName.h"
#include "platform/Dialogs.h"
#include "shell/HelpFrm.h"
#include "shell/MainWindowHost.h"
#include "shell/MotherFrm.h"
#include "shell/ObjColors.h"
#include "shell/OptionsFrm.h"

#include <QAction>
#include <QApplication>
#include <QProcess>
#include <QStandardPaths>

#include <iterator>


namespace {

const char* const LineBreak = "\r\n";
const char* const VolumeControl = "pavucontrol";
const char* const VolumeControlPackage = "pavucontrol";

bool StartVolumeControl(const QString& exe, const QStringList& arguments)
{
    // The detached program outlives this QProcess object. Its three standard streams go to the
    // null device so that it neither reads from nor writes to the editor's terminal.
    QProcess p;
    p.setProgram(exe);
    p.setArguments(arguments);
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    return p.startDetached();
}

} // namespace

void SoundTmpoMnuClick()
{
    MainHost().TempoFrmShow();
}

void SoundVolMnuClick() { VolumeControlRun({}); }

void VolumeControlRun(const QStringList& arguments)
{
    // Override cursors stack, so this call needs exactly one restore. Both failure branches fall
    // through to it; an early return would leave the wait cursor on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString exe = QStandardPaths::findExecutable(QLatin1String(VolumeControl));
    if (exe.isEmpty()) {
        MsgBox(QStringLiteral("The volume control program ") + QLatin1String(VolumeControl)
                   + QStringLiteral(" is not installed.") + QLatin1String(LineBreak)
                   + QStringLiteral("It is needed to choose the playing devices and the recording source.")
                   + QLatin1String(LineBreak) + QStringLiteral("Install the Debian package ")
                   + QLatin1String(VolumeControlPackage) + QStringLiteral(" to use it."),
               vbOKOnly);
    } else if (!StartVolumeControl(exe, arguments)) {
        MsgBox(QStringLiteral("The program ") + exe + QStringLiteral(" could not be started"), vbOKOnly);
    }
    QApplication::restoreOverrideCursor();
}

void RecordMnuClick(MotherFrm* main)
{
    // Document slots count from 1, so 0 means that no document is active.
    if (ActiveMonkNo == 0) {
        MsgBox(QStringLiteral("No current window selected to record") + QLatin1String(LineBreak)
                   + QStringLiteral("Make a new file or open a file to record"),
               vbOKOnly);
        return;
    }
    // The main window is hidden only after this succeeds, so a refusal leaves it on screen.
    if (!MainHost().RecdFrmInitilizeForm())
        return;
    MainHost().RecdFrmInitilizeDriver(0);
    // The recorder brings the document window, and with it the main window, back when it closes.
    if (main)
        main->hide();
    MainHost().RecdFrmShow();
}

void MnuCDRipperClick()
{
    if (MsgBox(QStringLiteral("This will open the help page on saving CD tracks with a CD ripper/extractor "
                              "program."),
               vbOKCancel)
        == vbOK)
        HelpShowPage(QStringLiteral("cdaudio.html"));
}

void OptionsMnuClick(MotherFrm* main)
{
    {
        // The inner block destroys the dialog before the colours are applied. The result of exec()
        // is not looked at, so the repaint below also follows a cancelled dialog.
        OptionsFrm dialog(main);
        dialog.exec();
    }
    ColorClashWarn();
    if (main)
        main->SetObjectColors();
    for (int32_t slot = 1; slot <= MonkCount; ++slot) {
        if (!MonkInUse(slot))
            continue;
        MainHost().DocumentSetObjectColors(slot);
        MainHost().DocumentRefreshWaveView(slot);
    }
}

void HelpMnuClick(int16_t index)
{
    // The order must match the Help_Mnu indices: index 2 opens the features topic, while -1 or 4
    // does nothing.
    static const int topics[] = {HelpTopicMain, HelpTopicFaq, HelpTopicFeatures, HelpTopicLicence};
    if (index >= 0 && index < int16_t(std::size(topics)))
        HelpShowTopic(topics[index]);
}

void MnuWebsiteClick(int16_t index)
{
    // Index 2 has no case and falls to default; the install loop skips it too.
    switch (index) {
    case 0:
        // This build has no website: the item opens the help that comes with it.
        if (MsgBox(QStringLiteral("This will open the main help page that comes with the editor; "
                                  "there is no website to visit."),
                   vbOKCancel)
            == vbOK)
            HelpShowPage(QStringLiteral("index.html"));
        break;
    case 1: HelpShowPage(QStringLiteral("questions.html")); break;
    case 3: HelpShowPage(QStringLiteral("whatsnew.html")); break;
    default: break;
    }
}

void InstallToolsHelpCommands(MotherFrm* main)
{
    if (MainHost().HasTempoWindow())
        WireCommand(*main, QStringLiteral("SoundTmpoMnu"), SoundTmpoMnuClick);
    WireCommand(*main, QStringLiteral("SoundVolMnu"), SoundVolMnuClick);
    if (MainHost().HasRecorder())
        WireCommand(*main, QStringLiteral("Record_Mnu"), [main] { RecordMnuClick(main); });
    WireCommand(*main, QStringLiteral("MnuCDRipper"), MnuCDRipperClick);
    WireCommand(*main, QStringLiteral("Options_Mnu"), [main] { OptionsMnuClick(main); });
    // The limit matches the four entries of topics in HelpMnuClick, so a new topic needs both
    // changed. Each lambda copies i, because the loop variable is gone by the time of a click.
    for (int16_t i = 0; i < 4; ++i)
        WireCommand(*main, ControlName("Help_Mnu", i), [i] { HelpMnuClick(i); });
    for (int16_t i : {0, 1, 3})
        WireCommand(*main, ControlName("MnuWebsite", i), [i] { MnuWebsiteClick(i); });
}
