/*
 * Settings are kept as text, and a table of rows says for each key its default text and the rule
 * its value must pass. A typed reader looks up its row, fetches the stored text with the row's
 * default, and runs the result through CheckNumber or CheckText, so a damaged setting becomes a
 * usable value. Lists and window positions are split and checked by their own functions instead.
 * Writers store what they are given unchecked; the rules apply on the next read. No value is
 * cached here, so each read goes back to the settings store.
 */
#include "document/ProgramSettings.h"

#include "platform/System.h"
#include "storage/Numbers.h"
#include "storage/STD1.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace settings {

namespace {

// A row holds section, key, default text, rule, low and high bound, replacement and allowed list.
// The default text is what a read passes for an absent key, while the replacement takes the place
// of a stored value that breaks the rule, and the two can differ: WaveFormDrawStyle defaults to
// -1, but a stored 9 reads as 3.
const std::vector<KeyDef> kKeys = {
    {"General", "InstalledPath", "", Rule::WriteOnly},
    {"General", "TmpDir0", "", Rule::ExistingFolder},
    {"General", "FreeHardDisk", "", Rule::WriteOnly},
    {"General", "PhyMemorySz", "", Rule::WriteOnly},
    {"General", "PhyMemoryLoad", "", Rule::WriteOnly},
    {"General", "DirectXInstalled", "", Rule::WriteOnly},
    {"General", "Dx7Msg", "0", Rule::SwitchOff0},
    {"General", "ShowNewUserGuide", "1", Rule::SwitchOff0},
    {"General", "UndoOptionON", "1", Rule::SwitchOff0},
    {"General", "ShowHhmmss", "1", Rule::SwitchOff0},
    {"General", "BmVisible", "1", Rule::SwitchOn1},
    {"General", "BmRemarkVis", "0", Rule::SwitchOn1},
    {"General", "FrqScaleVisible", "1", Rule::SwitchOn1},
    {"General", "DisplayYHeightOption", "0", Rule::IntRange, 0, 2, 0},
    {"General", "DisplayYHeightDbVal", "100", Rule::IntRange, 20, 100, 100},
    {"Format", "Channel", "1", Rule::IntSet, 0, 0, 1, "1,2"},
    {"Format", "Bits", "16", Rule::IntSet, 0, 0, 16, "8,16"},
    {"Format", "SamplingRate", "22050", Rule::IntSet, 0, 0, 22050, "11025,22050,44100"},
    {"Path", "Last Wave Dir", "", Rule::WorkFolder},
    {"Setting", "LoopOn", "0", Rule::SwitchOn1},
    {"Setting", "QuickPlay", "1", Rule::SwitchOn1},
    {"Setting", "TempoFor", "1", Rule::DoubleRange, 0.1, 2, 1},
    {"Setting", "TempoRev", "1", Rule::DoubleRange, 0.1, 2, 1},
    {"Color", "WaveFormDrawStyle", "-1", Rule::DrawStyle, 1, 5, 3},
    {"Color", "ColorList", "-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1", Rule::List, 0, 16777215},
    {"LastFiles", "1", "", Rule::Text},
    {"LastFiles", "2", "", Rule::Text},
    {"LastFiles", "3", "", Rule::Text},
    {"LastFiles", "4", "", Rule::Text},
    {"LastFiles", "5", "", Rule::Text},
    {"MainWindow", "Window Size", "-1,-1,-1,-1,-1", Rule::List},
    {"GuideWindow", "Position", "-1,-1", Rule::List},
    {"TempoWindow", "Position", "-1,-1", Rule::List},
    {"Mp3", "ExeName", "", Rule::Text},
    {"Mp3", "BitRate", "128", Rule::Int},
    {"Mp3", "StereoMode", "0", Rule::IntRange, 0, 4, 0},
    {"Wma", "WM8EUTILExe", "wmaenc", Rule::ProgramFile},
    {"Wma", "BitRate", "128000", Rule::Int},
    {"Misc", "WindowSize", "", Rule::WriteOnly},
    {"ChannelMix", "LeftSrc", "2", Rule::IntRange, 0, 6, 2},
    {"ChannelMix", "RightSrc", "2", Rule::IntRange, 0, 6, 2},
};

// The pair must be a row of kKeys, because the result is dereferenced; a misspelt one compiles and
// shows only when the accessor is called.
const KeyDef& key(const char* section, const char* name)
{
    const KeyDef* d = FindKey(QLatin1String(section), QLatin1String(name));
    Q_ASSERT(d);
    return *d;
}

QString stored(const KeyDef& def, const QString& defaultText)
{
    return SettingRead(QLatin1String(def.section), QLatin1String(def.key), defaultText);
}

// Compares as numbers, not text. CheckNumber passes a rounded value, so the exact comparison with
// whole numbers such as 22050 holds.
bool inAllowed(const KeyDef& def, double v)
{
    for (const QString& a : QString::fromLatin1(def.allowed).split(QLatin1Char(',')))
        if (Val(a) == v)
            return true;
    return false;
}

// Keeps empty parts, so an empty text gives a list of one number, not an empty list. Callers must
// check the size before indexing.
QList<int32_t> intList(const QString& text)
{
    QList<int32_t> out;
    for (const QString& part : text.split(QLatin1Char(',')))
        out.append(RoundToInt32(Val(part)));
    return out;
}

// v must point to at least n integers; both callers' lengths come from fixed-size arrays.
QString joinInts(const int32_t* v, int n)
{
    QStringList parts;
    for (int i = 0; i < n; ++i)
        parts.append(QString::number(v[i]));
    return parts.join(QLatin1Char(','));
}

} // namespace

