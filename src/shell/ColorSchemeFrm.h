#pragma once
// The colour scheme chooser: nine previews of a miniature document window, each
// recoloured from the master picture, one of them framed in blue as the choice.
// One chooser stays loaded (hidden) between showings and keeps its previews and
// choice; closing it with the window's close button counts as Cancel and discards it.

#include "platform/EntryDialog.h"
#include "shell/ObjColors.h"

#include <QImage>

#include <array>
#include <cstdint>

class QLabel;
class QPushButton;
class QTimer;

class ColorSchemeFrm : public EntryDialog {
    Q_OBJECT
public:
    inline static constexpr int SchemeCount = 9;

    // The loaded chooser; creates one when none is loaded.
    static ColorSchemeFrm* Instance();

    // Set by the caller before showing: true selects first-run mode (no Cancel).
    bool FirstTime = false;

    // Shows the chooser modally, centred on owner (on the screen when null).
    void ShowModal(QWidget* owner);
    // Copies the 15 colours of the chosen scheme into ColSchm[1..15].
    void ColorSchemeChoose(std::array<int32_t, ObjColorSlots + 1>& ColSchm) const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ColorSchemeFrm();
    void MakPicTimerTick();
    void SchemePreviewDraw(QLabel* pic, int scheme);
    void SchemePicClick(int scheme);
    void OkBtnClick();

    std::array<int32_t, ObjColorSlots + 1> masterColors_{};
    std::array<std::array<int32_t, ObjColorSlots + 1>, SchemeCount + 1> schemeColors_{};
    int32_t schemeChosen_ = 1;
    int32_t previewsDrawn_ = 0;
    bool discarded_ = false;

    QImage master_;
    std::array<QLabel*, SchemeCount + 1> schemePic_{};
    QLabel* chooseLbl_ = nullptr;
    QPushButton* okBtn_ = nullptr;
    QPushButton* cancelBtn_ = nullptr;
    QTimer* makPicTimer_ = nullptr;
};
