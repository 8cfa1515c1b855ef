/*
 * Records which new file is being written for which target, so that a later run can delete what a
 * killed save left behind. ReplaceNoteWrite packs the identity and both paths into one small
 * binary file and flushes it. ReplaceLeftoversRemove takes each folder entry through IsNoteName,
 * NoteRead and IsOurTempBeside, and hands only what passes all three to LeftoverRemove. Writer and
 * reader share the header offsets, the size limits and the name pattern, so a change on one side
 * needs the same change on the other.
 */
#include "platform/ReplaceNotes.h"

#include "platform/HeldFolder.h"
#include "platform/NameBytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {

namespace {

// A note: this magic, the device and inode (64 bits each), the lengths of the
// target's and the new file's paths (32 bits each), all little-endian, then the two
// paths' bytes.
constexpr char Magic[8] = {'S', 'v', 'R', 'e', 'p', 'l', '1', '\n'};
constexpr qsizetype HeaderBytes = 8 + 8 + 8 + 4 + 4;
constexpr qsizetype MaxPathBytes = PATH_MAX - 1;
// With a PATH_MAX of 4096, as on Linux, this is 32 + 2 * 4095 = 8222 bytes.
constexpr qsizetype MaxNoteBytes = HeaderBytes + 2 * MaxPathBytes;

// "save-XXXXXX.note"
constexpr char NotePrefix[] = "save-";
constexpr char NoteSuffix[] = ".note";
// Each sizeof counts the closing zero, hence the two subtractions: 5 + 6 + 5 = 16 bytes.
constexpr size_t NoteNameBytes = sizeof NotePrefix - 1 + 6 + sizeof NoteSuffix - 1;

constexpr int RandomLetters = 6; // mkostemp's XXXXXX
// Counted in bytes, as the limit on a name is: dot, 100 bytes, dot and six letters come to 108 at
// most.
constexpr qsizetype TempNameKeepBytes = 100;

bool IsNoteName(const std::string& name)
{
    return name.size() == NoteNameBytes && name.compare(0, sizeof NotePrefix - 1, NotePrefix) == 0
        && name.compare(name.size() - (sizeof NoteSuffix - 1), std::string::npos, NoteSuffix) == 0;
}

// A write may take only part of the bytes, so the loop moves on by what was taken. A result of 0
// counts as failure, or the loop could spin for ever.
bool WriteAll(int fd, const char* p, qsizetype n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, p, size_t(n));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= w;
    }
    return true;
}

void SyncFolder(const QByteArray& folder)
{
    // A new name lasts through a crash only once its folder is flushed too. This is best effort:
    // neither a failed open nor a failed flush is reported.
    const int dfd = FolderOpen(folder);
    if (dfd >= 0) {
        const int rc = ::fsync(dfd);
        static_cast<void>(rc);
        ::close(dfd);
    }
}

struct Note {
    uint64_t dev = 0;
    uint64_t ino = 0;
    QByteArray target;
    QByteArray tmp;
};