const std::vector<KeyDef>& AllKeys() { return kKeys; }

// Null when no row matches. The pointer refers into the constant table, so it stays valid and must
// not be freed.
const KeyDef* FindKey(const QString& section, const QString& name)
{
    for (const KeyDef& d : kKeys)
        if (section.compare(QLatin1String(d.section), Qt::CaseInsensitive) == 0
            && name.compare(QLatin1String(d.key), Qt::CaseInsensitive) == 0)
            return &d;
    return nullptr;
}

// Most rules judge the value rounded half to even, so with bounds 20 to 100 a stored 19.5 becomes
// 20 and passes, while 19.4 becomes 19 and gives the replacement 100.
double CheckNumber(const KeyDef& def, const QString& text)
{
    const double raw = Val(text);
    const double whole = RoundHalfEven(raw);
    switch (def.rule) {
    // The two switch rules differ on odd values: a stored 5 is on under SwitchOff0 and off under
    // SwitchOn1.
    case Rule::SwitchOff0: return whole == 0 ? 0 : 1;
    case Rule::SwitchOn1: return whole == 1 ? 1 : 0;
    case Rule::IntRange: return (whole >= def.lo && whole <= def.hi) ? whole : def.replacement;
    case Rule::IntSet: return inAllowed(def, whole) ? whole : def.replacement;
    // Tested and returned unrounded, since rounding would turn a tempo of 0.75 into 1. A NaN fails
    // both comparisons and gets the replacement.
    case Rule::DoubleRange: return (raw >= def.lo && raw <= def.hi) ? raw : def.replacement;
    // -1 lies outside the bounds but is kept as a value of its own; 0 and 6 are replaced.
    case Rule::DrawStyle: return (whole == -1 || (whole >= def.lo && whole <= def.hi)) ? whole : def.replacement;
    case Rule::Int: return std::isfinite(whole) ? whole : 0;
    default: return whole;
    }
}

QString CheckText(const KeyDef& def, const QString& text)
{
    switch (def.rule) {
    case Rule::ExistingFolder: {
        // Relative to the home folder: the folder the editor is started in varies.
        const QString folder =
            QDir::isAbsolutePath(text) ? text : QDir::cleanPath(QDir::homePath() + QLatin1Char('/') + text);
        // The blank test is needed because an empty text resolves to the home folder, which exists
        // and would be accepted.
        if (!text.trimmed().isEmpty() && QFileInfo(folder).isDir())
            return folder;
        // The fallback is returned without checking that it exists.
        return SysTempDir.isEmpty() ? sys::SystemTempDir() : SysTempDir;
    }
    default: return text;
    }
}

bool ReadSwitch(const KeyDef& def) { return CheckNumber(def, stored(def, QLatin1String(def.defaultText))) != 0; }

// Rules with bounds or a list have made the value whole by now, so the conversion matters mainly
// for Rule::Int, which lets any finite size through.
int32_t ReadInt(const KeyDef& def) { return RoundToInt32(CheckNumber(def, stored(def, QLatin1String(def.defaultText)))); }

double ReadDouble(const KeyDef& def) { return CheckNumber(def, stored(def, QLatin1String(def.defaultText))); }

