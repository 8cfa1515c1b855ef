#include "bookmarks/OpenSaveBookClass.h"

#include "bookmarks/BookmarksServices.h"
#include "document/Monks.h"
#include "platform/Dialogs.h"
#include "platform/Fd.h"
#include "platform/PathWalk.h"
#include "platform/ProgramRandom.h"
#include "platform/ReplaceFile.h"
#include "platform/SafeOpen.h"
#include "storage/FileMemoClass.h"
#include "storage/Numbers.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString SaveErrorTitle = QStringLiteral("Error Saving Bookmark File");
const QString LoadErrorTitle = QStringLiteral("Error Loading Bookmark File");
const QString OldLoadErrorTitle = QStringLiteral("Load Bookmark Error");
const QString OpenErrorTitle = QStringLiteral("Error Opening Bookmark File");
const QString DoesNotFit = QStringLiteral("The bookmark data does not fit inside the file's array.");

// Only the start of a file is searched for its header: the header is short, and a
// huge file must not be read whole just to find it.
constexpr int64_t HeaderSearchBytes = 64 * 1024;

// Characters of bytes 0x80..0x9F in Windows-1252; the five bytes it leaves
// undefined map to the C1 controls of the same number, as Windows does.
constexpr std::array<char16_t, 32> Cp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

struct LoadFailure {
    QString why;
};

// A file beyond side_file_limits: refused whole, with no bookmark loaded.
struct Refused {
    QString why;
};

// The side file at path, opened when it is an ordinary file within the size limit;
// its size in size.
int openSideFile(const QString& path, int64_t& size)
{
    QString why;
    const int fd = sys::OpenOrdinaryFileForReading(path, 0, side_file_limits::FileBytes, &why, &size);
    if (fd >= 0)
        return fd;
    if (errno == EFBIG)
        throw Refused{QStringLiteral("the file takes %1 bytes, more than the %2 MiB a bookmark file can take")
                          .arg(QFileInfo(path).size())
                          .arg(side_file_limits::FileBytes >> 20)};
    throw LoadFailure{why};
}

// Why a text of len bytes is too long for bookmark number, or "" when it is not.
QString tooLong(int64_t number, const char* what, int64_t len, int64_t max)
{
    if (len <= max)
        return QString();
    return QStringLiteral("bookmark %1 has a %2 of %3 characters, longer than the %4 a %2 can have")
        .arg(number)
        .arg(QLatin1String(what))
        .arg(len)
        .arg(max);
}

// Refuses a file listing more bookmarks than side_file_limits allows.
void refuseCount(int64_t count)
{
    if (count > side_file_limits::Bookmarks)
        throw Refused{QStringLiteral("the file lists %1 bookmarks, more than the %2 a bookmark file can hold")
                          .arg(count)
                          .arg(side_file_limits::Bookmarks)};
}

QString errnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// n bytes from byte offset at, fewer when the file ends first.
QByteArray readBytes(int fd, int64_t at, int64_t n)
{
    QByteArray out(qsizetype(std::max<int64_t>(0, n)), '\0');
    int64_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, out.data() + got, size_t(n - got), off_t(at + got));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            throw LoadFailure{errnoText(errno)};
        }
        if (r == 0)
            break;
        got += r;
    }
    out.truncate(qsizetype(got));
    return out;
}

// Byte position of pattern (lower case ASCII) in bytes, ignoring ASCII letter case; -1
// when absent.
qsizetype findIgnoringCase(const QByteArray& bytes, const QByteArray& pattern, qsizetype from = 0)
{
    QByteArray lower = bytes;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return lower.indexOf(pattern, from);
}

// The integers a(0), a(1), ... stored from byte base on, read on demand through a
// window, so only what the file holds is ever read: an integer past the file's end
// reads as 0.
class IntArray {
public:
    IntArray(int fd, int64_t fileSize, int64_t base) : fd_(fd), size_(fileSize), base_(base) {}

    bool InFile(int64_t i) const { return i >= 0 && base_ + 4 * i < size_; }

    int32_t At(int64_t i)
    {
        if (!InFile(i))
            return 0;
        const int64_t at = base_ + 4 * i;
        if (at < winFrom_ || at + 4 > winFrom_ + win_.size()) {
            winFrom_ = at;
            win_ = readBytes(fd_, at, Window);
        }
        uint8_t b[4] = {0, 0, 0, 0};
        const int64_t off = at - winFrom_;
        for (int j = 0; j < 4 && off + j < win_.size(); ++j)
            b[j] = uint8_t(win_[qsizetype(off + j)]);
        return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    }

