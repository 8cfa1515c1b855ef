/*
 * Carries out the menu commands that change a document's bit depth, channels, sampling rate or
 * length, mix its channels, or generate silence, a sine or noise. A command asks the user what it
 * needs and runs its edit inside EffectCommandRun, where EffectReplaceRange collects the range,
 * calls the command's engine and writes the result under one undo name. The default format and the
 * display are updated only once a format edit has succeeded. Some dialog entries are remembered in
 * file-level variables until FormatGenerateMemoryReset clears them. InstallFormatGenerateCommands
 * ties the handlers to their menu items and puts the check marks right after each click.
 */
#include "processing/FormatCommands.h"

#include "document/SettingsGlobals.h"
#include "editing/RangeCommand.h"
#include "editor_window/EntDurFrm.h"
#include "editor_window/WaveEditor_Frm.h"
#include "effects/BandEngine.h"
#include "effects/modulate/EntFrqFrm.h"
#include "effects/SineSweep.h"
#include "platform/ControlName.h"
#include "platform/Dialogs.h"
#include "processing/FormatConvert.h"
#include "processing/FormatDialogs.h"
#include "processing/HiddenBar.h"
#include "shell/MotherFrm.h"
#include "storage/FileMemoClass.h"
#include "storage/Numbers.h"
#include "storage/Progress.h"
#include "storage/STD1.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QLabel>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

namespace {

using List = std::unique_ptr<BlockCarrBuffClass>;

const QString CRLF = QStringLiteral("\r\n");
// Indexed by the number of the Format_FrQ_Menu item, 0 to 8, so the order must match the menu:
// item 2 is 44100. Items 9 and 10 get their rate elsewhere.
constexpr int32_t RateTable[9] = {11025, 22050, 44100, 8000, 12000, 16000, 24000, 32000, 48000};
// Sample counts are held in int32_t, so 2147483647 is the longest wave. Lengths are worked out in
// a wider type and tested against this before they are narrowed.
constexpr int64_t MaxSamples = std::numeric_limits<int32_t>::max();

// The text as typed, kept even when its value is refused, so the prompt offers it again for
// correction.
QString OtherRateEntry;
// In samples, not time; below 1 means no length yet, and Insert Silence then proposes one second.
int32_t LastSilenceLength = 0;
// Sine Wave's last accepted entry; empty until its first use in the run.
QString SineStartEntry, SineEndEntry;
bool SineUseTwo = true;

void RefreshFormat(const ActiveDoc& doc, bool channels)
{
    // The window is looked up again through the slot and may be null, in which case there is
    // nothing to refresh. The channels flag is for edits that change the channel count, as the
    // single-or-both selection menu depends on it.
    WaveEditor_Frm* frm = DocumentIn(doc.slot).window;
    if (!frm)
        return;
    frm->MainMenuSetForFormat();
    frm->ShowFormatOnStatusBar();
    if (channels)
        frm->MainMenuSetForSelSingleOrBothChan();
    frm->Refresh_Wave_View();
}

// The menu checks follow the document again (a click toggles a checkable item).
void ChecksRestore()
{
    const ActiveDoc doc = ActiveDocument();
    if (doc.window)
        doc.window->MainMenuSetForFormat();
}

// The whole document as a range, on both channels of a stereo one.
EffectRange WholeDocument(const FileMemoClass& memo)
{
    return EffectRange{1, memo.WavWaveINos, memo.WavFmtChannel == 2 ? 0 : 1};
}

List Empty(const FileMemoClass& memo) { return std::make_unique<BlockCarrBuffClass>(memo.Store()); }

// Tells the user itself, so a caller only has to give up when this returns true. A length of
// exactly MaxSamples still passes.
bool TooLong(int64_t samples)
{
    if (samples <= MaxSamples)
        return false;
    MsgBox(QStringLiteral("The result would be longer than ") + QString::number(MaxSamples) + QStringLiteral(" samples."),
           vbOKOnly);
    return true;
}

} // namespace

void FormatGenerateMemoryReset()
{
    OtherRateEntry.clear();
    LastSilenceLength = 0;
    SineStartEntry.clear();
    SineEndEntry.clear();
    SineUseTwo = true;
}

