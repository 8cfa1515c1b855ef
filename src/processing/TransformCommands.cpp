/*
 * Carries out five edits on a chosen range of the wave: reversing, inverting, shifting the level,
 * moving the range in time and exchanging the two channels. Each handler picks the range first,
 * then asks for a value if it needs one, and finally hands EffectReplaceRange either a function
 * that maps one channel's list or a filled RangeRequest. A cancelled dialog or a refused entry
 * returns false before that call. The level and distance prompts start from values kept in
 * RememberedEntries.
 */
#include "processing/VolumeTransformCommands.h"

#include "editing/RangeCommand.h"
#include "editor_window/EntDurFrm.h"
#include "platform/Dialogs.h"
#include "processing/FormatConvert.h"
#include "processing/HiddenBar.h"
#include "processing/TransformEngines.h"
#include "storage/FileMemoClass.h"
#include "storage/Numbers.h"

#include <QLabel>
#include <QLineEdit>

#include <limits>
#include <optional>

namespace {

const QString CRLF = QStringLiteral("\r\n");

// Whether the whole text, blanks aside, is one number.
bool WhollyNumber(const QString& text)
{
    bool ok = false;
    const QString t = text.trimmed();
    t.toDouble(&ok);
    return ok && !t.isEmpty() && !t.contains(QLatin1Char('n'), Qt::CaseInsensitive);
}

} // namespace

void Wave_Reverse_Mnu_Click()
{
    const QString name = QStringLiteral("Reverse");
    EffectCommandRun(name + QStringLiteral(" Error"), CommandScope::EditsSamples, [&](CommandScope& cmd) {
        EffectRange r;
        if (!EffectRangeChoose(cmd.Doc(), 2, name, r))
            return false;
        cmd.Busy();
        return EffectReplaceRange(cmd.Doc(), r, {name, 2, ProgressColorProcess},
                                  [](const BlockCarrBuffClass& source, float share) {
                                      return processing::ReverseSamples(source, share);
                                  });
    });
}

void Wave_Invert_Mnu_Click()
{
    const QString name = QStringLiteral("Invert");
    EffectCommandRun(name + QStringLiteral(" Error"), CommandScope::EditsSamples, [&](CommandScope& cmd) {
        EffectRange r;
        if (!EffectRangeChoose(cmd.Doc(), 2, name, r))
            return false;
        // Read before the engine runs, since the depth sets the highest value: with a highest of
        // 32767, a sample of -32768 becomes 32767.
        const int32_t bits = cmd.Memo().WavFmtBits;
        return EffectReplaceRange(cmd.Doc(), r, {name, 2, ProgressColorProcess},
                                  [bits](const BlockCarrBuffClass& source, float share) {
                                      return processing::InvertSamples(source, bits, share);
                                  });
    });
}

void Wave_MoveUpDn_Mnu_Click()
{
    const QString asked = QStringLiteral("Move Up/Dn");
    EffectCommandRun(asked + QStringLiteral(" Error"), CommandScope::EditsSamples, [&](CommandScope& cmd) {
        EffectRange r;
        if (!EffectRangeChoose(cmd.Doc(), 2, asked, r))
            return false;
        // A reference into the shared entries, so the assignment after the checks changes what the
        // next prompt proposes. A refused entry returns before it and leaves the old proposal in
        // place.
        QString& remembered = RememberedEntries().LastMoveUpDownEntry;
        if (remembered.isEmpty())
            remembered = QStringLiteral("20");
        const QString answer =
            InputBox(QStringLiteral("Enter Height percentage to move up or down.\n(-100 to 100)"), QString(), remembered);
        if (answer.isEmpty())
            return false;
        const float v = float(Val(answer));
        // Zero is refused because it would move nothing. WhollyNumber looks at the text itself, so
        // "20 abc" is refused whatever number Val takes from it.
        if (v < -100 || v > 100 || v == 0 || !WhollyNumber(answer)) {
            MsgBox(QStringLiteral("Invalid Entry"), vbOKOnly, QStringLiteral("Move Up/Down Failed"));
            return false;
        }
        remembered = answer;
        // Zero is already excluded, so v >= 0 means upwards here. Until now the neutral title
        // served; from here on the error title and the undo name give the direction.
        const QString name = v >= 0 ? QStringLiteral("Move Up") : QStringLiteral("Move Down");
        cmd.SetErrorTitle(name + QStringLiteral(" Error"));
        const int32_t bits = cmd.Memo().WavFmtBits;
        // Worked out once, so every chunk of either channel gets the same offset. With a highest
        // sample of 32767, 50 percent gives 16383.5, which rounds to the even 16384.
        const int32_t offset = processing::MoveUpDownOffset(v, bits);
        cmd.Busy();
        return EffectReplaceRange(cmd.Doc(), r, {name, 2, ProgressColorProcess},
                                  [=](const BlockCarrBuffClass& source, float share) {
                                      return processing::OffsetSamples(source, offset, bits, share);
                                  });
    });
}