    // The StringBlock starting at a(start) of an array whose last index is u: its text,
    // cut where the file ends; last is set to the block's last index. A text that
    // tooLong(length) has a reason for is refused before it is read; without keep,
    // the text is not read at all.
    template <typename TooLong>
    QString Block(int64_t start, int64_t u, int64_t& last, TooLong&& tooLong, bool keep = true)
    {
        const int64_t k = At(start);
        const int64_t len = At(start + 1);
        if (const QString why = tooLong(len); !why.isEmpty())
            throw Refused{why};
        if (k < 1 || start + k > u || len < 0 || len > 4 * (k - 1))
            throw LoadFailure{DoesNotFit};
        last = start + k;
        if (len == 0 || !keep)
            return QString();
        const int64_t from = base_ + 4 * (start + 2);
        const int64_t stored = std::clamp<int64_t>(size_ - from, 0, len);
        return OpenSaveBookClass::FromAnsi(readBytes(fd_, from, stored));
    }

    // The name and the remark of bookmark number, the blocks after pos; pos is set to
    // the remark's last index.
    void Texts(int64_t number, int64_t u, int64_t& pos, BookmarkRec& b)
    {
        b.Name = Block(pos + 1, u, pos,
                       [number](int64_t len) { return tooLong(number, "name", len, side_file_limits::NameBytes); });
        b.Remark = Block(pos + 1, u, pos, [number](int64_t len) {
            return tooLong(number, "remark", len, side_file_limits::RemarkBytes);
        });
    }

private:
    static constexpr int64_t Window = 64 * 1024;
    int fd_;
    int64_t size_;
    int64_t base_;
    QByteArray win_;
    int64_t winFrom_ = 0;
};

void appendInt(QByteArray& out, int32_t v)
{
    const auto u = uint32_t(v);
    const char b[4] = {char(u & 0xFF), char((u >> 8) & 0xFF), char((u >> 16) & 0xFF), char((u >> 24) & 0xFF)};
    out.append(b, 4);
}

QString bokTwin(const QString& sideFile)
{
    if (sideFile.endsWith(QLatin1String(".SvBok"), Qt::CaseInsensitive))
        return sideFile.left(sideFile.size() - 5) + QLatin1String("bok");
    return QString();
}

// Removes an old side file of this user's; another user's, in a folder others
// share, is theirs and stays, and so is whatever another user's link on the way
// leads to. "" when nothing of this user's is left at path, else why not.
QString deleteOwnIfExists(const QString& path)
{
    if (path.isEmpty())
        return QString();
    const sys::NameWalk w = sys::WalkToName(path, sys::LastLink::Stop);
    if (!w.Reached())
        return w.Error == ENOENT || w.Error == ENOTDIR || !w.ForeignLink.isEmpty()
                   ? QString()
                   : errnoText(w.Error) + QStringLiteral(" (") + path + QLatin1Char(')');
    if (!w.Exists || w.St.st_uid != ::geteuid())
        return QString();
    if (::unlinkat(w.Folder.get(), w.Name.constData(), 0) == 0 || errno == ENOENT)
        return QString();
    return errnoText(errno) + QStringLiteral(" (") + path + QLatin1Char(')');
}

double drawRandom()
{
    if (const auto& random = bookmarks::Services().random)
        return random();
    return program_random::Next();
}

// ": " and why path is no file the readers open (a FIFO, device or folder, also
// behind a link); "" when it is one.
QString notReadableWhy(const QString& path)
{
    QString why;
    const Fd fd(sys::OpenOrdinaryFileForReading(path, 0, sys::NoSizeLimit, &why));
    return fd.get() < 0 ? QStringLiteral(": ") + why : QString();
}

int32_t tableIndex(double draw) { return std::clamp(int32_t(RoundHalfEven(draw * 5.0)), 0, 5); }

} // namespace

QByteArray OpenSaveBookClass::ToAnsi(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const char32_t cp : text.toUcs4()) {
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out.append(char(cp));
            continue;
        }
        const auto* hit = std::find(Cp1252High.begin(), Cp1252High.end(), cp);
        out.append(hit != Cp1252High.end() ? char(0x80 + (hit - Cp1252High.begin())) : '?');
    }
    return out;
}

