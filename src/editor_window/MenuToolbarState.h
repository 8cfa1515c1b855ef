#pragma once
// The main window's menus and picture buttons fitted to this window's document
// when it becomes active or its format, channel choice, drawing mode or play range
// changes (MainMenuSetAllForThisWindow, MainMenuSetForFormat,
// MainMenuSetForSelSingleOrBothChan, MainMenuSetForDraw, MainMenuSetForPlay), the
// draw-button timer DrawBtnEnblTimer and the channel toolbar MouseToolbar.

#include <QObject>
#include <QString>

class DocumentView;
class MotherFrm;
class QAction;
struct WaveEditorControls;

class MenuToolbarState : public QObject {
public:
    MenuToolbarState(DocumentView& view, WaveEditorControls& ui);

    // Once the controls exist: the channel buttons' looks and the timer and
    // toolbar handlers.
    void Build();

    void MainMenuSetAllForThisWindow();
    void MainMenuSetForFormat();
    void MainMenuSetForSelSingleOrBothChan();
    void MainMenuSetForDraw();
    void MainMenuSetForPlay();
    void DrawBtnEnblTimer_Timer();
    // key: "SelBoth", "SelSingle1" or "SelSingle2"; any other does nothing.
    void MouseToolbar_ButtonClick(const QString& key);
    // X in the bar's own pixels.
    void MouseToolbar_MouseMove(float X);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    MotherFrm* Mother() const;
    QAction* ChannelButton(const char* key) const;

    DocumentView& view_;
    WaveEditorControls& ui_;
};
