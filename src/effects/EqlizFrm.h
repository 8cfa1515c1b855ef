#pragma once
// The equaliser and band pass/stop window: a gain step per band (equaliser mode) or
// a stop flag per band (band pass/stop mode), 2..50 bands, each band playable alone
// from a preview of the selection's first 2 seconds. Modal; the Equalize command
// shows it and reads the chosen gains from EqGains.

#include "storage/BlockCarrBuffClass.h"

#include <QDialog>
#include <QImage>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class MotherFrm;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class QScrollBar;
class QTimer;

// A picture box: an image the window draws on, shown as it is, reporting the mouse.
class EqPicture : public QWidget {
public:
    EqPicture(QWidget* parent, int w, int h, QColor fill);
    QImage Image;
    std::function<void(Qt::MouseButton, int x, int y)> MouseDown;
    std::function<void(int x, int y)> MouseMove;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
};

// A band list as stored: the band count first, then one value per band.
struct BandSettingsList {
    int32_t Count = 8;
    std::vector<int32_t> Values; // Values[0] is band 1; gains rounded and clamped, flags as 1 or 0
};
// Reads a stored list: counts outside 2..100 become 8, the list is cut or padded
// with 0 to the count; gains (mode 0) are clamped to -50..50, flags (mode 1) are 1
// only for the value 1.
BandSettingsList BandSettingsParse(const QString& text, int32_t mode);

class EqlizFrm : public QDialog {
public:
    explicit EqlizFrm(QWidget* parent = nullptr, MotherFrm* main = nullptr);
    // Unload: the split bands are released and playback stops.
    ~EqlizFrm() override;

    // 0 equaliser, 1 band pass/stop; loads the mode's settings and collects the preview.
    void SetWorkingMode(int32_t ToMode);

    // Window state, readable by tests.
    int32_t WorkingMode = 0;
    int32_t BandCount = 0;
    std::vector<int32_t> Edges;  // [0] is band 1, in Hz
    std::vector<int32_t> Steps;  // gain steps
    std::vector<bool> Stops;     // stop flags
    bool PreviewCollected = false;
    bool PreviewSplit = false;
    int32_t LastPlayedBand = 0;

    // Controls.
    QLabel* Label1 = nullptr;
    QLineEdit* NoofBand_Txt = nullptr;
    QScrollBar* BandChgAroScrol = nullptr;
    std::array<QLabel*, 2> DisplayLbl{};
    EqPicture* EqalizPic = nullptr;
    EqPicture* BandPassPic = nullptr;
    QLabel* BndPasLbl = nullptr;
    EqPicture* BandPlayPic = nullptr;
    QPushButton* OK_Btn = nullptr;
    QPushButton* Cancel_Btn = nullptr;
    QTimer* ToolTipTimer = nullptr;
    QMenu* EqalizPopUpMnu = nullptr;
    QMenu* EqalizSetFromSub = nullptr;
    std::array<QAction*, 5> EqalizSetFromMnu{}; // 0 "[none]", 1..4 added on first use
    QAction* EqalizAllZeroMnu = nullptr;
    QAction* EqalizReverseMnu = nullptr;
    QAction* EqalizInvertMnu = nullptr;
    std::vector<QImage> TxtBkPic; // [0] template; [i] band i's upright label

    // Steps of the window, callable by tests as the controls call them.
    void BandSettingsLoad();
    void BandSettingsSave();
    void BandScaleDraw();
    void EqualizerGraphDraw();
    void BandPassGraphDraw();
    void CurvePresetApply(int item); // 1..4 Set From, 5 All 100%, 6 Reverse, 7 Invert
    void BandCountApply();
    void BandChgAroScrolChange(int value);
    void BandPreviewCollect();
    void BandSplitPreview();
    void BandPreviewPlay(int32_t band);
    void BandPlayClick(int x);
    void PictureMouseDown(Qt::MouseButton button, int x, int y);
    void PictureMouseMove(int x, int y);
    void ToolTipTimerTick();
    void OkClick();
    void CancelClick();

    // Column of band i from x to x end; band under x.
    double ColumnWidth() const;
    int32_t BandAt(int x) const;
    int32_t StepAt(int y) const;

    // The preview's lists and split bands, for tests.
    std::unique_ptr<BlockCarrBuffClass> PreviewL, PreviewR;
    std::vector<std::unique_ptr<BlockCarrBuffClass>> BandsL, BandsR;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void reject() override;

private:
    void BandLabelPrint(const QString& text, QImage& label);
    void StripText(const QString& text);
    void modeGraphDraw();
    void columnsDraw(QImage& img, int h);
    void setFromMenuBuild();
    void stopPlay();

    MotherFrm* main_ = nullptr;
    bool scrollBusy_ = false;
    QImage PrintPic;
};

// The Effects menu's Equalize command: 0 "Equalizer", 1 "Band Pass/Stop Filter".
void Equalize_Mnu_Click(int16_t Index, MotherFrm* main = nullptr);
