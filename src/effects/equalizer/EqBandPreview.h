#pragma once
// The equaliser window's preview: the selection's first 2 seconds collected once
// per working mode, split into bands on the first band click after a change of the
// band count, and one band at a time sent to the playback server.

#include "storage/BlockCarrBuffClass.h"

#include <cstdint>
#include <memory>
#include <vector>

class MotherFrm;

class EqBandPreview {
public:
    explicit EqBandPreview(MotherFrm* main);
    // The split bands are released and playback stops.
    ~EqBandPreview();
    EqBandPreview(const EqBandPreview&) = delete;
    EqBandPreview& operator=(const EqBandPreview&) = delete;

    bool Collected = false;
    bool Split = false;
    int32_t LastPlayedBand = 0;
    std::unique_ptr<BlockCarrBuffClass> PreviewL, PreviewR;
    std::vector<std::unique_ptr<BlockCarrBuffClass>> BandsL, BandsR;

    // Collects the active document's preview unless collected, and makes it the
    // play range; a failure leaves nothing collected.
    void Collect();
    // Splits the preview into count bands on the worked channels.
    void SplitBands(int32_t count);
    // Sends band (1-based) of the split preview to the server. False when there is
    // nothing to play.
    bool Play(int32_t band);
    // Stops the server unless the sound driver is off.
    void StopPlay();

private:
    MotherFrm* main_ = nullptr;
};
