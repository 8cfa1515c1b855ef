/*
 * Converts the recorder's settings between the text of the settings file and a RecordSettings.
 * Reading supplies a default text for each key, parses it to a number and passes switches, times
 * and the threshold through Switch, Limited or Clamp, so a missing or out-of-range entry still
 * gives a usable value. Writing formats the fields and hands them over in a single call.
 * RecordTimeBoxLimit puts the same ceilings on typed times, but a time that is too short becomes 1
 * second, not the file's default.
 */
#include "recording/RecordSettings.h"

#include "storage/Numbers.h"
#include "storage/STD1.h"

#include <QStringList>

#include <charconv>
#include <cmath>

namespace {

const QString Section = QStringLiteral("Record");

double Read(const char* key, const char* def)
{
    return Val(SettingRead(Section, QLatin1String(key), QLatin1String(def)));
}

// Only a value that rounds to 1 is on: 2 and -1 count as off.
bool Switch(double v) { return RoundHalfEven(v) == 1; }

// A time below its floor takes the fallback; NaN counts as below.
float Limited(double v, double floor, double fallback, double ceiling, double above)
{
    if (!(v >= floor))
        return float(fallback);
    if (v > ceiling)
        return float(above);
    return float(v);
}

// Unlike Limited, a value below the range, or NaN, takes the lower bound itself: a threshold of
// 0.005 becomes 0.01.
float Clamp(double v, double lo, double hi)
{
    if (!(v >= lo))
        return float(lo);
    return float(v > hi ? hi : v);
}

// Shortest text of the float itself, so 0.1f writes ".1", not its double's digits.
QString FloatText(float f)
{
    // 32 characters hold the shortest form of any float. to_chars writes no terminating null, so
    // the length is taken from r.ptr.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, f);
    return NumText(Val(QString::fromLatin1(buf, int(r.ptr - buf))));
}

QString OnOff(bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); }

} // namespace

RecordSettings RecordSettingsRead()
{
    RecordSettings s;
    // The device numbers are kept as read, without limits.
    s.Dx7Div = RoundToInt32(Read("Dx7Div", "0"));
    s.ApiDiv = RoundToInt32(Read("ApiDiv", "0"));
    s.StartRecordAt = Switch(Read("StartRecordAt", "0"));
    s.StopAfterRecfor = Switch(Read("StopAfterRecfor", "0"));
    s.StopIfSilentfor = Switch(Read("StopIfSilentfor", "0"));
    s.PauseIfSilentfor = Switch(Read("PauseIfSilentfor", "0"));
    s.ContinWhenNotSilen = Switch(Read("ContinWhenNotSilen", "0"));

    // 86400 or more wraps to midnight rather than being capped.
    const double at = Read("StartRecAtTime", "300");
    s.StartRecAtTime = at >= 86400 ? 0.0f : Limited(at, 1, 300, 86400, 0);
    // Too short gives the default, not the floor: a RecordTime of 0.5 becomes 300, while 90000 is
    // capped at 86400.
    s.RecordTime = Limited(Read("RecordTime", "300"), 1, 300, 86400, 86400);
    s.StopTime = Limited(Read("StopTime", "30"), 1, 30, 3600, 3600);
    s.PauseTime = Limited(Read("PauseTime", "30"), 1, 30, 3600, 3600);
    s.Silenthreshold = Clamp(Read("Silenthreshold", "0.10"), 0.01, 1);

    const QStringList on = SettingRead(Section, QStringLiteral("InsSilen"), QStringLiteral("0,0,0,0,0")).split(QLatin1Char(','));
    const QStringList secs =
        SettingRead(Section, QStringLiteral("InsSilenVal"), QStringLiteral("1,2,3,4,10")).split(QLatin1Char(','));
    const RecordSettings defaults;
    // The lists may be shorter than five: missing switches are off and missing seconds take the
    // struct's defaults. InsSilenVal "5,0" gives 5, 0.1, 3, 4, 10. A switch must equal 1 exactly
    // here, with no rounding as in Switch.
    for (int k = 0; k < 5; ++k) {
        s.InsSilen[size_t(k)] = k < on.size() && Val(on[k]) == 1;
        s.InsSilenVal[size_t(k)] = k < secs.size() ? Clamp(Val(secs[k]), 0.1, 100) : defaults.InsSilenVal[size_t(k)];
    }

    s.HotBkMrkB = Switch(Read("HotBkMrkB", "0"));
    s.HotBkMrkN = s.HotBkMrkB && Switch(Read("HotBkMrkN", "0"));
    return s;
}

bool RecordSettingsWrite(const RecordSettings& s)
{
    QStringList on, secs;
    for (int k = 0; k < 5; ++k) {
        on << OnOff(s.InsSilen[size_t(k)]);
        // QString::number ignores the locale and writes a decimal point, so the commas in the
        // joined list only separate entries.
        secs << QString::number(double(s.InsSilenVal[size_t(k)]), 'f', 2);
    }
    const QList<std::pair<QString, QString>> pairs{
        {QStringLiteral("Dx7Div"), NumText(s.Dx7Div)},
        {QStringLiteral("ApiDiv"), NumText(s.ApiDiv)},
        {QStringLiteral("StartRecordAt"), OnOff(s.StartRecordAt)},
        {QStringLiteral("StartRecAtTime"), FloatText(s.StartRecAtTime)},
        {QStringLiteral("StopAfterRecfor"), OnOff(s.StopAfterRecfor)},
        {QStringLiteral("StopIfSilentfor"), OnOff(s.StopIfSilentfor)},
        {QStringLiteral("PauseIfSilentfor"), OnOff(s.PauseIfSilentfor)},
        {QStringLiteral("ContinWhenNotSilen"), OnOff(s.ContinWhenNotSilen)},
        {QStringLiteral("RecordTime"), FloatText(s.RecordTime)},
        {QStringLiteral("StopTime"), FloatText(s.StopTime)},
        {QStringLiteral("PauseTime"), FloatText(s.PauseTime)},
        {QStringLiteral("Silenthreshold"), FloatText(s.Silenthreshold)},
        {QStringLiteral("InsSilen"), on.join(QLatin1Char(','))},
        {QStringLiteral("InsSilenVal"), secs.join(QLatin1Char(','))},
        {QStringLiteral("HotBkMrkB"), OnOff(s.HotBkMrkB)},
        {QStringLiteral("HotBkMrkN"), OnOff(s.HotBkMrkN)},
    };
    return SettingWriteMany(Section, pairs);
}

// 90000 gives 0 (midnight) for StartRecAt, 86400 for StopAftRec and 3600 for the two silence
// boxes; 0.5 gives 1 for all four.
float RecordTimeBoxLimit(RecordTimeBox box, double seconds)
{
    switch (box) {
    case RecordTimeBox::StartRecAt:
        return seconds >= 86400 ? 0.0f : Limited(seconds, 1, 1, 86400, 0);
    case RecordTimeBox::StopAftRec:
        return Limited(seconds, 1, 1, 86400, 86400);
    case RecordTimeBox::StopIfSilen:
    case RecordTimeBox::PauseIfSilen:
        return Limited(seconds, 1, 1, 3600, 3600);
    }
    // Reached only by a value that is none of the enumerators.
    return 1;
}

QString MoreOptionsCaption(const RecordSettings& s)
{
    // HotBkMrkN needs no test of its own, as it is only on together with HotBkMrkB.
    bool any = s.HotBkMrkB;
    for (bool b : s.InsSilen)
        any = any || b;
    return any ? QStringLiteral("More Options *") : QStringLiteral("More Options");
}
