/*
 * Runs four editing commands on the selected range: ring modulation by a generated sweep, two
 * kinds of length change, and silence removal. Each one chooses a range, takes its parameters from
 * a dialog, checks disk space, collects the channels' samples into lists, computes new lists and
 * hands them to the document. A refusal or a cancel returns false before the document is touched;
 * true comes after the redraw. Modulate and the length changes share one remembered set of
 * entries, and the installer ties the commands to the main window's menu actions.
 */
#include "effects/TimeCommandsA.h"

#include "effects/DelSilenFrm.h"
#include "editing/RangeCommand.h"
#include "effects/EntFrqFrm.h"
#include "effects/EntStrchFrm.h"
#include "effects/Resample.h"
#include "effects/SilenceDelete.h"
#include "effects/SineSweep.h"
#include "editor_window/WaveEditor_Frm.h"
#include "platform/ControlName.h"
#include "platform/Dialogs.h"
#include "shell/MotherFrm.h"
#include "storage/BlockListReader.h"
#include "storage/BlockListWriter.h"
#include "storage/DiskSpace.h"
#include "storage/FileMemoClass.h"
#include "storage/Numbers.h"
#include "storage/Progress.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

using List = std::unique_ptr<BlockCarrBuffClass>;
// Sample counts and positions are int32_t, so this is the longest channel a list or the document
// can count.
constexpr int64_t MaxSamples = std::numeric_limits<int32_t>::max();
constexpr int32_t Chunk = 65536;

// out(k) = carrier(k) / 15000 x(k); only one past the top can leave the range.
List ModulateChannel(const BlockCarrBuffClass& source, const BlockCarrBuffClass& carrier, int32_t bits, float base,
                     float share)
{
    const int32_t n = source.WaveINos;
    const int32_t top = bits == 8 ? 127 : 32767;
    BlockListReader xs(source), cs(carrier);
    BlockListWriter out(source.Store());
    std::vector<int16_t> x(Chunk), c(Chunk), y(Chunk);
    for (int32_t from = 1; from <= n; from += Chunk) {
        const int32_t count = std::min(Chunk, n - from + 1);
        xs.Read(from, from + count - 1, x.data());
        cs.Read(from, from + count - 1, c.data());
        for (int32_t i = 0; i < count; ++i) {
            // A carrier of 15000 counts as a gain of 1, 7500 as one half. An x of 3 at 7500 gives
            // 1.5, which rounds to the even 2.
            const double v = RoundHalfEven(double(c[size_t(i)]) / 15000.0 * double(x[size_t(i)]));
            // With the carrier kept within -15000 to 15000 the gain never exceeds 1 in size, so
            // only the lowest sample turned over can overflow: -32768 at -15000 gives 32768, held
            // to 32767. A carrier of larger amplitude would need a lower limit here too.
            y[size_t(i)] = int16_t(std::min<double>(v, top));
            const int32_t k = from + i;
            if (k % 100000 == 0)
                progress::Set(base + share * float(k) / float(n));
        }
        out.Append(y.data(), count);
    }
    progress::Set(base + share);
    return out.Finish();
}

// The list grown with silence to n samples (or left as it is when not shorter).
void PadTo(BlockCarrBuffClass& list, int32_t n)
{
    if (list.WaveINos < n)
        list.ReDimSize(n);
}

} // namespace

TimeCommandsMemory& TimeCommandsRemembered()
{
    // One object lives until the program ends. Callers get a reference, so what they write to it
    // is remembered at once.
    static TimeCommandsMemory memory;
    return memory;
}

