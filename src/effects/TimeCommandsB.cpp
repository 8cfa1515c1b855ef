/*
 * Runs echo, reverb and dynamic level commands on the selected range. All three choose a range,
 * read and check dialog entries, check disk space and only then compute. Echo does its own
 * collecting, mixing and replacing because its result can be longer than the selection; the other
 * two pass a per-channel function to a shared range replacer. Echo and reverb draw on the
 * program-wide random source. The installer wires echo and reverb to their menu actions, while the
 * dynamic level command is left to be called directly.
 */
#include "effects/TimeCommandsB.h"

#include "effects/DynCompFrm.h"
#include "effects/DynamicLevel.h"
#include "effects/Echo.h"
#include "effects/EchoFrm.h"
#include "effects/EffectDialogText.h"
#include "editing/RangeCommand.h"
#include "effects/Reverb.h"
#include "effects/ReverbFrm.h"
#include "effects/TimeEffectsCommon.h"
#include "editor_window/WaveEditor_Frm.h"
#include "platform/Dialogs.h"
#include "platform/ProgramRandom.h"
#include "shell/MotherFrm.h"
#include "storage/BlockListReader.h"
#include "storage/BlockListWriter.h"
#include "storage/DiskSpace.h"
#include "storage/FileMemoClass.h"
#include "storage/Numbers.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>

#include <algorithm>
#include <memory>
#include <vector>

// Run once before each reverb is computed. It can be replaced by another function, or emptied to
// leave the random sequence as it stands.
std::function<void()> ReverbReseed = [] { program_random::MixClock(); };

namespace {

const QString CRLF = QStringLiteral("\r\n");

// dry + echo, clamped, over dry's length; past it the echo alone, padded with
// silence to n samples.
std::unique_ptr<BlockCarrBuffClass> MixDry(const BlockCarrBuffClass& dry, const BlockCarrBuffClass& echo, int32_t n,
                                           int32_t bits)
{
    constexpr int32_t Chunk = 1 << 16;
    const effects::SampleLimits lim(bits);
    BlockListReader dr(dry), er(echo);
    // The true lengths go to the padded reads, which is how a dry or echo list shorter than n
    // counts as silence past its end.
    const int64_t dn = dr.Length(), en = er.Length();
    BlockListWriter out(echo.Store());
    std::vector<int16_t> a(Chunk), b(Chunk);
    // The position is 64-bit so that stepping on by a whole block cannot overflow when n is close
    // to the int32_t limit. With n at 0 the loop does not run and the list comes out empty.
    for (int64_t p = 1; p <= n; p += Chunk) {
        const int32_t count = int32_t(std::min<int64_t>(Chunk, n - p + 1));
        effects::ReadPadded(dr, dn, p, count, a.data());
        effects::ReadPadded(er, en, p, count, b.data());
        // The sum is made in 32 bits and clamped before it is narrowed: 30000 + 10000 gives 40000,
        // held to the upper limit instead of wrapping to a negative sample. The echo buffer takes
        // the result in place, each value being read before it is overwritten.
        for (int32_t i = 0; i < count; ++i)
            b[size_t(i)] = int16_t(std::clamp(int32_t(a[size_t(i)]) + int32_t(b[size_t(i)]), lim.lo, lim.hi));
        out.Append(b.data(), count);
    }
    return out.Finish();
}

} // namespace

