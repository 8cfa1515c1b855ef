/*
 * Sample reads and writes go through one memory window: a call inside it touches memory only,
 * while a call outside it first writes changed samples back, then moves the window and loads it
 * from the file. WaveINos, zeroPtr_ and window_ together decide which positions are valid, so a
 * cut, a release or a change of file also reloads or empties the window. The file is made on
 * construction, or later on demand when the buffer has none, and is deleted with the buffer unless
 * FileRelease gave it away. RecordFileToBlocks ends the path by taking the sample count and name,
 * releasing the file and laying store blocks over it.
 */
#include "storage/FileCarrBuffClass.h"

#include "platform/ExclusiveFile.h"

#include "platform/Dialogs.h"
#include "platform/HeldFolder.h"
#include "platform/PrivateFolders.h"
#include "storage/Numbers.h"
#include "storage/STD1.h"

#include <QFile>
#include <QFileInfo>
#include <QTime>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int32_t MinBuffLength = 262144;
constexpr int64_t CopyChunk = int64_t(1) << 20;   // bytes per read when copying a file
// Bounds the zero vector that ReDimSize allocates, however large the window is: 1048576 samples
// are 2 MiB.
constexpr int64_t ZeroRunMax = int64_t(1) << 20;  // samples per zero-fill write

[[noreturn]] void fail(const char* what, const QString& path, int err)
{
    throw StorageError(std::string(what) + " " + QFile::encodeName(path).toStdString() + ": " + std::strerror(err));
}

// pwrite may accept fewer bytes than asked, so pointer, count and offset advance together until
// nothing is left. The explicit offset means the descriptor's own file position plays no part.
void writeAtFd(int fd, const QString& path, const void* data, int64_t bytes, int64_t offset)
{
    const char* p = static_cast<const char*>(data);
    while (bytes > 0) {
        const ssize_t w = ::pwrite(fd, p, size_t(bytes), off_t(offset));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            fail("Cannot write", path, errno);
        }
        // A result of 0 makes no progress and would loop forever, so it is reported as an I/O
        // error.
        if (w == 0)
            fail("Cannot write", path, EIO);
        p += w;
        bytes -= w;
        offset += w;
    }
}

// Reads up to bytes; returns how many were read before the end of the file.
int64_t readAtFd(int fd, const QString& path, void* data, int64_t bytes, int64_t offset)
{
    char* p = static_cast<char*>(data);
    int64_t done = 0;
    while (done < bytes) {
        const ssize_t r = ::pread(fd, p + done, size_t(bytes - done), off_t(offset + done));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            fail("Cannot read", path, errno);
        }
        // 0 is the end of the file, not an error; the caller learns of the short read from the
        // returned count.
        if (r == 0)
            break;
        done += r;
    }
    return done;
}

// A short read throws, since the rest of the target would otherwise hold samples that never came
// from the file.
void readExactly(int fd, const QString& path, void* data, int64_t bytes, int64_t offset)
{
    if (readAtFd(fd, path, data, bytes, offset) != bytes)
        throw StorageError("File is shorter than its samples: " + QFile::encodeName(path).toStdString());
}

int openFile(const QString& path, int flags) { return sys::OpenAt(path, flags); }

// close() of a written file is checked, since it can report a delayed write error.
void closeChecked(int fd, const QString& path)
{
    // EINTR is not retried: the descriptor may already be closed, and a second close could hit a
    // number that has been reused.
    if (::close(fd) != 0 && errno != EINTR)
        fail("Cannot write", path, errno);
}

// A descriptor that is closed on every path, for one-off copies.
class File {
public:
    File(const QString& path, int flags) : path_(path), fd_(openFile(path, flags))
    {
        if (fd_ < 0)
            fail("Cannot open", path, errno);
    }
    // Errors are dropped here because a destructor must not throw; a written file goes through
    // finish() to have them reported.
    ~File()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    void writeAt(const void* data, int64_t bytes, int64_t offset) { writeAtFd(fd_, path_, data, bytes, offset); }
    int64_t readAt(void* data, int64_t bytes, int64_t offset) { return readAtFd(fd_, path_, data, bytes, offset); }

    void finish()
    {
        // The member is cleared before the checked close, so a throw does not make the destructor
        // close the same number again.
        const int fd = fd_;
        fd_ = -1;
        closeChecked(fd, path_);
    }

private:
    QString path_;
    int fd_ = -1;
};

