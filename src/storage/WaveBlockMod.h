#pragma once
// The block store: every channel of every document is a list of numbered blocks
// whose samples lie in memory, in private temporary files of the work folder, in
// place inside the audio file they were read from, or nowhere (silence). Edits
// create, copy, cut and free blocks; resident samples stay under a memory budget,
// the least recently used blocks moving to temporary files when it is exceeded.
//
// One store per process in the program; tests and the playback server may make
// their own. Block numbers are indices into a growing table: never hold a
// reference to a record across a call that can create blocks.
//
// Threads. The store has one owner, the thread that runs the interface and the
// commands; while a whole-file command runs, its channel engines run on threads
// of their own, on different lists.
// - Any thread, any time: MemoryHeld, MemoryHeldPeak, DeletesDrain.
// - The owner and the engines at once: reading lists (BlockListReader), making
//   lists (BlockListWriter), BlockCreate, BlockCopy, BlockRelease, BlockReadInto,
//   BlockPeek, BlockHold, BlockUnhold, BlockCreateHeld, BlockShortenHeld,
//   BlockSetWavPos, TmpRead, OrgPread, MemoryLimitCheck and FilesCleanUnused. Each
//   takes the store's one mutex itself, and never holds it across file I/O or a
//   loop over samples.
// - The owner alone: every other call, and the record accessors (Block,
//   BlockMutable, TmpFile, OrgFile). While engines run, the interface reads
//   nothing of the store (a command's progress frame is modal).
// A resident block being read, filled or written out is held: the budget passes it
// by and a release waits for it. Inside the store the mutex guards the block
// table, the holds, the file tables, the descriptor cache and the residence
// (BlockResidence); a private function that needs it held takes the StoreLock as a
// parameter: const when it only works under it, not when it lets it go meanwhile;
// it checks first that the lock holds this store's mutex (StoreLockCheck).
// The budget's bytes are counted only through MemoryReservation (MemoryBudget.h).
//
// File errors (a block file that cannot be opened, read or written) throw
// StorageError, which reaches the command that called. Wrong calls show one of the
// store's fixed messages through platform/Dialogs and return a neutral result.

#include "platform/FileIdentity.h"
#include "storage/BackgroundUnlink.h"
#include "storage/BlockResidence.h"
#include "storage/SampleBuffer.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class StorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Server mode: a source file is no longer the one the editor registered. The text
// is "<path> has changed on disk."
class SourceChangedError : public StorageError {
public:
    explicit SourceChangedError(const QString& path);
};

// Storage kinds of a block.
enum BlockKind : int32_t {
    BlkFree = 0,    // record not in use
    BlkMemFile = 1, // in memory with an identical copy in a temporary file
    BlkMem = 2,     // in memory only
    BlkTmp = 3,     // in a temporary file only
    BlkOrg = 4,     // in place inside a source file
    BlkSilence = 5, // every sample reads 0
};

struct BlockRecord {
    int32_t FileNo = 0;            // TmpFiles entry (kinds 1, 3) or OrgFiles entry (kind 4); 0 otherwise
    int64_t FilePos = 0;           // 1-based byte of the block's first sample of its own channel; 0 when in no file
    int32_t WavPos = 0;            // 1-based position of the first sample in the list holding the block
    int32_t Type = BlkFree;        // BlockKind
    SampleBuffer Samples;          // Len samples while resident (kinds 1, 2); empty otherwise
    int32_t Len = 0;               // samples; at least 1 for a block in use
    int64_t LastUse = 0;           // use stamp of the last access, 0 = never
};

struct TmpFileRecord {
    QString Name;         // full path; empty when the entry holds no file
    int32_t RefCount = 0; // blocks referring to it; 0 = free entry
    bool Owned = false;   // the program made this file: it may delete it
};

