/*
 * Decodes a sound file through libsndfile into a 16-bit PCM WAV file on a worker thread, one
 * Decoder for a handle. The calls come in order: create, optionally set limits, start, poll the
 * percentage, destroy. The worker reports through the atomic percent and cut and the locked error
 * text, and callers reach it through the cancel flag. The table g_decoders owns the objects, and
 * g_lock guards it and the handle counter.
 */
#include "platform/AcmDecoder.h"

#include "platform/HeldFolder.h"

#include <QFile>
#include <QtEndian>

#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Decoder {
    std::atomic<int32_t> percent{0};
    std::atomic<bool> cancel{false};
    // Plain integers are enough: starting the thread makes them visible to it, and
    // xAcm_SetOutputLimit leaves them alone from then on.
    int64_t maxBytes = 0;  // set before the worker starts
    int64_t maxFrames = 0;
    std::atomic<bool> cut{false};
    std::mutex errorLock;
    QString error;
    std::thread worker;

    // The text is stored before percent turns -1, so a poller that sees -1 finds the reason
    // already there.
    void fail(const QString& why)
    {
        {
            std::lock_guard<std::mutex> g(errorLock);
            error = why;
        }
        percent = -1;
    }
    // Waits for the worker, which uses this object until it ends; destroying a joinable
    // std::thread would also end the program.
    ~Decoder()
    {
        cancel = true;
        if (worker.joinable())
            worker.join();
    }
};

std::mutex g_lock;
std::map<int32_t, std::unique_ptr<Decoder>> g_decoders;
int32_t g_next = 0;

// The pointer outlives the lock taken here, so a handle must not be destroyed while another call
// on it is still running.
Decoder* find(int32_t handle)
{
    std::lock_guard<std::mutex> g(g_lock);
    auto it = g_decoders.find(handle);
    return it == g_decoders.end() ? nullptr : it->second.get();
}

void putLe32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

void putLe16(unsigned char* p, uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

// Writes at a given offset, which lets the header be rewritten at 0 without seeking. A short write
// goes on with the rest, and an interrupted one is repeated.
bool writeAll(int fd, const void* data, size_t n, off_t at)
{
    const auto* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = ::pwrite(fd, p, n, at);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += w;
        n -= size_t(w);
        at += w;
    }
    return true;
}

// The canonical 44-byte header for frames of 16-bit PCM.
bool writeHeader(int fd, int channels, int rate, uint64_t frames)
{
    unsigned char h[44];
    const uint32_t align = uint32_t(channels) * 2;
    // Held down so that data + 36 still fits the 32-bit RIFF size. For 1000 stereo frames align is
    // 4, data 4000 and the RIFF size 4036.
    const uint64_t data = std::min<uint64_t>(frames * align, 0xFFFFFFFFull - 36);
    std::memcpy(h, "RIFF", 4);
    putLe32(h + 4, uint32_t(data + 36));
    std::memcpy(h + 8, "WAVEfmt ", 8);
    putLe32(h + 16, 16);
    putLe16(h + 20, 1);
    putLe16(h + 22, uint16_t(channels));
    putLe32(h + 24, uint32_t(rate));
    putLe32(h + 28, uint32_t(rate) * align);
    putLe16(h + 32, uint16_t(align));
    putLe16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    putLe32(h + 40, uint32_t(data));
    return writeAll(fd, h, sizeof h, 0);
}

// Encodings that decode to floating point, where peaks can pass full scale. decode scales and
// clamps these itself and reads the rest as 16-bit integers.
bool isFloatData(int format)
{
    const int sub = format & SF_FORMAT_SUBMASK;
    return sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE || sub == SF_FORMAT_VORBIS || sub == SF_FORMAT_OPUS
        || sub == SF_FORMAT_MPEG_LAYER_I || sub == SF_FORMAT_MPEG_LAYER_II || sub == SF_FORMAT_MPEG_LAYER_III;
}