void Echo_Mnu_Click()
{
    EffectCommandRun(QStringLiteral("Echo Error"), CommandScope::EditsSamples, [](CommandScope& cmd) {
        EffectRange r;
        if (!EffectRangeChoose(cmd.Doc(), 2, QStringLiteral("Echo"), r))
            return false;
        {
            EchoFrm dialog(cmd.DialogOwner());
            dialog.exec();
            // Unload runs after a cancel too, as it comes before the OkClicked test.
            dialog.Unload();
            if (!dialog.OkClicked)
                return false;
        }
        FileMemoClass& memo = cmd.Memo();
        const int32_t rate = memo.WavFmtFreq, bits = memo.WavFmtBits;
        // The dialog's settings arrive through the shared EchoParams. The copy makes the length
        // checks and both channels work from the same values.
        const EchoRecord params = EchoParams;
        const QString refusal = echo::LengthRefusal(r.Length(), rate, params);
        if (!refusal.isEmpty()) {
            MsgBox(refusal, vbOKOnly, QStringLiteral("Echo Error"));
            return false;
        }
        const bool left = EffectLeftWorked(r.WorkChn), right = EffectRightWorked(memo, r.WorkChn);
        const int64_t t = echo::LengthEstimate(r.Length(), rate, params);
        if (!DiskSpaceCheck(2 * t * ((left ? 1 : 0) + (right ? 1 : 0)), memo.Store()))
            return false;
        cmd.Busy();

        std::unique_ptr<BlockCarrBuffClass> c1, c2, e1, e2;
        memo.WaveCollectData(r.SelFrom, r.SelTo, r.WorkChn, c1, c2);
        progress::Show(ProgressColorProcess);
        progress::Set(0);
        const float share = left && right ? 0.5f : 1.0f;
        // Both channels use the one program-wide random sequence, left first, so the order of the
        // two calls matters to the numbers each can get.
        const auto next = [] { return program_random::Next(); };
        const auto mix = [](double v) { program_random::Mix(v); };
        if (left)
            EchoApply(*c1, rate, bits, params, e1, share, next, mix);
        if (right)
            EchoApply(*c2, rate, bits, params, e2, share, next, mix);
        c1.reset();
        c2.reset();
        // The longer echo sets the length for both channels; a channel that was not worked counts
        // as 0.
        const int32_t n = std::max(e1 ? e1->WaveINos : 0, e2 ? e2->WaveINos : 0);
        std::unique_ptr<BlockCarrBuffClass> d1, d2;
        // The dry sound is collected again because the echo tail falls on audio behind the
        // selection, which must be mixed in and not overwritten. The end is capped at the
        // document's: with SelFrom 1001 and n 5000 the range would reach 6000, but a document of
        // 4000 samples gives 3000, and MixDry fills the other 2000 with silence.
        memo.WaveCollectData(r.SelFrom, std::min(r.SelFrom + (n - 1), memo.WavWaveINos), r.WorkChn, d1, d2);
        // Both channels come out n long, so a stereo document grows evenly.
        std::unique_ptr<BlockCarrBuffClass> m1 = left ? MixDry(*d1, *e1, n, bits) : nullptr;
        // Released as soon as it is mixed, so the left echo does not take up storage while the
        // right channel is being written.
        e1.reset();
        std::unique_ptr<BlockCarrBuffClass> m2 = right ? MixDry(*d2, *e2, n, bits) : nullptr;
        e2.reset();
        d1.reset();
        d2.reset();
        memo.WaveDataReplace(r.SelFrom, r.WorkChn, m1.get(), m2.get(), QStringLiteral("Echo"), true);
        cmd.Redraw();
        return true;
    });
}

void Reverb_Mnu_Click()
{
    EffectCommandRun(QStringLiteral("Reverb Error"), CommandScope::EditsSamples, [](CommandScope& cmd) {
        EffectRange r;
        if (!EffectRangeChoose(cmd.Doc(), 2, QStringLiteral("Reverb"), r))
            return false;
        FileMemoClass& memo = cmd.Memo();
        const bool left = EffectLeftWorked(r.WorkChn), right = EffectRightWorked(memo, r.WorkChn);
        if (!DiskSpaceCheck(2 * int64_t(r.SelTo - r.SelFrom) * ((left ? 1 : 0) + (right ? 1 : 0)), memo.Store()))
            return false;
        float duration = 0;
        int32_t density = 0;
        {
            // One dialog object lasts through all the rounds, so a refused entry is still there to
            // be corrected.
            ReverbFrm dialog(cmd.DialogOwner());
            for (;;) {
                dialog.OkClicked = false;
                dialog.exec();
                if (!dialog.OkClicked)
                    return false;
                duration = float(Val(dialog.DurTxt->text()));
                // The limits are floats like the entry. 0.005 held as a float lies just below the
                // double 0.005, so a comparison with the double would refuse the lowest duration
                // allowed.
                if (duration < 0.005f || duration > 2.0f) {
                    MsgBox(QStringLiteral("Invalid duration") + CRLF + QStringLiteral("Entered duration is ")
                               + effects::SingleText(duration) + CRLF + QStringLiteral("(0.005 to 2.0 is allowed)"),
                           vbOKOnly);
                    continue;
                }
                // Rounded before the range check, with halves going to the even number: 0.6
                // becomes 1 and passes, 0.5 becomes 0 and is refused, and 100.5 becomes 100 and
                // passes.
                const double d = RoundHalfEven(Val(dialog.DensTxt->text()));
                if (d < 1 || d > 100) {
                    MsgBox(QStringLiteral("Invalid density") + CRLF + QStringLiteral("Entered density is ")
                               + NumText(d) + QStringLiteral("%") + CRLF + QStringLiteral("(1 to 100 is allowed)"),
                           vbOKOnly);
                    continue;
                }
                density = int32_t(d);
                break;
            }
            dialog.Unload();
        }
        const int32_t rate = memo.WavFmtFreq, bits = memo.WavFmtBits;
        // A second check, for duration and density that are each in range but are refused together
        // at this document's sample rate.
        const QString refusal = reverb::TapsRefusal(rate, duration, density);
        if (!refusal.isEmpty()) {
            MsgBox(refusal, vbOKOnly, QStringLiteral("Reverb Error"));
            return false;
        }
        cmd.Busy();
        // Done once for the whole command, after the last refusal and before any samples are made,
        // so a cancelled run leaves the random source alone.
        if (ReverbReseed)
            ReverbReseed();
        // The function gets a channel's samples and its share of the progress bar, and gives the
        // new list away by returning it. It captures locals by reference, so it must not be kept
        // beyond this call.
        return EffectReplaceRange(cmd.Doc(), r, {QStringLiteral("Reverb"), 0, ProgressColorProcess},
                                  [&](const BlockCarrBuffClass& source, float share) {
                                      std::unique_ptr<BlockCarrBuffClass> result;
                                      ReverbApply(source, rate, bits, duration, density, result, share,
                                                  [] { return program_random::Next(); });
                                      return result;
                                  });
    });
}