void Format_Bit_Menu_Click(int16_t Index, bool wasChecked)
{
    // A checked item is the format already in use, so it asks nothing. The early returns here
    // leave the check marks to the wrapper in InstallFormatGenerateCommands.
    if ((Index != 0 && Index != 1) || !ActiveDocument().slot || wasChecked)
        return;
    const int32_t newBits = Index == 0 ? 8 : 16;
    if (MsgBox(QStringLiteral("Do you wish to Change Bit format?"), vbYesNoCancel, QStringLiteral("Changing Bit format"))
        != vbYes)
        return;
    EffectCommandRun(QString(), CommandScope::EditsSamples, [&](CommandScope& cmd) {
        FileMemoClass& memo = cmd.Memo();
        const QString name = QString::number(newBits) + QStringLiteral(" bits");
        RangeRequest request;
        request.undoName = name;
        request.diskEstimate = [&](const RangeCollected& got) { return RangeDiskBytes(got, memo.WavWaveINos); };
        request.ask = [&] {
            // The document may already have this depth although the item was not checked;
            // returning false then ends the command without an edit.
            if (memo.WavFmtBits == newBits) {
                RefreshFormat(cmd.Doc(), false);
                return false;
            }
            cmd.Busy();
            return true;
        };
        request.engine = [&](const RangeChannel& in) {
            List out;
            int32_t to = newBits;
            BitsConvert(*in.source, in.bits, out, to, in.share);
            return out;
        };
        // The arguments of WaveDataChangeFmt are channels, bits and rate, and a 0 leaves that one
        // as it is. The depth changes here together with the converted samples, under the same
        // undo name.
        request.finish = [&](const ActiveDoc&, const EffectRange&, RangeResults&) {
            progress::Hide();
            memo.WaveDataChangeFmt(0, newBits, 0, name);
        };
        if (!EffectReplaceRange(cmd.Doc(), WholeDocument(memo), request))
            return false;
        DefaultBits = newBits;
        RefreshFormat(cmd.Doc(), false);
        return true;
    });
    ChecksRestore();
}

void Format_Channel_Mono_Menu_Click(bool wasChecked)
{
    const ActiveDoc doc = ActiveDocument();
    if (!doc.slot || wasChecked || doc.memo->WavFmtChannel != 2) {
        ChecksRestore();
        return;
    }
    // 0 keeps the left channel, 1 keeps the right and 2 merges both. The dialog has a block of its
    // own, so it is gone before the command starts.
    int choice = 0;
    {
        CompMonoFrm dlg(doc.window);
        dlg.exec();
        if (!dlg.OkClicked) {
            ChecksRestore();
            return;
        }
        choice = dlg.Choice();
    }
    const QString name = QStringLiteral("Mono");
    EffectCommandRun(QString(), CommandScope::EditsSamples, [&](CommandScope& cmd) {
        const int32_t n = cmd.Memo().WavWaveINos;
        RangeRequest request;
        request.undoName = name;
        request.ownBar = true;
        request.ask = [&] {
            cmd.Busy();
            return true;
        };
        // Without an engine the kept channel's own blocks come back: putting them
        // back closes the group without touching a sample.
        if (choice == 2)
            request.jointEngine = [](const RangeCollected& got, float, RangeResults& out) {
                progress::Show(ProgressColorProcess);
                out.left = MonoMerge(*got.left, *got.right, got.bits, 1.0f);
                progress::Hide();
            };
        request.writeWith = [&](FileMemoClass& memo, RangeResults& results) {
            // The kept list is moved out of the results first, so this step owns it through all
            // three edits. The true on the last edit closes the undo group; the delete before it
            // passes false to keep the group open.
            const List result = std::move(choice == 1 ? results.right : results.left);
            // The right channel goes while the document is still stereo, so no
            // bookmark is lost, whichever channel is kept.
            memo.WaveDataDelete(1, 2, n, name, false);
            memo.WaveDataChangeFmt(1, 0, 0, name);
            memo.WaveDataReplace(1, 1, result.get(), nullptr, name, true);
        };
        // Only the channels that are needed are collected: channel 2 for choice 1, both (0) for a
        // merge, otherwise channel 1.
        if (!EffectReplaceRange(cmd.Doc(), EffectRange{1, n, choice == 1 ? 2 : (choice == 2 ? 0 : 1)}, request))
            return false;
        DefaultChannels = 1;
        RefreshFormat(cmd.Doc(), true);
        return true;
    });
    ChecksRestore();
}

