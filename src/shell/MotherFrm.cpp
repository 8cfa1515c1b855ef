/*
 * Brings the main window up in two stages: the constructor builds menus, strips and keys, then
 * Load applies the settings and publishes the window to the shell and storage services. Status
 * hints and undo states arrive through those services until the destructor withdraws the pointers.
 * Menu items and buttons are found by control name, and the picture calls go straight to the
 * engine.
 */
#include "shell/MotherFrm.h"

#include "document/Monks.h"
#include "document/ProgramSettings.h"
#include "document/SettingsGlobals.h"
#include "platform/ControlName.h"
#include "platform/Dialogs.h"
#include "platform/Twips.h"
#include "shell/About_Frm.h"
#include "shell/ButtonPictureEngine.h"
#include "shell/MainWindowHost.h"
#include "shell/ObjColors.h"
#include "shell/PictureButton.h"
#include "shell/ShellServices.h"
#include "storage/ProgressFrm.h"
#include "storage/StorageServices.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QScreen>

#include <exception>
#include <stdexcept>

#include <unistd.h>

MotherFrm::MotherFrm(QWidget* parent) : QMainWindow(parent), engine_(new ButtonPictureEngine(this))
{
    setObjectName(QStringLiteral("MotherFrm"));
    // A replaceable function, so the placement check need not ask the real screen; 1024 x 768
    // stands in when Qt reports none.
    PlacementScreen = [this] {
        QScreen* s = screen();
        return s ? s->geometry() : QRect(0, 0, 1024, 768);
    };
    BuildMenus();
    BuildStrips();
    BuildWindowKeys();
    // The design size: 10920 x 6300 twips.
    resize(int(10920 / TwipsPerPixelX(*this)), int(6300 / TwipsPerPixelY(*this)));
}

