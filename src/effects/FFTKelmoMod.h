#pragma once
// FFT noise reduction: a radix-2 transform in single precision with its own
// twiddle recurrence, a noise profile kept for the program run, and a spectral
// subtraction filter that overlap-adds Hann-windowed blocks. The arithmetic is
// fixed here on purpose; no FFT library reproduces it.

#include "storage/BlockCarrBuffClass.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace FFTKelmoMod {

// Library state for the program run.
extern int32_t FftSize;             // transform size the tables were built for; 0 at start
extern uint8_t FftLog2;             // log2 of FftSize
extern std::vector<int32_t> FftBitRev;
extern std::vector<float> FftImag;  // imaginary parts of the last transform
extern std::vector<float> NoiseProfile;
extern int32_t NoiseProfileSize;    // 0: no profile
extern int32_t NoiseProfileBits;
extern int32_t NoiseProfileRate;

// n must be 2^b, b >= 1; otherwise "Failed to FFT" is shown and false returned.
bool FftTablesPrepare(int32_t n);
int32_t IndexBitsReverse(int32_t index, uint8_t bits);
// real and samples hold n values; the imaginary parts go to FftImag.
void FftForward(const int16_t* samples, float* real, int32_t n);
// Takes the imaginary parts from FftImag; result gets n whole samples.
void FftInverse(const float* real, int32_t* result, int32_t n);

// Measures the mean magnitude of the real part per bin over the whole n-sample
// blocks of the source; throws std::invalid_argument when there is none (no profile then).
void NoiseProfileDefine(int32_t n, const BlockCarrBuffClass& source, int32_t bits, int32_t rate);
bool NoiseProfileMatches(int32_t bits, int32_t rate, int32_t n);
// A new list of the source's length filtered with the current profile.
void NoiseFilterApply(const BlockCarrBuffClass& source, std::unique_ptr<BlockCarrBuffClass>& result, float share);

// Forgets the tables and the profile (the state at start).
void Reset();

} // namespace FFTKelmoMod
