// The block store's reads: a block's samples read where they lie, in memory, in a
// temporary file or in place inside a source file, without loading or stamping.

#include "storage/WaveBlockMod.h"

#include "storage/BlockFileIo.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

// Fetches a block's samples as 16-bit values from wherever the block's type says they lie.
// BlockReadInto is the common path: it zeroes what falls outside the block, then copies from
// memory or goes on to readTmp or readOrg; the two methods before it wrap it for one sample and
// for a fresh vector. BlockReadPairInto is a shortcut that takes both channels of a stereo source
// file in one pass, or declines. Source-file reads end in OrgPread, which deals with files that
// end too early. Sample ranges include both ends, and stored file positions count from 1.
int16_t WaveBlockMod::BlockSampleGet(int32_t block, int32_t position)
{
    const BlockRecord& r = Block(block);
    if (r.Type == BlkFree || position < r.WavPos || position > r.WavPos + r.Len - 1)
        return 0;
    int16_t v = 0;
    BlockReadInto(block, position, position, &v);
    return v;
}

std::vector<int16_t> WaveBlockMod::BlockReadForQuickBuff(int32_t block, int32_t from, int32_t to)
{
    std::vector<int16_t> out(size_t(std::max(0, to - from + 1)), 0);
    if (!out.empty())
        BlockReadInto(block, from, to, out.data());
    return out;
}

void WaveBlockMod::BlockReadInto(int32_t block, int32_t from, int32_t to, int16_t* out)
{
    if (to < from)
        return;
    const BlockView r = BlockHold(block);
    // The hold is given back on every way out, a throwing file read included, but only when the
    // view points at samples in memory; block 0 marks that there is nothing to give back.
    struct Unhold {
        WaveBlockMod* store;
        int32_t block;
        ~Unhold()
        {
            if (block)
                store->BlockUnhold(block);
        }
    } unhold{this, r.Samples ? block : 0};
    const int64_t count = int64_t(to) - from + 1;
    if (r.Type == BlkFree) {
        std::fill(out, out + count, int16_t(0));
        error("Error - A block can not be read for quick buffer");
        return;
    }
    // Only the part inside the block is read; the rest reads as silence.
    const int32_t s = std::max(from, r.WavPos);
    const int32_t t = std::min<int64_t>(to, int64_t(r.WavPos) + r.Len - 1);
    if (s > from || t < to)
        std::fill(out, out + count, int16_t(0));
    if (s > t)
        return;
    // With WavPos 101, Len 50 and a request for 91 to 110, s is 101 and t is 110: ten zeros stay
    // in front, and n = 10 samples go to out + 10 from k = 0.
    int16_t* dst = out + (s - from);
    const int64_t n = int64_t(t) - s + 1;
    const int64_t k = s - r.WavPos;
    switch (r.Type) {
    case BlkMemFile:
    case BlkMem:
        std::copy_n(r.Samples + k, n, dst);
        break;
    case BlkTmp:
        readTmp(r.FileNo, r.FilePos + 2 * k, dst, n);
        break;
    case BlkOrg: {
        const int bps = r.Bits == 8 ? 1 : 2;
        // k counts samples of one channel, so the byte step covers a whole frame: k = 10 in 16-bit
        // stereo lies 40 bytes past FilePos.
        readOrg(r.FileNo, r.FilePos + k * bps * r.Channels, n, bps == 2, dst, r.Channels);
        break;
    }
    default:
        std::fill(dst, dst + n, int16_t(0));
        break;
    }
}

bool WaveBlockMod::BlockReadPairInto(int32_t left, int32_t right, int32_t from, int32_t to, int16_t* outL,
                                     int16_t* outR)
{
    const BlockView l = BlockPeek(left);
    const BlockView r = BlockPeek(right);
    if (l.Type != BlkOrg || r.Type != BlkOrg || l.FileNo != r.FileNo || l.WavPos != r.WavPos || l.Len != r.Len)
        return false;
    const int bps = l.Bits == 8 ? 1 : 2;
    // The right sample must directly follow the left one in a two-channel frame, and the range
    // must lie inside the block, since nothing is zero-filled here. A false return leaves both
    // buffers untouched.
    if (l.Channels != 2 || r.FilePos != l.FilePos + bps || from < l.WavPos || to > l.WavPos + l.Len - 1 || from > to)
        return false;
    readOrgPair(l.FileNo, l.FilePos + int64_t(from - l.WavPos) * 2 * bps, int64_t(to) - from + 1, bps == 2, outL,
                outR);
    return true;
}

void WaveBlockMod::TmpRead(int32_t entry, int64_t filePos, int16_t* out, int64_t count) { readTmp(entry, filePos, out, count); }

void WaveBlockMod::readTmp(int32_t entry, int64_t filePos, int16_t* out, int64_t count)
{
    QString name;
    const int fd = tmpFdAcquire(entry, &name);
    try {
        PreadAll(fd, out, 2 * count, filePos - 1, name);
    } catch (...) {
        tmpFdRelease(fd);
        throw;
    }
    tmpFdRelease(fd);
    for (int64_t i = 0; i < count; ++i)
        out[i] = qFromLittleEndian(out[i]);
}

