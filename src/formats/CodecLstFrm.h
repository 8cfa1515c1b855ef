#pragma once
// The table of registered WAVE format tags, for telling the user which format and
// codec a file that could not be decoded needs. Made for one lookup and dropped.

#include <QString>
#include <cstdint>

class CodecLstFrm {
public:
    CodecLstFrm();

    // "[Codec]", then one line "Tag<signed decimal>=<hex>|<name>|<company>|<description>"
    // per tag; every line ends with CR LF.
    const QString& CodecTxt() const { return codecTxt_; }

    // The four fields of the tag's line; "????" and "Unknown" for a tag not in the table.
    void GetCodedInfo(int16_t FormatTagNo, QString& FormatTagTx4, QString& FormatTagTxLong, QString& CompanyName,
                      QString& CodecDesc) const;

private:
    QString codecTxt_;
};
