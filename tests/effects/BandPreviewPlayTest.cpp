// A band click in the equaliser window through the real playback server of this
// build on SDL's disk driver: the device receives exactly the band BandSplit makes
// of the preview (the selection's first 2 seconds), on the chosen channels.

#include "../play_control/PlayServerTest.h"

#include "effects/BandEngine.h"
#include "effects/equalizer/EqlizFrm.h"
#include "storage/FileMemoClass.h"

namespace {

using namespace playtest;
using BandPreviewPlayTest = PlayServerTest;

// What the device should get: band (1-based) of from..to of the document's chosen
// channels, interleaved for two, silence stripped as the device's file is.
std::vector<int16_t> ExpectedBand(FileMemoClass& memo, int32_t from, int32_t to, int32_t workChn, int32_t count,
                                  int32_t band)
{
    std::unique_ptr<BlockCarrBuffClass> l, r;
    memo.WaveCollectData(from, to, workChn, l, r);
    std::vector<std::vector<int16_t>> chans;
    for (BlockCarrBuffClass* src : {workChn != 2 ? l.get() : nullptr, workChn != 1 ? r.get() : nullptr}) {
        if (!src)
            continue;
        std::vector<std::unique_ptr<BlockCarrBuffClass>> bands;
        BandSplit(*src, memo.WavFmtFreq, memo.WavFmtBits, count, bands, 0, true);
        std::vector<int16_t> v(size_t(bands[size_t(band - 1)]->WaveINos));
        bands[size_t(band - 1)]->QuickBuffGet(1, v);
        chans.push_back(std::move(v));
    }
    std::vector<int16_t> out;
    for (size_t i = 0; i < chans[0].size(); ++i)
        for (const auto& c : chans)
            if (c[i] != 0)
                out.push_back(c[i]);
    return out;
}

TEST_F(BandPreviewPlayTest, BandClickPlaysTheSplitBandOfTheFirstTwoSeconds)
{
    const struct {
        const char* what;
        int32_t from, to, workChn, band;
    } cases[] = {
        {"both channels, a long selection cut to 2 s", 1001, 99000, 0, 6},
        {"right channel only, a short selection whole", 20001, 40000, 2, 4},
    };
    const int32_t slot = SoxDoc(100000);
    ASSERT_TRUE(SettingWrite(q("Effects"), q("Equalizer"), q("8,7,7,7,7,7,7,7,7")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MonkRecord& r = Monks[size_t(slot)];
        r.SelFrom = c.from;
        r.SelTo = c.to;
        r.SelBothChan = c.workChn == 0;
        r.SelChan = int16_t(c.workChn == 0 ? 1 : c.workChn);
        const int32_t previewTo = std::min(c.to, c.from + 2 * 44100 - 1);
        const std::vector<int16_t> want = ExpectedBand(Doc(slot), c.from, previewTo, c.workChn, 8, c.band);
        ASSERT_GT(want.size(), 1000u);

        BandEngine engine;
        EqlizFrm frm(engine);
        frm.SetWorkingMode(0);
        ASSERT_TRUE(frm.PreviewCollected);
        const std::vector<int16_t> played = Played([&] { frm.BandPreviewPlay(c.band); });
        EXPECT_EQ(frm.LastPlayedBand, c.band);
        EXPECT_EQ(PlayLength, previewTo - c.from + 1);
        ASSERT_EQ(played.size(), want.size());
        EXPECT_TRUE(played == want);
    }
}

} // namespace