namespace {

// Source-file bytes per read: the buffer stays small enough for the processor's cache.
constexpr int64_t OrgPieceBytes = int64_t(1) << 18;

// Bytes of source files on their way to samples, kept so reads allocate nothing;
// one per thread, since reads run on several.
std::vector<unsigned char>& orgBuffer()
{
    thread_local std::vector<unsigned char> buffer;
    return buffer;
}

} // namespace

void WaveBlockMod::OrgPread(int32_t entry, void* buf, int64_t count, int64_t offset)
{
    QString name;
    int32_t bits = 0;
    const int fd = orgFd(entry, &name, &bits);
    const int64_t got = PreadUpTo(fd, buf, count, offset, name);
    if (got == count)
        return;
    bool first = false;
    {
        // The flag is tested and set under one lock, so of several threads meeting the same short
        // file only one tells the listener.
        Lock lk(mu_);
        OrgFileRecord& o = orgFiles_[size_t(entry)];
        first = !o.Short;
        o.Short = true;
    }
    // Outside the lock: the listener may look at the store.
    if (first && shortListener_)
        shortListener_(entry);
    // A server throws on a short file whatever the setting; elsewhere a non-zero cutSourcesSilent_
    // lets silence stand in for the missing part.
    if (mode_ == StoreMode::Server || cutSourcesSilent_.load() == 0)
        throw StorageError(QStringLiteral("Could not read %1: the file ends before the audio it should hold")
                               .arg(name)
                               .toStdString());
    // Silence is 0x80 in 8-bit files because the readers subtract 128, and 0 in 16-bit ones.
    std::memset(static_cast<char*>(buf) + got, bits == 8 ? 0x80 : 0, size_t(count - got));
}

void WaveBlockMod::readOrg(int32_t entry, int64_t bytePos, int64_t values, bool wide, int16_t* out, int stride)
{
    // values samples of one channel, stride values apart in the file.
    const int bps = wide ? 2 : 1;
    // Mono 16-bit samples lie side by side, so they go straight into out and are only byte-swapped
    // where the machine needs it.
    if (wide && stride == 1) {
        OrgPread(entry, out, 2 * values, bytePos - 1);
        for (int64_t i = 0; i < values; ++i)
            out[i] = qFromLittleEndian(out[i]);
        return;
    }
    const int64_t chunkValues = std::max<int64_t>(1, OrgPieceBytes / (stride * bps));
    for (int64_t done = 0; done < values;) {
        const int64_t n = std::min(chunkValues, values - done);
        // The span stops at the last wanted value, so a right channel's read does not run past the
        // final frame: n = 3 with stride 2 takes 5 values, not 6.
        const int64_t span = (n - 1) * stride + 1;
        std::vector<unsigned char>& buf = orgBuffer();
        if (buf.size() < size_t(span * bps))
            buf.resize(size_t(span * bps));
        const unsigned char* p = buf.data();
        OrgPread(entry, buf.data(), span * bps, bytePos - 1 + done * stride * bps);
        if (wide) {
            for (int64_t i = 0; i < n; ++i)
                out[done + i] = qFromLittleEndian<int16_t>(p + i * stride * 2);
        } else {
            // Unsigned bytes 0 to 255 become -128 to 127; they are not scaled up to 16 bits.
            for (int64_t i = 0; i < n; ++i)
                out[done + i] = int16_t(int(p[i * stride]) - 128);
        }
        done += n;
    }
}

void WaveBlockMod::readOrgPair(int32_t entry, int64_t bytePos, int64_t frames, bool wide, int16_t* outL,
                               int16_t* outR)
{
    const int64_t frameBytes = wide ? 4 : 2;
    const int64_t chunkFrames = OrgPieceBytes / frameBytes;
    std::vector<unsigned char>& buf = orgBuffer();
    // Sized once for the largest piece, at most 65536 frames of 16 bits or 131072 of 8 bits.
    if (buf.size() < size_t(std::min(frames, chunkFrames) * frameBytes))
        buf.resize(size_t(std::min(frames, chunkFrames) * frameBytes));
    const unsigned char* p = buf.data();
    for (int64_t done = 0; done < frames;) {
        const int64_t n = std::min(chunkFrames, frames - done);
        OrgPread(entry, buf.data(), n * frameBytes, bytePos - 1 + done * frameBytes);
        int16_t* l = outL + done;
        int16_t* r = outR + done;
        if (wide) {
            for (int64_t i = 0; i < n; ++i) {
                l[i] = qFromLittleEndian<int16_t>(p + 4 * i);
                r[i] = qFromLittleEndian<int16_t>(p + 4 * i + 2);
            }
        } else {
            for (int64_t i = 0; i < n; ++i) {
                l[i] = int16_t(int(p[2 * i]) - 128);
                r[i] = int16_t(int(p[2 * i + 1]) - 128);
            }
        }
        done += n;
    }
}
