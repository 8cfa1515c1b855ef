#pragma once
// The private clipboard's two block-list files, InfoLeft.dat and InfoRight.dat: a
// descriptor's 32-bit words, little-endian, from the first byte; word 0 is the index
// n of the last word, and bytes after word n are ignored. The copying instance
// writes them into its own private work folder; any instance may read them, so a
// reader takes them for outside input.

#include "storage/BlockListDesc.h"

#include <QString>

#include <cstdint>
#include <stdexcept>
#include <vector>

inline constexpr char ClipFileLeft[] = "InfoLeft.dat";
inline constexpr char ClipFileRight[] = "InfoRight.dat";

// Descriptor files larger than this are refused unread.
inline constexpr int64_t ClipFileMaxBytes = int64_t(256) << 20;

// Thrown with a text that names the fault and the file.
class ClipFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A folder the clip files may be read from: a real folder (not a link) of this user
// that no one else may write to. Throws ClipFileError when it is not.
void ClipFolderCheck(const QString& folder);

// The descriptor in path, read as its words are asked for, a window at a time: a
// refused descriptor costs no more than the window, however large its file. The file
// must be an ordinary file of this user (never a link, a FIFO or a device, opened
// without blocking), at most ClipFileMaxBytes, whose word 0 fits its size; the
// constructor throws ClipFileError otherwise, having read that word only.
class ClipFile : public DescWords {
public:
    explicit ClipFile(const QString& path);
    ~ClipFile() override;
    ClipFile(const ClipFile&) = delete;
    ClipFile& operator=(const ClipFile&) = delete;

    // Word 0 plus one: the words after it are no part of the descriptor.
    int64_t Size() const override { return words_; }
    void Rewind() override { next_ = 0; }
    bool Read(int32_t* out, int64_t n, QString& why) override;

private:
    QString path_;
    int fd_ = -1;
    int64_t words_ = 0;
    int64_t next_ = 0; // the next word to read
    std::vector<int32_t> window_;
    int64_t windowFrom_ = 0; // the word window_ starts with
};

// One descriptor written under a new name beside its final one (made exclusively,
// mode 0600) and renamed into place by Commit. Dropped before that, the new file is
// deleted. Failures throw ClipFileError.
class ClipFileAside {
public:
    ClipFileAside(const QString& folder, const QString& name, const std::vector<int32_t>& words);
    ~ClipFileAside();
    ClipFileAside(const ClipFileAside&) = delete;
    ClipFileAside& operator=(const ClipFileAside&) = delete;

    void Commit();

private:
    QString tmp_;
    QString final_;
};
