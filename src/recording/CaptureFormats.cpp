/*
 * Builds the list of formats a capture path offers from one fixed table and turns it into text for
 * the user. Offered fills Keys and Names in step, so a format has the same index in both, and
 * Count leaves the heading out. Offers then answers from the keys, the two text methods from the
 * names.
 */
#include "recording/CaptureFormats.h"

namespace {

const QString CrLf = QStringLiteral("\r\n");
const QString NoneFound = QStringLiteral("[Did not find any format]");

// The key must be spelled exactly as CaptureFormatKey does it, such as 44100,2,16, because Offers
// compares whole strings; bits repeats its last part so that Offered need not parse it.
struct FormatRow {
    const char* key;
    const char* name;
    int bits;
};

// In the order the second path lists them.
const FormatRow FormatTable[] = {
    {"11025,1,8", "11.025 kHz, mono, 8-bit", 8},     {"11025,1,16", "11.025 kHz, mono, 16-bit", 16},
    {"11025,2,8", "11.025 kHz, stereo, 8-bit", 8},   {"11025,2,16", "11.025 kHz, stereo, 16-bit", 16},
    {"22050,1,8", "22.05 kHz, mono, 8-bit", 8},      {"22050,1,16", "22.05 kHz, mono, 16-bit", 16},
    {"22050,2,8", "22.05 kHz, stereo, 8-bit", 8},    {"22050,2,16", "22.05 kHz, stereo, 16-bit", 16},
    {"44100,1,8", "44.1 kHz, mono, 8-bit", 8},       {"44100,1,16", "44.1 kHz, mono, 16-bit", 16},
    {"44100,2,8", "44.1 kHz, stereo, 8-bit", 8},     {"44100,2,16", "44.1 kHz, stereo, 16-bit", 16},
};

} // namespace

QString CaptureFormatKey(int rate, int channels, int bits)
{
    return QString::number(rate) + QLatin1Char(',') + QString::number(channels) + QLatin1Char(',')
           + QString::number(bits);
}

CaptureFormats CaptureFormats::Offered(bool only16Bit)
{
    CaptureFormats f;
    for (const FormatRow& r : FormatTable) {
        // Leaves 6 of the 12 rows for the first path.
        if (only16Bit && r.bits != 16)
            continue;
        f.Keys << QLatin1String(r.key);
        f.Names << QLatin1String(r.name);
    }
    f.Count = int32_t(f.Keys.size() - 1);
    return f;
}

bool CaptureFormats::Offers(int rate, int channels, int bits) const
{
    // The blank heading is skipped, so only real formats can match.
    return Keys.mid(1).contains(CaptureFormatKey(rate, channels, bits));
}

QString CaptureFormats::ListText() const
{
    if (Count <= 0)
        return QStringLiteral("Supported formats:") + CrLf + NoneFound;
    return Names.mid(0, Count + 1).join(CrLf);
}

QString CaptureFormats::NotSupportedText() const
{
    return QStringLiteral("Format not supported for recording") + CrLf + QStringLiteral("You may try changing the device")
           + CrLf + QStringLiteral("Or change the format before recording") + CrLf + CrLf
           + (Count < 1 ? NoneFound : Names.join(CrLf));
}
