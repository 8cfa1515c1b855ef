/*
 * Streams one or two channels in blocks and writes a new list per channel in which long quiet runs
 * are shortened. A loud sample first closes the run before it and is then queued for output, while
 * a quiet one just extends the run's bounds, so no run is held in memory. Closing a run reads the
 * parts to keep from the source through a second reader. The output stays in order because queued
 * samples are flushed before those parts are appended. Positions count from 1.
 */
#include "effects/silence_delete/SilenceDelete.h"

#include "effects/EffectsCommon.h"
#include "storage/BlockListReader.h"
#include "storage/BlockListWriter.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

constexpr int32_t ProgressEvery = 100000;
constexpr int32_t Chunk = 65536;

int64_t roundCount(double v) { return int64_t(effects::RoundHalfEven(v)); }

// One or two channels walked together; the reader for the walk and a second one
// for re-reading a closed run's ends.
template <int Channels>
class Walker {
public:
    Walker(const BlockCarrBuffClass* const* src, const SilenceParams& p, float share)
        : n_(src[0]->WaveINos), progress_(share)
    {
        if constexpr (Channels == 1) {
            walk_ = std::make_unique<BlockListReader>(*src[0]);
            again_ = std::make_unique<BlockListReader>(*src[0]);
        } else {
            walk_ = std::make_unique<BlockListReader>(*src[0], *src[1]);
            again_ = std::make_unique<BlockListReader>(*src[0], *src[1]);
        }
        for (int c = 0; c < Channels; ++c) {
            writer_[c] = std::make_unique<BlockListWriter>(src[c]->Store());
            in_[c].resize(size_t(Chunk));
            out_[c].reserve(size_t(Chunk));
        }
        thr_ = roundCount(double(effects::FullScale(p.bits)) * p.threshold);
        // Seconds become sample counts: a minimum silence of 0.1 s at a rate of 44100 gives 4410.
        // A minRun_ of 0 would never match the count in Run, which is at least 1 when compared, so
        // no run would be cut.
        minRun_ = roundCount(double(p.rate) * p.minSilence);
        keepMin_ = roundCount(double(p.rate) * p.keepMin);
        keepMax_ = roundCount(double(p.rate) * p.keepMax);
        keepFixed_ = roundCount(double(p.rate) * p.keepSeconds);
        style_ = p.style;
        fraction_ = p.keepFraction;
    }

    void Run(std::unique_ptr<BlockCarrBuffClass>* results)
    {
        for (int64_t from = 1; from <= n_; from += Chunk) {
            const int32_t to = int32_t(std::min<int64_t>(from + Chunk - 1, n_));
            const int32_t len = to - int32_t(from) + 1;
            read(*walk_, int32_t(from), to, in_);
            for (int32_t j = 0; j < len; ++j) {
                const int64_t pos = from + j;
                bool silent = true;
                // A position is silent when every channel is strictly below thr_, so a threshold
                // of 0 finds no silence.
                for (int c = 0; c < Channels; ++c)
                    silent = silent && std::abs(int32_t(in_[c][size_t(j)])) < thr_;
                if (silent) {
                    if (count_ == 0)
                        runStart_ = pos;
                    runEnd_ = pos;
                    if (++count_ == minRun_)
                        long_ = true;
                } else {
                    closeRun();
                    for (int c = 0; c < Channels; ++c)
                        put(c, in_[c][size_t(j)]);
                }
                if (pos % ProgressEvery == 0)
                    progress_.Set(double(pos), double(n_));
            }
        }
        // A run that reaches the end of the source has no loud sample after it to close it.
        closeRun();
        for (int c = 0; c < Channels; ++c) {
            flush(c);
            // A source that is silent throughout, with nothing kept, would give an empty list; one
            // zero sample keeps the promised minimum length.
            if (writer_[c]->Length() == 0) {
                const int16_t zero = 0;
                writer_[c]->Append(&zero, 1);
            }
        }
        for (int c = 0; c < Channels; ++c)
            results[c] = writer_[c]->Finish();
        progress_.Finish();
    }

private:
    static void read(BlockListReader& r, int32_t from, int32_t to, std::vector<int16_t>* into)
    {
        if constexpr (Channels == 1)
            r.Read(from, to, into[0].data());
        else
            r.Read(from, to, into[0].data(), into[1].data());
    }

