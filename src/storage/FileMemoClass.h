#pragma once
// The audio of one open document: its format, one or two channels held as block
// lists of the block store, and its undo stack. Samples change only through the
// four edit primitives, and every change of a command can be undone in one step.
//
// Positions are 1-based sample numbers; a range includes both ends. WorkChn is the
// channel choice: 0 both, 1 left only, 2 right only (callers pass 1 for mono).
// Block store failures (a file that cannot be read or written) throw StorageError;
// an edit that throws leaves the document's samples as they were.

#include "storage/BlockCarrBuffClass.h"
#include "storage/DocumentMarks.h"
#include "storage/UndoRecord.h"
#include "storage/WaveBlockMod.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

// Undo recording switched on for the whole program (settings key UndoOptionON).
extern bool UndoOptionON;

class FileMemoClass {
public:
    explicit FileMemoClass(WaveBlockMod& store = WaveBlockMod::Default());
    ~FileMemoClass(); // StorageReset
    FileMemoClass(const FileMemoClass&) = delete;
    FileMemoClass& operator=(const FileMemoClass&) = delete;

    int32_t WavFmtChannel = 1;  // 1 or 2
    int32_t WavFmtFreq = 22050; // samples per second
    int32_t WavFmtBits = 16;    // 8 or 16 (8-bit samples are held as byte - 128)
    int32_t WavWaveINos = 0;    // the longer channel's length
    bool SwitchUndoOff = false; // while set, edits record nothing and shift no bookmarks
    bool HoldBookmarks = false; // while set, edits shift no bookmarks (their records neither on undo)
    bool DataChanged = false;
    int32_t ThisMonkNo = 0;     // the document slot that owns the store
    int32_t OrgRoFileInUse = 0; // source-file entry of the WAV the document was read from

    // The slot whose selection, view and bookmarks the edits use (nullptr: none).
    void AttachSlot(DocumentMarks* slot) { slot_ = slot; }
    DocumentMarks* Slot() const { return slot_; }
    WaveBlockMod& Store() const { return *store_; }

    // Takes back the newest group of edits, with the selection and view before it.
    void Undo();
    // The clearing dialog loop: the user picks the oldest groups to release.
    void UndoClearFiles_UserAssisted();
    // Fits the main window's Undo item to this stack, when this document is active.
    void UndoInfoUpdateMenu();

    // Copies from..to into plain arrays, loading the blocks it reads.
    void WaveCollectBuff(int32_t fromPos, int32_t toPos, int32_t workChn, std::vector<int16_t>& wavBuffL,
                         std::vector<int16_t>& wavBuffR);
    // buffSz samples from fromPos into fresh zeroed arrays, loading nothing.
    void QuickBuffGet(int32_t fromPos, int32_t buffSz, int32_t workChn, std::vector<int16_t>& qBuffL,
                      std::vector<int16_t>& qBuffR);
    // The range as two new block lists sharing storage with the document (each list is
    // always made; one not collected stays empty).
    void WaveCollectData(int32_t fromPos, int32_t toPos, int32_t workChn, std::unique_ptr<BlockCarrBuffClass>& fileObL,
                         std::unique_ptr<BlockCarrBuffClass>& fileObR);
    // The same, with every block that is not silence given a file, so a descriptor can
    // name it.
    void WaveCollectData_ForPlay(int32_t fromPos, int32_t toPos, int32_t workChn,
                                 std::unique_ptr<BlockCarrBuffClass>& fileObL,
                                 std::unique_ptr<BlockCarrBuffClass>& fileObR);

    // Records the format (without ending the group) and sets each non-zero value.
    void WaveDataChangeFmt(int32_t newChn, int32_t newBits, int32_t newFreq, const QString& undoName);
    // Moves every bookmark, floating or fixed, to the same moment at a new rate: each
    // position times newFreq / oldFreq, half to even, within 1..newLen (MarkTo not
    // before MarkFrom). Recorded without ending the group; undo restores the set exactly.
    void WaveDataMarksRescale(int32_t oldFreq, int32_t newFreq, int32_t newLen, const QString& undoName);
    // How an edit gets the lists' blocks: copies (the lists stay as they were), or the
    // blocks themselves, leaving the lists empty (a result no one needs again: no
    // resident block is duplicated and spilled on the way in).
    enum class Lists { Copied, Taken };
    // Overwrites from posStart with the lists; a longer list lengthens the channel.
    void WaveDataReplace(int32_t posStart, int32_t workChn, BlockCarrBuffClass* fileObL, BlockCarrBuffClass* fileObR,
                         const QString& undoName, bool isLastOperation, Lists lists = Lists::Copied);
    // Inserts the lists' blocks before posStart (length + 1 appends).
    bool WaveDataInsert(int32_t posStart, int32_t workChn, BlockCarrBuffClass* fileObL, BlockCarrBuffClass* fileObR,
                        const QString& undoName, bool isLastOperation, Lists lists = Lists::Copied);
    // Removes deleteLen samples from posStart.
    bool WaveDataDelete(int32_t posStart, int32_t workChn, int32_t deleteLen, const QString& undoName,
                        bool isLastOperation);

