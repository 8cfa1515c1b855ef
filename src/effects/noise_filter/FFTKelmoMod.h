#pragma once
// FFT noise reduction: a radix-2 transform in single precision with its own
// twiddle recurrence, a measured noise profile, and a spectral
// subtraction filter that overlap-adds Hann-windowed blocks. The arithmetic is
// fixed here on purpose; no FFT library reproduces it.

#include "storage/BlockCarrBuffClass.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace FFTKelmoMod {

// The tables of one transform size and the imaginary parts of the last transform:
// each run owns its own, so two runs never share them.
struct FftTables {
    int32_t Size = 0; // transform size the tables were built for; 0 at start
    uint8_t Log2 = 0; // log2 of Size
    std::vector<int32_t> BitRev;
    std::vector<float> Imag; // imaginary parts of the last transform
};

// A measured noise profile; Size 0: none.
struct NoiseProfile {
    std::vector<float> Magnitudes;
    int32_t Size = 0;
    int32_t Bits = 0;
    int32_t Rate = 0;

    bool Matches(int32_t bits, int32_t rate, int32_t n) const;
};

// n must be 2^b, b >= 1; otherwise "Failed to FFT" is shown and false returned.
bool FftTablesPrepare(FftTables& tables, int32_t n);
int32_t IndexBitsReverse(int32_t index, uint8_t bits);
// real and samples hold n values; the imaginary parts go to tables.Imag.
void FftForward(FftTables& tables, const int16_t* samples, float* real, int32_t n);
// Takes the imaginary parts from tables.Imag; result gets n whole samples.
void FftInverse(FftTables& tables, const float* real, int32_t* result, int32_t n);

// Measures the mean magnitude of the real part per bin over the whole n-sample
// blocks of the source into profile; throws std::invalid_argument when there is
// none (no profile then).
void NoiseProfileDefine(NoiseProfile& profile, int32_t n, const BlockCarrBuffClass& source, int32_t bits, int32_t rate);
// A new list of the source's length filtered with the profile.
void NoiseFilterApply(const NoiseProfile& profile, const BlockCarrBuffClass& source,
                      std::unique_ptr<BlockCarrBuffClass>& result, float share);

} // namespace FFTKelmoMod