struct OrgFileRecord {
    QString Name;         // canonical path of an audio file read in place
    int32_t Channels = 0; // 1 or 2
    int32_t Bits = 0;     // 8 or 16
    int32_t RefCount = 0;
    bool Owned = false;   // made by the program in its work folder (a decoded file): may be deleted
    int Fd = -1;          // kept open from registration until release
    int64_t Size = 0;     // bytes of the file when a block was placed in it: no block reaches past them
    sys::FileIdentity Identity; // of the open file when it was registered (the change time
                                // moved on by this program's own renames: OrgFilesRenamedOver);
                                // in server mode after OrgFilesExpect, the one the editor gave for it
    bool Short = false;         // a read found the file cut short since it was registered
};

// How a source file read in place differs from what was registered, worst first.
enum class SourceChange {
    None,
    Shortened, // the open file no longer holds all it held
    Modified,  // the open file was written since, or its times were set
    Replaced,  // the name now leads to another file; the store still reads the one it opened
    Removed,   // the name leads nowhere; the store still reads the file it opened
};

// Two blocks of equal length reading the two channels of the same frames of a stereo
// source file (the right one bytes-per-sample after the left): loading one loads both
// with one read.
struct BlockPairRecord {
    int32_t LeftBlock = 0;
    int32_t RightBlock = 0;
};

enum class StoreMode {
    Editor, // creates and deletes block files
    Server, // only reads the editor's files: never names, creates or deletes one
};

// The standard block length in samples for a budget in bytes: budget / 20 rounded
// half to even, cut down to a multiple of 4, raised to floor when smaller.
int32_t BlockSizeFor(int64_t memorySizeToUse, int32_t floor);
inline constexpr int32_t BlockSizeFloor = 524288;

class WaveBlockMod : private BlockResidence::Blocks {
public:
    explicit WaveBlockMod(StoreMode mode = StoreMode::Editor);
    ~WaveBlockMod() override;
    WaveBlockMod(const WaveBlockMod&) = delete;
    WaveBlockMod& operator=(const WaveBlockMod&) = delete;

    // The process-wide store of the program.
    static WaveBlockMod& Default();

    // --- configuration ---
    StoreMode Mode() const { return mode_; }
    // The work folder whose files this store makes and may delete.
    void SetWorkDir(const QString& dir);
    const QString& WorkDir() const { return workDir_; }
    void SetMemorySizeToUse(int64_t bytes) { residence_.Budget().SetLimit(bytes); }
    int64_t MemorySizeToUse() const { return residence_.Budget().Limit(); }
    // Standard block length: from the budget (editor floor 524288, server none),
    // unless a test has set it.
    int32_t BlockSize() const;
    void SetBlockSizeOverride(int32_t samples) { blockSizeOverride_ = samples; }

    // --- block operations (positions are 1-based, in WavPos coordinates) ---
    int32_t BlockCreate(int32_t length, int32_t kind);
    int32_t BlockCopy(int32_t block);
    // The part of block inside from..to as a new block with WavPos = start - from + 1; 0 when they miss.
    int32_t BlockCopyPart(int32_t block, int32_t from, int32_t to);
    // Splits at position: first = WavPos..position-1, second = position..end. {0,0} on a bad position.
    // A block in a file (temporary or source) gives two blocks reading its region
    // where it lies, silence two silence blocks: nothing is read, loaded or stamped.
    // Parts of a stereo source block whose other channel was split at the same place
    // are paired again. Memory blocks give two memory blocks. Throws StorageError when
    // a memory part cannot be made; no part is left then.
    std::pair<int32_t, int32_t> BlockBreak(int32_t block, int32_t position);
    void BlockRelease(int32_t block);
    // From DeferSampleFrees until HandOffSampleFrees, released blocks keep their sample
    // arrays aside; the hand-off frees them on a helper thread. Giving tens of MiB of
    // pages back to the system takes several redraws' time, and the caller (Undo) has
    // a redraw to show. The budget counts the bytes until they are freed.
    void DeferSampleFrees();
    void HandOffSampleFrees() { residence_.HandOff(); }
    // One sample where it lies, without loading or stamping; 0 outside the block.
    int16_t BlockSampleGet(int32_t block, int32_t position);
    // from..to where they lie, without loading or stamping.
    std::vector<int16_t> BlockReadForQuickBuff(int32_t block, int32_t from, int32_t to);
    // Same into out[0 .. to-from].
    void BlockReadInto(int32_t block, int32_t from, int32_t to, int16_t* out);
    // from..to of a left and right block lying interleaved in one stereo source file,
    // with one read; false (nothing read) when the two are not such a pair.
    bool BlockReadPairInto(int32_t left, int32_t right, int32_t from, int32_t to, int16_t* outL, int16_t* outR);
    void BlockMoveToBuff(int32_t block);
    void BlockMakeWritable(int32_t block);
    void BlockWriteToFile(int32_t block);
    void BlockMoveToFile(int32_t block);
    void MemoryLimitCheck();
    int64_t BlockUseStampNext();
    // Gives the block a new stamp (a list's current-block search).
    void BlockStamp(int32_t block);