QString OpenSaveBookClass::FromAnsi(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = uint8_t(c);
        out.append(b >= 0x80 && b <= 0x9F ? QChar(Cp1252High[b - 0x80]) : QChar(char16_t(b)));
    }
    return out;
}

StringBlock OpenSaveBookClass::StringToLongBlock(const QString& text)
{
    const QByteArray bytes = ToAnsi(text);
    const auto len = int32_t(bytes.size());
    if (len == 0)
        return {1, 0};
    const auto k = int32_t(RoundHalfEven(double(len) / 4.0 + 2.0));
    StringBlock block(size_t(k) + 1, 0);
    block[0] = k;
    block[1] = len;
    for (int32_t i = 0; i < len; ++i)
        block[size_t(2 + i / 4)] = int32_t(uint32_t(block[size_t(2 + i / 4)]) | uint32_t(uint8_t(bytes[i])) << (8 * (i % 4)));
    return block;
}

QString OpenSaveBookClass::LongBlockToString(std::span<const int32_t> block)
{
    if (block.size() < 2 || block[1] <= 0)
        return QString();
    const auto len = size_t(block[1]);
    QByteArray bytes;
    bytes.reserve(qsizetype(len));
    for (size_t i = 0; i < len && 2 + i / 4 < block.size(); ++i)
        bytes.append(char((uint32_t(block[2 + i / 4]) >> (8 * (i % 4))) & 0xFF));
    return FromAnsi(bytes);
}

void OpenSaveBookClass::WriteBookmarkHeader(QByteArray& out)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale c = QLocale::c();
    out += "SvBok\r\n"
           "File Description=Sonvera Audio Bookmark file\r\n"
           "Saved By=Sonvera Wave Editor\r\n"
           "Version=Aug2004\r\n"
           "Web Site=\r\n"
           "File Version=1\r\n"
           "Time=";
    out += (c.toString(now.date(), QStringLiteral("dd-MMM-yyyy")) + QLatin1Char('/')
            + c.toString(now.time(), QStringLiteral("HH:mm:ss")))
               .toLatin1();
    out += "\r\nData=";
}

void OpenSaveBookClass::WriteBookmarkTrailer(QByteArray& out)
{
    appendInt(out, 0);
    out += "\r\nEOF";
}

QByteArray OpenSaveBookClass::BookmarkFileBytes(const BookmarkSet& set)
{
    std::vector<int32_t> a{0, set.Count};
    auto append = [&a](const StringBlock& b) { a.insert(a.end(), b.begin(), b.end()); };
    for (const BookmarkRec& b : set.Items) {
        append(StringToLongBlock(b.Name));
        append(StringToLongBlock(b.Remark));
        a.insert(a.end(), {b.Color, b.Height, b.MarkFloating, b.MarkFrom, b.MarkTo, b.MarkType});
    }
    for (int i = 0; i < 2; ++i)
        a.insert(a.end(), {2, 1, 32});
    a.resize(a.size() + 2 * size_t(set.Count) + 2, 0);
    a[0] = int32_t(a.size() - 1);

    QByteArray out;
    WriteBookmarkHeader(out);
    out.reserve(out.size() + qsizetype(a.size()) * 4 + 16);
    for (const int32_t v : a)
        appendInt(out, v);
    WriteBookmarkTrailer(out);
    return out;
}

bool OpenSaveBookClass::SaveBookmarkFile(const BookmarkSet& set, const QString& target)
{
    const QByteArray bytes = BookmarkFileBytes(set);
    ReplaceFile file;
    QString why = file.Create(target);
    if (why.isEmpty()) {
        if (const int err = file.Write(bytes.constData(), bytes.size()))
            why = errnoText(err);
    }
    if (why.isEmpty())
        why = file.Finish();
    if (why.isEmpty()) {
        if (const int err = file.Replace())
            why = errnoText(err);
    }
    if (why.isEmpty())
        why = deleteOwnIfExists(bokTwin(target));
    if (!why.isEmpty()) {
        // The audio may be saved already: say which file was left unwritten.
        if (file.Refused())
            why = QStringLiteral("The bookmark file ") + target + QStringLiteral(" was not written.\r\n") + why;
        file.Discard();
        MsgBox(why, vbOKOnly, SaveErrorTitle);
        return false;
    }
    return true;
}