void Wave_MoveFoBk_Mnu_Click()
{
    const QString asked = QStringLiteral("Move Forward/Back");
    EffectCommandRun(asked + QStringLiteral(" Error"), CommandScope::EditsSamples, [&](CommandScope& cmd) {
        EffectRange r;
        if (!EffectRangeChoose(cmd.Doc(), 2, asked, r))
            return false;
        FileMemoClass& memo = cmd.Memo();
        const int32_t n = memo.WavWaveINos;
        const int32_t rate = memo.WavFmtFreq;
        int32_t& last = RememberedEntries().LastMoveDistance;
        {
            EntDurFrm dlg(cmd.DialogOwner());
            dlg.setWindowTitle(QStringLiteral(" Enter distance to move"));
            dlg.PromptLbl->setText(QStringLiteral("(+ to move right, - to move left)"));
            dlg.CurSizeDurLbl->setText(SecondsToTimeText(float(double(n) / rate)));
            dlg.CurSizeSmpLbl->setText(QString::number(n));
            // Both fields show the same distance, one in samples and one as time. The flags stay
            // raised until both are filled and must drop again before the dialog runs.
            dlg.WaiteForUpdateDur = true;
            dlg.WaiteForUpdateSamp = true;
            dlg.EnterSmpTxt->setText(QString::number(last));
            dlg.EnterDurTxt->setText(SecondsToTimeText(float(double(last) / rate)));
            dlg.WaiteForUpdateDur = false;
            dlg.WaiteForUpdateSamp = false;
            dlg.exec();
            if (!dlg.OkClicked)
                return false;
            // Only the sample field is read back; the time field is not. The distance is stored
            // before it is checked, so one that is refused below is still proposed next time,
            // unlike the Move Up/Dn entry. Cancelling leaves the old one.
            last = RoundToInt32(Val(dlg.EnterSmpTxt->text()));
        }
        const int64_t d = last;
        if (d == 0)
            return false;
        // Sums in 64 bits: a typed distance near the 32-bit limit must not wrap.
        const int64_t s = int64_t(r.SelFrom) + d;
        const int64_t end = s + (int64_t(r.SelTo) - r.SelFrom);
        // Positions are 1-based and the whole range must fit. With n = 1000 and a range of 101 to
        // 200, moving by 800 gives 901 to 1000 and passes, while 801 ends at 1001 and is refused.
        // Moving by -100 starts at 1 and passes; -101 starts at 0 and does not.
        if (s > n || s < 1 || end > n) {
            MsgBox(QStringLiteral("Unable to move beyond the current wave size.") + CRLF
                       + QStringLiteral("Add space by inserting silence and try again."),
                   vbOKOnly, QStringLiteral("Failed to move"));
            return false;
        }
        const QString name = d < 0 ? QStringLiteral("Move Back") : QStringLiteral("Move Forward");
        RangeRequest request;
        request.undoName = name;
        request.ownBar = true;
        // Twice the range's length, because writeWith writes that many samples two times: once as
        // silence and once at the new place.
        request.diskEstimate = [&](const RangeCollected& got) { return RangeDiskBytes(got, 2 * int64_t(r.Length())); };
        // No engine: the range's own blocks are what moves. The range goes silent and
        // they are written again from s, in one undo step.
        request.writeWith = [&](FileMemoClass& m, RangeResults& data) {
            // Makes a list as long as the given one. A channel without a list stays null, so its
            // replacement is null as well.
            const auto silent = [&m](const std::unique_ptr<BlockCarrBuffClass>& like) {
                std::unique_ptr<BlockCarrBuffClass> out;
                if (like) {
                    out = std::make_unique<BlockCarrBuffClass>(m.Store());
                    out->ReDimSize(like->WaveINos);
                }
                return out;
            };
            const auto silentL = silent(data.left), silentR = silent(data.right);
            // Silence has to go in first, since the old and new places may overlap. Moving 101 to
            // 200 by 20 lands on 121 to 220; silencing afterwards would wipe the moved samples
            // from 121 to 200.
            m.WaveDataReplace(r.SelFrom, r.WorkChn, silentL.get(), silentR.get(), name, false);
            m.WaveDataReplace(int32_t(s), r.WorkChn, data.left.get(), data.right.get(), name, true);
        };
        // The functions in request refer to locals of this block, such as r, s and name, so
        // request must not be kept beyond it.
        return EffectReplaceRange(cmd.Doc(), r, request);
    });
}

void Interchange_Mnu_Click()
{
    const QString name = QStringLiteral("Interchange Left-Right");
    EffectCommandRun(name + QStringLiteral(" Error"), CommandScope::EditsSamples, [&](CommandScope& cmd) {
        EffectRange r;
        if (!EffectRangeChoose(cmd.Doc(), 2, name, r))
            return false;
        FileMemoClass& memo = cmd.Memo();
        // Declared out here so that the object made in ask lives until EffectReplaceRange has
        // returned, not just until ask ends.
        std::optional<ProcessBarHidden> hidden;
        RangeRequest request;
        request.undoName = name;
        request.diskEstimate = [](const RangeCollected&) { return int64_t(0); };
        request.ask = [&] {
            cmd.Busy();
            // Without exactly two channels there is nothing to exchange, so the command stops
            // without a message and before hidden is filled.
            if (memo.WavFmtChannel != 2)
                return false;
            hidden.emplace();
            return true;
        };
        // Each channel's result is a copy of the other's collected input, so neither copy sees an
        // already exchanged channel. The pointer is followed unchecked: both channels must have
        // been collected, which the channel test and the 0 passed below provide for.
        request.engine = [](const RangeChannel& in) { return BlockCopy(*in.other); };
        // One channel selected: the two channels still trade places over the range.
        return EffectReplaceRange(cmd.Doc(), EffectRange{r.SelFrom, r.SelTo, 0}, request);
    });
}