    // --- thread-safe access for list readers and writers ---
    // Where a block lies, taken under the store's lock. Samples is set for a
    // resident block held by BlockHold only.
    struct BlockView {
        int32_t Type = BlkFree;
        int32_t Len = 0;
        int32_t WavPos = 0;
        int32_t FileNo = 0;
        int64_t FilePos = 0;
        int32_t Channels = 0; // of its source file (BlkOrg)
        int32_t Bits = 0;
        const int16_t* Samples = nullptr;
    };
    BlockView BlockPeek(int32_t block) const;
    // As BlockPeek; a resident block stays resident with its samples where they are
    // until BlockUnhold (called exactly when Samples is set).
    BlockView BlockHold(int32_t block);
    void BlockUnhold(int32_t block);
    // A new memory block of length zeros, held as by BlockHold; its samples may be
    // written through the pointer until BlockUnhold. As for every resident block the
    // store makes, room is made for it and its bytes counted before its memory is
    // taken, and the budget is checked again after.
    int16_t* BlockCreateHeld(int32_t length, int32_t* block);
    // A held memory block cut to its first length samples (1 .. Len), the rest of its
    // memory given back without copying the samples kept. Its samples may move, so
    // the caller's pointer to them is spent.
    void BlockShortenHeld(int32_t block, int32_t length);
    void BlockSetWavPos(int32_t block, int32_t wavPos);
    // count samples of a temporary file entry from its 1-based byte filePos.
    void TmpRead(int32_t entry, int64_t filePos, int16_t* out, int64_t count);

    // Sets a kind-5 block (just made by BlockCreate) to lie in a file entry, adding
    // one reference: kind BlkTmp on a TmpFiles entry or BlkOrg on an OrgFiles entry.
    // A source file's size is measured when it gets its first block, and again when
    // a block reaches past the size known.
    void BlockPlaceInFile(int32_t block, int32_t kind, int32_t fileNo, int64_t filePos);

