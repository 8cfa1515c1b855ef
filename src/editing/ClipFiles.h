#pragma once
// The private clipboard's two block-list files, InfoLeft.dat and InfoRight.dat: a
// descriptor's 32-bit words, little-endian, from the first byte; word 0 is the index
// n of the last word, and bytes after word n are ignored. The copying instance
// writes them into its own private work folder; any instance may read them, so a
// reader takes them for outside input.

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

// The descriptor in path: an ordinary file of this user (never a link, a FIFO or a
// device, opened without blocking), at most ClipFileMaxBytes, whose word 0 fits
// the file's size. Throws ClipFileError otherwise.
std::vector<int32_t> ClipFileRead(const QString& path);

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