bool OpenSaveBookClass::SaveTimeLine(const QString& FileName1, int32_t MnkNo)
{
    if (MnkNo < 0 || size_t(MnkNo) >= Monks.size())
        return false;
    const BookmarkSet& set = Monks[size_t(MnkNo)].Bookmarks;
    if (set.Count >= 1)
        return SaveBookmarkFile(set, FileName1);
    QString why = deleteOwnIfExists(FileName1);
    if (why.isEmpty())
        why = deleteOwnIfExists(bokTwin(FileName1));
    if (!why.isEmpty()) {
        MsgBox(why, vbOKOnly, SaveErrorTitle);
        return false;
    }
    return true;
}

QString OpenSaveBookClass::ReadHeaderValue(const QString& path, const QString& key, const QString& def)
{
    try {
        QString why;
        int64_t size = 0;
        const Fd fd(sys::OpenOrdinaryFileForReading(path, 0, sys::NoSizeLimit, &why, &size));
        if (fd.get() < 0)
            return def;
        const QByteArray head = readBytes(fd.get(), 0, std::min(size, HeaderSearchBytes));
        const QByteArray pattern = "\r\n" + ToAnsi(key).toLower() + "=";
        const qsizetype at = findIgnoringCase(head, pattern);
        if (at < 0)
            return def;
        const qsizetype from = at + pattern.size();
        const qsizetype end = head.indexOf("\r\n", from);
        if (end < 0)
            return def;
        return FromAnsi(head.mid(from, end - from));
    } catch (const LoadFailure&) {
        return def;
    }
}

BookmarkSet OpenSaveBookClass::LoadBookmarkData(const QString& path, QString* refused)
{
    BookmarkSet set;
    try {
        int64_t size = 0;
        const Fd fd(openSideFile(path, size));
        const QByteArray head = readBytes(fd.get(), 0, std::min(size, HeaderSearchBytes));
        const qsizetype at = findIgnoringCase(head, "\r\ndata=");
        if (at < 0) {
            MsgBox(QStringLiteral("Filed to find Data"), vbOKOnly, LoadErrorTitle);
            return set;
        }
        IntArray a(fd.get(), size, at + 7);
        const int64_t u = a.At(0);
        const int64_t count = a.At(1);
        refuseCount(count);
        // Each bookmark takes at least ten integers (two blocks of two and six values).
        if (u < 1 || count < 0 || count > (u - 1) / 10)
            throw LoadFailure{DoesNotFit};
        std::vector<BookmarkRec> items;
        items.reserve(size_t(std::min(count, size / 40 + 1)));
        int64_t pos = 1;
        for (int64_t i = 1; i <= count && a.InFile(pos + 1); ++i) {
            BookmarkRec b;
            a.Texts(i, u, pos, b);
            if (pos + 6 > u)
                throw LoadFailure{DoesNotFit};
            b.Color = a.At(pos + 1);
            b.Height = a.At(pos + 2);
            b.MarkFloating = a.At(pos + 3);
            b.MarkFrom = a.At(pos + 4);
            b.MarkTo = a.At(pos + 5);
            b.MarkType = a.At(pos + 6);
            pos += 6;
            items.push_back(std::move(b));
        }
        set.Items = std::move(items);
        set.Count = int32_t(set.Items.size());
    } catch (const Refused& r) {
        if (refused)
            *refused = r.why;
        return BookmarkSet();
    } catch (const LoadFailure& f) {
        MsgBox(f.why, vbOKOnly, LoadErrorTitle);
        return BookmarkSet();
    }
    return set;
}

BookmarkSet OpenSaveBookClass::LoadOldBinaryBookmarks(const QString& path, QString* refused)
{
    BookmarkSet set;
    if (!QFileInfo::exists(path) || path.right(4).toLower() != QLatin1String(".bok"))
        return set;
    try {
        int64_t size = 0;
        const Fd fd(openSideFile(path, size));
        IntArray a(fd.get(), size, 0);
        const int64_t u = a.At(0);
        int64_t pos = 0;
        a.Block(1, u, pos, [](int64_t) { return QString(); }, false); // the title, not used
        if (pos + 1 > u)
            throw LoadFailure{DoesNotFit};
        const int64_t count = a.At(++pos);
        refuseCount(count);
        // Each bookmark takes at least eight integers (four values, two blocks of two).
        if (count < 0 || count > (u - pos) / 8)
            throw LoadFailure{DoesNotFit};
        for (int64_t i = 1; i <= count && a.InFile(pos + 1); ++i) {
            if (pos + 4 > u)
                throw LoadFailure{DoesNotFit};
            BookmarkRec b;
            b.MarkFloating = a.At(pos + 1) == 1 ? 1 : 0;
            b.MarkFrom = a.At(pos + 2);
            b.MarkTo = a.At(pos + 3);
            b.MarkType = a.At(pos + 4);
            pos += 4;
            a.Texts(i, u, pos, b);
            b.Color = OldBookmarkColor(drawRandom());
            b.Height = OldBookmarkHeight(drawRandom());
            set.Append(b);
        }
    } catch (const Refused& r) {
        if (refused)
            *refused = r.why;
        return BookmarkSet();
    } catch (const LoadFailure& f) {
        MsgBox(f.why, vbOKOnly, OldLoadErrorTitle);
    }
    return set;
}