// File order to memory order and back: the swap is its own inverse.
void swapLittleEndian(int16_t* s, size_t n)
{
    if constexpr (std::endian::native == std::endian::big) {
        // Works on unsigned values so that the sign bit does not smear: 0x1234 becomes 0x3412.
        for (size_t i = 0; i < n; ++i)
            s[i] = int16_t(uint16_t((uint16_t(s[i]) << 8) | (uint16_t(s[i]) >> 8)));
    } else {
        (void)s;
        (void)n;
    }
}

void writeSamples(int fd, const QString& path, const int16_t* s, int64_t n, int64_t firstSample)
{
    // The swap needs a copy, because the caller's samples are const and must stay in memory order.
    if constexpr (std::endian::native == std::endian::big) {
        std::vector<int16_t> le(s, s + n);
        swapLittleEndian(le.data(), le.size());
        writeAtFd(fd, path, le.data(), 2 * n, 2 * firstSample);
    } else {
        writeAtFd(fd, path, s, 2 * n, 2 * firstSample);
    }
}

int64_t fileSize(const QString& path)
{
    struct stat st;
    if (sys::StatAt(path, &st, true) != 0)
        fail("Cannot read", path, errno);
    return int64_t(st.st_size);
}

int32_t samplesOfFile(const QString& path)
{
    // An odd last byte is dropped by the division: 7 bytes count as 3 samples.
    const int64_t n = fileSize(path) / 2;
    // Positions are int32_t throughout, so a longer file could not be addressed to its end.
    if (n > std::numeric_limits<int32_t>::max())
        throw StorageError("File holds too many samples: " + QFile::encodeName(path).toStdString());
    return int32_t(n);
}

// The target must already exist, since no create flag is passed. O_TRUNC drops its old content
// first, so a shorter source leaves no old tail behind.
void copyFileOver(const QString& from, const QString& to)
{
    File in(from, O_RDONLY);
    File out(to, O_WRONLY | O_TRUNC);
    std::vector<char> chunk(static_cast<size_t>(CopyChunk));
    int64_t pos = 0;
    for (;;) {
        const int64_t got = in.readAt(chunk.data(), CopyChunk, pos);
        if (got == 0)
            break;
        out.writeAt(chunk.data(), got, pos);
        pos += got;
    }
    out.finish();
}

} // namespace

FileCarrBuffClass::FileCarrBuffClass(WaveBlockMod& store)
    : store_(&store)
{
    buffLength_ = BlockSizeFor(store.MemorySizeToUse(), MinBuffLength);
    // A constructor that throws gets no destructor call, so a file already made has to be closed
    // and deleted here.
    try {
        tmpFileCreate();
    } catch (...) {
        closeFile();
        if (!fileName_.isEmpty())
            FileDeleteIfExists(fileName_);
        throw;
    }
}

FileCarrBuffClass::~FileCarrBuffClass()
{
    // The window is not written back, as the file is about to be deleted.
    closeFile();
    try {
        if (!fileName_.isEmpty())
            FileDeleteIfExists(fileName_);
    } catch (...) {
        // A buffer that goes away must not take its caller with it.
    }
}

void FileCarrBuffClass::outOfLimit(const QString& detail) const
{
    QString text = QStringLiteral("Out of limit - Error");
    if (!detail.isNull())
        text += QLatin1Char('\n') + detail;
    MsgBox(text);
}

void FileCarrBuffClass::resetWindow()
{
    // Drops the window without writing it, so a caller that still needs its changes must flush
    // first. With no samples in the window, the next access to a position from 1 up has to load
    // it.
    zeroPtr_ = 0;
    window_.clear();
    window_.shrink_to_fit();
    dirty_ = false;
}

int FileCarrBuffClass::file(bool write)
{
    if (fd_ >= 0) {
        // A file deleted or replaced under the buffer must fail, or be the new one,
        // as opening it by name does: samples must not go into an unlinked file.
        struct stat st;
        // Replacing a file by rename also brings the old one's link count to 0, so both cases end
        // in opening by name again. A read-only descriptor is likewise given up when a write is
        // asked for.
        if (::fstat(fd_, &st) == 0 && st.st_nlink > 0 && (fdWritable_ || !write))
            return fd_;
        closeFile();
    }
    // Read and write access is tried even for a read, so that a later write can use the same
    // descriptor.
    int fd = openFile(fileName_, O_RDWR);
    fdWritable_ = fd >= 0;
    if (fd < 0 && !write)
        fd = openFile(fileName_, O_RDONLY); // an adopted file may be read-only
    if (fd < 0)
        fail("Cannot open", fileName_, errno);
    fd_ = fd;
    return fd_;
}

void FileCarrBuffClass::closeFile()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

