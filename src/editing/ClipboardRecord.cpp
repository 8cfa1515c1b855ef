/*
 * Turns a clip's description into one comma-joined line and reads such a line back. Both readers
 * split the text through Fields, which insists on the tag and the field count; IdOf then looks at
 * the id alone, while Parse checks the remaining fields as doubles before it converts any of them
 * to int32_t.
 */
#include "editing/ClipboardRecord.h"

#include "storage/Numbers.h"

#include <QStringList>

namespace {

constexpr int FieldCount = 7;
constexpr double MaxClipId = 16000000;

std::optional<QStringList> Fields(const QString& text)
{
    const QStringList f = text.split(QLatin1Char(','));
    if (f.size() != FieldCount || f[0] != QLatin1String(ClipboardTag))
        return std::nullopt;
    return f;
}

// Read and rounded before any range is checked, so "1e30" never reaches an int.
double Number(const QString& field) { return RoundHalfEven(Val(field)); }

// Both ends belong to the range, and a NaN fails the comparisons.
bool Within(double v, double lo, double hi) { return v >= lo && v <= hi; }

} // namespace

QString ClipboardRecord::Text() const
{
    return QStringList{QLatin1String(ClipboardTag),
                       QString::number(Layout),
                       QString::number(Samples),
                       QString::number(Bits),
                       QString::number(Rate),
                       QLatin1String(ClipboardIdPrefix) + QString::number(Id),
                       Folder}
        .join(QLatin1Char(','));
}

std::optional<int64_t> ClipboardRecord::IdOf(const QString& text)
{
    const auto f = Fields(text);
    if (!f)
        return std::nullopt;
    const qsizetype colon = (*f)[5].indexOf(QLatin1Char(':'));
    if (colon < 0)
        return 0;
    const double id = Number((*f)[5].mid(colon + 1));
    // "ClipPointer:123" gives 123 and "ClipPointer:16000001" gives -1; no value at all is kept for
    // text that is not a clip record.
    return Within(id, 0, MaxClipId) ? int64_t(id) : -1;
}

std::optional<ClipboardRecord> ClipboardRecord::Parse(const QString& text)
{
    const auto f = Fields(text);
    if (!f)
        return std::nullopt;
    const double layout = Number((*f)[1]);
    const double samples = Number((*f)[2]);
    const double bits = Number((*f)[3]);
    const double rate = Number((*f)[4]);
    const qsizetype colon = (*f)[5].indexOf(QLatin1Char(':'));
    // A missing colon becomes -1, which the range check below refuses.
    const double id = colon < 0 ? -1 : Number((*f)[5].mid(colon + 1));
    const QString& folder = (*f)[6];
    // The values are already rounded, so bits of "8.4" pass as 8 while "9" fails. Past this test
    // each number fits its int32_t field.
    if ((layout != 1 && layout != 2) || !Within(samples, 1, 2147483647.0) || (bits != 8 && bits != 16)
        || !Within(rate, 1000, 200000) || !Within(id, 0, MaxClipId) || !folder.startsWith(QLatin1Char('/')))
        return std::nullopt;
    ClipboardRecord r;
    r.Layout = int32_t(layout);
    r.Samples = int32_t(samples);
    r.Bits = int32_t(bits);
    r.Rate = int32_t(rate);
    r.Id = int32_t(id);
    r.Folder = folder;
    r.RateText = (*f)[4];
    return r;
}
