#pragma once
// What the three readers share, private to them (OpenSaveClassRead*.cpp). Every check
// of a file comes before the document store is reset, so a refused file leaves the
// document as it was; every number read from a file is bounded by the file's size
// before it sizes a loop or an allocation.

#include "formats/OpenSaveClass.h"

#include "platform/Dialogs.h"
#include "platform/SafeOpen.h"
#include "storage/Progress.h"
#include "storage/WaveBlockMod.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace readers {

// The most samples per channel a document is given from one file.
constexpr int64_t SampleCountLimit = int64_t(2044) * 1048576;

QString ErrorLoadingTitle(const QString& path);

QString Lines(std::initializer_list<QString> lines);

QString ErrnoText();

// A file opened for the duration of one read, by position.
class SourceFile {
public:
    SourceFile() = default;
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;
    ~SourceFile() { Close(); }

    // False unless the path names a regular file that can be opened for reading.
    bool Open(const QString& path)
    {
        Close();
        QString why;
        fd_ = sys::OpenOrdinaryFileForReading(path, 0, sys::NoSizeLimit, &why, &size_);
        if (fd_ < 0)
            return false;
        path_ = path;
        return true;
    }
    void Close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    int64_t Size() const { return size_; }
    // The open file's descriptor (-1 when none), for a reader that hands the file on;
    // it stays this object's to close.
    int Descriptor() const { return fd_; }

    // Header bytes: what lies past the end of the file reads as 0.
    void ReadHeader(int64_t offset, void* buf, int64_t n) const
    {
        std::memset(buf, 0, size_t(n));
        if (offset < 0 || offset >= size_)
            return;
        read(offset, buf, std::min(n, size_ - offset), false);
    }
    uint32_t U32le(int64_t offset) const
    {
        uint8_t b[4];
        ReadHeader(offset, b, 4);
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    uint16_t U16le(int64_t offset) const
    {
        uint8_t b[2];
        ReadHeader(offset, b, 2);
        return uint16_t(b[0] | b[1] << 8);
    }
    int32_t S32be(int64_t offset) const
    {
        int32_t v;
        ReadHeader(offset, &v, 4);
        return OpenSaveClass::LongEndianSwap(v);
    }

    // Sample bytes, all of which the checks placed inside the file.
    void ReadSamples(int64_t offset, void* buf, int64_t n) const { read(offset, buf, n, true); }

private:
    void read(int64_t offset, void* buf, int64_t n, bool exact) const
    {
        auto* p = static_cast<char*>(buf);
        while (n > 0) {
            const ssize_t got = ::pread(fd_, p, size_t(n), off_t(offset));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                throw std::runtime_error(
                    (QStringLiteral("Could not read ") + path_ + QStringLiteral(": ") + ErrnoText()).toStdString());
            if (got == 0) {
                if (!exact)
                    return;
                throw std::runtime_error(
                    (QStringLiteral("Could not read ") + path_ + QStringLiteral(": the file became shorter while it was read"))
                        .toStdString());
            }
            p += got;
            n -= got;
            offset += got;
        }
    }

    int fd_ = -1;
    int64_t size_ = 0;
    QString path_;
};

struct ReaderTexts {
    const char* failure;   // shown after every refusal
    const char* trapTitle; // title of an unforeseen failure's description
};

// One read in progress: its file, the blocks made so far and the ways it ends.
class Load {
public:
    Load(const ReaderTexts& texts, WaveBlockMod& store)
        : texts_(texts)
        , store_(store)
    {
    }
    ~Load() { releaseBlocks(); }

    SourceFile file;
    std::vector<int32_t> left;  // blocks made, not yet in a list
    std::vector<int32_t> right;

    bool Fail()
    {
        wind();
        MsgBox(QString::fromLatin1(texts_.failure));
        return false;
    }
    // A refusal: its own message, then the reader's general one.
    bool Refuse(const QString& text, const QString& title = QString())
    {
        wind();
        MsgBox(text, vbOKOnly, title);
        MsgBox(QString::fromLatin1(texts_.failure));
        return false;
    }
    bool Trap(const std::exception& e)
    {
        wind();
        MsgBox(QString::fromLocal8Bit(e.what()), vbOKOnly, QString::fromLatin1(texts_.trapTitle));
        return false;
    }
    // Ends without any message (a cancelled choice of format).
    bool Quiet()
    {
        wind();
        return false;
    }

private:
    void wind()
    {
        file.Close();
        releaseBlocks();
        progress::Hide();
    }
    void releaseBlocks()
    {
        for (auto* v : {&left, &right}) {
            for (int32_t b : *v)
                store_.BlockRelease(b);
            v->clear();
        }
    }

    const ReaderTexts& texts_;
    WaveBlockMod& store_;
};

// Samples per block (per channel) of a layout: one block or pair covers 2 x BlockSize bytes.
int64_t SamplesPerBlock(const OpenSaveClass& os, int32_t bitsRead, int32_t channels);

// Cuts total samples into blocks from offset 0; make(offset, len) makes the block
// (or pair) for that range and appends it to the load's lists.
template <class Make>
void CutBlocks(int64_t total, int64_t perBlock, Make make)
{
    for (int64_t offset = 0; offset < total;) {
        progress::Set(float(offset) / float(total));
        const int64_t len = std::min(perBlock, total - offset);
        make(offset, int32_t(len));
        offset += len;
    }
}

// Samples per channel from the declared data bytes and what the file holds from
// dataStart0 (0-based) to length. 0 and 0xFFFFFFFF declare "to the end of the file";
// a larger claim than the file holds shows the size message. 0 when no whole frame.
int64_t SampleCount(uint32_t declaredBytes, int64_t dataStart0, int64_t length, int32_t bytesPerFrame, int32_t rate);

// Hands the made blocks to two lists and inserts them as the whole document,
// leaving no undo step and the document unchanged.
void InsertLoaded(FileMemoClass& doc, WaveBlockMod& store, Load& load, bool stereo);

void SameStoreCheck(const OpenSaveClass& os, const FileMemoClass& doc);

// Makes memory blocks of frames read from the file, each block's frames in one read.
// decode turns the bytes of one sample into its value.
template <class Decode>
void CutMemoryBlocks(const OpenSaveClass& os, Load& load, int64_t dataStart0, int64_t total, int32_t bytesPerSample,
                     int32_t channels, Decode decode)
{
    WaveBlockMod& store = os.Store();
    const int32_t bytesPerFrame = bytesPerSample * channels;
    std::vector<uint8_t> buf;
    CutBlocks(total, SamplesPerBlock(os, bytesPerSample * 8, channels), [&](int64_t offset, int32_t len) {
        buf.resize(size_t(len) * size_t(bytesPerFrame));
        load.file.ReadSamples(dataStart0 + offset * bytesPerFrame, buf.data(), int64_t(buf.size()));
        for (int32_t c = 0; c < channels; ++c) {
            // Made as silence and then turned writable, so that a block file failing
            // while the budget is kept never loses the new block's number.
            const int32_t b = store.BlockCreate(len, BlkSilence);
            (c == 0 ? load.left : load.right).push_back(b);
            store.BlockMakeWritable(b);
            BlockRecord& r = store.BlockMutable(b);
            r.WavPos = int32_t(offset + 1);
            const uint8_t* p = buf.data() + c * bytesPerSample;
            for (int32_t i = 0; i < len; ++i, p += bytesPerFrame)
                r.Samples[size_t(i)] = decode(p);
        }
    });
}

} // namespace readers