    // --- files ---
    // A TmpFiles entry with a fresh reserved file name (empty in server mode); RefCount 0.
    int32_t TmpFileNew();
    // Takes a TmpFiles entry (the first free one, or a new one) naming a file another
    // process made; it is never deleted by this store. RefCount 0.
    int32_t TmpFileRefer(const QString& path);
    // Takes a TmpFiles entry for an existing file the program made (the recorder's):
    // the last free entry, deleting the old files of every free one on the way.
    int32_t TmpFileAdopt(const QString& path);
    // Registers an audio file read in place; programMade marks a file this program
    // wrote (a decoded compressed WAV) that may be deleted with its last block.
    // Returns 0, with the reason in *why when asked, when the path is not an
    // ordinary file that can be opened; nothing else is ever opened.
    int32_t OrgFileRegister(const QString& path, int32_t channels, int32_t bits, bool programMade = false,
                            QString* why = nullptr);
    // Server mode: from this call on, a source file is registered only under a name
    // listed here, and only while the file there has the identity listed; every later
    // open of its entry is checked against that identity too. A listed file that
    // differs, or that is gone, throws SourceChangedError; an unlisted name is
    // refused like a file that cannot be opened. Replaces the list of any earlier call.
    void OrgFilesExpect(QHash<QString, sys::FileIdentity> identities);
    // Whether entry may serve blocks that name path: always, unless expecting
    // (OrgFilesExpect) and path is unlisted or listed with another identity.
    bool OrgFileMatchesExpected(int32_t entry, const QString& path) const;
    void OrgFilePairAdd(int32_t left, int32_t right);
    // Loads every block reading the file in place and frees its entries, so the file
    // may be overwritten. Names are compared as canonical paths, exactly.
    void OrgFileReleaseByName(const QString& path);
    // After this program renamed a file of its own over a name that led to was (its
    // identity just before the rename): a source entry still reading that file, as it
    // was registered, takes the change time the lost name gave it, so the save is not
    // taken for another program's write. Other entries are left as they are.
    void OrgFilesRenamedOver(const sys::FileIdentity& was);
    void OrgFileRelease(int32_t entry);
    void FilesCleanUnused();
    // Deletes every temporary file, including those still queued for the worker.
    void TmpFilesDeleteAll();
    // Editor mode: the files the store deletes go to a worker thread, so a release
    // never waits for a file to be unlinked. Off, they are deleted before the call
    // returns. Names are never reused (a counter and exclusive creation), so a new
    // file cannot be taken by a queued delete.
    void SetBackgroundDeletes(bool on) { backgroundDeletes_ = on; }
    // Returns once every file queued for deletion is gone. Thread-safe.
    void DeletesDrain() { unlinker_.Drain(); }
    BackgroundUnlink& Deleter() { return unlinker_; }
    void OrgFileReadClose(int32_t entry);
    void TmpFileReadClose(int32_t entry);
    // Descriptors for reading an entry's file where it lies (the streaming reader),
    // opened on demand and kept by the store: valid until the next store call. In
    // server mode a source file opened again must still have its entry's Identity,
    // else SourceChangedError.
    int TmpFileReadFd(int32_t entry) { return tmpFd(entry); }
    int OrgFileReadFd(int32_t entry) { return orgFd(entry); }
    // Reads count bytes of a source file from its 0-based byte offset. Bytes the file no
    // longer holds (cut short by another program) throw StorageError, or, while a
    // CutSourcesReadAsSilence lives (drawing, a save the user agreed to), read as the
    // format's silence. Either way the entry is marked Short.
    void OrgPread(int32_t entry, void* buf, int64_t count, int64_t offset);
    void CutSourcesSilent(bool on) { cutSourcesSilent_.fetch_add(on ? 1 : -1); }
    // Called once per entry when a read first finds its file cut short; it runs inside
    // the read (a redraw, a command), on the reading thread, so it may only note the
    // fact for later in a way any thread may.
    void SetShortSourceListener(std::function<void(int32_t entry)> listener) { shortListener_ = std::move(listener); }
    // What changed of a source entry in use since it was registered, looked up now.
    SourceChange OrgFileChange(int32_t entry);
    // True when path (made canonical) lies inside the work folder.
    bool IsInWorkDir(const QString& path) const;

