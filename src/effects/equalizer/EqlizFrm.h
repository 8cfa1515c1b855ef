#pragma once
// The equaliser and band pass/stop window: a gain step per band (equaliser mode) or
// a stop flag per band (band pass/stop mode), 2..50 bands, each band playable alone
// from a preview of the selection's first 2 seconds. Modal; OK writes the chosen
// gains into the engine the window was given, Cancel leaves it a count of 0.
//
// The window makes its controls (EqlizControls) and wires them; each concern is a
// collaborator it owns:
//   EqBandValues    band count, edges, steps and stop flags, and their settings
//   EqBandPreview   the preview, its split bands and their play
//   EqPointerHints  status hints, the display labels and the menu tip
// and its pictures (EqPicture) draw themselves.

#include "effects/equalizer/EqBandPreview.h"
#include "effects/equalizer/EqBandValues.h"
#include "effects/equalizer/EqPicture.h"
#include "effects/equalizer/EqPointerHints.h"
#include "effects/equalizer/EqlizControls.h"
#include "effects/equalizer/EqualizerCommand.h" // the menu reaches the command through this header

#include <QDialog>

#include <cstdint>
#include <memory>
#include <vector>

class BandEngine;
class MotherFrm;

class EqlizFrm : public QDialog, public EqlizControls {
public:
    explicit EqlizFrm(BandEngine& engine, QWidget* parent = nullptr, MotherFrm* main = nullptr);
    ~EqlizFrm() override;

    // 0 equaliser, 1 band pass/stop; loads the mode's settings and collects the preview.
    void SetWorkingMode(int32_t ToMode);
    // What OK or Cancel wrote into the engine.
    const EqGainsRecord& Gains() const;

private:
    // Made before the names below, which refer into them.
    EqBandValues values_;
    EqBandPreview preview_;

public:
    // The collaborators' state under the window's names, for the command and tests.
    int32_t& WorkingMode = values_.WorkingMode;
    int32_t& BandCount = values_.BandCount;
    std::vector<int32_t>& Edges = values_.Edges; // [0] is band 1, in Hz
    std::vector<int32_t>& Steps = values_.Steps;
    std::vector<bool>& Stops = values_.Stops;
    bool& PreviewCollected = preview_.Collected;
    bool& PreviewSplit = preview_.Split;
    int32_t& LastPlayedBand = preview_.LastPlayedBand;
    std::unique_ptr<BlockCarrBuffClass>& PreviewL = preview_.PreviewL;
    std::unique_ptr<BlockCarrBuffClass>& PreviewR = preview_.PreviewR;
    std::vector<std::unique_ptr<BlockCarrBuffClass>>& BandsL = preview_.BandsL;
    std::vector<std::unique_ptr<BlockCarrBuffClass>>& BandsR = preview_.BandsR;

    // Steps of the window, callable by tests as the controls call them.
    void CurvePresetApply(int item); // 1..4 Set From, 5 All 100%, 6 Reverse, 7 Invert
    void BandCountApply();
    void BandChgAroScrolChange(int value);
    void BandPreviewPlay(int32_t band);
    void BandPlayClick(int x);
    void PictureMouseDown(Qt::MouseButton button, int x, int y);
    void PictureMouseMove(int x, int y);
    void OkClick();
    void CancelClick();

    // Column width of the mode's picture; band under x; step under y.
    double ColumnWidth() const;
    int32_t BandAt(int x) const;
    int32_t StepAt(int y) const;

protected:
    void reject() override;

private:
    EqPicture& modePic() const;
    // Labels and the mode's picture for the current bands; the strip's prompt.
    void bandsDraw();
    void modeGraphDraw();
    void stripPrompt();

    BandEngine& engine_;
    EqPointerHints hints_;
    bool scrollBusy_ = false;
};
