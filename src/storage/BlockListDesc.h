#pragma once
// Block lists described as arrays of 32-bit words, so audio can pass to the
// playback server and between running instances (through the private clipboard's
// files) without its samples. File names travel as packed text.
//
// Packed text: word 0 = E, the index of the last word (round-half-even of
// L / 4 + 2; the empty text is 1, 0); word 1 = L, the byte count; words 2 .. E the
// file system's bytes of the text (QFile::encodeName), four per word, the first
// in the lowest-order byte, zero after the last.
//
// Descriptor: word 0 = index of the last word; word 1 = N, the block count; then
// per block: its name as packed text, Len, type code (3 temporary file, 4 source
// file read in place, 5 silence, named " "), WavPos, FilePos (1-based byte, 0 for
// silence), channels, bits. Channels and bits mean something for type 4 only;
// other types repeat those of the nearest earlier type-4 block, else 0 and 0.

#include "storage/WaveBlockMod.h"

#include <QString>

#include <climits>
#include <cstdint>
#include <optional>
#include <vector>

// The longest file name a descriptor may carry: a path the system can open.
inline constexpr int64_t BlockListNameMaxBytes = PATH_MAX - 1;

// A descriptor's words read in order from word 0, so that a long one need not be
// held whole (the clipboard reads its files this way). The decoder goes through
// them more than once, each time from Rewind.
class DescWords {
public:
    virtual ~DescWords() = default;
    // How many words the descriptor has.
    virtual int64_t Size() const = 0;
    // The next word read is word 0.
    virtual void Rewind() = 0;
    // The next n words into out; false with the reason in why when they can not be read.
    virtual bool Read(int32_t* out, int64_t n, QString& why) = 0;
};

std::vector<int32_t> StringToLongArray(const QString& text);

// Reads L bytes from word 2 on; L ≤ 0 gives "". Bytes beyond the array are not
// read (the text is cut there), so any array is safe to pass.
QString LongArrayToString(const std::vector<int32_t>& packed);

// Describes blocks (numbers in list order). Every block must lie in a file or be
// silence: a memory-only or free block, or one whose file position does not fit
// the descriptor's 32 bits, shows a message and gives an empty vector (a valid
// descriptor is never empty: the empty list is 1, 0).
std::vector<int32_t> BlockListEncode(WaveBlockMod& store, const std::vector<int32_t>& blocks);

// The whole descriptor is checked before any block is made; a bad one, or a file
// that cannot be read, gives no value and no block, with the reason in *error.
// Nothing is shown. Its word count is checked against its block count before any
// block is read, and a block's name may hold BlockListNameMaxBytes at most. Only
// one block's words are held at a time.
//
// Files are matched against this store's entries in use as canonical paths,
// exactly (case-sensitive); a source file also by channels and bits.
// takeCopy (the editor): the blocks must tile the list from 1, and each must lie
// inside its file (BlockListCopyCheck). A block of a file this store already uses
// shares its entry; the samples of any other file are copied, a bounded piece at a
// time, into new blocks of the store's BlockSize under its budget (a long run of
// silence stays one silence block), so the file never enters this store's tables
// and no clean-up here can delete it. The blocks returned tile 1..the total.
// Without takeCopy (the playback server): one new block per described block, with
// its WavPos, referring to its file in place through a known entry or a new one
// that this store does not own; nothing is read.
// A source file that is not the one the store expects (WaveBlockMod::OrgFilesExpect)
// throws SourceChangedError instead, with no block left.
std::optional<std::vector<int32_t>> BlockListDecode(WaveBlockMod& store, const std::vector<int32_t>& desc,
                                                    bool takeCopy, QString* error = nullptr);
std::optional<std::vector<int32_t>> BlockListDecode(WaveBlockMod& store, DescWords& desc, bool takeCopy,
                                                    QString* error = nullptr);

// The checks of a copy without one: the samples per channel the descriptor holds
// (at most 2^31 - 1), or no value with the reason in *error. Only the named files'
// sizes are read.
std::optional<int64_t> BlockListCopyCheck(const std::vector<int32_t>& desc, QString* error = nullptr);
std::optional<int64_t> BlockListCopyCheck(DescWords& desc, QString* error = nullptr);
