/*
 * Finds the two equal, neighbouring stretches that a lap joins and blends them into one stretch of
 * half the length. LapPartsFor does only the position arithmetic and answers a refusal with a
 * text. LapChannel then takes a list that holds both stretches back to back and passes each pair
 * of samples through LapSample.
 */
#include "editing/LapBlend.h"

#include "storage/BlockListReader.h"
#include "storage/BlockListWriter.h"
#include "storage/Progress.h"

#include <algorithm>
#include <vector>

namespace {

// Chunks end on the positions where the bar moves.
constexpr int32_t Chunk = 100000;

const QString CRLF = QStringLiteral("\r\n");

// Half to even in the default rounding mode without a library call: adding 1.5 * 2^52
// leaves no fraction bits, and without fast-math the compiler keeps both steps.
// Good for |v| < 2^51; the values here stay within a few times 32767.
inline double NearestEven(double v)
{
    constexpr double Shift = 6755399441055744.0;
    return (v + Shift) - Shift;
}

} // namespace

LapParts LapPartsFor(int32_t type, int64_t S, int64_t E, int64_t N, QString& message)
{
    message.clear();
    LapParts p;
    switch (type) {
    case 1:
        p = {S, E - S + 1};
        // The left side is the last sample of the second part: a selection 101..200 gives L = 100,
        // so the document must reach 300.
        if (p.Start + 2 * p.L - 1 > N) {
            message = QStringLiteral("If the current selection is the first part:") + CRLF
                      + QStringLiteral("Available duration after the selection is smaller than this selection") + CRLF
                      + QStringLiteral("(not sufficient to lap on this selection).") + CRLF
                      + QStringLiteral("Make smaller selection or add silence at the end and try again.");
            return {};
        }
        break;
    case 2:
        p = {S - (E - S + 1), E - S + 1};
        // A selection 101..200 puts the first part at 1..100 and just fits; 100..199 would start
        // at 0 and is refused.
        if (p.Start < 1) {
            message = QStringLiteral("If the current selection is the second part:") + CRLF
                      + QStringLiteral("Available duration before the selection is smaller than this selection") + CRLF
                      + QStringLiteral("(not sufficient to lap this selection).") + CRLF
                      + QStringLiteral("Make smaller selection or add silence at the starting and try again.");
            return {};
        }
        break;
    // An odd length leaves its last sample out of both parts: 1..5 gives L = 2, the parts 1..2 and
    // 3..4, and 5 stays as it is.
    default: p = {S, (E - S + 1) / 2}; break;
    }
    // Also catches the zero or negative length that comes out when the document now ends before
    // the selection starts.
    if (p.L < 2) {
        message = QStringLiteral("Current selection is too small to lap.");
        return {};
    }
    return p;
}

int16_t LapSample(bool smooth, int32_t a, int32_t b, int32_t i, int32_t L, int32_t F)
{
    double w;
    if (smooth) {
        // i runs from 1 to L, so the last sample is b alone. The faded a is rounded before b is
        // added, and the sum is rounded again: a = b = 1 at t = 0.5 gives 0, where a single
        // rounding would give 1.
        const double t = double(i) / double(L);
        const double u = NearestEven(double(a) * (1.0 - t));
        w = NearestEven(double(b) * t + u);
    } else {
        w = double(a + b);
    }
    // The limit comes before the narrowing, which could otherwise turn a loud sum negative: 20000
    // + 20000 with F = 32767 becomes 32767.
    return int16_t(std::clamp(w, -double(F), double(F)));
}

std::unique_ptr<BlockCarrBuffClass> LapChannel(bool smooth, const BlockCarrBuffClass& parts, int32_t F, float base,
                                               float share)
{
    const int32_t L = parts.WaveINos / 2;
    // One reader for each half, so both move forward only.
    BlockListReader readA(parts);
    BlockListReader readB(parts);
    BlockListWriter writer(parts.Store());
    std::vector<int16_t> va(size_t(std::min(Chunk, std::max(L, 1))));
    std::vector<int16_t> vb(va.size());
    for (int64_t from = 1; from <= L; from += Chunk) {
        const int32_t last = int32_t(std::min<int64_t>(from + Chunk - 1, L));
        const int32_t count = last - int32_t(from) + 1;
        readA.Read(int32_t(from), last, va.data());
        readB.Read(int32_t(from) + L, last + L, vb.data());
        for (int32_t k = 0; k < count; ++k)
            va[size_t(k)] = LapSample(smooth, va[size_t(k)], vb[size_t(k)], int32_t(from) + k, L, F);
        writer.Append(va.data(), count);
        // With L = 250000 the bar moves at 0.4 and 0.8 of share; the rest follows once the list is
        // finished.
        if (last % Chunk == 0)
            progress::Set(base + share * float(double(last) / double(L)));
    }
    std::unique_ptr<BlockCarrBuffClass> joined = writer.Finish();
    progress::Set(base + share);
    return joined;
}