// Both ends are 1-based and inclusive. With zeroPtr_ 100 and 50 samples in memory the window
// covers 101 to 150. Position 0 is outside, since zeroPtr_ is not negative.
bool FileCarrBuffClass::inWindow(int64_t first, int64_t last) const
{
    return zeroPtr_ < first && last <= int64_t(zeroPtr_) + int64_t(window_.size());
}

// Callers arrive with fileName_ empty, because the old name is overwritten here and its file is
// not deleted. WaveINos decides the content: 0 gives one zero sample, while a kept count gives
// that many zeros.
void FileCarrBuffClass::tmpFileCreate()
{
    const QString dir = store_->WorkDir();
    if (dir.isEmpty())
        throw StorageError("No work folder for the recorder's file");
    if (const QString fault = sys::WorkFolderFault(dir); !fault.isEmpty())
        throw StorageError(fault.toStdString());
    // Seconds since midnight seed the name: at 01:00:00 attempt i asks for tm followed by 3601 +
    // i.
    const auto start = int64_t(RoundHalfEven(QTime::currentTime().msecsSinceStartOfDay() / 1000.0));
    QString tried;
    int made = -1;
    const QString name = ExclusiveFileCreate(
        [&](int64_t i) {
            // The name is also kept in tried for the error text, as the returned name is empty on
            // failure.
            return tried = dir + QStringLiteral("/tm") + QString::number(start + 1 + i) + QStringLiteral(".tmp");
        },
        &made);
    if (name.isEmpty())
        fail("Cannot create", errno == EEXIST ? dir + QStringLiteral("/tm*.tmp") : tried, errno);
    closeFile();
    fileName_ = name;
    fd_ = made;
    fdWritable_ = true;
    const int fd = file(true);
    if (WaveINos == 0) {
        const int16_t zero = 0;
        writeSamples(fd, fileName_, &zero, 1, 0);
        // ftruncate extends the empty file with zero bytes: a kept count of 1000 makes it 2000
        // bytes long.
        WaveINos = 1;
    } else if (::ftruncate(fd, off_t(2 * int64_t(WaveINos))) != 0) { // a kept count reads as zeros
        fail("Cannot write", fileName_, errno);
    }
}

// Writes the whole window at the offset given by zeroPtr_. dirty_ is cleared only after the write,
// so samples whose write failed still count as unsaved.
void FileCarrBuffClass::buffFlush()
{
    if (!dirty_)
        return;
    writeSamples(file(true), fileName_, window_.data(), int64_t(window_.size()), zeroPtr_);
    dirty_ = false;
}

void FileCarrBuffClass::MovePointer(int32_t newZeroPtr, int32_t newRange)
{
    if (newZeroPtr < 0 || newRange < 0) {
        outOfLimit();
        return;
    }
    moveWindow(newZeroPtr, newRange, 0);
}

// overwritten is the number of samples at the new window's start that the caller is about to fill.
// They need not be loaded, but the rest must be, because a later flush writes the whole window
// back.
void FileCarrBuffClass::moveWindow(int32_t newZeroPtr, int32_t newRange, int64_t overwritten)
{
    if (fileName_.isEmpty())
        tmpFileCreate();
    // Must come before zeroPtr_ changes, or the old samples would be written at the new position.
    buffFlush();
    zeroPtr_ = newZeroPtr;
    if (newRange != 0)
        buffLength_ = newRange;
    // The window ends with the file: with 1000 samples, zeroPtr_ 900 and a window size of 256, it
    // holds 100. A start past the end leaves it empty.
    const int64_t len = std::clamp<int64_t>(int64_t(WaveINos) - zeroPtr_, 0, buffLength_);
    if (int64_t(window_.size()) != len) {
        window_.resize(size_t(len));
        window_.shrink_to_fit();
    }
    // Skipped only when the caller will fill that part whatever else happens.
    const int64_t skip = overwritten <= len ? overwritten : 0;
    // With len 256 and 100 samples to be overwritten, 156 are read, starting 100 samples into the
    // window.
    if (len > skip) {
        readExactly(file(false), fileName_, window_.data() + skip, 2 * (len - skip), 2 * (int64_t(zeroPtr_) + skip));
        swapLittleEndian(window_.data() + skip, size_t(len - skip));
    }
    dirty_ = false;
}

void FileCarrBuffClass::SetBuffLength(int32_t newVal)
{
    if (newVal < 1) {
        outOfLimit();
        return;
    }
    buffFlush();
    buffLength_ = newVal;
    // A range of 0 keeps the size just set.
    MovePointer(0, 0);
}