void Format_Channel_Stereo_Menu_Click(bool wasChecked)
{
    const ActiveDoc doc = ActiveDocument();
    if (!doc.slot || wasChecked || doc.memo->WavFmtChannel == 2) {
        ChecksRestore();
        return;
    }
    if (MsgBox(QStringLiteral("Do you wish to change to stereo?") + CRLF + CRLF
                   + QStringLiteral("(Left channel will be copied to Right)"),
               vbYesNo, QStringLiteral("Convert to Stereo"))
        != vbYes) {
        ChecksRestore();
        return;
    }
    EffectCommandRun(QString(), CommandScope::EditsSamples, [&](CommandScope& cmd) {
        const int32_t n = cmd.Memo().WavWaveINos;
        const QString name = QStringLiteral("Stereo");
        RangeRequest request;
        request.undoName = name;
        request.ownBar = true;
        request.diskEstimate = [n](const RangeCollected& got) { return RangeDiskBytes(got, n); };
        request.ask = [&] {
            cmd.Busy();
            return true;
        };
        // No engine: the left channel's own blocks become the new right channel.
        request.writeWith = [&](FileMemoClass& memo, RangeResults& results) {
            // The format changes first, because the insert goes to channel 2, which a mono
            // document does not have. The left list is passed as nullptr, so only the new channel
            // gets samples.
            memo.WaveDataChangeFmt(2, 0, 0, name);
            memo.WaveDataInsert(1, 2, nullptr, results.left.get(), name, true);
        };
        if (!EffectReplaceRange(cmd.Doc(), EffectRange{1, n, 1}, request))
            return false;
        DefaultChannels = 2;
        RefreshFormat(cmd.Doc(), true);
        return true;
    });
    ChecksRestore();
}

