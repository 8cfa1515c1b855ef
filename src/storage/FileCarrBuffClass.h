#pragma once
// The recorder's sample buffer: a growing run of 16-bit samples of one channel in
// a file of its own in the block store's work folder, with one window of it in
// memory. RecordFileToBlocks hands the file to the block store without copying a
// sample.
//
// File layout: headerless signed 16-bit little-endian samples, sample k (1-based)
// at bytes 2k-1 and 2k. Positions are 1-based; position 0 is a value kept in memory
// only. File errors throw StorageError; out-of-range calls show "Out of limit -
// Error" and change nothing.

#include "storage/BlockCarrBuffClass.h"
#include "storage/WaveBlockMod.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class FileCarrBuffClass {
public:
    // Makes a fresh one-sample file in the store's work folder.
    explicit FileCarrBuffClass(WaveBlockMod& store = WaveBlockMod::Default());
    // Deletes the buffer's own file, ignoring errors.
    ~FileCarrBuffClass();
    FileCarrBuffClass(const FileCarrBuffClass&) = delete;
    FileCarrBuffClass& operator=(const FileCarrBuffClass&) = delete;

    WaveBlockMod& Store() const { return *store_; }

    // Samples held: the file length in samples.
    int32_t WaveINos = 0;
    // When true, SetFileName1 adopts the named file itself (it becomes the
    // buffer's, deleted with it); when false the file is copied.
    bool FileNameUseItNotCopy = false;

    // Window size in samples, also the longest run BuffPut and BuffGet accept.
    int32_t BuffLength() const { return buffLength_; }
    // New window size (at least 1); the window moves to the start.
    void SetBuffLength(int32_t newVal);

    // The caller takes over the file; the buffer takes a new name. WaveINos is
    // kept: until SetFileName1, the new file holds that many zero samples.
    void FileRelease();
    // Grows the file (zeros written when doInitilize, else a hole that reads as
    // zeros) or cuts it to newSz samples.
    void ReDimSize(int32_t newSz, bool doInitilize);
    // The file's path after writing the window back; empty when it has none.
    QString FileName1();
    // Replaces the buffer's file by newName (adopted or copied, see
    // FileNameUseItNotCopy). A missing newName leaves no samples when adopting and
    // a fresh one-sample file when copying. Naming the buffer's own file rereads it.
    void SetFileName1(const QString& newName);

    // Writes data at wavPos, growing the file when needed.
    void BuffPut(int32_t wavPos, const int16_t* data, int64_t n);
    void BuffPut(int32_t wavPos, const std::vector<int16_t>& data) { BuffPut(wavPos, data.data(), int64_t(data.size())); }
    // Reads n samples from wavPos; data is left as it was when the range is refused.
    void BuffGet(int32_t wavPos, int16_t* data, int64_t n);
    void BuffGet(int32_t wavPos, std::vector<int16_t>& data) { BuffGet(wavPos, data.data(), int64_t(data.size())); }
    // Moves the window to start after newZeroPtr samples; newRange, when not 0,
    // becomes the window size.
    void MovePointer(int32_t newZeroPtr, int32_t newRange);
    // One sample through the window; 0 outside 0..WaveINos.
    int16_t WaveLR(int32_t wavPos);
    void SetWaveLR(int32_t wavPos, int16_t newVal);

private:
    void tmpFileCreate();
    // The file's descriptor, kept open for the buffer's life rather than opened on
    // every access; write asks for one that can write.
    int file(bool write);
    void closeFile();
    void moveWindow(int32_t newZeroPtr, int32_t newRange, int64_t overwritten);
    void buffFlush();
    void resetWindow();
    bool inWindow(int64_t first, int64_t last) const;
    void outOfLimit(const QString& detail = QString()) const;

    WaveBlockMod* store_;
    QString fileName_;     // owned by the buffer whenever not empty
    int fd_ = -1;          // fileName_ opened, or -1
    bool fdWritable_ = false;
    int32_t buffLength_ = 0;
    int32_t zeroPtr_ = 0;  // window element i (0-based) holds sample zeroPtr_ + i + 1
    std::vector<int16_t> window_;
    bool dirty_ = false;
    int16_t sample0_ = 0;
};

// Turns the buffer's file into temporary-file blocks of the store, one reference
// each, and returns them as a list; the buffer lets go of the file.
std::unique_ptr<BlockCarrBuffClass> RecordFileToBlocks(FileCarrBuffClass& buffer, WaveBlockMod& store);