void FileCarrBuffClass::FileRelease()
{
    buffFlush();
    // The file changes hands here, so a delayed write error must show now.
    if (fd_ >= 0) {
        // Cleared first, so a throw from the checked close does not lead to a second close later.
        const int fd = fd_;
        fd_ = -1;
        closeChecked(fd, fileName_);
    }
    // Clearing the name is what gives up ownership: the destructor deletes only a file that is
    // still named here.
    fileName_.clear();
    // The window's samples now belong to the released file.
    resetWindow();
    tmpFileCreate();
}

void FileCarrBuffClass::ReDimSize(int32_t newSz, bool doInitilize)
{
    if (newSz < 0) {
        outOfLimit();
        return;
    }
    if (fileName_.isEmpty())
        tmpFileCreate();
    if (WaveINos < newSz) {
        const int fd = file(true);
        if (doInitilize) {
            const int64_t run = std::min<int64_t>(buffLength_, ZeroRunMax);
            const std::vector<int16_t> zeros(size_t(std::min<int64_t>(run, int64_t(newSz) - WaveINos)), 0);
            // From 1000 to 3000 samples with a run of 1500, this writes 1500 zeros after sample
            // 1000 and 500 after sample 2500.
            for (int64_t k = WaveINos; k < newSz; k += run)
                writeSamples(fd, fileName_, zeros.data(), std::min<int64_t>(run, int64_t(newSz) - k), k);
        } else {
            const int16_t zero = 0;
            // Writing the last sample alone sets the length: growing to 100 samples writes bytes
            // 198 and 199 counted from 0, and the gap before them reads as zeros.
            writeSamples(fd, fileName_, &zero, 1, int64_t(newSz) - 1);
        }
    } else {
        // The window must not keep samples past the cut: they would read back and be
        // written back after it.
        const bool windowPastCut = int64_t(newSz) < int64_t(zeroPtr_) + int64_t(window_.size());
        // Unsaved samples before the cut are in this window too, so it is written back before the
        // file is shortened.
        if (windowPastCut)
            buffFlush();
        FileTruncate(fileName_, 2 * int64_t(newSz));
        if (fileSize(fileName_) != 2 * int64_t(newSz))
            fail("Cannot cut", fileName_, EIO);
        WaveINos = newSz;
        // Runs after WaveINos is lowered, so the reloaded window is limited to the new length.
        if (windowPastCut)
            MovePointer(0, 0);
        return;
    }
    WaveINos = newSz;
}

QString FileCarrBuffClass::FileName1()
{
    buffFlush();
    return fileName_;
}

void FileCarrBuffClass::SetFileName1(const QString& newName)
{
    if (!fileName_.isEmpty() && !newName.isEmpty()) {
        const QString own = sys::CanonicalPath(fileName_);
        // Canonical paths are compared so that another spelling of the same file is recognised. An
        // empty result must not count as a match.
        if (!own.isEmpty() && own == sys::CanonicalPath(newName)) {
            // Deleting first would lose the very samples asked for.
            buffFlush();
            closeFile(); // the caller may have put another file in its place
            WaveINos = samplesOfFile(fileName_);
            dirty_ = false;
            MovePointer(0, 0);
            return;
        }
    }
    closeFile();
    if (!fileName_.isEmpty()) {
        FileDeleteIfExists(fileName_);
        fileName_.clear();
    }
    // Zero makes tmpFileCreate start with one sample instead of extending the new file to the old
    // count.
    WaveINos = 0;
    resetWindow();
    if (FileNameUseItNotCopy) {
        // The buffer is then left without a file; the next window move or ReDimSize makes one.
        if (!FileExists(newName))
            return;
        // Counted before the name is stored: if this throws, the named file is not yet the
        // buffer's and will not be deleted with it.
        const int32_t n = samplesOfFile(newName);
        fileName_ = QFileInfo(newName).absoluteFilePath();
        WaveINos = n;
    } else {
        tmpFileCreate();
        if (!FileExists(newName))
            return;
        const int32_t n = samplesOfFile(newName);
        copyFileOver(newName, fileName_);
        // Set only once the copy has succeeded, so the count does not promise samples that did not
        // arrive.
        WaveINos = n;
    }
    dirty_ = false;
    MovePointer(0, 0);
}

