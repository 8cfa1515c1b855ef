/*
 * Turns a numeric mode into an undo name and a start and end gain, then applies them to the chosen
 * range. VolumeChangeApply scales against the current level and VolumeSimpCompApply against each
 * channel's peak; both go through VolumeRun, which asks for the gains when the mode is 0. Gains
 * are factors, with 1 for 100 percent. The entries shared with the transform commands live here
 * too, as does the wiring of both menus to their handlers.
 */
#include "processing/VolumeTransformCommands.h"

#include "editing/RangeCommand.h"
#include "effects/dynamic_level/DynamicLevelCommand.h"
#include "platform/ControlName.h"
#include "platform/Dialogs.h"
#include "processing/VolumeEngines.h"
#include "shell/MotherFrm.h"
#include "storage/FileMemoClass.h"

#include <QAction>
#include <QStringList>

#include <cmath>
#include <functional>
#include <stdexcept>

namespace {

const QString CRLF = QStringLiteral("\r\n");

// One part of a typed "a~b" entry: the whole part must be a number, read with "."
// whatever the locale.
float EntryPart(const QString& part)
{
    bool ok = false;
    const QString t = part.trimmed();
    const double v = t.toDouble(&ok);
    if (!ok || t.isEmpty() || std::isnan(v) || t.contains(QLatin1Char('n'), Qt::CaseInsensitive))
        throw std::runtime_error("Type mismatch");
    return float(v);
}

// Asks for g0 (and g1) in percent; false when cancelled or refused (its box shown).
bool AskGains(QString& remembered, const QString& firstLine, float& g0, float& g1)
{
    if (remembered.isEmpty())
        remembered = QStringLiteral("100");
    const QString answer = InputBox(firstLine + CRLF + CRLF
                                        + QStringLiteral("You can enter two values (Start and End values) using ~ "
                                                         "to separate, (i.e.: 120~10)"),
                                    QString(), remembered);
    if (answer.isEmpty())
        return false;
    const QStringList parts = answer.split(QLatin1Char('~'));
    // "120~10" gives 1.2 and 0.1, and a lone "120" gives 1.2 for both, a constant gain. "120~" has
    // an empty second part and throws. Parts after the second are ignored.
    g0 = EntryPart(parts[0]) / 100.0f;
    g1 = parts.size() == 1 ? g0 : EntryPart(parts[1]) / 100.0f;
    // The limits of 0 and 2000 percent are 0 and 20 as factors, both allowed. Only an entry that
    // passes becomes the next proposal.
    if (!(g0 >= 0 && g0 <= 20 && g1 >= 0 && g1 <= 20)) {
        MsgBox(QStringLiteral("Invalid Entry\nEnter values between 0 to 2000"), vbOKOnly,
               QStringLiteral("Adjust Volume Failed"));
        return false;
    }
    remembered = answer;
    return true;
}

// Takes modes 11 to 17 only: the index is not checked, so callers must test the mode first. Mode
// 14 reads entry 3, 85, and gives 0.85.
float FixedGain(int16_t mode)
{
    static const int percents[] = {200, 160, 120, 85, 70, 50, 25};
    return float(percents[mode - 11]) / 100.0f;
}

// Label for the same modes, with the same precondition. Its table must match FixedGain's number
// for number, or the undo name would state another gain than the one applied; mode 12 gives
// "160%".
QString Percent(int16_t mode)
{
    static const int percents[] = {200, 160, 120, 85, 70, 50, 25};
    return QString::number(percents[mode - 11]) + QStringLiteral("%");
}

// The pattern both engines share; peakRelative picks the engine's math.
void VolumeRun(const QString& name, bool typed, QString* remembered, const QString& prompt, float g0, float g1,
               bool peakRelative)
{
    // The engines' failures show under the program's title.
    EffectCommandRun(QString(), CommandScope::EditsSamples, [&](CommandScope& cmd) {
        EffectRange r;
        if (!EffectRangeChoose(cmd.Doc(), 2, name, r))
            return false;
        const int32_t bits = cmd.Memo().WavFmtBits;
        // Overwrites the g0 and g1 passed in, which for a typed command are mere placeholders. The
        // engine function below captures them by reference and so sees the typed values.
        if (typed && !AskGains(*remembered, prompt, g0, g1))
            return false;
        cmd.Busy();
        return EffectReplaceRange(cmd.Doc(), r, {name, 2, ProgressColorProcess},
                                  [&](const BlockCarrBuffClass& source, float share) {
                                      // The engine gets one channel's list at a time, so the peak
                                      // is that channel's own. Two channels with different peaks
                                      // are therefore scaled by different factors, which changes
                                      // the balance between them.
                                      return peakRelative
                                                 ? processing::VolumeRampOfPeak(source, g0, g1, bits, share)
                                                 : processing::VolumeRamp(source, g0, g1, bits, share);
                                  });
    });
}

} // namespace