void Format_FrQ_Menu_Click(int16_t Index, bool wasChecked, const QString& customRate)
{
    const ActiveDoc doc = ActiveDocument();
    if (!doc.slot || Index < 0 || Index > 10) {
        ChecksRestore();
        return;
    }
    // Item 10 skips this question because its input box can be cancelled. A checked item skips it
    // too: its rate is normally the document's own, and the test inside the command then ends
    // without an edit.
    if (Index <= 9 && !wasChecked
        && MsgBox(QStringLiteral("Do you wish to Change Sampling rate?"), vbYesNo,
                  QStringLiteral("Changing Sampling rate (Frequency format)"))
               != vbYes) {
        ChecksRestore();
        return;
    }
    double wanted = 0;
    if (Index <= 8) {
        wanted = RateTable[Index];
    } else if (Index == 9) {
        wanted = RoundHalfEven(Val(customRate));
    } else {
        const QString shown = OtherRateEntry.isEmpty() ? QString::number(doc.memo->WavFmtFreq) : OtherRateEntry;
        const QString answer = InputBox(QStringLiteral("Enter other (not standard) sampling rate Hz"),
                                        QStringLiteral("Sampling rate"), shown);
        if (answer.isEmpty()) {
            ChecksRestore();
            return;
        }
        OtherRateEntry = answer;
        wanted = RoundHalfEven(Val(answer));
        // Written as a negated range so that a value that is not a number fails as well.
        if (!(wanted >= 1000 && wanted <= 200000)) {
            MsgBox(QStringLiteral("Invalid entry") + CRLF + QStringLiteral("(Valid range - 1000 ~ 200000)"), vbOKOnly,
                   QStringLiteral("Change Sampling rate - failed"));
            ChecksRestore();
            return;
        }
    }
    EffectCommandRun(QString(), CommandScope::EditsSamples, [&](CommandScope& cmd) {
        FileMemoClass& memo = cmd.Memo();
        // The range test stands before the cast, since converting a double outside int32_t is
        // undefined. It also covers item 9, whose rate has not been checked so far. A refused or
        // unchanged rate only refreshes the display.
        if (!(wanted >= 1 && wanted <= double(MaxSamples)) || int32_t(wanted) == memo.WavFmtFreq) {
            RefreshFormat(cmd.Doc(), false);
            return false;
        }
        const int32_t rate = int32_t(wanted);
        const bool stereo = memo.WavFmtChannel == 2;
        const int32_t n = memo.WavWaveINos;
        // The new rate as a percentage of the old: 22050 to 44100 gives 200, 44100 to 48000 about
        // 108.84. The product is taken in 64 bits, because rate * 100 overflows 32 bits for rates
        // above 21474836.
        const double pct = double(int64_t(rate) * 100) / double(memo.WavFmtFreq);
        const QString name = QString::number(rate) + QStringLiteral(" Hz");
        RangeRequest request;
        request.undoName = name;
        request.diskEstimate = [&](const RangeCollected&) {
            // Counts 2 bytes a sample at either bit depth, doubled for stereo: 1000000 stereo
            // samples at 200 percent come to 8000000 bytes.
            return int64_t(RoundHalfEven(pct / 100.0 * double(n) * (stereo ? 4 : 2)));
        };
        request.ask = [&] {
            cmd.Busy();
            return true;
        };
        // Both channels are resampled before the first edit, so a failure leaves
        // nothing to take back; each is read under the bar already shown.
        request.collectPerChannel = true;
        request.engine = [&](const RangeChannel& in) {
            List out;
            RateConvert(*in.source, in.bits, pct, out, in.share);
            return out;
        };
        request.finish = [](const ActiveDoc&, const EffectRange&, RangeResults&) { progress::Hide(); };
        request.writeWith = [&](FileMemoClass& m, RangeResults& results) {
            // An empty list on the document's store, passed in the place of the channel that an
            // insert is not meant to fill.
            List none = Empty(m);
            // Every bookmark keeps its moment; the whole-channel edits below then move none.
            const int32_t newLen = std::max(results.left->WaveINos, stereo ? results.right->WaveINos : 0);
            // Must run before the format change below, while WavFmtFreq is still the old rate. The
            // length passed is the longer of the two resampled channels.
            m.WaveDataMarksRescale(m.WavFmtFreq, rate, newLen, name);
            // Puts the flag back to its former value on every way out of this step, including an
            // exception from one of the edits.
            struct Hold {
                bool& flag;
                bool old;
                ~Hold() { flag = old; }
            } hold{m.HoldBookmarks, m.HoldBookmarks};
            m.HoldBookmarks = true;
            // Each channel is emptied and refilled on its own, the right one first. The rate
            // changes once, just before the last insert, whose true closes the undo group.
            if (stereo) {
                m.WaveDataDelete(1, 2, n, name, false);
                m.WaveDataInsert(1, 2, none.get(), results.right.get(), name, false, FileMemoClass::Lists::Taken);
            }
            m.WaveDataDelete(1, 1, n, name, false);
            m.WaveDataChangeFmt(0, 0, rate, name);
            m.WaveDataInsert(1, 1, results.left.get(), none.get(), name, true, FileMemoClass::Lists::Taken);
        };
        if (!EffectReplaceRange(cmd.Doc(), WholeDocument(memo), request))
            return false;
        DefaultSampleRate = rate;
        RefreshFormat(cmd.Doc(), false);
        return true;
    });
    ChecksRestore();
}

