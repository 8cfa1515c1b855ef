/*
 * Checks the codec table that CodecLstFrm gives out as text, and the lookup of single tags in it.
 * The first test takes the text apart line by line, checks the form of each line, and compares the
 * tags it finds with ranges kept here, so a tag missing from or added to either side shows up. The
 * second asks GetCodedInfo for known tags, for gaps and for near misses of the key. The tests
 * share no state: each makes its own CodecLstFrm.
 */
#include "formats/CodecLstFrm.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <set>

namespace {

// ---------------------------------------------------------------- codec table

// The registered WAVE format tags, written out independently of the table.
std::set<int> RegisteredTags()
{
    // Both ends of a pair belong to the range: {0x0050, 0x0050} is one tag, {0x0000, 0x000A} is
    // eleven. The ranges do not overlap and add up to 202 tags, the line count the table test
    // expects, so a change here has to go with that number.
    const std::vector<std::pair<int, int>> ranges = {
        {0x0000, 0x000A}, {0x0010, 0x001A}, {0x0020, 0x0028}, {0x0030, 0x003D}, {0x0040, 0x0045}, {0x0050, 0x0050},
        {0x0052, 0x0053}, {0x0055, 0x0055}, {0x0059, 0x0059}, {0x0060, 0x0065}, {0x0067, 0x0067}, {0x0069, 0x0069},
        {0x0070, 0x007B}, {0x0080, 0x0086}, {0x0088, 0x008D}, {0x0091, 0x0094}, {0x0097, 0x0099}, {0x00A0, 0x00A4},
        {0x00B0, 0x00B0}, {0x0100, 0x0101}, {0x0111, 0x0112}, {0x0120, 0x0121}, {0x0123, 0x0123}, {0x0125, 0x0125},
        {0x0130, 0x0136}, {0x0140, 0x0142}, {0x0150, 0x0151}, {0x0155, 0x0155}, {0x0160, 0x0164}, {0x0170, 0x0178},
        {0x0180, 0x0180}, {0x0190, 0x0190}, {0x0200, 0x0200}, {0x0202, 0x0203}, {0x0210, 0x0210}, {0x0220, 0x0220},
        {0x0230, 0x0230}, {0x0240, 0x0240}, {0x0250, 0x0251}, {0x0260, 0x0260}, {0x0270, 0x0273}, {0x0280, 0x0281},
        {0x0285, 0x0285}, {0x0300, 0x0308}, {0x0350, 0x0351}, {0x0400, 0x0400}, {0x0450, 0x0450}, {0x0680, 0x0681},
        {0x1000, 0x1004}, {0x1100, 0x1104}, {0x1400, 0x1400}, {0x1500, 0x1500}, {0x1971, 0x1971}, {0x1979, 0x1979},
        {0x2000, 0x2000}, {0x2500, 0x2500}, {0x4143, 0x4143}, {0x4201, 0x4201}, {0x4243, 0x4243}, {0x7000, 0x7000},
        {0x7A21, 0x7A22}, {0xA100, 0xA107}, {0xB000, 0xB000}};
    std::set<int> tags;
    for (const auto& [from, to] : ranges)
        for (int tag = from; tag <= to; ++tag)
            tags.insert(tag);
    return tags;
}

TEST(CodecLstFrm, TableHasOneCrLfLinePerRegisteredTagKeyedBySigned16BitDecimal)
{
    const QString text = CodecLstFrm().CodecTxt();
    ASSERT_TRUE(text.startsWith(QStringLiteral("[Codec]\r\n")));
    ASSERT_TRUE(text.endsWith(QStringLiteral("\r\n")));
    // The text ends in CR LF, so the split leaves an empty string at the end. It goes, and so does
    // the section header at the front.
    QStringList lines = text.split(QStringLiteral("\r\n"));
    lines.removeLast();
    lines.removeFirst();
    // Together with the set comparison after the loop this rules out duplicates: 202 lines with
    // one tag twice would give 201 keys.
    ASSERT_EQ(lines.size(), 202);
    std::set<int> keys;
    for (const QString& line : lines) {
        SCOPED_TRACE(line.toStdString());
        // The split takes out whole CR LF pairs only, so a lone CR or LF would still be inside a
        // line here.
        ASSERT_FALSE(line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\t')));
        const QString key = line.section(QLatin1Char('='), 0, 0);
        // Takes all that follows the first equals sign, so another one inside a description would
        // not cut the fields short.
        const QStringList fields = line.section(QLatin1Char('='), 1).split(QLatin1Char('|'));
        ASSERT_EQ(fields.size(), 4);
        // toInt gives 0 for text that is not hex. The next check catches that, since 0 is written
        // back as 0000 and differs from the field.
        const int tag = fields[0].toInt(nullptr, 16);
        EXPECT_EQ(fields[0], QStringLiteral("%1").arg(tag, 4, 16, QLatin1Char('0')).toUpper());
        // The key is the tag read as a signed 16-bit number: 0x0055 gives Tag85, but 0xA100 is
        // 41216 - 65536 and gives Tag-24320.
        EXPECT_EQ(key, QStringLiteral("Tag") + QString::number(int16_t(uint16_t(tag))));
        EXPECT_FALSE(fields[1].isEmpty() || fields[2].isEmpty() || fields[3].isEmpty());
        keys.insert(tag);
    }
    EXPECT_EQ(keys, RegisteredTags());
    // The loop asks only that the text fields are not empty, so two lines are compared in full.
    EXPECT_TRUE(lines.contains(QStringLiteral("Tag2=0002|WAVE_FORMAT_ADPCM|Microsoft Corporation|Microsoft adaptive PCM")));
    EXPECT_TRUE(
        lines.contains(QStringLiteral("Tag85=0055|WAVE_FORMAT_MPEGLAYER3|Not specified.|ISO/MPEG Layer 3 format tag")));
}

TEST(CodecLstFrm, GetCodedInfoMatchesWholeKeysAndNamesUnknownTags)
{
    struct Case {
        int16_t tag;
        QStringList want;
    };
    // A miss is told by the hex field too: it holds question marks, not the digits of the tag
    // asked for. A listed tag without a name, such as B000 below, says "Not specified" instead.
    const QStringList unknown{QStringLiteral("????"), QStringLiteral("Unknown"), QStringLiteral("Unknown"),
                              QStringLiteral("Unknown")};
    const std::vector<Case> cases = {
        {1, {QStringLiteral("0001"), QStringLiteral("WAVE_FORMAT_PCM"), QStringLiteral("Microsoft Corporation"),
             QStringLiteral("PCM audio in integer format")}},
        {8, {QStringLiteral("0008"), QStringLiteral("WAVE_FORMAT_DTS"), QStringLiteral("Microsoft Corporation"),
             QStringLiteral("DTS")}},
        {85, {QStringLiteral("0055"), QStringLiteral("WAVE_FORMAT_MPEGLAYER3"), QStringLiteral("Not specified."),
              QStringLiteral("ISO/MPEG Layer 3 format tag")}},
        {-24320, {QStringLiteral("A100"), QStringLiteral("WAVE_FORMAT_COMVERSEINFOSYS_G723_1"),
                  QStringLiteral("Comverse Infosys Ltd."), QStringLiteral("Not specified")}},
        {int16_t(0xB000), {QStringLiteral("B000"), QStringLiteral("Not specified"), QStringLiteral("Not specified."),
                           QStringLiteral("Not specified")}},
        {11, unknown},     // a gap in the register; the keys Tag112 and on start with its key
        {-2, unknown},     // extensible; Tag-24320 starts with its key
        {0x7777, unknown},
        {24320, unknown},  // A100 with its sign lost
    };
    const CodecLstFrm table;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        // All four outputs start with a leftover value, so a lookup that leaves one unset on a
        // miss fails the comparison.
        QString hex = QStringLiteral("stale"), name = hex, company = hex, description = hex;
        table.GetCodedInfo(c.tag, hex, name, company, description);
        EXPECT_EQ((QStringList{hex, name, company, description}), c.want);
    }
}

} // namespace