int32_t OpenSaveBookClass::OldBookmarkColor(double draw)
{
    static constexpr std::array<int32_t, 6> Colors = {0x0000FF, 0x00FF00, 0xFF0000, 0x808000, 0x00FFFF, 0xFF00FF};
    return Colors[size_t(tableIndex(draw))];
}

int32_t OpenSaveBookClass::OldBookmarkHeight(double draw) { return 30 + 10 * tableIndex(draw); }

void OpenSaveBookClass::LoadTimeLine(const QString& File1, int32_t MnkNo)
{
    if (!MonkInUse(MnkNo))
        return;
    BookmarkSet loaded;
    if (QFileInfo::exists(File1)) {
        try {
            const auto version = float(Val(ReadHeaderValue(File1, QStringLiteral("File Version"), QStringLiteral("-1"))));
            bool read = true;
            QString refused;
            if (version == -1.0f) {
                loaded = LoadOldBinaryBookmarks(File1, &refused);
            } else if (version == 1.0f) {
                loaded = LoadBookmarkData(File1, &refused);
            } else if (version > 1.0f) {
                read = false;
                MsgBox(QStringLiteral("This Bookmark File is a later version\r\n(") + File1
                           + QStringLiteral(")\r\nGet the latest version software to use this file"),
                       vbOKOnly, QStringLiteral("Failed to Load Bookmark File"));
            }
            if (read && loaded.Count < 1)
                MsgBox(QStringLiteral("Failed Loading Bookmark")
                       + (refused.isEmpty() ? notReadableWhy(File1) : QStringLiteral(": ") + refused));
        } catch (const std::exception& e) {
            MsgBox(QString::fromLocal8Bit(e.what()), vbOKOnly, OpenErrorTitle);
            loaded = BookmarkSet();
        }
    }
    // Nothing read leaves the list as it was, rather than offering to replace it with
    // nothing after a failure.
    if (loaded.Count < 1)
        return;

    MonkRecord& rec = Monks[size_t(MnkNo)];
    const int64_t length = rec.FileMemo ? rec.FileMemo->WavWaveINos : 0;
    int32_t invalid = 0;
    for (BookmarkRec& b : loaded.Items) {
        b.MarkType = b.MarkFrom == b.MarkTo ? 1 : 2;
        if (!b.isValidFor(length))
            ++invalid;
    }
    const QString note = invalid > 0 ? QStringLiteral("out of which ") + QString::number(invalid)
                                           + QStringLiteral(" are out of limit or invalid.\r\n")
                                     : QStringLiteral(".");
    int answer = 1;
    if (const auto& chooseMerge = bookmarks::Services().chooseMerge; rec.Bookmarks.Count >= 1 && chooseMerge)
        answer = chooseMerge(QStringLiteral("Currently ") + QString::number(rec.Bookmarks.Count)
                             + QStringLiteral(" bookmarks exists. ") + QString::number(loaded.Count)
                             + QStringLiteral(" new  bookmarks being loaded\r\n") + note);
    if (answer == 1 && rec.Bookmarks.Items.empty()) {
        // Taken over rather than copied: the list may be long.
        rec.Bookmarks.Items = std::move(loaded.Items);
        rec.Bookmarks.Count = int32_t(rec.Bookmarks.Items.size());
    } else if (answer == 1) {
        rec.Bookmarks.Items.reserve(rec.Bookmarks.Items.size() + loaded.Items.size());
        for (const BookmarkRec& b : loaded.Items)
            rec.Bookmarks.Append(b);
    } else if (answer == 2) {
        loaded.Current = 0;
        loaded.Changed = false;
        rec.Bookmarks = std::move(loaded);
    }
}