void Modulate_Mnu_Click()
{
    EffectCommandRun(QStringLiteral("Modulate Error"), CommandScope::EditsSamples, [](CommandScope& cmd) {
        const ActiveDoc doc = cmd.Doc();
        EffectRange r;
        if (!EffectRangeChoose(doc, 2, QStringLiteral("Modulate"), r))
            return false;
        // Loaded on first use and only hidden afterwards: it keeps its texts.
        static QPointer<EntFrqFrm> dialog;
        // The pointer turns null by itself if the dialog object is destroyed, and the next run
        // then makes a new one instead of using a dead pointer.
        if (!dialog)
            dialog = new EntFrqFrm(cmd.DialogOwner());
        TimeCommandsMemory& m = TimeCommandsRemembered();
        int32_t f1 = 0, f2 = 0;
        if (!EntFrqAsk(*dialog, m.modulateStart, m.modulateEnd, m.modulateUseTwo, f1, f2))
            return false;
        FileMemoClass& memo = cmd.Memo();
        const bool left = EffectLeftWorked(r.WorkChn), right = EffectRightWorked(memo, r.WorkChn);
        const int64_t n = r.Length();
        // Two bytes a sample for each channel worked: 44100 samples in stereo ask for 176400
        // bytes.
        if (!DiskSpaceCheck(2 * n * ((left ? 1 : 0) + (right ? 1 : 0)), memo.Store()))
            return false;
        cmd.Busy();
        List c1, c2;
        memo.WaveCollectData(r.SelFrom, r.SelTo, r.WorkChn, c1, c2);
        progress::Show(ProgressColorProcess);
        progress::Set(0);
        List carrier;
        // One carrier serves both channels, so they are modulated in step. Its amplitude must stay
        // equal to the 15000 that ModulateChannel divides by. It takes the first 0.2 of the
        // progress bar; the channels share the rest, from 0.2 to 0.6 and 0.6 to 1 in stereo, or
        // 0.2 to 1 for one channel.
        SineSweepGenerate(carrier, int32_t(n), 15000, f1, f2, memo.WavFmtFreq, 0.2f, memo.Store());
        const float share = left && right ? 0.4f : 0.8f;
        List r1 = left ? ModulateChannel(*c1, *carrier, memo.WavFmtBits, 0.2f, share) : nullptr;
        List r2 = right ? ModulateChannel(*c2, *carrier, memo.WavFmtBits, left ? 0.6f : 0.2f, share) : nullptr;
        carrier.reset();
        c1.reset();
        c2.reset();
        // A channel that was not worked is passed as null. The new lists stay owned here and are
        // destroyed when the lambda returns.
        memo.WaveDataReplace(r.SelFrom, r.WorkChn, r1.get(), r2.get(), QStringLiteral("Modulate"), true);
        cmd.Redraw();
        return true;
    });
}

