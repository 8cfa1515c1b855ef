/*
 * Holds a gain step and a stop flag for each band, converts them to and from comma-separated
 * settings text and hands the engine its gains. Load or CountSet sizes both lists together, which
 * has to happen before a band is addressed; band b sits at index b - 1. WorkingMode selects the
 * settings key, the list that is stored and the source GainsChoose reads.
 */
#include "effects/equalizer/EqBandValues.h"

#include "storage/Numbers.h"
#include "storage/STD1.h"

#include <QStringList>

#include <algorithm>

namespace {

const QString Section = QStringLiteral("Effects");

QString KeyOf(int32_t mode) { return mode == 0 ? QStringLiteral("Equalizer") : QStringLiteral("EqBandStop"); }
QString DefaultOf(int32_t mode)
{
    // Eight bands each: all at step 7, or with bands 4, 5 and 8 stopped. The first text's trailing
    // comma makes an empty item that the count of 8 keeps from being read.
    return mode == 0 ? QStringLiteral("8,7,7,7,7,7,7,7,7,") : QStringLiteral("8,0,0,0,1,1,0,0,1");
}

int32_t RoundI(double v) { return RoundToInt32(v); }

} // namespace

BandSettingsList BandSettingsParse(const QString& text, int32_t mode)
{
    const QStringList items = text.split(QLatin1Char(','));
    BandSettingsList s;
    s.Count = RoundI(Val(items.value(0)));
    if (s.Count < 2 || s.Count > 100)
        s.Count = 8;
    // Bands the text doesn't reach keep this 0: "3,60,-70" in mode 0 gives 50, -50, 0.
    s.Values.assign(size_t(s.Count), 0);
    for (int32_t i = 0; i < s.Count && i + 1 < items.size(); ++i) {
        const double v = Val(items[i + 1]);
        s.Values[size_t(i)] = mode == 0 ? std::clamp(RoundI(v), -50, 50) : (v == 1 ? 1 : 0);
    }
    return s;
}

void EqBandValues::Load(int32_t mode)
{
    WorkingMode = mode == 1 ? 1 : 0;
    const BandSettingsList s =
        BandSettingsParse(SettingRead(Section, KeyOf(WorkingMode), DefaultOf(WorkingMode)), WorkingMode);
    BandCount = s.Count;
    Steps.assign(size_t(BandCount), 0);
    Stops.assign(size_t(BandCount), false);
    for (size_t i = 0; i < size_t(BandCount); ++i) {
        if (WorkingMode == 0)
            Steps[i] = s.Values[i];
        else
            Stops[i] = s.Values[i] == 1;
    }
    edgesMake();
}

void EqBandValues::Save() const
{
    QStringList items{QString::number(BandCount)};
    for (size_t i = 0; i < size_t(BandCount); ++i)
        items << (WorkingMode == 0 ? QString::number(Steps[i]) : QString::fromLatin1(Stops[i] ? "1" : "0"));
    SettingWrite(Section, KeyOf(WorkingMode), items.join(QLatin1Char(',')));
}

void EqBandValues::edgesMake()
{
    // BandCount must be at least 1 for back() to exist. The changed top edge stays out of the
    // gains, as GainsChoose passes just the steps and the count.
    Edges = band::Edges(BandCount);
    // The label of the top band names the top of the audible range.
    Edges.back() = 20000;
}

bool EqBandValues::CountSet(int32_t count)
{
    if (count < 2 || count > 50 || count == BandCount)
        return false;
    BandCount = count;
    // Shrinking drops the top bands for good: from 8 to 4 and back to 8, bands 5 to 8 return with
    // step 7 and unstopped.
    Steps.resize(size_t(count), 7);
    Stops.resize(size_t(count), false);
    edgesMake();
    return true;
}

bool EqBandValues::CurveApply(int item)
{
    const int32_t c = BandCount;
    auto set = [this](int32_t i, double v) { Steps[size_t(i - 1)] = RoundI(v); };
    // With 5 bands m is 3 and item 1 gives 50, 0, -50, 0, 50; item 2 has the signs reversed. With
    // 2 bands m equals c, and the guard below keeps c - m from dividing by zero.
    if (item >= 1 && item <= 2) {
        // Down to the middle band and up again; the middle band is written twice.
        const int32_t m = RoundI(c / 2.0 + 0.5);
        const double sign = item == 1 ? 1 : -1;
        for (int32_t i = 1; i <= m; ++i)
            set(i, sign * (50 - 100.0 * (i - 1) / (m - 1)));
        if (m < c)
            for (int32_t i = m; i <= c; ++i)
                set(i, sign * (100.0 * (i - m) / (c - m) - 50));
    } else if (item == 3 || item == 4) {
        for (int32_t i = 1; i <= c; ++i) {
            const double up = 100.0 * (i - 1) / (c - 1) - 50;
            set(i, item == 3 ? up : -up);
        }
    } else if (item == 5) {
        std::fill(Steps.begin(), Steps.end(), 7);
    } else if (item == 6) {
        std::reverse(Steps.begin(), Steps.end());
    } else if (item == 7) {
        // The mirror line is step 0, not the 100% step: 7 becomes -7.
        for (int32_t& s : Steps)
            s = -s;
    } else {
        return false;
    }
    return true;
}

bool EqBandValues::StepSet(int32_t band, int32_t step)
{
    // band must be 1 to BandCount, as nothing checks it here. step is stored unclamped;
    // GainsChoose limits it.
    int32_t& s = Steps[size_t(band - 1)];
    if (s == step)
        return false;
    s = step;
    return true;
}

void EqBandValues::StopToggle(int32_t band) { Stops[size_t(band - 1)] = !Stops[size_t(band - 1)]; }

EqGainsRecord EqBandValues::GainsChoose()
{
    for (size_t i = 0; i < size_t(BandCount); ++i)
        Steps[i] = WorkingMode == 0 ? std::clamp(Steps[i], -50, 50) : (Stops[i] ? -50 : 7);
    return {Steps, BandCount};
}
