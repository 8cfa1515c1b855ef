/*
 * Caps the text length of the bookmark name and remark boxes. The name box uses Qt's own limit,
 * while the remark box trims any excess after each change.
 */
#include "bookmarks/BookmarkTextBoxes.h"

#include "storage/BookmarkRec.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <memory>

void BookmarkNameBoxLimit(QLineEdit* box) { box->setMaxLength(BookmarkTextMaxChars); }

void BookmarkRemarkBoxLimit(QPlainTextEdit* box)
{
    // Where the last change put its text: what runs over is cut from its end.
    struct Change {
        int at = 0;
        int added = 0;
    };
    // Shared ownership keeps the record alive for both handlers after this function returns.
    auto last = std::make_shared<Change>();
    QTextDocument* doc = box->document();
    QObject::connect(doc, &QTextDocument::contentsChange, box,
                     [last](int at, int, int added) { *last = {at, added}; });
    QObject::connect(box, &QPlainTextEdit::textChanged, box, [box, last] {
        QTextDocument* d = box->document();
        const int chars = d->characterCount() - 1; // the last paragraph's end is no character
        const int over = chars - BookmarkTextMaxChars;
        if (over <= 0)
            return;
        // With 5 characters too many after a paste ending at 40, positions 35 to 40 are cut. The
        // lower bound keeps end - over from going negative.
        const int end = std::clamp(last->at + last->added, over, chars);
        QTextCursor cut(d);
        cut.setPosition(end - over);
        cut.setPosition(end, QTextCursor::KeepAnchor);
        cut.removeSelectedText();
    });
}