void FileCarrBuffClass::BuffPut(int32_t wavPos, const int16_t* data, int64_t n)
{
    if (n <= 0)
        return;
    // A run longer than the window could not be held in it, so it is refused whole.
    if (wavPos < 1 || n > buffLength_) {
        outOfLimit(QString::number(n) + QString::number(buffLength_) + QString::number(wavPos));
        return;
    }
    const int64_t last = int64_t(wavPos) + n - 1;
    if (last > std::numeric_limits<int32_t>::max()) {
        outOfLimit();
        return;
    }
    // The file grows first because the window is clamped to WaveINos. Putting 200 samples at 901
    // into a file of 1000 grows it to 1100, and the window then starts after sample 900.
    if (last > WaveINos)
        ReDimSize(int32_t(last), false);
    if (!inWindow(wavPos, last))
        moveWindow(wavPos - 1, 0, n); // what is about to be overwritten need not be read
    if (int64_t(window_.size()) < n || !inWindow(wavPos, last)) {
        outOfLimit();
        return;
    }
    // The samples stay in memory until the next flush; position 901 with zeroPtr_ 900 is element
    // 0.
    std::copy(data, data + n, window_.begin() + (wavPos - zeroPtr_ - 1));
    dirty_ = true;
}

void FileCarrBuffClass::BuffGet(int32_t wavPos, int16_t* data, int64_t n)
{
    if (n <= 0)
        return;
    const int64_t last = int64_t(wavPos) + n - 1;
    // Unlike BuffPut, a read past the last sample is refused and does not grow the file.
    if (wavPos < 1 || n > buffLength_ || last > WaveINos) {
        outOfLimit();
        return;
    }
    if (!inWindow(wavPos, last))
        MovePointer(wavPos - 1, 0);
    if (int64_t(window_.size()) < n || !inWindow(wavPos, last)) {
        outOfLimit();
        return;
    }
    const auto from = window_.begin() + (wavPos - zeroPtr_ - 1);
    std::copy(from, from + n, data);
}

int16_t FileCarrBuffClass::WaveLR(int32_t wavPos)
{
    if (inWindow(wavPos, wavPos))
        return window_[size_t(wavPos - zeroPtr_ - 1)];
    if (wavPos == 0)
        return sample0_;
    if (wavPos < 0 || wavPos > WaveINos) {
        outOfLimit();
        return 0;
    }
    // The window now starts at wavPos, so following positions are served from memory.
    MovePointer(wavPos - 1, 0);
    return window_[size_t(wavPos - zeroPtr_ - 1)];
}

void FileCarrBuffClass::SetWaveLR(int32_t wavPos, int16_t newVal)
{
    if (!inWindow(wavPos, wavPos)) {
        if (wavPos == 0) {
            sample0_ = newVal;
            return;
        }
        // A single sample can replace an existing one but does not extend the file; BuffPut does
        // that.
        if (wavPos < 0 || wavPos > WaveINos) {
            outOfLimit();
            return;
        }
        MovePointer(wavPos - 1, 0);
    }
    window_[size_t(wavPos - zeroPtr_ - 1)] = newVal;
    dirty_ = true;
}

std::unique_ptr<BlockCarrBuffClass> RecordFileToBlocks(FileCarrBuffClass& buffer, WaveBlockMod& store)
{
    // Count and path are taken before FileRelease, which gives the buffer a new file under another
    // name.
    const int32_t n = buffer.WaveINos;
    const QString path = buffer.FileName1();
    buffer.FileRelease();
    auto list = std::make_unique<BlockCarrBuffClass>(store);
    if (path.isEmpty())
        return list;
    const int32_t entry = store.TmpFileAdopt(path);
    const int64_t blockLen = store.BlockSize();
    std::vector<int32_t> blocks;
    try {
        // With 10 samples and blocks of 4, blocks start at 1, 5 and 9 with lengths 4, 4 and 2;
        // their first bytes, counted from 1, are 1, 9 and 17.
        for (int64_t b = 1; b <= n; b += blockLen) {
            const int32_t len = int32_t(std::min<int64_t>(blockLen, int64_t(n) - b + 1));
            // Created as silence and then pointed at its stretch of the file, so no sample is read
            // or copied.
            const int32_t blk = store.BlockCreate(len, BlkSilence);
            blocks.push_back(blk);
            store.BlockPlaceInFile(blk, BlkTmp, entry, 2 * b - 1);
            store.BlockMutable(blk).WavPos = int32_t(b);
        }
    } catch (...) {
        // The list does not hold these blocks yet, so their references are dropped here before the
        // error goes on.
        for (int32_t blk : blocks)
            store.BlockRelease(blk);
        throw;
    }
    if (!blocks.empty())
        list->BuffBlocksPutFresh(blocks);
    return list;
}