void DynamicCompressRun()
{
    const QString name = QStringLiteral("Dynamic Compress/Expand");
    EffectCommandRun(name + QStringLiteral(" Error"), CommandScope::EditsSamples, [&](CommandScope& cmd) {
        EffectRange r;
        if (!EffectRangeChoose(cmd.Doc(), 2, name, r))
            return false;
        FileMemoClass& memo = cmd.Memo();
        const bool left = EffectLeftWorked(r.WorkChn), right = EffectRightWorked(memo, r.WorkChn);
        if (!DiskSpaceCheck(2 * int64_t(r.SelTo - r.SelFrom) * ((left ? 1 : 0) + (right ? 1 : 0)), memo.Store()))
            return false;
        float d = 0;
        int32_t t = 0, c = 0;
        {
            DynCompFrm dialog(cmd.DialogOwner());
            for (;;) {
                dialog.OkClicked = false;
                dialog.exec();
                if (!dialog.OkClicked)
                    return false;
                d = float(Val(dialog.SampDurTxt->text()));
                // Written as a negated range so that a value that compares false with everything,
                // such as NaN, is refused too.
                if (!(d >= 0.1f && d <= 4.0f)) {
                    MsgBox(QStringLiteral("Invalid sampling duration") + CRLF
                               + QStringLiteral("Entered sampling duration is ") + effects::SingleText(d),
                           vbOKOnly);
                    continue;
                }
                const double tv = RoundHalfEven(Val(dialog.TargetVolTxt->text()));
                // Rounding comes first here as well: 9.5 becomes 10 and passes, 200.5 becomes 200
                // and passes.
                if (!(tv >= 10 && tv <= 200)) {
                    MsgBox(QStringLiteral("Invalid target volume") + CRLF + QStringLiteral("Entered target volume is ")
                               + NumText(tv) + QStringLiteral("%") + CRLF + QStringLiteral("(10 to 200 is allowed)"),
                           vbOKOnly);
                    continue;
                }
                const double cv = RoundHalfEven(Val(dialog.CutOffVolTxt->text()));
                if (!(cv >= 0 && cv <= 10)) {
                    MsgBox(QStringLiteral("Invalid cut off volume") + CRLF
                               + QStringLiteral("Entered cut off volume is ") + NumText(cv) + QStringLiteral("%")
                               + CRLF + QStringLiteral("(0 to 10 is allowed)"),
                           vbOKOnly);
                    continue;
                }
                // Narrowed only after the range checks, because converting a double that does not
                // fit int32_t is undefined.
                t = int32_t(tv);
                c = int32_t(cv);
                break;
            }
            dialog.Unload();
        }
        const int32_t rate = memo.WavFmtFreq, bits = memo.WavFmtBits;
        cmd.Busy();
        return EffectReplaceRange(cmd.Doc(), r, {name, 0, ProgressColorProcess},
                                  [&](const BlockCarrBuffClass& source, float share) {
                                      std::unique_ptr<BlockCarrBuffClass> result;
                                      DynamicLevelApply(source, rate, bits, d, t, c, result, share);
                                      return result;
                                  });
    });
}

void InstallTimeCommandsB(MotherFrm& main)
{
    // Another command is added by one more row, given a click function without parameters. As
    // connections add up, the function must run only once for a window.
    const std::pair<const char*, void (*)()> items[] = {{"Echo_Mnu", Echo_Mnu_Click}, {"Reverb_Mnu", Reverb_Mnu_Click}};
    for (const auto& [name, click] : items) {
        QAction* a = main.MenuAction(QString::fromLatin1(name));
        if (!a)
            continue;
        MotherFrm::MarkCommandInstalled(a);
        a->setEnabled(true);
        // The function pointer is captured by value, so the handler does not depend on the local
        // table after this function returns.
        QObject::connect(a, &QAction::triggered, &main, [click] { click(); });
    }
}