VolumeTransformEntries& RememberedEntries()
{
    // Made on first use and kept until the program ends, so references that callers hold to its
    // fields stay valid.
    static VolumeTransformEntries entries;
    return entries;
}

void VolumeChangeApply(int16_t Mode)
{
    QString name;
    // Both gains start at 0 and a branch sets only what differs: a fade out runs from 1 to 0, a
    // fade in from 0 to 1. Silence leaves 0 and 0, for which VolumeRamp reads no samples.
    float g0 = 0, g1 = 0;
    if (Mode == 0) {
        name = QStringLiteral("Adj. Vol. Enter");
    } else if (Mode == 4) {
        name = QStringLiteral("Fade Out");
        g0 = 1;
    } else if (Mode == 5) {
        name = QStringLiteral("Fade In");
        g1 = 1;
    } else if (Mode >= 11 && Mode <= 17) {
        name = QStringLiteral("Chg. Vol. ") + Percent(Mode);
        g0 = g1 = FixedGain(Mode);
    } else if (Mode == 20 || Mode == 21) {
        name = QStringLiteral("Silence");
    } else {
        // An unknown mode does nothing and shows no message.
        return;
    }
    VolumeRun(name, Mode == 0, &RememberedEntries().LastVolumeEntry,
              QStringLiteral("Enter new volume as percentage of current Volume."), g0, g1, false);
}

void VolumeSimpCompApply(int16_t Mode)
{
    QString name;
    // Relative to the peak, a gain of 1 means full scale, so Maximize and the 100% item need no
    // value of their own. Mode 0 replaces it with the typed gains.
    float g = 1;
    if (Mode == 0) {
        name = QStringLiteral("Simple Compress/Expand");
    } else if (Mode == 3) {
        name = QStringLiteral("Maximize");
    } else if (Mode >= 11 && Mode <= 13) {
        // Expanding and compressing differ only in name and gain. Above 1 the peak would pass full
        // scale and is clamped. Below 1 it lands at that fraction of full scale, so compressing
        // can still make a quiet channel louder.
        name = QStringLiteral("Simple Expand ") + Percent(Mode);
        g = FixedGain(Mode);
    } else if (Mode >= 14 && Mode <= 17) {
        name = QStringLiteral("Simple Compress ") + Percent(Mode);
        g = FixedGain(Mode);
    } else if (Mode == 21) {
        name = QStringLiteral("Simple Compress/Expand 100%");
    } else {
        return;
    }
    VolumeRun(name, Mode == 0, &RememberedEntries().LastSimpCompEntry,
              QStringLiteral("Enter new volume as percentage of maximum Volume."), g, g, true);
}

void InstallVolumeTransformCommands(MotherFrm& main)
{
    WireCommand(main, QStringLiteral("Volume_Maximize_Mnu"), [] { VolumeSimpCompApply(3); });
    WireCommand(main, QStringLiteral("Volume_FadeOut_Mnu"), [] { VolumeChangeApply(4); });
    WireCommand(main, QStringLiteral("Volume_FadeIn_Mnu"), [] { VolumeChangeApply(5); });
    WireCommand(main, QStringLiteral("Volume_Silence_Mnu"), [] { VolumeChangeApply(21); });
    WireCommand(main, QStringLiteral("Volume_DynComp_Mnu"), DynamicCompressRun);
    // One number serves as both the menu item's index and the mode, so the two must stay in step.
    // The handlers capture i by value because they run long after the loop has ended.
    for (int16_t i : {0, 11, 12, 13, 14, 15, 16, 17}) {
        WireCommand(main, ControlName("Volume_Change_Mnu", i), [i] { VolumeChangeApply(i); });
        WireCommand(main, ControlName("Volume_SimpComp_Mnu", i), [i] { VolumeSimpCompApply(i); });
    }
    WireCommand(main, ControlName("Volume_SimpComp_Mnu", 21), [] { VolumeSimpCompApply(21); });
    WireCommand(main, QStringLiteral("Wave_Reverse_Mnu"), Wave_Reverse_Mnu_Click);
    WireCommand(main, QStringLiteral("Wave_Invert_Mnu"), Wave_Invert_Mnu_Click);
    WireCommand(main, QStringLiteral("Wave_MoveUpDn_Mnu"), Wave_MoveUpDn_Mnu_Click);
    WireCommand(main, QStringLiteral("Wave_MoveFoBk_Mnu"), Wave_MoveFoBk_Mnu_Click);
    WireCommand(main, QStringLiteral("Interchange_Mnu"), Interchange_Mnu_Click);
}