// Three rules have defaults known only at run time, so the table's text is replaced or extended:
// "wmaenc" becomes a path in the program's folder. Only the default gets that folder; a stored
// program name is returned as it stands.
QString ReadText(const KeyDef& def)
{
    QString defaultText = QLatin1String(def.defaultText);
    if (def.rule == Rule::WorkFolder)
        defaultText = sys::WorkDir();
    else if (def.rule == Rule::ProgramFile)
        defaultText = sys::ProgramDir() + QLatin1Char('/') + defaultText;
    else if (def.rule == Rule::ExistingFolder)
        defaultText = CheckText(def, QString());
    return CheckText(def, stored(def, defaultText));
}

bool WriteSwitch(const KeyDef& def, bool on)
{
    return SettingWrite(QLatin1String(def.section), QLatin1String(def.key), on ? QStringLiteral("1") : QStringLiteral("0"));
}

// Takes 64 bits and writes them in full; ReadInt brings the number down to 32 bits when it is
// read.
bool WriteInt(const KeyDef& def, int64_t value)
{
    return SettingWrite(QLatin1String(def.section), QLatin1String(def.key), QString::number(value));
}

// Always written with a point, whatever the system's locale, and without an exponent: 0.75 is
// stored as "0.750". Digits past the third are lost, so a value read back may differ slightly from
// the one set.
bool WriteDouble(const KeyDef& def, double value)
{
    // "0.000": three decimals after the point, a zero before it.
    return SettingWrite(QLatin1String(def.section), QLatin1String(def.key),
                        QString::number(RoundDecimalsHalfEven(value, 3), 'f', 3));
}

bool WriteText(const KeyDef& def, const QString& value)
{
    return SettingWrite(QLatin1String(def.section), QLatin1String(def.key), value);
}

// Each of these macros makes a reader called Name and a writer called SetName, which look up the
// row again on each call.
#define SV_SWITCH(Name, S, K) \
    bool Name() { return ReadSwitch(key(S, K)); } \
    bool Set##Name(bool on) { return WriteSwitch(key(S, K), on); }
#define SV_INT(Name, S, K) \
    int32_t Name() { return ReadInt(key(S, K)); } \
    bool Set##Name(int64_t v) { return WriteInt(key(S, K), v); }
#define SV_DOUBLE(Name, S, K) \
    double Name() { return ReadDouble(key(S, K)); } \
    bool Set##Name(double v) { return WriteDouble(key(S, K), v); }
#define SV_TEXT(Name, S, K) \
    QString Name() { return ReadText(key(S, K)); } \
    bool Set##Name(const QString& v) { return WriteText(key(S, K), v); }
// No reader is made, so these keys are stored but cannot be read through this interface.
#define SV_WRITEONLY(Name, S, K) \
    bool Set##Name(const QString& v) { return WriteText(key(S, K), v); }

// The first argument names the functions, the other two must match a row, and they need not agree:
// Mp3ExeName uses key "ExeName" of section "Mp3".
SV_WRITEONLY(InstalledPath, "General", "InstalledPath")
SV_TEXT(TmpDir0, "General", "TmpDir0")
SV_WRITEONLY(FreeHardDisk, "General", "FreeHardDisk")
SV_WRITEONLY(PhyMemorySz, "General", "PhyMemorySz")
SV_WRITEONLY(PhyMemoryLoad, "General", "PhyMemoryLoad")
SV_WRITEONLY(DirectXInstalled, "General", "DirectXInstalled")
SV_SWITCH(Dx7Msg, "General", "Dx7Msg")
SV_SWITCH(ShowNewUserGuide, "General", "ShowNewUserGuide")
SV_SWITCH(UndoOptionON, "General", "UndoOptionON")
SV_SWITCH(ShowHhmmss, "General", "ShowHhmmss")
SV_SWITCH(BmVisible, "General", "BmVisible")
SV_SWITCH(BmRemarkVis, "General", "BmRemarkVis")
SV_SWITCH(FrqScaleVisible, "General", "FrqScaleVisible")
SV_INT(DisplayYHeightOption, "General", "DisplayYHeightOption")
SV_INT(DisplayYHeightDbVal, "General", "DisplayYHeightDbVal")
SV_INT(Channel, "Format", "Channel")
SV_INT(Bits, "Format", "Bits")
SV_INT(SamplingRate, "Format", "SamplingRate")
SV_TEXT(LastWaveDir, "Path", "Last Wave Dir")
SV_SWITCH(LoopOn, "Setting", "LoopOn")
SV_SWITCH(QuickPlay, "Setting", "QuickPlay")
SV_DOUBLE(TempoFor, "Setting", "TempoFor")
SV_DOUBLE(TempoRev, "Setting", "TempoRev")
SV_INT(WaveFormDrawStyle, "Color", "WaveFormDrawStyle")
SV_TEXT(Mp3ExeName, "Mp3", "ExeName")
SV_INT(Mp3BitRate, "Mp3", "BitRate")
SV_INT(Mp3StereoMode, "Mp3", "StereoMode")
SV_TEXT(WmaExeName, "Wma", "WM8EUTILExe")
SV_INT(WmaBitRate, "Wma", "BitRate")
SV_WRITEONLY(MiscWindowSize, "Misc", "WindowSize")