// Every byte is outside input: the lengths are checked against the size read
// before anything is taken from it.
bool NoteRead(int folderFd, const char* name, Note* note)
{
    // O_NOFOLLOW refuses a link and O_NONBLOCK keeps a FIFO from hanging the open; fstat below
    // then judges what was opened.
    const int fd = ::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    // One byte more than the longest note, so a file that grew after the fstat shows up as too
    // long instead of being cut without notice.
    std::array<char, MaxNoteBytes + 1> buf;
    qsizetype got = 0;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
        && st.st_size >= HeaderBytes && st.st_size <= MaxNoteBytes;
    while (ok && got < qsizetype(buf.size())) {
        const ssize_t r = ::read(fd, buf.data() + got, buf.size() - size_t(got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            ok = false;
        if (r <= 0)
            break;
        got += r;
    }
    ::close(fd);
    if (!ok || got < HeaderBytes || got > MaxNoteBytes || std::memcmp(buf.data(), Magic, sizeof Magic) != 0)
        return false;
    const uchar* h = reinterpret_cast<const uchar*>(buf.data());
    note->dev = qFromLittleEndian<quint64>(h + 8);
    note->ino = qFromLittleEndian<quint64>(h + 16);
    const quint32 targetBytes = qFromLittleEndian<quint32>(h + 24);
    const quint32 tmpBytes = qFromLittleEndian<quint32>(h + 28);
    // The sizes must add up exactly: paths of 20 and 33 bytes need a file of 32 + 20 + 33 = 85
    // bytes, and one byte more or less refuses the note.
    if (targetBytes == 0 || tmpBytes == 0 || targetBytes > MaxPathBytes || tmpBytes > MaxPathBytes
        || HeaderBytes + qsizetype(targetBytes) + qsizetype(tmpBytes) != got)
        return false;
    note->target = QByteArray(buf.data() + HeaderBytes, qsizetype(targetBytes));
    note->tmp = QByteArray(buf.data() + HeaderBytes + targetBytes, qsizetype(tmpBytes));
    return true;
}

// The new file's path is exactly what ReplaceFile::Create makes beside this target.
bool IsOurTempBeside(const Note& note)
{
    // System calls stop at a zero byte, so the path they use would differ from the one checked
    // here.
    if (note.target.contains('\0') || note.tmp.contains('\0'))
        return false;
    const QString target = QFile::decodeName(note.target);
    // The target must be absolute, already in its cleaned form and unchanged by decoding and
    // encoding; otherwise the prefix would be built from another path than the one noted.
    if (!target.startsWith(QLatin1Char('/')) || QDir::cleanPath(target) != target
        || QFile::encodeName(target) != note.target)
        return false;
    const QByteArray prefix = ReplaceTempPrefix(target);
    // For the target "/d/x.txt" the prefix is "/d/.x.txt.", so "/d/.x.txt.Ab12Cd" passes and
    // "/d/.x.txt.Ab12C" does not.
    if (note.tmp.size() != prefix.size() + RandomLetters || !note.tmp.startsWith(prefix))
        return false;
    for (qsizetype i = prefix.size(); i < note.tmp.size(); ++i) {
        const char c = note.tmp[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// Expects a note that IsOurTempBeside accepted, so tmp holds a slash. The check and the deletion
// both go through one folder descriptor, so renaming the folder in between cannot lead them to
// different folders.
void LeftoverRemove(const Note& note)
{
    const qsizetype slash = note.tmp.lastIndexOf('/');
    // For a file directly in the root, left(0) would give an empty path.
    const QByteArray folder = slash == 0 ? QByteArray("/") : note.tmp.left(slash);
    const QByteArray name = note.tmp.mid(slash + 1);
    const int dfd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        return;
    struct stat st {};
    if (::fstatat(dfd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
        && st.st_uid == ::geteuid() && uint64_t(st.st_dev) == note.dev && uint64_t(st.st_ino) == note.ino)
        ::unlinkat(dfd, name.constData(), 0);
    ::close(dfd);
}

} // namespace

QByteArray ReplaceTempPrefix(const QString& absoluteTarget)
{
    const QFileInfo info(absoluteTarget);
    const QByteArray name = QFile::encodeName(info.fileName());
    // Cut between letters: the new name is still text an outside program is given whole.
    return QFile::encodeName(info.absolutePath() + QStringLiteral("/.")) + CutBetweenLetters(name, TempNameKeepBytes)
           + '.';
}

QByteArray ReplaceNoteWrite(const QByteArray& folder, const QByteArray& target, const QByteArray& tmp,
                            const FileIdentity& id)
{
    // NoteRead refuses longer paths, so such a note would be of no use.
    if (folder.isEmpty() || !id.Valid() || target.size() > MaxPathBytes || tmp.size() > MaxPathBytes)
        return QByteArray();
    QByteArray bytes(HeaderBytes, '\0');
    std::memcpy(bytes.data(), Magic, sizeof Magic);
    uchar* h = reinterpret_cast<uchar*>(bytes.data());
    qToLittleEndian<quint64>(id.Dev, h + 8);
    qToLittleEndian<quint64>(id.Ino, h + 16);
    qToLittleEndian<quint32>(quint32(target.size()), h + 24);
    qToLittleEndian<quint32>(quint32(tmp.size()), h + 28);
    bytes += target;
    bytes += tmp;

    // The letters stand before the suffix, so its length without the closing zero goes along. The
    // finished name must keep this pattern for IsNoteName to know it again.
    QByteArray path = folder + '/' + NotePrefix + "XXXXXX" + NoteSuffix;
    const int fd = UniqueFileCreate(path, sizeof NoteSuffix - 1);
    if (fd < 0)
        return QByteArray();
    // A failed close can also mean lost data, so it counts like a failed write, and the incomplete
    // note is deleted.
    const bool ok = WriteAll(fd, bytes.constData(), bytes.size()) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !ok) {
        UnlinkAt(path);
        return QByteArray();
    }
    SyncFolder(folder);
    return path;
}

void ReplaceLeftoversRemove(int folderFd, const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        if (!IsNoteName(name))
            continue;
        // NoteRead may set dev and ino before it refuses a note, so each name starts with a fresh
        // one, and a refused note is not used.
        Note note;
        if (NoteRead(folderFd, name.c_str(), &note) && IsOurTempBeside(note))
            LeftoverRemove(note);
    }
}

} // namespace sys