MotherFrm::~MotherFrm()
{
    // Only a finished Load has registered this window. The first two pointers are cleared only
    // while they still point here, so another object registered since then stays in place.
    if (loaded_) {
        if (shell::Services().statusLine == this)
            shell::Services().statusLine = nullptr;
        if (storage::Services().undoMenu == this)
            storage::Services().undoMenu = nullptr;
        shell::Services().guideArea = nullptr;
    }
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

void MotherFrm::Load()
{
    setWindowTitle(QString::fromLatin1(ProgramTitle));
    MainWindowPlacement(PlacementRestore);
    ApplyLoadMenuStates();
    QPalette help = HelpDummeyPic_->palette();
    help.setColor(QPalette::Window, TopFramePic_->palette().color(QPalette::Window));
    HelpDummeyPic_->setPalette(help);
    TopFramePic_->setFixedHeight(54);
    BottomFramePic_->setFixedHeight(54);
    RegisterPictures();
    LayoutStrips();
    SetSpeedLabels();
    PlayPosLbl_->setText(QString());
    // This also stores LoopOn and passes it to the host, so a host put in ShellServices after Load
    // misses the starting value.
    SetLoopONOFF();
    SetObjectColors();
    SyncButtonsWithCommands();

    shell::Services().statusLine = this;
    storage::Services().undoMenu = this;
    shell::Services().guideArea = mdiArea_;
    ProgressFrm::Instance()->SetMainWindow(this);
    loaded_ = true;
}

PictureButton* MotherFrm::Button(const QString& arrayName, int index) const
{
    return buttons_.value(ControlName(arrayName, index));
}

QAction* MotherFrm::MenuAction(const QString& name) const { return actions_.value(name); }

void MotherFrm::MarkCommandInstalled(QAction* item)
{
    if (item)
        item->setProperty("commandInstalled", true);
}

// An action never marked has no such property; the invalid QVariant converts to false.
bool MotherFrm::CommandInstalled(const QAction* item) { return item && item->property("commandInstalled").toBool(); }

QAction* InstallCommand(MotherFrm& main, const QString& name, CommandEnabling enabling)
{
    QAction* a = main.MenuAction(name);
    if (!a)
        throw std::logic_error("no menu action " + name.toStdString() + " to wire a command to");
    MotherFrm::MarkCommandInstalled(a);
    // Enabling emits enabledChanged, through which a submenu holding the item becomes enabled too.
    // With Leave the item keeps its present state.
    if (enabling == CommandEnabling::Enable)
        a->setEnabled(true);
    return a;
}

QMenu* MotherFrm::SubMenu(const QString& name) const { return menus_.value(name); }

void MotherFrm::ButtonPictureAddNew(PictureButton* PicOb, int16_t Index) { engine_->ButtonPictureAddNew(PicOb, Index); }

void MotherFrm::ButtonPictureAddNewDisablePic(PictureButton* PicOb, int16_t Index)
{
    engine_->ButtonPictureAddNewDisablePic(PicOb, Index);
}

void MotherFrm::ButtonPicMouseDown(PictureButton* PicOb, int16_t Index) { engine_->ButtonPicMouseDown(PicOb, Index); }

void MotherFrm::ButtonPicMouseMove(PictureButton* PicOb, int16_t Index, int32_t GroupIndx, float X, float Y)
{
    engine_->ButtonPicMouseMove(PicOb, Index, GroupIndx, X, Y);
}

void MotherFrm::ButtonPicMouseUp(PictureButton* PicOb, int16_t Index) { engine_->ButtonPicMouseUp(PicOb, Index); }

void MotherFrm::ButtonPictureDisabled(PictureButton* PicOb, int16_t Index)
{
    engine_->ButtonPictureDisabled(PicOb, Index);
}

void MotherFrm::ButtonPictureEnabled(PictureButton* PicOb, int16_t Index) { engine_->ButtonPictureEnabled(PicOb, Index); }

void MotherFrm::ButtonPictureChange(PictureButton* PicOb, int16_t Index, PictureButton* NewPicOb, int16_t NewIndx)
{
    engine_->ButtonPictureChange(PicOb, Index, NewPicOb, NewIndx);
}

void MotherFrm::ButtonPictureUpdate(PictureButton* PicOb, int16_t Index) { engine_->ButtonPictureUpdate(PicOb, Index); }

void MotherFrm::SetObjectColors() { MotherFrmSetObjectColors(this); }

void MotherFrm::SetLoopONOFF()
{
    try {
        PictureButton* loop = Button(QStringLiteral("PlayBtnPic"), 7);
        // PlayLoopBtnPic(0) and (1) supply the off and on looks for PlayBtnPic(7): with LoopOn
        // true, look is 1 and the button takes the pictures of PlayLoopBtnPic(1). An exception
        // skips the remaining steps, so a failure before the last call leaves the host untold.
        const int look = LoopOn ? 1 : 0;
        ButtonPictureChange(loop, 7, Button(QStringLiteral("PlayLoopBtnPic"), look), int16_t(look));
        ButtonPictureUpdate(loop, 7);
        settings::SetLoopOn(LoopOn);
        MainHost().LoopToServer(LoopOn);
    } catch (const std::exception& e) {
        MsgBox(QString::fromStdString(e.what()), vbOKOnly);
    }
}

void MotherFrm::ShowAboutBox()
{
    About_Frm box(this);
    box.exec();
}

void MotherFrm::SetStatusGuideText(const QString& text) { StatusGuidsLbl_->setText(text); }

int32_t MotherFrm::ActiveDocument() const { return ActiveMonkNo; }

void MotherFrm::SetUndoMenu(const QString& caption, bool enabled)
{
    // The caption goes to Undo alone, while the enabled state is shared by Undo, the item that
    // clears the backup data and EditBtnPic(0), so the three stay in step.
    QAction* undo = MenuAction(QStringLiteral("Undo_Mnu(1)"));
    undo->setText(caption);
    undo->setEnabled(enabled);
    MenuAction(QStringLiteral("Undo_Mnu(2)"))->setEnabled(enabled);
    PictureButton* button = Button(QStringLiteral("EditBtnPic"), 0);
    if (enabled)
        ButtonPictureEnabled(button, 0);
    else
        ButtonPictureDisabled(button, 0);
}

void MotherFrm::closeEvent(QCloseEvent* e)
{
    // The placement is saved while the window still exists on screen. The event is then accepted
    // unconditionally, so nothing in this handler can keep the window open.
    MainWindowPlacement(PlacementSave);
    UserGuideClose();
    e->accept();
}