    void put(int c, int16_t v)
    {
        out_[c].push_back(v);
        if (out_[c].size() >= size_t(Chunk))
            flush(c);
    }
    void flush(int c)
    {
        writer_[c]->Append(out_[c].data(), int32_t(out_[c].size()));
        out_[c].clear();
    }

    // Source positions from..to, both included, read again and appended.
    void copy(int64_t from, int64_t to)
    {
        // Samples in out_ come before the run, so they must reach the writer ahead of it. copyBuf_
        // is separate from in_ because Run is still walking in_ when a run closes.
        for (int c = 0; c < Channels; ++c) {
            flush(c);
            copyBuf_[c].resize(size_t(Chunk));
        }
        for (int64_t a = from; a <= to; a += Chunk) {
            const int32_t b = int32_t(std::min<int64_t>(a + Chunk - 1, to));
            read(*again_, int32_t(a), b, copyBuf_);
            for (int c = 0; c < Channels; ++c)
                writer_[c]->Append(copyBuf_[c].data(), b - int32_t(a) + 1);
        }
    }

    void closeRun()
    {
        if (long_) {
            int64_t keep;
            if (style_ == 1) {
                keep = keepFixed_;
            } else {
                keep = roundCount(double(count_) * fraction_);
                if (keep < keepMin_)
                    keep = keepMin_;
                // The maximum is applied last and so wins if the two bounds conflict.
                if (keep > keepMax_)
                    keep = keepMax_;
            }
            if (count_ > keep) {
                // Clearing the count stops the whole-run copy below from running too; a run no
                // longer than keep leaves it set and is copied whole.
                count_ = 0;
                if (keep > 0) {
                    // With a run at 101..200 and keep 30, half is 15 and the copies are 101..115
                    // and 186..200. An odd keep puts the bounds on .5, so rounding can make the
                    // total one sample more or less than keep.
                    const double half = double(keep) / 2.0;
                    copy(runStart_, roundCount(double(runStart_) + half - 1.0));
                    copy(roundCount(double(runEnd_) - half + 1.0), runEnd_);
                }
            }
        }
        long_ = false;
        if (count_ > 0) {
            copy(runStart_, runStart_ + count_ - 1);
            count_ = 0;
        }
    }

    int64_t n_;
    effects::ProgressShare progress_;
    std::unique_ptr<BlockListReader> walk_, again_;
    std::unique_ptr<BlockListWriter> writer_[Channels];
    std::vector<int16_t> in_[Channels], out_[Channels], copyBuf_[Channels];
    int64_t thr_ = 0, minRun_ = 0, keepMin_ = 0, keepMax_ = 0, keepFixed_ = 0;
    int32_t style_ = 1;
    double fraction_ = 0;
    // runStart_ and runEnd_ have meaning only while count_ is above 0. The run is unbroken, so
    // runEnd_ then equals runStart_ + count_ - 1.
    int64_t count_ = 0, runStart_ = 0, runEnd_ = 0;
    bool long_ = false;
};

} // namespace

void SilenceDeleteMono(const BlockCarrBuffClass& source, const SilenceParams& p,
                       std::unique_ptr<BlockCarrBuffClass>& result, float share)
{
    const BlockCarrBuffClass* src[1] = {&source};
    Walker<1> w(src, p, share);
    std::unique_ptr<BlockCarrBuffClass> made[1];
    w.Run(made);
    result = std::move(made[0]);
}

void SilenceDeleteStereo(const BlockCarrBuffClass& left, const BlockCarrBuffClass& right, const SilenceParams& p,
                         std::unique_ptr<BlockCarrBuffClass>& resultLeft,
                         std::unique_ptr<BlockCarrBuffClass>& resultRight, float share)
{
    const BlockCarrBuffClass* src[2] = {&left, &right};
    Walker<2> w(src, p, share);
    std::unique_ptr<BlockCarrBuffClass> made[2];
    w.Run(made);
    resultLeft = std::move(made[0]);
    resultRight = std::move(made[1]);
}