// inFd is libsndfile's to close, whether it reads the file or not.
void decode(Decoder* d, int inFd, QByteArray outPath)
{
    SF_INFO info{};
    SNDFILE* in = sf_open_fd(inFd, SFM_READ, &info, SF_TRUE);
    if (!in) {
        // With no handle to ask, libsndfile gives the error of the failed open.
        d->fail(QString::fromUtf8(sf_strerror(nullptr)));
        return;
    }
    const auto closeIn = [&] { sf_close(in); };
    if (info.channels < 1 || info.channels > 2) {
        closeIn();
        d->fail(QString::fromLatin1(AcmTooManyChannels));
        return;
    }
    if (info.samplerate < 1) {
        closeIn();
        d->fail(QStringLiteral("Invalid sampling rate"));
        return;
    }
    const int fd = sys::OpenAt(outPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        closeIn();
        d->fail(QLatin1String(AcmWriteFailed) + QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    const bool viaFloat = isFloatData(info.format);
    // The bound in frames, the tighter of the two limits. A maxBytes of 1044 in stereo leaves 1000
    // bytes after the header, so 250 frames; less than 44 leaves none.
    uint64_t cap = std::numeric_limits<uint64_t>::max();
    if (d->maxBytes > 0)
        cap = uint64_t(std::max<int64_t>(0, d->maxBytes - 44)) / (uint64_t(info.channels) * 2);
    if (d->maxFrames > 0)
        cap = std::min(cap, uint64_t(d->maxFrames));
    // 0 when the source declares no length; the percentage then stays at 0 until the end.
    const uint64_t expected = info.frames > 0 ? std::min(uint64_t(info.frames), cap) : 0;
    constexpr sf_count_t chunk = 16384;
    std::vector<float> fbuf(size_t(chunk * info.channels));
    std::vector<int16_t> sbuf(size_t(chunk * info.channels));
    uint64_t frames = 0;
    off_t at = 44;
    // Holds the first 44 bytes with a count of 0, to be replaced once the real count is known.
    bool ok = writeHeader(fd, info.channels, info.samplerate, 0);
    while (ok && !d->cancel) {
        if (frames >= cap) {
            // Nothing past the bound would be opened: only whether there is more counts.
            d->cut = sf_readf_float(in, fbuf.data(), 1) > 0;
            break;
        }
        // Never reads past the bound: a cap of 20000 frames gives reads of at most 16384 and then
        // 3616.
        const sf_count_t want = sf_count_t(std::min<uint64_t>(uint64_t(chunk), cap - frames));
        sf_count_t got;
        if (viaFloat) {
            // Full scale is 32767, values beyond it are clamped.
            got = sf_readf_float(in, fbuf.data(), want);
            for (sf_count_t i = 0; i < got * info.channels; ++i) {
                const double v = std::nearbyint(double(fbuf[size_t(i)]) * 32767.0);
                // Clamped before the cast, as converting a value outside the int16_t range is
                // undefined. A sample of 1.5 scales to 49150.5 and becomes 32767.
                sbuf[size_t(i)] = int16_t(std::clamp(v, -32768.0, 32767.0));
            }
        } else {
            got = sf_readf_short(in, sbuf.data(), want);
        }
        if (got <= 0)
            break;
        // WAV samples are little-endian; on a little-endian machine this changes nothing.
        for (sf_count_t i = 0; i < got * info.channels; ++i)
            sbuf[size_t(i)] = qToLittleEndian(sbuf[size_t(i)]);
        const size_t bytes = size_t(got) * size_t(info.channels) * 2;
        ok = writeAll(fd, sbuf.data(), bytes, at);
        at += off_t(bytes);
        frames += uint64_t(got);
        // Stops at 99, since 100 promises a finished file and the final header, sync and close are
        // still to come.
        if (expected > 0)
            d->percent = int32_t(std::min<uint64_t>(99, frames * 100 / expected));
    }
    // Asked before closeIn, which frees the handle. A read error shows up in the loop just like
    // the end of the file, so this is what tells them apart.
    const int readError = sf_error(in);
    closeIn();
    if (ok && !d->cancel && readError != SF_ERR_NO_ERROR) {
        ::close(fd);
        d->fail(QString::fromUtf8(sf_error_number(readError)));
        return;
    }
    // The header counts the frames actually read, whatever the source declared.
    ok = ok && !d->cancel && writeHeader(fd, info.channels, info.samplerate, frames) && ::fsync(fd) == 0;
    // Copied before close can change errno.
    const int saved = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
    }
    // Tested first because a stop also makes ok false, and would otherwise be reported as a failed
    // write.
    if (d->cancel) {
        d->fail(QStringLiteral("Decoding was stopped"));
    } else if (!ok) {
        d->fail(QLatin1String(AcmWriteFailed) + QString::fromLocal8Bit(std::strerror(saved ? saved : EIO)));
    } else if (frames == 0) {
        d->fail(QStringLiteral("No audio could be decoded"));
    } else {
        // Set last, after cut and after the file is synced and closed, so whoever reads 100 can
        // rely on both.
        d->percent = 100;
    }
}

} // namespace

