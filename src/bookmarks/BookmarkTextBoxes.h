#pragma once
// The name and remark boxes of the bookmark windows take the same most characters,
// BookmarkTextMaxChars, so every bookmark the editor saves loads again.

class QLineEdit;
class QPlainTextEdit;

// A name box takes at most BookmarkTextMaxChars characters.
void BookmarkNameBoxLimit(QLineEdit* box);
// A remark box keeps at most BookmarkTextMaxChars characters, a line end counting as
// one: as a name box does, a paste or a key that would go beyond adds only what fits.
void BookmarkRemarkBoxLimit(QPlainTextEdit* box);
