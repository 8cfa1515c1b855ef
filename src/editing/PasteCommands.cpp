// The paste commands (Replace, Insert, Multi-Insert, Mix, Modulate, Cross Fade,
// New) and Copy - Another file. Replace, Insert and Multi-Insert only move blocks;
// the three that combine samples run under the progress window.

#include "editing/PasteCommands.h"

#include "editing/CopiedFrm.h"
#include "editing/EditingHost.h"
#include "editing/PasteBlend.h"
#include "editing/PasteOperations.h"
#include "editing/PrivateClipboard.h"
#include "editing/RangeCommand.h"
#include "editing/SelectionStep.h"

#include "document/Monks.h"
#include "document/SettingsGlobals.h"
#include "editor_window/CommandScope.h"
#include "editor_window/WaveEditor_Frm.h"
#include "formats/OpenSaveClass.h"
#include "platform/Dialogs.h"
#include "platform/SafeOpen.h"
#include "platform/WaitCursor.h"
#include "storage/DiskSpace.h"
#include "storage/FileMemoClass.h"
#include "storage/Numbers.h"
#include "storage/Progress.h"
#include "storage/SampleLimits.h"
#include "storage/StorageServices.h"

#include <QApplication>

#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>

#include <unistd.h>
#include <utility>

// MultiInsert offers this as the default answer and stores each accepted count here; a value below
// 1 is first replaced by 5.
int32_t MultiPasteCount = 0;