bool xAcm_DecodesFormatTag(uint16_t formatTag)
{
    int subtype = 0;
    switch (formatTag) {
    case 0x0001: subtype = SF_FORMAT_PCM_16; break;
    case 0x0002: subtype = SF_FORMAT_MS_ADPCM; break;
    case 0x0003: subtype = SF_FORMAT_FLOAT; break;
    case 0x0006: subtype = SF_FORMAT_ALAW; break;
    case 0x0007: subtype = SF_FORMAT_ULAW; break;
    case 0x0011: subtype = SF_FORMAT_IMA_ADPCM; break;
    case 0x0031: subtype = SF_FORMAT_GSM610; break;
    case 0x0040: subtype = SF_FORMAT_G721_32; break;
    case 0x0055: subtype = SF_FORMAT_MPEG_LAYER_III; break;
    default: return false;
    }
    // The build's own answer: MPEG, for one, is there only when it was built with it.
    SF_INFO info{};
    // The check wants a complete description, not just a format. One channel suits every codec
    // above, as some, such as GSM 6.10, are mono only in WAV.
    info.format = SF_FORMAT_WAV | subtype;
    info.channels = 1;
    info.samplerate = 8000;
    return sf_format_check(&info) != 0;
}

// Handles count up from 1, and an object stays in the table until xAcm_DestroyObject.
int32_t xAcm_CreateObject(const QString&)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (++g_next <= 0)
        g_next = 1;
    g_decoders[g_next] = std::make_unique<Decoder>();
    return g_next;
}

// A finished worker stays joinable until the destructor joins it, so a handle serves one decoding.
// A stop asked for before the start is not cleared and ends that decoding as stopped.
int16_t xAcm_DecodeFile(int32_t handle, int compressedFd, const QString& pcmOut)
{
    Decoder* d = find(handle);
    if (!d || d->worker.joinable() || compressedFd < 0 || pcmOut.isEmpty())
        return 0;
    // The duplicate shares its file offset with the caller's descriptor, so the seek below moves
    // both.
    const int in = ::fcntl(compressedFd, F_DUPFD_CLOEXEC, 0);
    if (in < 0)
        return 0;
    // From the file's start: libsndfile begins where the shared offset stands.
    ::lseek(in, 0, SEEK_SET);
    // Reset before the thread exists, so these writes cannot wipe out what the worker reports.
    d->percent = 0;
    d->cut = false;
    try {
        d->worker = std::thread(decode, d, in, QFile::encodeName(pcmOut));
    } catch (...) {
        ::close(in);
        throw;
    }
    return 1;
}

int32_t xAcm_GetDecodingPercent(int32_t handle)
{
    Decoder* d = find(handle);
    return d ? d->percent.load() : -1;
}

QString xAcm_GetErrorString(int32_t handle)
{
    Decoder* d = find(handle);
    if (!d)
        return QStringLiteral("No decoding object");
    std::lock_guard<std::mutex> g(d->errorLock);
    return d->error;
}

// Ignored once a decoding has been started, because the worker reads the limits without a lock.
// Negative values count as no bound.
void xAcm_SetOutputLimit(int32_t handle, int64_t maxBytes, int64_t maxFrames)
{
    Decoder* d = find(handle);
    if (d && !d->worker.joinable()) {
        d->maxBytes = std::max<int64_t>(0, maxBytes);
        d->maxFrames = std::max<int64_t>(0, maxFrames);
    }
}

bool xAcm_OutputWasCut(int32_t handle)
{
    Decoder* d = find(handle);
    return d && d->percent.load() == 100 && d->cut.load();
}

// Returns at once; the worker looks at the flag between chunks of up to 16384 frames.
void xAcm_StopDecoding(int32_t handle)
{
    if (Decoder* d = find(handle))
        d->cancel = true;
}

void xAcm_DestroyObject(int32_t handle)
{
    // Declared outside the locked block so that it is destroyed after the lock is released, and
    // other handles can be used while the join waits.
    std::unique_ptr<Decoder> gone;
    {
        std::lock_guard<std::mutex> g(g_lock);
        auto it = g_decoders.find(handle);
        if (it == g_decoders.end())
            return;
        gone = std::move(it->second);
        g_decoders.erase(it);
    }
    // The destructor stops and joins the worker outside the table lock.
}