    // --- state, read-only for callers; tests check invariants through these ---
    int32_t BlockCount() const { return int32_t(blocks_.size()) - 1; }
    const BlockRecord& Block(int32_t n) const;
    BlockRecord& BlockMutable(int32_t n); // for writers after BlockMakeWritable / BlockCreate kind 2
    int32_t TmpFileCount() const { return int32_t(tmpFiles_.size()) - 1; }
    int32_t OrgFileCount() const { return int32_t(orgFiles_.size()) - 1; }
    const TmpFileRecord& TmpFile(int32_t n) const { return tmpFiles_.at(size_t(n)); }
    TmpFileRecord& TmpFileMutable(int32_t n) { return tmpFiles_.at(size_t(n)); }
    const OrgFileRecord& OrgFile(int32_t n) const { return orgFiles_.at(size_t(n)); }
    OrgFileRecord& OrgFileMutable(int32_t n) { return orgFiles_.at(size_t(n)); }
    const std::vector<BlockPairRecord>& BlockPairs() const { return pairs_; }
    int64_t MemoryUsed() const { return residence_.Budget().Used(); }
    // What the budget counts: MemoryUsed and the samples on their way in or out (room
    // taken for a block being made, samples of blocks released or moved to files that
    // are not freed yet). Thread-safe.
    int64_t MemoryHeld() const;
    // The highest MemoryHeld since the store was made or the last reset. Thread-safe.
    int64_t MemoryHeldPeak() const { return residence_.Budget().Peak(); }
    void MemoryHeldPeakReset();
    int32_t ResidentCount() const { return residence_.Count(); }
    // Bytes per frame of an OrgFiles entry (1, 2 or 4).
    int32_t OrgBytesPerFrame(int32_t entry) const;

    // Store-wide invariants (reference counts, MemoryUsed, every file block inside its
    // file, pair records naming the two channels of the same frames, kind-1 blocks
    // equal to their file region when checkFiles). Empty when all hold, else what is
    // wrong.
    std::string CheckConsistency(bool checkFiles = false);

private:
    using Lock = StoreLock;
    int32_t allocRecord(const Lock& lk);
    BlockView viewLocked(const Lock& lk, int32_t block) const;
    // A record that stays free, for the wrong calls that must return a number.
    int32_t spareFreeRecord();
    // A new memory block of length zeros, held when asked; its samples.
    int16_t* createMem(int32_t length, bool held, int32_t* block);
    // BlockResidence::Blocks, under the lock.
    bool IsHeld(int32_t block) const override { return pins_[size_t(block)] != 0; }
    bool OnlyInMemory(int32_t block) const override { return blocks_[size_t(block)].Type == BlkMem; }
    void WriteOut(int32_t block, Lock& lk) override { writeOutLocked(block, lk); }
    OutgoingSamples DropSamples(int32_t block, const Lock& lk) override;
    int64_t ResidentBytes(int32_t block) const override { return 2 * int64_t(blocks_[size_t(block)].Len); }
    // BlkMem to BlkMemFile: its samples written to a new temporary file with the lock let go.
    void writeOutLocked(int32_t block, Lock& lk);
    // The block's samples, its kind (BlkMem or BlkMemFile) and its place among the
    // resident blocks, with the bytes reserved for them.
    void makeResident(const Lock& lk, int32_t block, SampleBuffer samples, int32_t type, MemoryReservation bytes);
    // The samples of a resident block leaving it, their bytes counted until freed.
    OutgoingSamples leaveResidence(const Lock& lk, int32_t block);
    void unpinLocked(const Lock& lk, int32_t block);
    // Frees a source entry no block reads any more; the file to delete, if any, goes to doomed.
    void orgEntryFreeLocked(const Lock& lk, int32_t entry, std::vector<std::pair<QString, bool>>& doomed);
    void deleteFiles(const std::vector<std::pair<QString, bool>>& doomed);
    // A cached descriptor of a temporary file entry, kept open until tmpFdRelease.
    int tmpFdAcquire(int32_t entry, QString* name);
    void tmpFdRelease(int fd);
    // The first free TmpFiles entry, its old file deleted when ours, or a new entry.
    int32_t tmpEntryTake();
    // The same under the lock: the old file to delete goes to doomed.
    int32_t tmpEntryTakeLocked(const Lock& lk, std::vector<std::pair<QString, bool>>& doomed);
    // The budget check after making a resident block; the block is released when it throws.
    void checkBudgetOrRelease(int32_t block);
    void restamp(const Lock& lk, int32_t block);
    void tmpRef(int32_t entry, int delta);
    void orgUnref(int32_t entry);
    void removePairOf(int32_t block);
    bool isPaired(int32_t block) const;
    // Pairs a part of a stereo source block with an unpaired block of the other
    // channel at the same place and of the same length, when there is one.
    void pairWithOtherChannel(int32_t block);
    void deleteFileIfOwned(const QString& name, bool owned);
    int tmpFd(int32_t entry);
    // The entry's descriptor, opened when closed; its name and sample size when asked.
    int orgFd(int32_t entry, QString* name = nullptr, int32_t* bits = nullptr);
    void closeTmpFdLocked(const Lock& lk, int32_t entry);
    void closeOrgFdLocked(const Lock& lk, int32_t entry);
    void readTmp(int32_t entry, int64_t filePos, int16_t* out, int64_t count);
    // What the blocks hold of one file entry: references, and the byte (1-based) up to
    // which they read.
    struct FileUse {
        int32_t refs = 0;
        int64_t end = 0;
    };
    // The file tables against what the blocks hold (indexed by entry); the temporary
    // files' sizes too when checkFiles.
    std::string checkFileTables(const std::vector<FileUse>& tmpUse, const std::vector<FileUse>& orgUse,
                                bool checkFiles) const;
    void readOrg(int32_t entry, int64_t bytePos, int64_t values, bool wide, int16_t* out, int stride);
    // frames interleaved stereo frames from bytePos, split into outL and outR.
    void readOrgPair(int32_t entry, int64_t bytePos, int64_t frames, bool wide, int16_t* outL, int16_t* outR);
    // Writes the samples into the new block file open as fd, and closes it.
    void writeTmpFile(int fd, const QString& name, const int16_t* samples, int64_t count);
    // Loads a source block (and its pair) into memory with the room made for them.
    void loadOrgBlock(int32_t block, MemoryReservation& room);
    void error(const char* text) const;
    QString canonical(const QString& path) const;