namespace {

using List = std::unique_ptr<BlockCarrBuffClass>;

// The indexes follow the order of the names in PasteUndoName. Mix (4) and Cross Fade (6) have no
// constant and are told apart in Blend.
constexpr int16_t PasteReplace = 1;
constexpr int16_t PasteInsert = 2;
constexpr int16_t PasteMultiInsert = 3;
constexpr int16_t PasteModulate = 5;
constexpr int32_t MultiPasteMax = 10000;
constexpr int64_t MaxLength = std::numeric_limits<int32_t>::max();

const QString CRLF = QStringLiteral("\r\n");

// The normal pointer over a busy command while it asks the user.
class NormalPointer {
public:
    // Qt keeps override cursors on a stack, so the destructor uncovers the busy pointer again.
    // Objects of this class must end in the reverse order of their making.
    NormalPointer() { QApplication::setOverrideCursor(Qt::ArrowCursor); }
    ~NormalPointer() { QApplication::restoreOverrideCursor(); }
    NormalPointer(const NormalPointer&) = delete;
    NormalPointer& operator=(const NormalPointer&) = delete;
};

// Leaves the progress window out of the bar's calls for a while, telling it nothing.
class ViewDetached {
public:
    // Keeps the view's pointer without owning it and leaves null in its place until the destructor
    // puts it back.
    ViewDetached() : view_(std::exchange(storage::Services().progress, nullptr)) {}
    ~ViewDetached() { std::exchange(storage::Services().progress, view_); }
    ViewDetached(const ViewDetached&) = delete;
    ViewDetached& operator=(const ViewDetached&) = delete;

private:
    ProgressView* view_;
};

// The channel choice is 0 for both, 1 for the left and 2 for the right channel.
bool LeftWorked(int32_t workChn) { return workChn != 2; }
bool RightWorked(const FileMemoClass& memo, int32_t workChn)
{
    // On a mono document 0 means just its one channel, which is held as the left one.
    return workChn == 2 || (workChn == 0 && memo.WavFmtChannel == 2);
}

// True when every worked channel stays within 2^31 - 1 samples: an insertion of
// times copies of the lists at P, or a replacement from P.
bool LengthFits(const FileMemoClass& memo, int32_t P, int32_t workChn, const List& c1, const List& c2,
                bool insert, int64_t times)
{
    const auto fits = [&](int64_t length, const List& clip) {
        if (!clip)
            return true;
        // An insertion adds to the length: 1000 samples and 5 copies of 300 give 2500. A
        // replacement lengthens the channel only where the clip runs past its end: 300 samples
        // from P = 901 in 1000 give 1200. There times plays no part.
        const int64_t after = insert ? length + times * clip->WaveINos
                                     : std::max<int64_t>(length, P - 1 + int64_t(clip->WaveINos));
        return after <= MaxLength;
    };
    return (!LeftWorked(workChn) || fits(memo.LenL(), c1)) && (!RightWorked(memo, workChn) || fits(memo.LenR(), c2));
}

void LengthCheck(const FileMemoClass& memo, int32_t P, int32_t workChn, const List& c1, const List& c2, bool insert)
{
    // PasteRun calls this before it changes the memo, so a refused Replace or Insert leaves the
    // document as it was.
    if (!LengthFits(memo, P, workChn, c1, c2, insert, 1))
        throw std::runtime_error("Pasting this would make the document longer than 2147483647 samples");
}

// n copies of the clip one after another. The clip's blocks are first given a
// file of their own, so each copy refers to it and holds no memory.
List Repeated(BlockCarrBuffClass& clip, int32_t n)
{
    WaveBlockMod& store = clip.Store();
    for (const int32_t b : clip.BuffBlocksGet())
        store.BlockMoveToFile(b);
    std::vector<int32_t> all;
    try {
        for (int32_t k = 0; k < n; ++k) {
            // Each round gets a further set of block numbers for the same clip; they are gathered
            // in all until the list takes them over.
            for (const int32_t b : clip.BuffBlocksGetCopy()) {
                all.push_back(b);
                // Moves the block behind the copies before it: in the third copy (k = 2) of a
                // 1000-sample clip, a block at position 1 goes to 2001. The caller has already
                // checked the total length, so the offset fits 32 bits.
                store.BlockMutable(b).WavPos += int32_t(int64_t(k) * clip.WaveINos);
            }
        }
    } catch (...) {
        // No list owns these blocks yet, so they have to be released by hand.
        for (const int32_t b : all)
            store.BlockRelease(b);
        throw;
    }
    auto list = std::make_unique<BlockCarrBuffClass>(store);
    list->BuffBlocksPutFresh(all);
    return list;
}

// Multi-Insert: asks for the number of copies; false when nothing was pasted.
bool MultiInsert(FileMemoClass& memo, int32_t P, int32_t workChn, const List& c1, const List& c2)
{
    // The left list gives the length shown, except for a paste into the right channel alone.
    const int32_t L = (workChn == 2 ? c2 : c1)->WaveINos;
    const QString duration = SecondsToTimeText(float(double(L) / double(memo.WavFmtFreq)));
    if (MultiPasteCount < 1)
        MultiPasteCount = 5;
    QString answer;
    {
        NormalPointer normal;
        answer = InputBox(QStringLiteral("Enter no of times for Multi-paste.") + CRLF
                              + QStringLiteral("Wave found in clipboard is ") + duration + QStringLiteral(", ")
                              + QString::number(L) + QStringLiteral(" samples"),
                          QStringLiteral("Multi-Paste Insert"), QString::number(MultiPasteCount));
    }
    // An empty answer ends the command quietly and leaves the stored count alone.
    if (answer.isEmpty())
        return false;
    // Rounds half to even, so 2.5 means 2 copies, while 0.5 becomes 0 and is refused below.
    const double n = RoundHalfEven(Val(answer));
    // The negated form also refuses a value that is not a number. The range is tested first, so
    // only 1 to 10000 is ever converted and multiplied. Too great a total length gets the same
    // message.
    if (!(n >= 1 && n <= MultiPasteMax) || !LengthFits(memo, P, workChn, c1, c2, true, int64_t(n))) {
        MsgBox(QStringLiteral("Invalid entry Enter between 1 to 10000"), vbOKOnly,
               QStringLiteral("No of times not valid"));
        return false;
    }
    // Stored only after all checks, so a refused entry is not offered next time.
    MultiPasteCount = int32_t(n);
    // A channel that is not worked, or for which the clip has no list, stays null.
    List r1 = LeftWorked(workChn) && c1 ? Repeated(*c1, MultiPasteCount) : nullptr;
    List r2 = RightWorked(memo, workChn) && c2 ? Repeated(*c2, MultiPasteCount) : nullptr;
    // All copies go in with a single call and so share one undo name.
    memo.WaveDataInsert(P, workChn, r1.get(), r2.get(), PasteUndoName(PasteMultiInsert), true);
    return true;
}

// Mix, Modulate and Cross Fade over the range the clip covers from P; false when the
// disk check was declined.
bool Blend(const ActiveDoc& doc, int16_t index, int32_t P, int32_t workChn, const List& c1, const List& c2)
{
    // PasteRun lets only 4, 5 and 6 get here, so what remains is Cross Fade.
    const PasteBlendKind kind = index == 4   ? PasteBlendKind::Mix
                              : index == 5 ? PasteBlendKind::Modulate
                                           : PasteBlendKind::CrossFade;
    FileMemoClass& memo = *doc.memo;
    const int32_t L = (workChn == 2 ? c2 : c1)->WaveINos;
    // The range stops at the document's end although the clip may go on. With 1000 samples, P =
    // 901 and a clip of 300 it is 901..1000: 100 samples are combined, and the other 200 of the
    // clip make the document longer.
    const EffectRange range{P, int32_t(std::min<int64_t>(int64_t(P) + L - 1, memo.WavWaveINos)), workChn};
    const int32_t F = SampleHighest(memo.WavFmtBits);
    RangeRequest request;
    request.undoName = PasteUndoName(index);
    request.collectFirst = true;
    // Modulate has always shown its bar before asking about the disk; the pipeline's
    // own showing of it then reaches no window.
    std::optional<ViewDetached> shown;
    request.diskEstimate = [index](const RangeCollected& got) {
        if (index == PasteModulate)
            progress::Show(ProgressColorProcess);
        return 4 * got.Samples();
    };
    // This hook puts no question of its own. It takes the progress window away after the estimate
    // has shown it, and plan brings it back. If plan never runs, shown goes out of scope at the
    // end of Blend and restores the window then.
    if (index == PasteModulate)
        request.ask = [&] {
            shown.emplace();
            return true;
        };
    // The request only borrows the clip's lists; PasteRun owns them until Blend has returned.
    request.second = c1.get();
    request.secondRight = c2.get();
    // The window gets its bar back before the blends report to it.
    request.plan = [&](const RangeChannel& in) -> RangeChannelWork {
        // Does nothing when no window was detached, as with Mix and Cross Fade, or on a further
        // call for the second channel.
        shown.reset();
        // The work may run later and on a thread of its own, so it holds copies of kind, F and in
        // instead of references. The clip comes from in.second and the target from in.source.
        return [kind, F, in] { return PasteBlendChannel(kind, *in.second, *in.source, F, in.base, in.share); };
    };
    request.finish = [&](const ActiveDoc&, const EffectRange&, RangeResults& out) {
        // The blended lists are as long as the clip and can reach past the document's end, so they
        // are checked like a replacement from P.
        LengthCheck(memo, P, workChn, out.left, out.right, false);
    };
    return EffectReplaceRange(doc, range, request);
}

// One paste of index at the position position() gives (false: the command ends).
void PasteRun(int16_t index, const std::function<bool(int32_t& P, int32_t& workChn)>& position)
{
    // Without this test an unknown index would reach the default branch below and run as a Cross
    // Fade.
    if (index < 1 || index > 6)
        return;
    CommandScope cmd(QString(), CommandScope::EditsSamples);
    if (!cmd.HasDocument())
        return;
    cmd.Run([&] {
        int32_t P = 0;
        int32_t workChn = 0;
        // Comes before the clipboard is read, so a refused position costs nothing.
        if (!position(P, workChn))
            return false;
        cmd.Busy();
        FileMemoClass& memo = cmd.Memo();
        List c1, c2;
        // Asks for the clip at the document's own rate and depth, because the steps below take its
        // samples as they are.
        if (!ClipboardPasteWave(c1, c2, workChn, memo.WavFmtFreq, memo.WavFmtBits))
            return false;
        const QString name = PasteUndoName(index);
        switch (index) {
        case PasteReplace:
            LengthCheck(memo, P, workChn, c1, c2, false);
            memo.WaveDataReplace(P, workChn, c1.get(), c2.get(), name, true);
            break;
        case PasteInsert:
            LengthCheck(memo, P, workChn, c1, c2, true);
            memo.WaveDataInsert(P, workChn, c1.get(), c2.get(), name, true);
            break;
        case PasteMultiInsert:
            // Checks the length itself, since that depends on the number of copies the user
            // enters.
            if (!MultiInsert(memo, P, workChn, c1, c2))
                return false;
            break;
        default:
            // The pipeline redraws.
            return Blend(cmd.Doc(), index, P, workChn, c1, c2);
        }
        cmd.Redraw();
        return true;
    });
}

} // namespace