void Stretch_Mnu_Click(int16_t Index)
{
    // Index also picks a row of the remembered percentages, which has only the rows 0 and 1, so
    // another value must not get past this point.
    if (Index != 0 && Index != 1)
        return;
    const bool speed = Index == 1;
    const QString name = speed ? QStringLiteral("Change Speed") : QStringLiteral("Stretch/Shrink");
    const QString title = speed ? QStringLiteral("Change speed Error") : QStringLiteral("Stretch / Shrink Error");
    EffectCommandRun(title, CommandScope::EditsSamples, [&](CommandScope& cmd) {
        const ActiveDoc doc = cmd.Doc();
        EffectRange r;
        if (!EffectRangeChoose(doc, 2, name, r))
            return false;
        TimeCommandsMemory& m = TimeCommandsRemembered();
        // Points into the remembered entries, so the assignments after the dialog are what the
        // next run starts from. An entry still at 0 gets its first default here, 120 for speed or
        // 150 for stretch.
        double* row = m.StretchLastPct[Index];
        for (int i = 0; i < 2; ++i)
            if (row[i] == 0)
                row[i] = speed ? 120 : 150;
        double start = 0, end = 0;
        bool useTwo = false, move = false;
        {
            // The same dialog object serves all rounds of the loop, so a refused entry stays on
            // screen to be corrected. The block ends its life before the long work starts; only
            // the numbers and the two switches are taken out.
            EntStrchFrm dialog(cmd.DialogOwner());
            dialog.setWindowTitle(speed ? QStringLiteral("Enter Percentage Tempo")
                                        : QStringLiteral("Enter Percentage to Stretch/Shrink"));
            dialog.UseTwoChk->setChecked(m.StretchUseTwo);
            dialog.EnterValTxt[2]->setEnabled(m.StretchUseTwo);
            dialog.EnterValTxt[1]->setText(NumText(row[0]));
            dialog.EnterValTxt[2]->setText(NumText(row[1]));
            dialog.MoveAudioChk->setChecked(m.StretchMoveAudio);
            for (;;) {
                dialog.OkClicked = false;
                dialog.exec();
                if (!dialog.OkClicked)
                    return false;
                start = Val(dialog.EnterValTxt[1]->text());
                useTwo = dialog.UseTwoChk->isChecked();
                move = dialog.MoveAudioChk->isChecked();
                // With one value the end equals the start, which makes the resampling step steady
                // instead of gliding.
                end = useTwo ? Val(dialog.EnterValTxt[2]->text()) : start;
                // Both ends must lie within 10 to 1000. A steady 100 would change nothing and is
                // refused, but a glide from 100 to 150 passes.
                const bool inRange = start >= 10 && start <= 1000 && end >= 10 && end <= 1000;
                if (inRange && !(start == 100 && end == 100))
                    break;
                MsgBox(QStringLiteral("Invalid Entry"), vbOKOnly);
            }
        }
        // Stored as soon as the entries are valid, so they are remembered even if the length or
        // disk space check below then stops the command.
        m.StretchUseTwo = useTwo;
        m.StretchMoveAudio = move;
        row[0] = start;
        row[1] = end;
        if (speed) {
            // Tempo is the inverse of length: 200 % tempo gives 50 % of the length, 120 % gives
            // about 83.3 %. The allowed 10 to 1000 maps onto 1000 to 10. This must come after the
            // rows are stored, or the dialog would next show lengths in place of tempos.
            start = 10000 / start;
            end = 10000 / end;
        }
        FileMemoClass& memo = cmd.Memo();
        const bool left = EffectLeftWorked(r.WorkChn), right = EffectRightWorked(memo, r.WorkChn);
        const int64_t len = r.Length();
        // The longest result the glide can give, and where it leaves the document's end.
        const double longest = double(len) * std::max(start, end) / 100 + 2;
        // With move the range is taken out and the result put in, so the audio behind it shifts:
        // 1000000 samples with 100000 of them at 150 % end at 1050002. Without move the result is
        // laid over the document from SelFrom and lengthens it only where it runs past the end.
        // The sums are in double because they can exceed int32_t.
        const double docEnd = move ? double(memo.WavWaveINos) - double(len) + longest
                                   : std::max<double>(memo.WavWaveINos, double(r.SelFrom) - 1 + longest);
        if (docEnd > double(MaxSamples)) {
            MsgBox(QStringLiteral("The result would be longer than 2147483647 samples per channel."), vbOKOnly);
            return false;
        }
        // Both percentages are added, not averaged: 1000 samples at a steady 150 % ask for room
        // for 3000 samples a channel, twice the result.
        const int64_t e = int64_t(RoundHalfEven((start + end) * double(len) / 100));
        if (!DiskSpaceCheck(2 * e * ((left ? 1 : 0) + (right ? 1 : 0)), memo.Store()))
            return false;
        cmd.Busy();
        List c1, c2;
        memo.WaveCollectData(r.SelFrom, r.SelTo, r.WorkChn, c1, c2);
        const int32_t bits = memo.WavFmtBits;
        progress::Show(ProgressColorProcess);
        progress::Set(0);
        const float share = left && right ? 0.5f : 1.0f;
        List r1, r2;
        if (left)
            ResampleSpeed(*c1, bits, start, end, r1, share);
        if (right)
            ResampleSpeed(*c2, bits, start, end, r2, share);
        c1.reset();
        c2.reset();
        if (move) {
            // Both channels must grow by the same amount, or the audio behind the insertion would
            // no longer line up between them; the shorter one is filled with silence.
            if (r1 && r2) {
                const int32_t n = std::max(r1->WaveINos, r2->WaveINos);
                PadTo(*r1, n);
                PadTo(*r2, n);
            }
            // The old range goes first, so that the insertion at the same SelFrom takes its place.
            // Both steps carry the same name, and only the last passes true, as the single-step
            // replacements do.
            memo.WaveDataDelete(r.SelFrom, r.WorkChn, int32_t(len), name, false);
            memo.WaveDataInsert(r.SelFrom, r.WorkChn, r1.get(), r2.get(), name, true);
        } else {
            // A shrunk result is filled up to the old length, so none of the old audio is left at
            // the end of the range: 1000 samples at 50 % become about 500 and then silence. A
            // longer result is left as it is and covers what follows the range.
            for (List* l : {&r1, &r2})
                if (*l)
                    PadTo(**l, int32_t(len));
            memo.WaveDataReplace(r.SelFrom, r.WorkChn, r1.get(), r2.get(), name, true);
        }
        cmd.Redraw();
        return true;
    });
}