    StoreMode mode_;
    bool expecting_ = false;                     // server mode: OrgFilesExpect was called
    QHash<QString, sys::FileIdentity> expected_; // by the name the editor gives
    QString workDir_;
    QString workDirCanonical_; // with a trailing "/"
    int32_t blockSizeOverride_ = 0;

    mutable std::mutex mu_;               // the tables, the residence, pins and the descriptor cache
    std::condition_variable unpinned_;    // a held block was let go
    std::vector<BlockRecord> blocks_;    // [0] is the never-used free record
    std::vector<int32_t> pins_;          // per block: holds on it
    std::set<int32_t> tmpTaking_;        // TmpFiles entries getting a file outside the lock
    std::set<int32_t> free_;             // free record numbers, smallest first
    std::vector<TmpFileRecord> tmpFiles_; // [0] unused
    std::vector<OrgFileRecord> orgFiles_; // [0] unused
    std::vector<BlockPairRecord> pairs_;
    BlockResidence residence_{mu_};      // the resident blocks and the budget
    std::atomic<int64_t> blockUseStamp_{0};

    // A few open descriptors for temporary files, most recently used last.
    struct TmpFdSlot {
        int32_t entry;
        int fd;
        int32_t busy; // reads under way through it: it stays open
    };
    std::vector<TmpFdSlot> tmpFds_;
    std::atomic<int> cutSourcesSilent_{0};
    std::function<void(int32_t)> shortListener_;
    bool backgroundDeletes_ = false;
    BackgroundUnlink unlinker_;
};

// While one lives, the editor's reads of a source file cut short give silence where
// the file ends, instead of failing.
class CutSourcesReadAsSilence {
public:
    explicit CutSourcesReadAsSilence(WaveBlockMod& store)
        : store_(store)
    {
        store_.CutSourcesSilent(true);
    }
    ~CutSourcesReadAsSilence() { store_.CutSourcesSilent(false); }
    CutSourcesReadAsSilence(const CutSourcesReadAsSilence&) = delete;
    CutSourcesReadAsSilence& operator=(const CutSourcesReadAsSilence&) = delete;

private:
    WaveBlockMod& store_;
};
