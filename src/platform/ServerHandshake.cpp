/*
 * Reads and writes the line that carries a 32-bit value and, optionally, a folder's device and
 * inode. ServerHandshakeLine writes the three-word form, which ServerHandshakeParse reads back,
 * leaving the first word to HandshakeValueParse.
 */
#include "platform/ServerHandshake.h"

#include <QList>

#include <algorithm>

namespace sys {

std::optional<int32_t> HandshakeValueParse(const QByteArray& text)
{
    const QByteArray t = text.trimmed();
    // The longest value, "-2147483648", has 11 characters; this cap also keeps the sum below far
    // from overflowing 64 bits.
    if (t.isEmpty() || t.size() > 11)
        return std::nullopt;
    qsizetype i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    if (i == t.size())
        return std::nullopt;
    int64_t v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9')
            return std::nullopt;
        v = v * 10 + (t[i] - '0');
    }
    if (t[0] == '-')
        v = -v;
    if (v < INT32_MIN || v > int64_t(UINT32_MAX))
        return std::nullopt;
    // Signed and unsigned spellings of the same bits meet here: "4294967295" and "-1" both give
    // -1.
    return int32_t(uint32_t(v));
}

std::optional<ServerHandshake> ServerHandshakeParse(const QByteArray& line)
{
    // Two blanks in a row make an empty word, so "5 7  8" splits into four and is refused.
    const QList<QByteArray> words = line.trimmed().split(' ');
    if (words.size() != 1 && words.size() != 3)
        return std::nullopt;
    const std::optional<int32_t> value = HandshakeValueParse(words[0]);
    if (!value)
        return std::nullopt;
    ServerHandshake h{*value, std::nullopt};
    if (words.size() == 3) {
        uint64_t numbers[2] = {};
        for (int i = 0; i < 2; ++i) {
            const QByteArray& w = words[i + 1];
            // The digit check keeps out signs, which toULongLong may accept. Twenty digits fit the
            // largest value, 18446744073709551615; a larger number of 20 digits makes the
            // conversion clear ok.
            bool ok = !w.isEmpty() && w.size() <= 20
                && std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; });
            numbers[i] = ok ? w.toULongLong(&ok, 10) : 0;
            if (!ok)
                return std::nullopt;
        }
        h.workFolder = FolderIdentity{numbers[0], numbers[1]};
    }
    return h;
}

QByteArray ServerHandshakeLine(int32_t value, const FolderIdentity& workFolder)
{
    return QByteArray::number(value) + ' ' + QByteArray::number(quint64(workFolder.Dev)) + ' '
        + QByteArray::number(quint64(workFolder.Ino));
}

} // namespace sys