void FileChangeSize()
{
    const ActiveDoc doc = ActiveDocument();
    if (!doc.slot)
        return;
    const int32_t n = doc.memo->WavWaveINos;
    double wanted = 0;
    {
        EntDurFrm dlg(doc.window);
        dlg.setWindowTitle(QStringLiteral(" Change Size (Duration)"));
        dlg.PromptLbl->setText(QStringLiteral("Enter New Size:"));
        dlg.CurSizeDurLbl->setText(SecondsToTimeText(float(double(n) / double(doc.memo->WavFmtFreq))));
        dlg.CurSizeSmpLbl->setText(QString::number(n));
        // Both flags are up while the two fields are filled from code and down again before exec,
        // so they are down whenever the user types.
        dlg.WaiteForUpdateDur = true;
        dlg.WaiteForUpdateSamp = true;
        dlg.EnterDurTxt->setText(dlg.CurSizeDurLbl->text());
        dlg.EnterSmpTxt->setText(dlg.CurSizeSmpLbl->text());
        dlg.WaiteForUpdateDur = false;
        dlg.WaiteForUpdateSamp = false;
        dlg.exec();
        if (!dlg.OkClicked)
            return;
        // Only the sample field is read back; a typed duration counts through the number of
        // samples shown there.
        wanted = RoundHalfEven(Val(dlg.EnterSmpTxt->text()));
    }
    // A value that is not a number fails the first test and an unchanged size the second. The cap
    // at 1e18 keeps the conversion to int64_t defined for huge entries, and is still far above
    // MaxSamples, so those get the message.
    if (!(wanted >= 1) || wanted == n || TooLong(int64_t(std::min(wanted, 1e18))))
        return;
    const int32_t m = int32_t(wanted);
    const QString name = QStringLiteral("Change Size");
    EffectCommandRun(QString(), CommandScope::EditsSamples, [&](CommandScope& cmd) {
        FileMemoClass& memo = cmd.Memo();
        const bool stereo = memo.WavFmtChannel == 2;
        const int32_t workChn = stereo ? 0 : 1;
        RangeRequest request;
        request.undoName = name;
        request.ownBar = true;
        request.ask = [&] {
            cmd.Busy();
            return true;
        };
        // The tail taken off, or silence put in after the last sample.
        EffectRange at{m + 1, n, workChn};
        request.write = RangeWrite::Remove;
        if (m > n) {
            const int32_t add = m - n;
            at = EffectRange{n + 1, m, workChn};
            request.write = RangeWrite::Insert;
            // add is captured by value here and in the engine: it is local to this block and gone
            // by the time EffectReplaceRange calls them.
            request.diskEstimate = [add](const RangeCollected& got) { return RangeDiskBytes(got, add); };
            request.engine = [&memo, add](const RangeChannel&) { return SilenceList(add, memo.Store()); };
        }
        return EffectReplaceRange(cmd.Doc(), at, request);
    });
}

void ChannelMixMnu_Click()
{
    const ActiveDoc doc = ActiveDocument();
    if (!doc.slot)
        return;
    if (doc.memo->WavFmtChannel != 2) {
        MsgBox(QStringLiteral("This function works only in Stereo"), vbOKOnly);
        return;
    }
    EffectCommandRun(QStringLiteral("Channel Mix Error"), CommandScope::EditsSamples, [&](CommandScope& cmd) {
        EffectRange r;
        if (!EffectRangeChoose(cmd.Doc(), 2, QStringLiteral("Channel Mix"), r))
            return false;
        // WorkChn 0 stands for both channels. A stereo document can still have a single channel
        // chosen, so the test on the document above is not enough.
        if (r.WorkChn != 0) {
            MsgBox(QStringLiteral("This function works only if you select both channels"), vbOKOnly);
            return false;
        }
        int32_t leftCode = 0, rightCode = 0;
        {
            ChnMixFrm dlg(cmd.DialogOwner());
            dlg.LeftSrcCmb->setCurrentIndex(ChannelMixCodeRead(SettingRead(QStringLiteral("ChannelMix"),
                                                                          QStringLiteral("LeftSrc"), QStringLiteral("2"))));
            dlg.RightSrcCmb->setCurrentIndex(ChannelMixCodeRead(
                SettingRead(QStringLiteral("ChannelMix"), QStringLiteral("RightSrc"), QStringLiteral("2"))));
            dlg.exec();
            if (!dlg.OkClicked)
                return false;
            leftCode = dlg.LeftSrcCmb->currentIndex();
            rightCode = dlg.RightSrcCmb->currentIndex();
        }
        // Saved before the edit, so the two choices are offered again even if the mix then fails
        // or is refused.
        SettingWriteMany(QStringLiteral("ChannelMix"), {{QStringLiteral("LeftSrc"), QString::number(leftCode)},
                                                        {QStringLiteral("RightSrc"), QString::number(rightCode)}});
        RangeRequest request;
        request.undoName = QStringLiteral("Channel Mix");
        request.diskEstimate = [&](const RangeCollected& got) { return RangeDiskBytes(got, r.Length()); };
        request.ask = [&] {
            cmd.Busy();
            return true;
        };
        // Each output channel reads both inputs.
        request.engine = [&](const RangeChannel& in) {
            // ChannelMix takes the left input first and the right second, whichever output is
            // being made. For channel 2 the source is the right input, so the two are swapped
            // back, and the code is the one chosen for that output.
            const bool left = in.channel == 1;
            return ChannelMix(left ? *in.source : *in.other, left ? *in.other : *in.source,
                              left ? leftCode : rightCode, in.bits, in.share);
        };
        request.hideBar = true;
        return EffectReplaceRange(cmd.Doc(), r, request);
    });
}

