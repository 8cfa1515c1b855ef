/*
 * Sets up one document slot for each test and supplies the helpers that build bookmarks, raw bytes
 * and JSON for it. A case usually makes records with Mark, gathers them with SetOf into the slot's
 * set or with MarksJson into a spec for the Python script, runs a load or save, and compares the
 * set, the file bytes and the logged boxes. The slot lives in the global Monks list, which is
 * reset before and after each test. A BoxLog must exist before the call whose boxes it is to
 * catch.
 */
#pragma once
// What the side-file tests share: a document slot of 1000 samples, a box log, and
// the reference script.

#include "bookmarks/BookmarksServices.h"
#include "bookmarks/OpenSaveBookClass.h"
#include "platform/PlatformServices.h"
#include "platform/ServicesOverride.h"

#include "SvBokReference.h"
#include "document/Monks.h"
#include "platform/Dialogs.h"
#include "storage/FileMemoClass.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>


// Records every box and answers OK, so a case can state the boxes it expects as a list.
struct BoxLog : DialogResponder {
    // The services member is already constructed when this body runs, as members come before the
    // constructor body, so the pointer can be set here.
    BoxLog() { services->dialogs = this; }
    int msgBox(const QString& text, int, const QString& title) override
    {
        // The title comes first, so an expected entry reads "Title: text".
        boxes.append(title + QStringLiteral(": ") + text);
        return vbOK;
    }
    std::optional<QString> inputBox(const QString&, const QString&, const QString&) override { return std::nullopt; }
    QStringList boxes;
    ServicesOverride<PlatformServices> services{platform::Services()};
};

// Little-endian 32-bit words, as the side files hold their numbers.
inline QByteArray Ints(std::initializer_list<int64_t> values)
{
    // The cast keeps the low 32 bits, so negative numbers and values up to 0xFFFFFFFF both work:
    // -5 becomes the bytes FB FF FF FF.
    QByteArray out;
    for (const int64_t v : values) {
        char b[4];
        qToLittleEndian<quint32>(quint32(uint32_t(v)), b);
        out.append(b, 4);
    }
    return out;
}

inline BookmarkRec Mark(const QString& name, const QString& remark, int32_t from, int32_t to, int32_t color = 0x123456,
                 int32_t height = 50, int32_t floating = 0, int32_t type = 0)
{
    // A type of 0 means "derive it": from 7 to 8 gives type 2, and from 1 to 1 gives type 1. A
    // record of type 0 therefore has to be set by hand after the call.
    BookmarkRec b;
    b.Name = name;
    b.Remark = remark;
    b.MarkFrom = from;
    b.MarkTo = to;
    b.Color = color;
    b.Height = height;
    b.MarkFloating = floating;
    b.MarkType = type != 0 ? type : (from == to ? 1 : 2);
    return b;
}

inline QJsonObject MarkJson(const BookmarkRec& b)
{
    // These keys are the ones the Python script looks up, so a key renamed here must be renamed
    // there too.
    return QJsonObject{{"name", b.Name},         {"remark", b.Remark},     {"color", b.Color},
                       {"height", b.Height},     {"floating", b.MarkFloating}, {"from", b.MarkFrom},
                       {"to", b.MarkTo},         {"type", b.MarkType}};
}

inline QJsonArray MarksJson(const std::vector<BookmarkRec>& marks)
{
    QJsonArray a;
    for (const BookmarkRec& b : marks)
        a.append(MarkJson(b));
    return a;
}

inline BookmarkSet SetOf(const std::vector<BookmarkRec>& marks)
{
    BookmarkSet s;
    for (const BookmarkRec& b : marks)
        s.Append(b);
    return s;
}

inline QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened and an empty file give the same empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QString AllOf0x80To0x9F()
{
    QByteArray raw;
    // The loop counts in int, because a signed char cannot hold 0x80 to 0x9F as positive numbers.
    for (int b = 0x80; b <= 0x9F; ++b)
        raw.append(char(b));
    return OpenSaveBookClass::FromAnsi(raw);
}

// The texts the side file must carry: Windows-1252 letters, every byte 0x80-0x9F,
// empty texts, line ends, and a length for each StringBlock size.
inline std::vector<BookmarkRec> VariedMarks()
{
    // Lengths 2, 6, 10, 14 and 18 put length / 4 + 2 exactly on a half, where rounding to even
    // matters: 2 gives 2.5 and so 2, 6 gives 3.5 and so 4, 10 gives 4.5 and so 4. Their neighbours
    // 1, 3, 5, 11 and 13 fall clearly to one side. The fourth record carries the largest and
    // smallest 32-bit numbers as its positions.
    return {
        Mark(QStringLiteral("Café é"), QString(), 1, 1, 0x0000FF, 10, 1),
        Mark(AllOf0x80To0x9F(), QStringLiteral("€ and ‰ and Ÿ"), 5, 900),
        Mark(QString(), QString(), 7, 8, -1, 100, -1),
        Mark(QStringLiteral("A"), QStringLiteral("line one\r\nline two\nthree"), 2147483647, -2147483647 - 1),
        Mark(QStringLiteral("ab"), QStringLiteral("abc"), 3, 30),
        Mark(QStringLiteral("abcde"), QStringLiteral("abcdef"), 3, 30),
        Mark(QStringLiteral("0123456789"), QStringLiteral("0123456789a"), 3, 30),
        Mark(QStringLiteral("0123456789abc"), QStringLiteral("0123456789abcd"), 3, 30),
        Mark(QStringLiteral("0123456789abcdefgh"), QStringLiteral("x").repeated(300), 3, 30),
    };
}

class SideFileTest : public ::testing::Test {
protected:
    // The slot is kept as an index and looked up again on each use, so nothing holds on to a
    // reference into Monks between calls. Both service hooks start out null, and a case that needs
    // one sets it itself.
    void SetUp() override
    {
        MonksReset();
        slot = MonkAppend();
        MonkRecord& r = Monks[size_t(slot)];
        r.SlotFree = false;
        r.FileMemo = std::make_shared<FileMemoClass>();
        r.FileMemo->WavWaveINos = 1000;
        bookmarksServices->chooseMerge = nullptr;
        bookmarksServices->random = nullptr;
    }
    void TearDown() override { MonksReset(); }
    BookmarkSet& Set() { return Monks[size_t(slot)].Bookmarks; }
    QString Path(const QString& name) const { return dir.filePath(name); }

    ServicesOverride<BookmarksServices> bookmarksServices{bookmarks::Services()};
    QTemporaryDir dir;
    SvBokReference py;
    int32_t slot = 0;
};

