#pragma once
// Sound capture over SDL2, in whole 0.1 s chunks.
//
// The device is opened with exactly the asked format and one callback per
// round(rate / 10) frames. The callback only copies its chunk into a
// single-producer, single-consumer FIFO and asks the owner's thread to drain it
// (ChunksReady, queued); nothing captured is dropped while the FIFO has room.
// When it is full the chunk and every later one are refused and Overflowed()
// turns true, so the owner can stop instead of recording a gap.

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class SoundIn : public QObject {
    Q_OBJECT
public:
    // fifoSeconds: how much the FIFO holds (never less than 10 s unless a test asks).
    explicit SoundIn(QObject* parent = nullptr, double fifoSeconds = 10.5);
    ~SoundIn() override;
    SoundIn(const SoundIn&) = delete;
    SoundIn& operator=(const SoundIn&) = delete;

    // Starts SDL's audio subsystem (once per object).
    bool Init(QString* why);
    // Capture device names, in SDL's order; empty when there is none or the
    // subsystem could not start (why says which).
    QStringList Devices(QString* why = nullptr);

    // Opens the named device (empty: the default) paused, as 8-bit unsigned or
    // 16-bit native-order signed samples. Closes any device open before.
    bool Open(const QString& device, int bits, int rate, int channels, QString* why);
    bool IsOpen() const { return device_ != 0; }
    void Start();
    // Pauses the device; on return the callback is not running.
    void Stop();
    // Closes the device (synchronous) and empties the FIFO.
    void Close();

    int Bits() const { return bits_; }
    int Channels() const { return channels_; }
    int Rate() const { return rate_; }
    int ChunkFrames() const { return chunkFrames_; }
    int FrameBytes() const { return bits_ / 8 * channels_; }

    // Takes the oldest queued chunk (whole frames, raw device bytes); false when none.
    bool TakeChunk(std::vector<uint8_t>& chunk);
    bool Overflowed() const { return overflow_.load(std::memory_order_acquire); }
    // Accepts chunks again after an overflow, once the owner has taken what was queued.
    void ClearOverflow() { overflow_.store(false, std::memory_order_release); }
    // Most chunks ever waiting at once since Open, and the FIFO's size in chunks.
    int64_t HighWater() const { return highWater_.load(std::memory_order_relaxed); }
    int64_t Capacity() const { return int64_t(slots_.size()); }

signals:
    void ChunksReady();
    // From the callback to the owner's thread, queued (see wake).
    void woken(QPrivateSignal);

private:
    static void callback(void* self, uint8_t* stream, int len);
    void push(const uint8_t* data, int len);
    void wake();

    uint32_t device_ = 0;
    bool inited_ = false;
    int bits_ = 16, channels_ = 1, rate_ = 0, chunkFrames_ = 0;
    double fifoSeconds_;
    std::vector<std::vector<uint8_t>> slots_;
    std::vector<int> slotLen_;
    std::atomic<uint64_t> written_{0}, read_{0};
    std::atomic<bool> overflow_{false};
    std::atomic<bool> wakePending_{false};
    std::atomic<int64_t> highWater_{0};
};
