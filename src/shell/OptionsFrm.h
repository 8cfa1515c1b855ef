#pragma once
// The modal Options dialog: play switches and tempos, display colours and draw
// style, the temporary folder and the level of new-user guidance, plus the sound
// driver switch. Its settings take effect on OK only; the sound driver buttons and
// the DirectX check act at once. Load one per showing: every opening starts from
// the current globals.

#include "shell/ObjColors.h"

#include <QDialog>
#include <QHash>

#include <array>
#include <cstdint>
#include <functional>

class MotherFrm;
class QCheckBox;
class QColorDialog;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabBar;

class OptionsFrm : public QDialog {
    Q_OBJECT
public:
    // owner: the main window (its loop button follows the loop switch); centred on it.
    explicit OptionsFrm(MotherFrm* owner);

    // Applies every setting of the dialog; a failing step is reported and ends it.
    void UpdateEditings();

    // The working copy of ObjColors (index 1..15) the colour controls edit.
    std::array<int32_t, ObjColorSlots + 1> WorkColors{};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildPlayPage(QWidget* page);
    void BuildColorPage(QWidget* page);
    void BuildDiskPage(QWidget* page);
    void BuildGuidePage(QWidget* page);
    void LoadSettings();
    void TabStripClick(int index);
    void SoundDriverStatusShow();
    void SoundDriverBtnClick(int index);
    void ColorNmLstClick();
    void ColorBtnClick();
    void ColorPresetBtnClick(int index);
    void ColorBtnPaint();
    int32_t SelectedSlot() const;
    void GuideImgClick();
    void ColorSettingsApply();
    void TempPathApply();
    void OKBtnClick();
    void SetHint(QWidget* w, const QString& hint);

    MotherFrm* main_;
    QTabBar* TabStrip1_ = nullptr;
    std::array<QWidget*, 5> TabFrame_{};
    QCheckBox* QuickPlayChk_ = nullptr;
    QCheckBox* LoopPlay_Chk_ = nullptr;
    std::array<QLineEdit*, 3> TempoTxt_{};
    std::array<QLabel*, 3> DSoundOnImg_{};
    std::array<QPushButton*, 3> SoundDriverBtn_{};
    QComboBox* DispStylCmb_ = nullptr;
    QListWidget* ColorNmLst_ = nullptr;
    QPushButton* ColorBtn_ = nullptr;
    std::array<QPushButton*, 3> ColorPresetBtn_{};
    QColorDialog* CmnDialog1_ = nullptr;
    QLineEdit* TempPathTxt_ = nullptr;
    QLabel* GuideImg_ = nullptr;
    std::array<QRadioButton*, 3> Guide_Option_{};
    // Status-line hint by control; an empty text clears the line.
    QHash<QObject*, QString> hints_;
};
