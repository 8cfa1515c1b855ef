/*
 * Turns a compiled-in register of WAVE format tags into one INI-like text when the object is
 * built, then answers lookups by scanning that text line by line. The signed tag number in each
 * key ties the two halves together, so both must print it the same way.
 */
#include "formats/CodecLstFrm.h"

#include <QFile>
#include <QStringList>

namespace {

const QString Crlf = QStringLiteral("\r\n");

// The tab-separated register compiled into the program: a heading row, then
// tag (four hex digits), constant name, company and description.
QString TableFromRegister()
{
    QFile f(QStringLiteral(":/formats/wave-format-tags.tsv"));
    QString text = QStringLiteral("[Codec]") + Crlf;
    if (!f.open(QIODevice::ReadOnly))
        return text;
    const QStringList rows = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString row : rows) {
        if (row.endsWith(QLatin1Char('\r')))
            row.chop(1);
        const QStringList fields = row.split(QLatin1Char('\t'));
        bool isTag = false;
        const uint tag = fields.value(0).toUInt(&isTag, 16);
        if (fields.size() != 4 || !isTag || tag > 0xFFFF)
            continue; // the heading
        // Tags from 8000 up come out negative, as callers hold them in int16_t: FFFE is 65534,
        // which becomes -2 and gives the key "Tag-2".
        text += QStringLiteral("Tag") + QString::number(int16_t(uint16_t(tag))) + QLatin1Char('=')
              + fields.join(QLatin1Char('|')) + Crlf;
    }
    return text;
}

} // namespace

CodecLstFrm::CodecLstFrm()
    : codecTxt_(TableFromRegister())
{
}

void CodecLstFrm::GetCodedInfo(int16_t FormatTagNo, QString& FormatTagTx4, QString& FormatTagTxLong,
                               QString& CompanyName, QString& CodecDesc) const
{
    // Cleared first, so that text the caller passed in cannot pass for a result when no line
    // matches.
    FormatTagTx4.clear();
    FormatTagTxLong.clear();
    CompanyName.clear();
    CodecDesc.clear();
    const QString key = QStringLiteral("Tag") + QString::number(FormatTagNo);
    for (const QString& line : codecTxt_.split(Crlf)) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // The whole key is compared, so "Tag1" does not match "Tag17". The first match wins.
        if (eq < 0 || line.left(eq) != key)
            continue;
        const QString value = line.mid(eq + 1).section(QLatin1Char('='), 0, 0);
        const QStringList fields = value.split(QLatin1Char('|'));
        FormatTagTx4 = fields.value(0);
        FormatTagTxLong = fields.value(1);
        CompanyName = fields.value(2);
        CodecDesc = fields.value(3);
        break;
    }
    const QString unknown = QStringLiteral("Unknown");
    // Each field is filled in separately, so a known tag with an empty company still keeps its
    // name and description.
    if (FormatTagTx4.isEmpty())
        FormatTagTx4 = QStringLiteral("????");
    for (QString* s : {&FormatTagTxLong, &CompanyName, &CodecDesc})
        if (s->isEmpty())
            *s = unknown;
}
