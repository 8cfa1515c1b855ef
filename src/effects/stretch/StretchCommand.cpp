/*
 * Turns one or two entered percentages into a glide between length percentages and has each
 * channel of the chosen range resampled by it. The path runs from choosing the range, through a
 * dialog that repeats until its values fit, to a length check and then the shared range edit. For
 * a speed change the values are inverted only after the entered ones are remembered. The move
 * option decides both how the results are padded and how they are written back.
 */
#include "effects/stretch/StretchCommand.h"

#include "editing/RangeCommand.h"
#include "effects/EffectEntries.h"
#include "effects/stretch/EntStrchFrm.h"
#include "effects/Resample.h"
#include "platform/Dialogs.h"
#include "storage/FileMemoClass.h"
#include "storage/Numbers.h"

#include <QCheckBox>
#include <QLineEdit>

#include <algorithm>
#include <limits>

namespace {

constexpr int64_t MaxSamples = std::numeric_limits<int32_t>::max();

// The list grown with silence to n samples (or left as it is when not shorter).
void PadTo(BlockCarrBuffClass& list, int32_t n)
{
    if (list.WaveINos < n)
        list.ReDimSize(n);
}

} // namespace

void Stretch_Mnu_Click(int16_t Index)
{
    if (Index != 0 && Index != 1)
        return;
    const bool speed = Index == 1;
    const QString name = speed ? QStringLiteral("Change Speed") : QStringLiteral("Stretch/Shrink");
    const QString title = speed ? QStringLiteral("Change speed Error") : QStringLiteral("Stretch / Shrink Error");
    EffectCommandRun(title, CommandScope::EditsSamples, [&](CommandScope& cmd) {
        EffectRange r;
        if (!EffectRangeChoose(cmd.Doc(), 2, name, r))
            return false;
        TimeCommandsMemory& m = TimeCommandsRemembered();
        double* row = m.StretchLastPct[Index];
        // A remembered 0 means nothing has been entered yet, as accepted values are at least 10.
        for (int i = 0; i < 2; ++i)
            if (row[i] == 0)
                row[i] = speed ? 120 : 150;
        double start = 0, end = 0;
        bool useTwo = false, move = false;
        {
            EntStrchFrm dialog(cmd.DialogOwner());
            dialog.setWindowTitle(speed ? QStringLiteral("Enter Percentage Tempo")
                                        : QStringLiteral("Enter Percentage to Stretch/Shrink"));
            // The check box is set before the texts: while it is clear, a text change makes the
            // End box follow Start, which would overwrite a remembered second value.
            dialog.UseTwoChk->setChecked(m.StretchUseTwo);
            dialog.EnterValTxt[2]->setEnabled(m.StretchUseTwo);
            dialog.EnterValTxt[1]->setText(NumText(row[0]));
            dialog.EnterValTxt[2]->setText(NumText(row[1]));
            dialog.MoveAudioChk->setChecked(m.StretchMoveAudio);
            for (;;) {
                // The same dialog runs again after a refusal, so the flag left by the earlier OK
                // is cleared and cannot be taken for a new one.
                dialog.OkClicked = false;
                dialog.exec();
                if (!dialog.OkClicked)
                    return false;
                start = Val(dialog.EnterValTxt[1]->text());
                useTwo = dialog.UseTwoChk->isChecked();
                move = dialog.MoveAudioChk->isChecked();
                end = useTwo ? Val(dialog.EnterValTxt[2]->text()) : start;
                // 100 to 100 is refused because it asks for no change, but a glide such as 100 to
                // 120 passes.
                const bool inRange = start >= 10 && start <= 1000 && end >= 10 && end <= 1000;
                if (inRange && !(start == 100 && end == 100))
                    break;
                MsgBox(QStringLiteral("Invalid Entry"), vbOKOnly);
            }
        }
        m.StretchUseTwo = useTwo;
        m.StretchMoveAudio = move;
        row[0] = start;
        row[1] = end;
        if (speed) {
            // Faster means shorter: a speed of 200 becomes a length of 50%, and the allowed 10 to
            // 1000 maps onto 1000 to 10.
            start = 10000 / start;
            end = 10000 / end;
        }
        const FileMemoClass& memo = cmd.Memo();
        const int64_t len = r.Length();
        // The longest result the glide can give, and where it leaves the document's end.
        const double longest = double(len) * std::max(start, end) / 100 + 2;
        // For 1000 samples gliding from 100 to 200, longest is 2002. In a document of 5000, moving
        // gives 5000 - 1000 + 2002 = 6002; laid over from sample 4501, it ends at 4500 + 2002 =
        // 6502. Doubles let the sum pass the 32-bit limit without overflowing before it is
        // compared.
        const double docEnd = move ? double(memo.WavWaveINos) - double(len) + longest
                                   : std::max<double>(memo.WavWaveINos, double(r.SelFrom) - 1 + longest);
        if (docEnd > double(MaxSamples)) {
            MsgBox(QStringLiteral("The result would be longer than 2147483647 samples per channel."), vbOKOnly);
            return false;
        }
        // Used just for the disk estimate: the same glide gives 3000, above its longest result.
        const int64_t e = int64_t(RoundHalfEven((start + end) * double(len) / 100));
        RangeRequest request;
        request.undoName = name;
        request.diskEstimate = [e](const RangeCollected& got) { return RangeDiskBytes(got, e); };
        request.ask = [&cmd] {
            cmd.Busy();
            return true;
        };
        request.engine = [start, end](const RangeChannel& in) {
            std::unique_ptr<BlockCarrBuffClass> out;
            ResampleSpeed(*in.source, in.bits, start, end, out, in.share);
            return out;
        };
        // Moving the audio after it, both channels take the longer length, so a
        // stereo document stays even; in place, each fills at least the range.
        request.finish = [move, len](const ActiveDoc&, const EffectRange&, RangeResults& out) {
            if (move) {
                if (out.left && out.right) {
                    const int32_t n = std::max(out.left->WaveINos, out.right->WaveINos);
                    PadTo(*out.left, n);
                    PadTo(*out.right, n);
                }
                return;
            }
            // Without the padding, a shortened result would leave the tail of the old audio in the
            // range: 1000 samples at 50% need about 500 samples of silence after them.
            for (std::unique_ptr<BlockCarrBuffClass>* l : {&out.left, &out.right})
                if (*l)
                    PadTo(**l, int32_t(len));
        };
        request.write = move ? RangeWrite::Instead : RangeWrite::Over;
        return EffectReplaceRange(cmd.Doc(), r, request);
    });
}