void DeleteSilence_Mnu_Click()
{
    EffectCommandRun(QStringLiteral("Delete Silence Error"), CommandScope::EditsSamples, [](CommandScope& cmd) {
        const ActiveDoc doc = cmd.Doc();
        EffectRange r;
        if (!EffectRangeChoose(doc, 2, QStringLiteral("Delete Silence"), r))
            return false;
        SilenceParams p;
        for (;;) {
            double vol = 0, dur = 0, bal = 0, per = 0, mn = 0, mx = 0;
            int32_t style = 1;
            bool ok = false;
            {
                // A new dialog each round: after a refusal it shows the stored values.
                DelSilenFrm dialog(cmd.DialogOwner());
                dialog.exec();
                // All entries are read out before the closing brace destroys the dialog; the
                // checks then work on plain numbers.
                vol = Val(dialog.VolTxt->text());
                dur = Val(dialog.DurTxt->text());
                style = dialog.SilenDelStyl;
                bal = Val(dialog.BalDurTxt->text());
                per = Val(dialog.BalPerTxt->text());
                mn = Val(dialog.BalMinDurTxt->text());
                mx = Val(dialog.BalMaxDurTxt->text());
                ok = dialog.OkClicked;
            }
            // Tested before the entries are, so cancelling with a bad value in a box closes the
            // command without a message.
            if (!ok)
                return false;
            // Only the first failing check is reported. The balance entries are checked just for
            // the style that uses them: style 1 the fixed duration, style 2 the percentage with
            // its minimum and maximum. For style 2 a minimum equal to the maximum is refused, 0.5
            // and 0.5 for instance.
            QString refusal;
            if (vol < 0 || vol > 100)
                refusal = QStringLiteral("Volume threshold percentage should be between 0 and 100");
            else if (dur < 0.005 || dur > 100)
                refusal = QStringLiteral("Duration threshold should be between 0.005 and 100 seconds");
            else if (style == 1 && bal < 0)
                refusal = QStringLiteral("Balance duration can not be less then zero");
            else if (style == 1 && bal > 100)
                refusal = QStringLiteral("Balance duration can not be more then 100 seconds");
            else if (style == 2 && per < 0)
                refusal = QStringLiteral("Balance duration % can not be less then 0%");
            else if (style == 2 && per > 100)
                refusal = QStringLiteral("Balance duration % can not be more then 100%");
            else if (style == 2 && mn < 0)
                refusal = QStringLiteral("Balance Min. duration can not be less then zero");
            else if (style == 2 && mn > 100)
                refusal = QStringLiteral("Balance Min. duration can not be more then 100 seconds");
            else if (style == 2 && mx < 0.025)
                refusal = QStringLiteral("Balance Max. duration can not be less then 0.025 seconds");
            else if (style == 2 && mx > 100)
                refusal = QStringLiteral("Balance Max. duration can not be more then 100 seconds");
            else if (style == 2 && mn >= mx)
                refusal = QStringLiteral("Balance Min. duration can not be more then (or equal to) Max. duration");
            if (refusal.isEmpty()) {
                // The dialog works in percentages, the silence search in fractions: 5 becomes
                // 0.05. Durations stay in seconds.
                p.threshold = vol / 100;
                p.minSilence = dur;
                p.style = style;
                p.keepSeconds = bal;
                p.keepFraction = per / 100;
                p.keepMin = mn;
                p.keepMax = mx;
                break;
            }
            MsgBox(refusal, vbOKOnly, QStringLiteral("Invalid entry"));
        }
        FileMemoClass& memo = cmd.Memo();
        const bool left = EffectLeftWorked(r.WorkChn), right = EffectRightWorked(memo, r.WorkChn);
        const int64_t len = r.Length();
        if (!DiskSpaceCheck(2 * (len - 1) * ((left ? 1 : 0) + (right ? 1 : 0)), memo.Store()))
            return false;
        cmd.Busy();
        List c1, c2;
        memo.WaveCollectData(r.SelFrom, r.SelTo, r.WorkChn, c1, c2);
        // The format comes from the document, not the dialog, and must be filled in before the
        // parameters are handed on.
        p.bits = memo.WavFmtBits;
        p.rate = memo.WavFmtFreq;
        progress::Show(ProgressColorProcess);
        progress::Set(0);
        List r1, r2;
        // Stereo goes through one call that sees both channels, so the progress share is not
        // split. The last branch takes for granted that the right channel is worked, since it
        // dereferences c2. In the single-channel cases the other result stays null.
        if (left && right)
            SilenceDeleteStereo(*c1, *c2, p, r1, r2, 1.0f);
        else if (left)
            SilenceDeleteMono(*c1, p, r1, 1.0f);
        else
            SilenceDeleteMono(*c2, p, r2, 1.0f);
        c1.reset();
        c2.reset();
        const QString name = QStringLiteral("Delete Silence");
        memo.WaveDataDelete(r.SelFrom, r.WorkChn, int32_t(len), name, false);
        memo.WaveDataInsert(r.SelFrom, r.WorkChn, r1.get(), r2.get(), name, true);
        cmd.Redraw();
        return true;
    });
}

// Meant to be called once for a window: a second call would connect the handlers again, and one
// click would run the command twice.
void InstallTimeCommandsA(MotherFrm& main)
{
    auto wire = [&main](const QString& name, std::function<void()> run) {
        QAction* a = main.MenuAction(name);
        // A name without a menu action is skipped, so the remaining commands are still wired.
        if (!a)
            return;
        MotherFrm::MarkCommandInstalled(a);
        a->setEnabled(true);
        // The main window is the connection's context object, so the handler is dropped when the
        // window is destroyed.
        QObject::connect(a, &QAction::triggered, &main, run);
    };
    wire(QStringLiteral("Modulate_Mnu"), [] { Modulate_Mnu_Click(); });
    // The index is captured by value, because the loop variable is gone by the time the item is
    // clicked.
    for (int16_t i = 0; i <= 1; ++i)
        wire(ControlName("Stretch_Mnu", i), [i] { Stretch_Mnu_Click(i); });
    wire(QStringLiteral("DeleteSilence_Mnu"), [] { DeleteSilence_Mnu_Click(); });
}