QString PasteUndoName(int16_t Index)
{
    static const char* const names[] = {"Paste Replace", "Paste Insert",   "Multi-Paste Insert",
                                        "Paste Mix",     "Paste Modulate", "Paste Cross Fade"};
    return Index >= 1 && Index <= 6 ? QLatin1String(names[Index - 1]) : QString();
}

// Pastes at a position the caller has already chosen, without looking at the selection; the rest
// of the path is the menu command's.
void PasteIntoActiveAt(int16_t Index, int32_t P, int32_t WorkChn)
{
    PasteRun(Index, [&](int32_t& p, int32_t& w) {
        p = P;
        w = WorkChn;
        return true;
    });
}

// Takes only the start and the channel from the selection. Its end is dropped, because the clip's
// length decides how far a paste reaches.
void Edit_Paste_Mnu_Click(int16_t Index)
{
    PasteRun(Index, [&](int32_t& P, int32_t& workChn) {
        int32_t to = 0;
        return SelectionForOperation(P, to, workChn, 1, PasteUndoName(Index));
    });
}

// Reads the clip first, then has the host make a document in its format, makes that the active one
// and fills it. A clip that cannot be read therefore leaves no empty window behind.
void Edit_PasteNew_Mnu_Click()
{
    // The braces are needed: with parentheses C++ would read this line as the declaration of a
    // function.
    CommandScope cmd{QString()};
    cmd.Run([&] {
        cmd.Busy();
        int32_t rate = 0, bits = 0, layout = 0, samples = 0;
        if (!ClipboardGetInfo(rate, bits, layout, samples))
            return false;
        List c1, c2;
        if (!ClipboardPasteWave(c1, c2, 0, 0, 0))
            return false;
        // The lists, not the record read a moment earlier, say how long the clip is.
        const int32_t slot = EditHost().NewDocument(rate, bits, layout, c1->WaveINos);
        // The host answers 0 when it made no document, so the slot is tested before Monks is
        // indexed with it.
        if (!MonkInUse(slot))
            return false;
        MonkRecord& r = Monks[size_t(slot)];
        ActiveMonkNo = slot;
        r.MouseMode = 0;
        r.MouseModeTemp = 0;
        // The slot may have no window; the samples are pasted all the same.
        if (r.EditorFrm) {
            r.EditorFrm->ShowFormatOnStatusBar();
            r.EditorFrm->setWindowTitle(r.FileName);
        }
        // A second scope is needed because the outer one began before the slot existed; this one
        // names the slot and covers the change to its samples.
        CommandScope edit(QString(), CommandScope::EditsSamples, slot);
        return edit.Run([&] {
            // The new document holds as many samples of silence as the clip is long, so replacing
            // from 1 covers all of it. Stereo fills both channels, anything else the left one.
            edit.Memo().WaveDataReplace(1, layout == 2 ? 0 : 1, c1.get(), c2.get(), QStringLiteral("Paste New File"),
                                        true);
            edit.Redraw();
            return true;
        });
    });
}