#undef SV_SWITCH
#undef SV_INT
#undef SV_DOUBLE
#undef SV_TEXT
#undef SV_WRITEONLY

std::array<int32_t, ColorSlots> ColorList(const std::array<int32_t, ColorSlots>& slotDefaults)
{
    // Starts from the caller's defaults and overwrites only slots with a stored value inside the
    // row's bounds. The default -1 is below the lower bound 0, so it means "keep the default":
    // "255,-1" sets slot 0 and leaves the others. Parts beyond ColorSlots are ignored.
    const KeyDef& def = key("Color", "ColorList");
    const QStringList parts = stored(def, QLatin1String(def.defaultText)).split(QLatin1Char(','));
    std::array<int32_t, ColorSlots> out = slotDefaults;
    for (int i = 0; i < ColorSlots && i < parts.size(); ++i) {
        const double v = RoundHalfEven(Val(parts[i]));
        if (v >= def.lo && v <= def.hi)
            out[size_t(i)] = int32_t(v);
    }
    return out;
}

// Writes every slot, so a color that came from the defaults is fixed from then on unless the
// caller passes -1 for it.
bool SetColorList(const std::array<int32_t, ColorSlots>& colors)
{
    return WriteText(key("Color", "ColorList"), joinInts(colors.data(), ColorSlots));
}

// Blank entries are skipped and the rest move up: with only keys 1 and 3 filled, the result has
// two names, and a position in it is not the key's number.
QStringList LastFiles()
{
    QStringList out;
    for (int i = 1; i <= 5; ++i) {
        const QString v = SettingRead(QStringLiteral("LastFiles"), QString::number(i), QString());
        if (!v.trimmed().isEmpty())
            out.append(v);
    }
    return out;
}

bool SetLastFiles(const QStringList& newestFirst)
{
    bool ok = true;
    // All five keys are written, the unused ones as empty text, so names from a longer earlier
    // list do not come back. Names past the fifth are dropped. The write stands before "&& ok" so
    // that one failure does not skip the remaining writes.
    for (int i = 1; i <= 5; ++i)
        ok = SettingWrite(QStringLiteral("LastFiles"), QString::number(i),
                          i <= newestFirst.size() ? newestFirst[i - 1] : QString()) && ok;
    return ok;
}

std::array<int32_t, 5> MainWindowSize()
{
    const KeyDef& def = key("MainWindow", "Window Size");
    const QList<int32_t> v = intList(stored(def, QLatin1String(def.defaultText)));
    // Only the first number is tested for -1, which marks a size never saved; a -1 in another
    // place is returned as stored.
    if (v.size() != 5 || v[0] == -1)
        return {0, 0, 0, 14000, 7440};
    return {v[0], v[1], v[2], v[3], v[4]};
}

bool SetMainWindowSize(const std::array<int32_t, 5>& v)
{
    return WriteText(key("MainWindow", "Window Size"), joinInts(v.data(), 5));
}

// A wrong count gives the same {-1, -1} as the default text, so the caller sees one unset value
// for both cases.
std::array<int32_t, 2> GuideWindowPosition()
{
    const KeyDef& def = key("GuideWindow", "Position");
    const QList<int32_t> v = intList(stored(def, QLatin1String(def.defaultText)));
    if (v.size() != 2)
        return {-1, -1};
    return {v[0], v[1]};
}

bool SetGuideWindowPosition(const std::array<int32_t, 2>& v)
{
    return WriteText(key("GuideWindow", "Position"), joinInts(v.data(), 2));
}

// Unlike the guide window's position, the count is not checked and fractions are kept: "120.5"
// gives {120.5, 0}, and an absent key gives {-1, -1}.
std::array<double, 2> TempoWindowPosition()
{
    const KeyDef& def = key("TempoWindow", "Position");
    const QStringList parts = stored(def, QLatin1String(def.defaultText)).split(QLatin1Char(','));
    // A missing part reads as an empty text, whose value is 0.
    return {Val(parts.value(0)), Val(parts.value(1))};
}

bool SetTempoWindowPosition(const std::array<int32_t, 2>& v)
{
    return WriteText(key("TempoWindow", "Position"), joinInts(v.data(), 2));
}

} // namespace settings
