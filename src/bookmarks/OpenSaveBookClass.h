#pragma once
// The bookmark side file: reading and writing a document's bookmarks beside its
// audio file. Side files come from outside (they load when a file opens), so the
// readers open only ordinary files, never block, and read and allocate only what
// the file holds, however large its stored sizes claim to be.

#include "storage/BookmarkRec.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// What a side file may hold: no more than the editor itself writes. A file beyond
// any of these is refused before its bookmarks are read, so whatever lies beside an
// audio file, loading it costs a few MB at most.
namespace side_file_limits {
// A name as the name boxes take it, one byte a character.
inline constexpr int64_t NameBytes = BookmarkTextMaxChars;
// A remark as the remark boxes take it, each line end stored as CR LF.
inline constexpr int64_t RemarkBytes = 2 * int64_t(BookmarkTextMaxChars);
// Bookmarks are placed one at a time, by hand or with a key while playing: 25,000 is
// one a second for almost 7 hours, and loaded they take under 5 MB.
inline constexpr int64_t Bookmarks = 25000;
// Room for that many bookmarks as the play keys make them (name "New-" and a number,
// remark "Hot keys [\]": 76 bytes each), or for 31 of the longest remarks; loaded,
// texts take twice their bytes, under 5 MB.
inline constexpr int64_t FileBytes = int64_t(2) << 20;
} // namespace side_file_limits

// Integers of one text: k (index of the block's last integer), the text's length in
// bytes, then the bytes four to an integer, lowest byte first.
using StringBlock = std::vector<int32_t>;

class OpenSaveBookClass {
public:
    // Replaces FileName1 with slot MnkNo's bookmarks, or deletes it (and its ".bok"
    // twin) when there are none. False when the file could not be written: the user
    // has been told, and the old file (if any) is still there.
    static bool SaveTimeLine(const QString& FileName1, int32_t MnkNo);
    // Reads File1 and adds its bookmarks to slot MnkNo's set, or replaces the set,
    // asking through BookmarksServices::chooseMerge when the set already has bookmarks.
    static void LoadTimeLine(const QString& File1, int32_t MnkNo);

    // Writes a version 1 side file through a temporary file beside target renamed
    // over it; the ".bok" twin of a ".SvBok" target goes after the rename. False
    // (after "Error Saving Bookmark File") when any step failed.
    static bool SaveBookmarkFile(const BookmarkSet& set, const QString& target);
    // The text after CR LF key "=" up to the next CR LF, in the file's first 64 KiB,
    // the key matched ignoring letter case; def when absent or unreadable.
    static QString ReadHeaderValue(const QString& path, const QString& key, const QString& def);
    // The bookmarks of a version 1 file; an empty set after a message on failure.
    // A file beyond side_file_limits gives an empty set without a message, and why
    // in *refused.
    static BookmarkSet LoadBookmarkData(const QString& path, QString* refused = nullptr);
    // The bookmarks of an old ".bok" file, colours and heights drawn at random; after
    // a failure, the bookmarks read before it. A file beyond side_file_limits gives an
    // empty set without a message, and why in *refused.
    static BookmarkSet LoadOldBinaryBookmarks(const QString& path, QString* refused = nullptr);

    static StringBlock StringToLongBlock(const QString& text);
    // block holds at least 2 integers and L / 4 more after them; the caller checks.
    static QString LongBlockToString(std::span<const int32_t> block);
    // The seven header lines and "Data=".
    static void WriteBookmarkHeader(QByteArray& out);
    // The integer 0, CR LF and "EOF".
    static void WriteBookmarkTrailer(QByteArray& out);

    // The whole version 1 file for set, as saved (the header's time aside).
    static QByteArray BookmarkFileBytes(const BookmarkSet& set);

    // Text as the side file keeps it: one Windows-1252 byte per character, "?" for
    // characters it cannot hold; reading maps every byte back to one character.
    static QByteArray ToAnsi(const QString& text);
    static QString FromAnsi(const QByteArray& bytes);

    // Old ".bok" colours and heights: index = RoundHalfEven(5 x draw) in 0..5, the
    // same table for both. Draws are uniform in [0, 1).
    static int32_t OldBookmarkColor(double draw);
    static int32_t OldBookmarkHeight(double draw);
};