QString CopiedFileShownName(const QString& path)
{
    // Up to 37 characters are shown whole. A longer path is cut to 3 + 4 + 30 = 37, keeping its
    // start and the file name's end.
    if (path.size() < 38)
        return path;
    return path.left(3) + QStringLiteral(" .. ") + path.right(30);
}

// Loads the file into a scratch memo, collects its whole length and hands that to the private
// clipboard. The memo lives only as long as this command.
void CopyFileToClipboard(const QString& path)
{
    CommandScope cmd(QStringLiteral("Open Wave Error"));
    cmd.Run([&] {
        if (!IsAudioFileExt(path)) {
            MsgBox(QStringLiteral("Can not open this file type") + CRLF + CRLF
                       + QStringLiteral("If you know that audio data exists in this file,") + CRLF
                       + QStringLiteral("you can rename it to .raw type and try opening it."),
                   vbOKOnly);
            return false;
        }
        // Returns false so that a failing step can show the message and leave in one statement.
        const auto failed = [] {
            MsgBox(QStringLiteral("Copying failed"), vbOKOnly);
            return false;
        };
        // A folder, FIFO or device never reaches a reader: it could block or never end.
        QString why;
        // Opened only to learn whether it is an ordinary, readable file; the loaders below get the
        // path, not this descriptor.
        const int fd = sys::OpenOrdinaryFileForReading(path, 0, sys::NoSizeLimit, &why);
        if (fd < 0) {
            MsgBox(path + CRLF + QStringLiteral("can not be copied: ") + why, vbOKOnly);
            return failed();
        }
        ::close(fd);

        // An optional, so that the wait pointer can be ended before a message or the closing note
        // appears.
        std::optional<WaitCursor> wait(std::in_place);
        FileMemoClass scratch(WaveBlockMod::Default());
        OpenSaveClass reader(scratch.Store());
        // Three characters are compared, so the two-letter au is matched together with its dot. An
        // ending that none of the branches knows leaves loaded false and counts as a failed copy.
        const QString last3 = path.right(3).toLower();
        bool loaded = false;
        if (last3 == QLatin1String("wav"))
            loaded = reader.FileLoadWave(scratch, path);
        else if (last3 == QLatin1String("mp3"))
            loaded = reader.FileLoadMp3(scratch, path);
        else if (last3 == QLatin1String(".au"))
            loaded = reader.FileLoadAuSnd(scratch, path);
        else if (last3 == QLatin1String("raw") || last3 == QLatin1String("snd"))
            loaded = reader.FileLoadRaw(scratch, path);
        if (!loaded) {
            wait.reset();
            // A Cancel of the decoding wants nothing said.
            return reader.Cancelled ? false : failed();
        }
        const int32_t bits = scratch.WavFmtBits;
        const int32_t rate = scratch.WavFmtFreq;
        const int32_t length = scratch.WavWaveINos;
        const int32_t workChn = scratch.WavFmtChannel == 2 ? 0 : 1;
        List l, r;
        scratch.WaveCollectData(1, length, workChn, l, r);
        // The clip keeps the file's own depth and rate; nothing is converted here.
        if (!ClipboardCopyWave(workChn, bits, rate, l.get(), r.get())) {
            wait.reset();
            return failed();
        }
        wait.reset();
        CopiedFrm::ShowNote(QApplication::activeWindow(), CopiedFileShownName(path) + QStringLiteral(" is copied"),
                            QStringLiteral("Duration: ") + SecondsToTimeText(float(double(length) / double(rate)))
                                + QStringLiteral(", Samples: ") + QString::number(length));
        return true;
    });
}

void Edit_CopyFile_Mnu_Click()
{
    EditingHost::FileChoice choice;
    choice.title = QStringLiteral("Select a Wave file to Copy");
    choice.filter = QStringLiteral("Audio files (Wav, Mp3, Au, Raw, Snd)|*.wav;*.Mp3;*.au;*.raw;*.snd|Wave files "
                                   "(Wav)|*.Wav|Mp3 files (Mp3)|*.Mp3|(Sun/Next) Sound Clip (Au)|*.au|Raw Sound file "
                                   "(Raw, Snd)|*.raw;*.snd|All files (*.*)|*.*");
    choice.defaultExt = QStringLiteral("wav");
    choice.initDir = LastWaveDir;
    // 4100 is 0x1000 + 0x4: the file must exist and the read-only box is hidden.
    choice.flags = 4100;
    const ActiveDoc active = ActiveDocument();
    // With no active document fileName stays unset, and the dialog keeps the name it last held.
    if (active.slot)
        choice.fileName = active.rec->FileName;
    QString path;
    if (EditHost().ChooseFile(choice, path))
        CopyFileToClipboard(path);
}
