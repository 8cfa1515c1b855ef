#pragma once
// Shared frame of the bookmark side-file fuzz targets: the input becomes a side
// file, a reader loads it, and whatever it read must lie within the side-file
// limits and come back unchanged from a version 1 file saved and read again.

#include "bookmarks/BookmarksServices.h"
#include "bookmarks/OpenSaveBookClass.h"
#include "FuzzCheck.h"
#include "platform/Dialogs.h"
#include "platform/PlatformServices.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>

namespace fuzzbookmark {

using fuzzcheck::Check;
using fuzzcheck::CountingDialogs;


inline bool Same(const BookmarkSet& a, const BookmarkSet& b)
{
    if (a.Count != b.Count || a.Items.size() != b.Items.size())
        return false;
    for (size_t i = 0; i < a.Items.size(); ++i) {
        const BookmarkRec& x = a.Items[i];
        const BookmarkRec& y = b.Items[i];
        if (x.Name != y.Name || x.Remark != y.Remark || x.MarkType != y.MarkType || x.MarkFrom != y.MarkFrom
            || x.MarkTo != y.MarkTo || x.MarkFloating != y.MarkFloating || x.Height != y.Height
            || x.Color != y.Color)
            return false;
    }
    return true;
}

struct Frame {
    QTemporaryDir dir;
    CountingDialogs dialogs;

    Frame()
    {
        if (!dir.isValid())
            __builtin_trap();
        platform::Services().dialogs = &dialogs;
        // Old files draw colours and heights: fixed, so a reload can be compared.
        bookmarks::Services().random = [] { return 0.37; };
    }

    QString Write(const char* name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        Check(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size(),
              "could not write the input file");
        return path;
    }

    // What was read from bytes of size n: consistent, within the file, and the same
    // after a save as a version 1 file and a second read.
    void CheckRead(const BookmarkSet& set, qsizetype n)
    {
        Check(set.Count == int32_t(set.Items.size()), "Count differs from the bookmarks read");
        // A bookmark starts with at least one integer of the file.
        Check(int64_t(set.Items.size()) <= n / 4 + 1, "more bookmarks than the file holds");
        Check(set.Count <= side_file_limits::Bookmarks, "more bookmarks than a side file may hold");
        for (const BookmarkRec& b : set.Items)
            Check(b.Name.size() <= side_file_limits::NameBytes && b.Remark.size() <= side_file_limits::RemarkBytes,
                  "a text longer than a side file may hold");
        if (set.Count < 1)
            return;
        const QString saved = dir.filePath(QStringLiteral("saved.SvBok"));
        const int64_t boxesBefore = dialogs.boxes;
        Check(OpenSaveBookClass::SaveBookmarkFile(set, saved), "the save failed");
        Check(OpenSaveBookClass::ReadHeaderValue(saved, QStringLiteral("File Version"), QString()) == "1",
              "the saved file is not version 1");
        const BookmarkSet again = OpenSaveBookClass::LoadBookmarkData(saved);
        Check(dialogs.boxes == boxesBefore, "saving or reading the saved file showed a box");
        Check(Same(set, again), "read, saved and read again differs");
    }
};

} // namespace fuzzbookmark
