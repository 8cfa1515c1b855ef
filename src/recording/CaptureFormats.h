#pragma once
// The formats a capture path offers, as "rate,channels,bits" keys beside the names
// the user is shown. SDL reports no capabilities, so a path offers its whole table:
// the first path the 16-bit rows only, the second every row.

#include <QString>
#include <QStringList>

#include <cstdint>

QString CaptureFormatKey(int rate, int channels, int bits);

struct CaptureFormats {
    // Row 0 of each list is a heading (the keys' is blank), so rows count from 1.
    QStringList Keys{QString()};
    QStringList Names{QStringLiteral("Supported formats:")};
    int32_t Count = 0;

    static CaptureFormats Offered(bool only16Bit);
    bool Offers(int rate, int channels, int bits) const;
    // What Show Supported Formats says.
    QString ListText() const;
    // Why a path that lists before it opens refuses the document's format.
    QString NotSupportedText() const;
};