void Generate_Silence_Mnu_Click()
{
    EffectCommandRun(QString(), CommandScope::EditsSamples, [&](CommandScope& cmd) {
        EffectRange r;
        if (!EffectRangeChoose(cmd.Doc(), 2, QStringLiteral("Silence"), r))
            return false;
        cmd.Busy();
        FileMemoClass& memo = cmd.Memo();
        RangeRequest request;
        request.undoName = QStringLiteral("Silence");
        request.engine = [&](const RangeChannel&) { return SilenceList(r.Length(), memo.Store()); };
        // Lives until the edit has returned, so the progress bar stays out of sight for the whole
        // command.
        HiddenBar hidden;
        return EffectReplaceRange(cmd.Doc(), r, request);
    });
}

void Generate_InstSilen_Mnu_Click()
{
    EffectCommandRun(QString(), CommandScope::EditsSamples, [&](CommandScope& cmd) {
        FileMemoClass& memo = cmd.Memo();
        EffectRange r;
        if (!EffectRangeChoose(cmd.Doc(), 3, QStringLiteral("Insert Silence"), r))
            return false;
        int64_t length = r.Length();
        // A real selection gives the length directly, so as much silence goes in as is selected.
        // Only a selection of a single point opens the dialog.
        if (r.SelFrom == r.SelTo) {
            const int32_t rate = memo.WavFmtFreq;
            EntDurFrm dlg(cmd.DialogOwner());
            dlg.setWindowTitle(QStringLiteral(" Insert Silence (Duration)"));
            dlg.PromptLbl->setText(QStringLiteral("Enter Length of Silence to insert:"));
            dlg.CurSizeDurLbl->setText(SecondsToTimeText(float(double(memo.WavWaveINos) / rate)));
            dlg.CurSizeSmpLbl->setText(QString::number(memo.WavWaveINos));
            if (LastSilenceLength < 1)
                LastSilenceLength = rate;
            dlg.WaiteForUpdateDur = true;
            dlg.WaiteForUpdateSamp = true;
            dlg.EnterDurTxt->setText(SecondsToTimeText(float(double(LastSilenceLength) / rate)));
            dlg.EnterSmpTxt->setText(QString::number(LastSilenceLength));
            dlg.WaiteForUpdateDur = false;
            dlg.WaiteForUpdateSamp = false;
            dlg.exec();
            if (!dlg.OkClicked)
                return false;
            const double typed = RoundHalfEven(Val(dlg.EnterSmpTxt->text()));
            if (!(typed >= 1))
                return false;
            // The typed length is added to the present one in 64 bits, because the limit applies
            // to the whole document after the insert. The cap at 1e18 leaves room for the sum.
            if (TooLong(int64_t(std::min(typed, 1e18)) + memo.WavWaveINos))
                return false;
            length = int64_t(typed);
        }
        const int32_t n = int32_t(length);
        // Also set when the length came from a selection, so the next dialog proposes that one.
        LastSilenceLength = n;
        RangeRequest request;
        request.undoName = QStringLiteral("Insert Silence");
        request.ownBar = true;
        request.write = RangeWrite::Insert;
        request.diskEstimate = [n](const RangeCollected& got) { return RangeDiskBytes(got, n); };
        request.ask = [&] {
            cmd.Busy();
            return true;
        };
        request.engine = [&memo, n](const RangeChannel&) { return SilenceList(n, memo.Store()); };
        return EffectReplaceRange(cmd.Doc(), r, request);
    });
}

