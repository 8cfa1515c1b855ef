#pragma once
// Sound output for the playback server's two players, over SDL2.
//
// SoundRing is a looping buffer played by the audio callback, like a streaming
// DirectSound buffer: position notifications, a playing frequency (done here as
// linear-interpolation resampling of the ring, so the device keeps the buffer's
// own rate) and a play cursor. Unlike a plain looping buffer it never plays a
// region that has not been written for the pass it is on (it waits in silence
// instead), it plays only silence from a given end frame on, and its cursor is a
// frame counter kept by the callback since the last rewind, so no wrap is lost.
// The ring itself is PlayRing, its resampling TempoResampler; SoundRing adds the
// device, its lock and the notifications.
//
// SoundQueue is a device fed with chunks that play one after another, like
// waveOut: its position counts the frames the device has taken since the last
// reset.
//
// Both are used from one thread (the owner's); signals are emitted on it. The SDL
// callback only moves samples and counters.

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <vector>

class PlayRing;

// Holds SDL's audio subsystem for the life of the object.
class SoundOutSession {
public:
    SoundOutSession() = default;
    ~SoundOutSession();
    SoundOutSession(const SoundOutSession&) = delete;
    SoundOutSession& operator=(const SoundOutSession&) = delete;
    // Starts the subsystem (once).
    bool Start(QString* why);
    bool Started() const { return started_; }
    // False when the started driver lists no output device.
    bool HasOutputDevice(QString* why) const;

private:
    bool started_ = false;
};

class SoundRing : public QObject {
    Q_OBJECT
public:
    explicit SoundRing(QObject* parent = nullptr);
    ~SoundRing() override;

    // Starts sound output and checks that the driver lists an output device.
    bool Start(QString* why) { return session_.Start(why) && session_.HasOutputDevice(why); }

    // A ring of ringFrames 16-bit frames at rate, silent, stopped and rewound.
    // The open device is kept when channels and rate are unchanged.
    bool CreateBuffer(int channels, int rate, int64_t ringFrames, QString* why);
    void ReleaseBuffer();
    bool HasBuffer() const { return device_ != 0; }
    int64_t RingFrames() const;

    // PositionNotify(i) follows each time the cursor reaches ring frame positions[i].
    void SetNotificationPositions(std::vector<int64_t> positions);

    // Cursor to 0, nothing written, no end. The next Play signals position 0 at once.
    void Rewind();
    // Copies frames into the ring at offsetFrames, for the first pass of that region
    // that has not begun; returns the frame (counted since Rewind) where they begin.
    int64_t Write(int64_t offsetFrames, const int16_t* samples, int64_t frames);
    // Only silence plays from this frame (counted since Rewind) on; DataEndReached
    // follows once the cursor is there.
    void SetDataEnd(int64_t frame);
    // Frames of the ring per second; the device plays rate frames per second.
    void SetFrequency(int hz);
    void Play();
    void Stop();
    bool IsPlaying() const { return playingOwner_; }
    // Ring frames consumed since Rewind, never past the data end.
    int64_t FramesPlayed() const;
    // Playing time of one device buffer: how long after the cursor a frame is heard.
    int LatencyMs() const;

signals:
    void PositionNotify(int index);
    void DataEndReached();

private:
    void poll();
    void lock() const;
    void unlock() const;

    SoundOutSession session_;
    std::unique_ptr<PlayRing> play_; // shared with the audio callback
    uint32_t device_ = 0;
    int channels_ = 0;
    int rate_ = 0;
    int deviceFrames_ = 0;
    bool playingOwner_ = false;
    QTimer poll_;
    std::vector<int64_t> positions_;
    std::vector<int64_t> reached_; // passes of each position already signalled
    bool endSignalled_ = false;
    uint64_t generation_ = 0;      // changes at every rewind, so stale notifications stop
};

class SoundQueue {
public:
    SoundQueue() = default;
    ~SoundQueue();
    SoundQueue(const SoundQueue&) = delete;
    SoundQueue& operator=(const SoundQueue&) = delete;

    // Opens the default device for 16-bit frames, playing (nothing yet) at
    // position 0. An open device with the same channels and rate is kept (reset).
    // A driver that lists no device is still asked, so a failure is in its words.
    bool Open(int channels, int rate, QString* why);
    void Close();
    bool IsOpen() const { return device_ != 0; }
    // Appends frames; they play at once unless paused.
    bool Write(const int16_t* samples, int64_t frames);
    // Frames the device has taken since the last reset.
    int64_t Position() const;
    void Pause();
    void Restart();
    // Drops what is queued; position 0; not paused.
    void Reset();

private:
    SoundOutSession session_;
    uint32_t device_ = 0;
    int channels_ = 0;
    int rate_ = 0;
    int64_t written_ = 0; // frames queued since the last reset
};
