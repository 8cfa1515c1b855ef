#pragma once
// The editor's main window: a multiple-document frame with the menu bar, a top and
// a bottom strip of picture-button groups, the status line, the play-position
// display and the small frequency display. It owns the picture-button engine and
// exposes its members, shows the status hints, carries the Undo menu item and
// button, and remembers its placement in the settings file.
//
// Controls and menu actions carry their names as objectName ("FileBtnPic(3)",
// "Save_Mnu(1)"). Items but the window's own Exit and About start disabled, in the
// menu and on their button; each command's installer enables the items it wires at
// start-up. Quick Transcript is the one item no command is wired to: it stays disabled.

#include "shell/GuideMessages.h"
#include "storage/UndoUi.h"

#include <QAction>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QRect>

#include <array>
#include <cstdint>
#include <functional>
#include <utility>

class ButtonPictureEngine;
class PictureButton;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTimer;

class MotherFrm : public QMainWindow, public StatusLineView, public UndoMenuTarget {
    Q_OBJECT
public:
    explicit MotherFrm(QWidget* parent = nullptr);
    ~MotherFrm() override;

    // The load handler: placement, menu states, button pictures, layout, speed
    // labels, loop button and colours. Runs once, before the window is shown.
    void Load();

    // Controls by name; nullptr when there is none.
    PictureButton* Button(const QString& arrayName, int index) const;
    QAction* MenuAction(const QString& name) const;
    // A command's installer marks its items (InstallCommand does). The document's menu
    // states enable Interchange and Channel Mix only once marked, so an item never
    // shows enabled before its command is there to run.
    static void MarkCommandInstalled(QAction* item);
    static bool CommandInstalled(const QAction* item);
    QMenu* SubMenu(const QString& name) const;
    QMdiArea* MdiArea() const { return mdiArea_; }
    ButtonPictureEngine* Engine() const { return engine_; }

    // The picture-button engine's members (see ButtonPictureEngine).
    void ButtonPictureAddNew(PictureButton* PicOb, int16_t Index);
    void ButtonPictureAddNewDisablePic(PictureButton* PicOb, int16_t Index);
    void ButtonPicMouseDown(PictureButton* PicOb, int16_t Index);
    void ButtonPicMouseMove(PictureButton* PicOb, int16_t Index, int32_t GroupIndx, float X, float Y);
    void ButtonPicMouseUp(PictureButton* PicOb, int16_t Index);
    void ButtonPictureDisabled(PictureButton* PicOb, int16_t Index);
    void ButtonPictureEnabled(PictureButton* PicOb, int16_t Index);
    void ButtonPictureChange(PictureButton* PicOb, int16_t Index, PictureButton* NewPicOb, int16_t NewIndx);
    void ButtonPictureUpdate(PictureButton* PicOb, int16_t Index);

    // Placement: state (0 normal, 2 maximised), left, top, width, height in twips.
    enum PlacementMode : int32_t { PlacementRestore = 1, PlacementSave = 2, PlacementRemember = 3 };
    void MainWindowPlacement(int32_t mode);
    std::array<int32_t, 5> MainWindowPos{};
    bool IsSecondInstance = false;
    bool PlacementBusy = false;
    // Geometry of the screen the placement is checked against, in pixels.
    std::function<QRect()> PlacementScreen;

    // Colours of the status line, the play and position labels and the frequency display.
    void SetObjectColors();
    // Shows the loop button in the look of LoopOn, stores the switch and passes it on.
    void SetLoopONOFF();

    // The play-speed gear (0.5, 1, 2 or 3) the play side multiplies the tempos by.
    float PlayGear = 1;

    // Help > About.
    void ShowAboutBox();

    // StatusLineView
    void SetStatusGuideText(const QString& text) override;
    // UndoMenuTarget
    int32_t ActiveDocument() const override;
    void SetUndoMenu(const QString& caption, bool enabled) override;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    // MotherFrmKeys.cpp
    void hideEvent(QHideEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // MotherFrmMenus.cpp
    void BuildMenus();
    void FollowSubmenuStates();
    void ApplyLoadMenuStates();

    // MotherFrmToolbars.cpp
    void BuildStrips();
    void BuildGroups();
    void RegisterPictures();
    void LayoutStrips();
    void PlaceDisplayFrame();
    void PlaceFrqVol();
    void SetSpeedLabels();
    void SyncButtonsWithCommands();
    void SyncButton(PictureButton* b, bool enabled);
    void OnButtonDown(PictureButton* b);
    void OnButtonMove(PictureButton* b, float x, float y);
    void OnButtonUp(PictureButton* b);
    void OnButtonClick(PictureButton* b);
    void PlayRequest(int32_t code);
    void GearClick(int index);
    void SetAreaHint(QWidget* w, const QString& hint);

    // MotherFrmKeys.cpp
    void BuildWindowKeys();
    void MenuBarKeyboardMode();
    void LeaveCloseKeyToFrame(QObject* child);

    // MotherFrmPlacement.cpp
    bool AnotherInstanceRunning();
    void OnMainResize();

    ButtonPictureEngine* engine_;
    QMdiArea* mdiArea_ = nullptr;
    // The document window that was current when this window was hidden.
    QPointer<QMdiSubWindow> activeWhileHidden_;
    QWidget* TopFramePic_ = nullptr;
    QWidget* BottomFramePic_ = nullptr;
    QWidget* StatusFramePic_ = nullptr;
    QLabel* StatusGuidsLbl_ = nullptr;
    QWidget* DisplayFrame1Pic_ = nullptr;
    QWidget* HelpDummeyPic_ = nullptr;
    QLabel* PlayPosLbl_ = nullptr;
    QLabel* PlayStatusLbl_ = nullptr;
    QLabel* DispFrqVolPic_ = nullptr;
    QLabel* SpeedDispLbl_[3] = {};
    QLabel* DisplayPosLbl_[5] = {};
    QLabel* DisplayPos2Lbl_[5] = {};
    QTimer* PlayPosTimer_ = nullptr;
    QHash<QString, QWidget*> frames_;
    QHash<QString, PictureButton*> buttons_;
    QHash<QString, QAction*> actions_;
    QHash<QString, QMenu*> menus_;
    QHash<QObject*, QString> areaHints_;
    bool loaded_ = false;
    int lockFd_ = -1;
};

// Whether installing enables the item, or leaves it to a state that drives it
// (Undo follows the active document's undo stack).
enum class CommandEnabling { Enable, Leave };

// Menu action name, marked installed (and enabled), for its command to be connected to.
// Throws std::logic_error naming an action the menus lack: a misspelt name is a
// programming error, and start-up fails on it instead of leaving a dead item.
QAction* InstallCommand(MotherFrm& main, const QString& name, CommandEnabling enabling = CommandEnabling::Enable);

// A command's menu wiring: handler runs on each trigger (it may take the checked
// flag). Returns the action.
template <class Handler>
QAction* WireCommand(MotherFrm& main, const QString& name, Handler handler,
                     CommandEnabling enabling = CommandEnabling::Enable)
{
    QAction* a = InstallCommand(main, name, enabling);
    QObject::connect(a, &QAction::triggered, &main, std::move(handler));
    return a;
}