    // Drops all undo data.
    void UndoInfoReset();
    // Releases the live records up to and including record upToNo (1-based).
    void UndoInfoReleaseUpto(int32_t upToNo);
    // Empties the document (the format stays).
    void StorageReset();

    // One sample read where it lies; 0 outside the channel (and WaveR of a mono document).
    int16_t WaveL(int32_t wPosition);
    int16_t WaveR(int32_t wPosition);

    // --- state for the menus, the disk-space accounting and tests ---
    int32_t LenL() const { return lenL_; }
    int32_t LenR() const { return lenR_; }
    const std::vector<int32_t>& BlocksL() const { return blocksL_; }
    const std::vector<int32_t>& BlocksR() const { return blocksR_; }
    const std::vector<UndoRecord>& UndoRecs() const { return undo_; } // record i is UndoRecs()[i - 1]
    int32_t UndoCount() const { return int32_t(undo_.size()); }
    int32_t UndoStart() const { return undoStart_; }
    bool HasUndoData() const { return undoStart_ < int32_t(undo_.size()); }
    // Name of the newest group ("" when none).
    QString UndoNameNewest() const;
    // Empty when channels tile, lengths add up and no block is held twice; else what is wrong.
    std::string CheckConsistency() const;

private:
    friend class UndoGroup;
    // Edits are recorded: undo is on for the program (or an UndoGroup needs them) and
    // not switched off for the document.
    bool recording() const { return (UndoOptionON || groupsForcing_ > 0) && !SwitchUndoOff; }
    // Takes back every record from index mark on, newest first, with the selection
    // and view before them, and drops those records.
    void undoBackTo(size_t mark);
    // Drops the records from index mark on, keeping their edits.
    void forgetFrom(size_t mark);
    std::vector<int32_t>& blocks(int c) { return c == 1 ? blocksL_ : blocksR_; }
    int32_t& len(int c) { return c == 1 ? lenL_ : lenR_; }
    const std::vector<int32_t>& blocks(int c) const { return c == 1 ? blocksL_ : blocksR_; }
    // Index of the block holding pos, -1 when none.
    int32_t indexAt(int c, int32_t pos) const;
    // Index of the first block starting at or after pos.
    size_t firstAtOrAfter(int c, int32_t pos) const;
    void splitAt(int c, int32_t pos);
    void readRange(int c, int32_t fromPos, int32_t count, int16_t* out);
    void readRangeBoth(int32_t fromPos, int32_t count, int16_t* outL, int16_t* outR);
    void collect(int32_t fromPos, int32_t toPos, int32_t workChn, std::unique_ptr<BlockCarrBuffClass>& fileObL,
                 std::unique_ptr<BlockCarrBuffClass>& fileObR, bool forPlay);
    void channelsEqualize(const QString& undoName);
    void pushRecord(UndoRecord rec);
    // An insertion or deletion record; the name only on a group end.
    UndoRecord editRecord(int32_t kind, int32_t posStart, int32_t workChn, int32_t length, const QString& undoName,
                          bool isLastOperation) const;
    void fillSelView(UndoRecord& rec) const;
    bool bookmarksShift(int32_t workChn) const;
    void releaseSaved(UndoRecord& rec);
    void undoOne(UndoRecord& rec);

    // Bookmark rules (floating bookmarks only).
    void bookmarksShiftForInsert(int32_t n, int32_t p);
    void bookmarksShiftForDelete(int32_t n, int32_t p, std::vector<BookmarkRec>* saved);
    void bookmarksDropZeros();

    WaveBlockMod* store_;
    DocumentMarks* slot_ = nullptr;
    int32_t lenL_ = 0;
    int32_t lenR_ = 0;
    std::vector<int32_t> blocksL_; // in position order
    std::vector<int32_t> blocksR_;
    int32_t padBlockSize_;
    std::vector<UndoRecord> undo_;
    int32_t undoStart_ = 0;
    bool inReplace_ = false;
    int32_t groupsForcing_ = 0; // open UndoGroups that record although undo is off
};