namespace {

// Asks (nullptr: f1 and f2 are given) after the range is chosen, before any work.
void GenerateSine(int32_t f1, int32_t f2, EntFrqFrm* ask)
{
    EffectCommandRun(QStringLiteral("Generate Sine Error"), CommandScope::EditsSamples, [&](CommandScope& cmd) {
        EffectRange r;
        if (!EffectRangeChoose(cmd.Doc(), 2, QStringLiteral("Sine"), r))
            return false;
        if (ask) {
            // The first use in a run proposes 200 to 1000 with two frequencies; later uses start
            // from the remembered entries.
            if (SineStartEntry.isEmpty()) {
                SineStartEntry = QStringLiteral("200");
                SineEndEntry = QStringLiteral("1000");
                SineUseTwo = true;
            }
            // Writes the answers into f1 and f2, the very variables the engine below captures by
            // reference.
            if (!EntFrqAsk(*ask, SineStartEntry, SineEndEntry, SineUseTwo, f1, f2))
                return false;
        }
        cmd.Busy();
        FileMemoClass& memo = cmd.Memo();
        const int32_t amplitude = SineAmplitude(memo.WavFmtBits);
        return EffectReplaceRange(cmd.Doc(), r, {QStringLiteral("Sine"), 2, ProgressColorProcess},
                                  [&](const BlockCarrBuffClass& source, float share) {
                                      List out;
                                      // The length comes from the collected source, so the sine
                                      // replaces exactly as many samples as it was given.
                                      SineSweepGenerate(out, source.WaveINos, amplitude, f1, f2, memo.WavFmtFreq,
                                                        share, source.Store());
                                      return out;
                                  });
    });
}

} // namespace

void GenerateSineRange(int32_t f1, int32_t f2) { GenerateSine(f1, f2, nullptr); }

void Generate_Sine_Mnu_Click()
{
    // Loaded on first use and only hidden afterwards, as the Modulate dialog.
    static QPointer<EntFrqFrm> dialog;
    if (!ActiveDocument().slot)
        return;
    // The dialog belongs to the window active at its first use and is deleted with it. The
    // QPointer then reads null, and the next use builds a new dialog instead of reaching a dead
    // one.
    if (!dialog)
        dialog = new EntFrqFrm(ActiveDocument().window);
    // The two zeros are only placeholders, since EntFrqAsk supplies the frequencies before they
    // are used.
    GenerateSine(0, 0, dialog);
}

