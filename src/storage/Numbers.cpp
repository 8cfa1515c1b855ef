/*
 * Rounds numbers and converts them to and from text, with decimal rounding done on the written
 * digits where it can be. Time texts are built on the rounding functions and read through Val, so
 * Val's rules for blanks, signs and trailing characters also hold for each part of a time. Text
 * that holds no number reads as 0 instead of raising an error.
 */
#include "storage/Numbers.h"

#include <QStringList>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

double RoundHalfEven(double v)
{
    if (!std::isfinite(v))
        return v;
    return std::nearbyint(v); // the default rounding mode is to nearest, ties to even
}

int32_t RoundToInt32(double v)
{
    if (std::isnan(v))
        return 0;
    const double r = RoundHalfEven(v);
    // The limits are tested before the cast, since converting a double outside the range of
    // int32_t is undefined.
    if (r >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (r <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return int32_t(r);
}

double RoundDecimalsHalfEven(double v, int decimals)
{
    if (!std::isfinite(v))
        return v;
    // Round on the shortest decimal text of v, so that 0.125 is the tie it is written
    // as rather than the binary value just above or below it.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, res.ptr);
    // to_chars picks the exponent form when it is shorter, as 1e-05 for 0.00001. There are no
    // plain digits to cut then, so the value is scaled and rounded instead.
    if (s.find('e') != std::string::npos) {
        const double scale = std::pow(10.0, decimals);
        return RoundHalfEven(v * scale) / scale;
    }
    const bool neg = s[0] == '-';
    if (neg)
        s.erase(0, 1);
    const auto dot = s.find('.');
    const std::string ip = dot == std::string::npos ? s : s.substr(0, dot);
    const std::string fp = dot == std::string::npos ? std::string() : s.substr(dot + 1);
    // Nothing to cut off, so v goes back unchanged.
    if (int(fp.size()) <= decimals)
        return v;
    // The kept digits without their point. 0.125 to 2 decimals gives keep 012 and next 5 with
    // nothing behind it; the 2 is even, so the result is 0.12, while 0.135 has an odd 3 and goes
    // up to 0.14.
    std::string keep = ip + fp.substr(0, size_t(decimals));
    const char next = fp[size_t(decimals)];
    const bool restNonZero = fp.find_first_not_of('0', size_t(decimals) + 1) != std::string::npos;
    const bool up = next > '5' || (next == '5' && (restNonZero || (keep.back() - '0') % 2 == 1));
    if (up) {
        int i = int(keep.size()) - 1;
        // Carries through trailing nines: 9.995 to 2 decimals turns 999 into 000, and the 1 put in
        // front makes 1000, read as 10.00.
        while (i >= 0 && keep[size_t(i)] == '9')
            keep[size_t(i--)] = '0';
        if (i < 0)
            keep.insert(0, "1");
        else
            ++keep[size_t(i)];
    }
    // Counted from the end, so a digit gained by the carry does not shift the point.
    if (decimals > 0)
        keep.insert(keep.size() - size_t(decimals), ".");
    const double r = std::strtod(keep.c_str(), nullptr);
    return neg ? -r : r;
}

namespace {
bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'); }
} // namespace

double Val(const QString& text)
{
    // Blanks are skipped wherever they stand, so drop them first.
    QString s;
    s.reserve(text.size());
    for (QChar c : text)
        if (!isBlank(c))
            s.append(c);

    int i = 0;
    const int n = int(s.size());
    if (n >= 2 && s[0] == QLatin1Char('&')) {
        const QChar kind = s[1].toUpper();
        int base = 0;
        if (kind == QLatin1Char('H'))
            base = 16;
        else if (kind == QLatin1Char('O'))
            base = 8;
        if (base == 0)
            return 0;
        uint64_t acc = 0;
        int digits = 0;
        for (i = 2; i < n; ++i) {
            const int d = s[i].isDigit() ? s[i].digitValue()
                        : (base == 16 && s[i].toUpper() >= QLatin1Char('A') && s[i].toUpper() <= QLatin1Char('F'))
                            ? s[i].toUpper().unicode() - 'A' + 10
                            : -1;
            if (d < 0 || d >= base)
                break;
            acc = acc * base + uint64_t(d);
            if (++digits > 16)
                break;
            if (acc > 0xFFFFFFFFull)
                break;
        }
        // Classic hex literals are 16- or 32-bit two's complement values.
        if (acc <= 0xFFFF && digits <= 4)
            return double(int16_t(uint16_t(acc)));
        // The number of digits matters as well as the value: &HFFFF took the 16-bit way out and is
        // -1, while &H0FFFF has five digits and gives 65535 here. &HFFFFFFFF is -1 again.
        return double(int32_t(uint32_t(acc & 0xFFFFFFFFull)));
    }

    std::string num;
    if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
        num += char(s[i++].unicode());
    bool digits = false;
    // isDigit also accepts digits of other scripts, which would not survive the narrowing to char,
    // hence the ASCII test.
    while (i < n && s[i].isDigit() && s[i].unicode() < 128) {
        num += char(s[i++].unicode());
        digits = true;
    }
    if (i < n && s[i] == QLatin1Char('.')) {
        num += '.';
        ++i;
        while (i < n && s[i].isDigit() && s[i].unicode() < 128) {
            num += char(s[i++].unicode());
            digits = true;
        }
    }
    // A lone sign or point ends here as 0, whereas "5." and ".5" each have a digit and go on.
    if (!digits)
        return 0;
    if (i < n && (s[i].toUpper() == QLatin1Char('E') || s[i].toUpper() == QLatin1Char('D'))) {
        int j = i + 1;
        // Written as e whichever letter was read, because strtod does not take D: 1D3 gives 1000.
        std::string exp = "e";
        if (j < n && (s[j] == QLatin1Char('+') || s[j] == QLatin1Char('-')))
            exp += char(s[j++].unicode());
        bool expDigits = false;
        while (j < n && s[j].isDigit() && s[j].unicode() < 128) {
            exp += char(s[j++].unicode());
            expDigits = true;
        }
        // An exponent without digits is dropped, so 12E+ reads as 12.
        if (expDigits)
            num += exp;
    }
    return std::strtod(num.c_str(), nullptr);
}

QString NumText(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NaN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // Catches negative zero too, which to_chars would write as -0.
    if (v == 0)
        return QStringLiteral("0");
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, res.ptr);
    // Plain decimals for the everyday range; exponent form only for the extremes.
    if (s.find('e') != std::string::npos && std::fabs(v) >= 1e-15 && std::fabs(v) < 1e15) {
        // 100000 arrives as 1e+05 and is rewritten as 100000. The range tested above also keeps
        // the fixed form well within buf.
        res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
        s.assign(buf, res.ptr);
    }
    if (s.rfind("0.", 0) == 0)
        s.erase(0, 1);
    else if (s.rfind("-0.", 0) == 0)
        s.erase(1, 1);
    return QString::fromLatin1(s.c_str());
}

QString SecondsToTimeText(float seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        return QStringLiteral("Error");
    // The float's own shortest text, so 59.995f is taken as the 59.995 it was typed as.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, seconds);
    // Rounding comes before the split so that a carry reaches the minutes: 59.995 becomes 60.00,
    // which is written 01:00.
    const double v = RoundDecimalsHalfEven(std::strtod(std::string(buf, res.ptr).c_str(), nullptr), 2);
    // Must precede the cast to int64_t, whose range a large float exceeds.
    if (v / 3600.0 >= 2147483648.0)
        return QStringLiteral("Error");
    // Whole hundredths from here on: exact, unlike float subtraction.
    const int64_t total = int64_t(RoundHalfEven(v * 100.0));
    // For 3661.5 seconds total is 366150, which splits into 1, 1, 1 and 50 and is written
    // 1:01:01.50.
    const int64_t h = total / 360000;
    const int64_t m = (total / 6000) % 60;
    const int64_t whole = (total / 100) % 60;
    const int64_t frac = total % 100;
    QString out;
    if (h > 0)
        out += QString::number(h) + QLatin1Char(':');
    // Zero minutes are still written after hours: 3605 seconds is 1:00:05, which would otherwise
    // read back as one minute five.
    if (m > 0 || h > 0)
        out += QStringLiteral("%1:").arg(m, 2, 10, QLatin1Char('0'));
    out += QStringLiteral("%1").arg(whole, 2, 10, QLatin1Char('0'));
    if (frac != 0)
        out += QStringLiteral(".%1").arg(frac, 2, 10, QLatin1Char('0'));
    return out;
}

float TimeTextToSeconds(const QString& text)
{
    if (text.isEmpty())
        return 0;
    const QStringList parts = text.split(QLatin1Char(':'));
    // The number of colons. With more than two, the first three parts count as h:m:s and the rest
    // is ignored.
    const int k = int(parts.size()) - 1;
    double total = 0;
    int i = 0;
    if (k >= 2) {
        total = 3600.0 * Val(parts[0]);
        i = 1;
    }
    if (k >= 1) {
        // i is 1 when hours were read and 0 otherwise, so 1:30 gives 60 + 30 = 90.
        total += 60.0 * Val(parts[i]);
        ++i;
    }
    total += Val(parts[i]);
    // A part such as 1e999 is infinite and makes the whole time 0.
    if (!std::isfinite(total))
        return 0;
    return float(total);
}