void Generate_Noise_Mnu_Click()
{
    const bool done =
        EffectCommandRun(QStringLiteral("Generate Noise Error"), CommandScope::EditsSamples, [&](CommandScope& cmd) {
            EffectRange r;
            if (!EffectRangeChoose(cmd.Doc(), 2, QStringLiteral("Noise"), r))
                return false;
            cmd.Busy();
            FileMemoClass& memo = cmd.Memo();
            RangeRequest request;
            request.undoName = QStringLiteral("Noise");
            request.diskEstimate = [&](const RangeCollected& got) { return RangeDiskBytes(got, r.Length()); };
            // The range is collected out of sight: this command has never shown the
            // reading bar, only its own from the start of its work.
            std::optional<HiddenBar> hidden;
            request.ask = [&] {
                hidden.emplace();
                return true;
            };
            // One noise for every worked channel, made on the whole bar.
            request.prepare = [&](const RangeCollected&, float) {
                // Hiding ends here, before the command shows its own bar. Should the command end
                // earlier, the optional's destructor does the same.
                hidden.reset();
                progress::Show(ProgressColorProcess);
                List walk = NoiseWalk(r.Length(), memo.WavFmtBits, 0.15f, memo.Store());
                EqGainsRecord gains;
                // Gains fall from the first band to the eighth: 50, 38, 25, 12, 0, -12, -25, -38.
                // The halves round to even, so 37.5 becomes 38 but 12.5 becomes 12.
                for (int i = 1; i <= 8; ++i)
                    gains.Bands.push_back(int32_t(RoundHalfEven(double(8 - i + 1) / 8.0 * 100.0 - 50.0)));
                gains.Count = 8;
                List noise;
                // The 0.85 of the equalizer and the 0.15 of the walk make up the whole bar, which
                // is why prepareShare is 1 and the copying below gets no part of it.
                EqualizeBands(*walk, memo.WavFmtFreq, memo.WavFmtBits, gains, noise, 0.85f);
                return noise;
            };
            request.prepareShare = 1.0f;
            // Each worked channel needs a list of its own, so the prepared noise is copied rather
            // than handed over; both channels of a stereo range carry the same noise.
            request.engine = [](const RangeChannel& in) { return BlockCopy(*in.second); };
            request.hideBar = true;
            return EffectReplaceRange(cmd.Doc(), r, request);
        });
    // Shown after the command has ended, and only if the noise was really written.
    if (done)
        MsgBox(QStringLiteral("Noise Generated with all frequencies.") + CRLF
                   + QStringLiteral("Use Equalizer effect on it, to choose as needed."),
               vbOKOnly, QStringLiteral("Noise Generated"));
}

void InstallFormatGenerateCommands(MotherFrm& main)
{
    // The format items' handlers also take their action and whether it was checked before the click.
    auto wireFormatItem = [&main](const QString& name, auto handler) {
        QAction* a = main.MenuAction(name);
        // The signal carries the state after the toggle, so a checkable item that arrives
        // unchecked was checked before: clicking the current 44100 item gives checked false and
        // passes true. An item that is not checkable always passes false.
        WireCommand(main, name, [a, handler](bool checked) {
            // A click has already toggled a checkable item; the checks follow the
            // document again afterwards, whatever the command did.
            handler(a, a->isCheckable() && !checked);
            ChecksRestore();
        });
    };
    for (int16_t i = 0; i <= 1; ++i)
        wireFormatItem(ControlName("Format_Bit_Menu", i), [i](QAction*, bool was) { Format_Bit_Menu_Click(i, was); });
    // The action's data carries the rate as text; the handler reads it for item 9 only.
    for (int16_t i = 0; i <= 10; ++i)
        wireFormatItem(ControlName("Format_FrQ_Menu", i),
             [i](QAction* a, bool was) { Format_FrQ_Menu_Click(i, was, a->data().toString()); });
    wireFormatItem(QStringLiteral("Format_Channel_Mono_Menu"), [](QAction*, bool was) { Format_Channel_Mono_Menu_Click(was); });
    wireFormatItem(QStringLiteral("Format_Channel_Stereo_Menu"),
         [](QAction*, bool was) { Format_Channel_Stereo_Menu_Click(was); });
    wireFormatItem(QStringLiteral("File_ChangeSize_Mnu"), [](QAction*, bool) { FileChangeSize(); });
    wireFormatItem(QStringLiteral("Pop_ChangeSize_Mnu"), [](QAction*, bool) { FileChangeSize(); });
    wireFormatItem(QStringLiteral("ChannelMixMnu"), [](QAction*, bool) { ChannelMixMnu_Click(); });
    wireFormatItem(QStringLiteral("Generate_Silence_Mnu"), [](QAction*, bool) { Generate_Silence_Mnu_Click(); });
    wireFormatItem(QStringLiteral("Generate_InstSilen_Mnu"), [](QAction*, bool) { Generate_InstSilen_Mnu_Click(); });
    wireFormatItem(QStringLiteral("Generate_Sine_Mnu"), [](QAction*, bool) { Generate_Sine_Mnu_Click(); });
    wireFormatItem(QStringLiteral("Generate_Noise_Mnu"), [](QAction*, bool) { Generate_Noise_Mnu_Click(); });
}
