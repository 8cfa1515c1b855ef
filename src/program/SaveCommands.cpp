/*
 * Saves documents, selections, bookmarked parts and Wma exports, and wires the menu commands that
 * start them. The path is settled first, then playback is made to release its files, and last a
 * writer is picked by extension. SaveLocal is the one routine here that updates the document's
 * record, and it does so after a successful write; the other commands leave name, path and changed
 * marks alone. The common dialog is shared between the commands, so they fill in its fields before
 * showing it. InstallSaveCommands must run before the menu items respond, and it also gives editor
 * windows and bookmark code their way into saving.
 */
#include "program/SaveCommands.h"

#include "audio_io/DsPlayClass.h"
#include "bookmarks/BokMrkSavFrm.h"
#include "bookmarks/BookmarksServices.h"
#include "document/BookmarkSideFile.h"
#include "document/Monks.h"
#include "document/SettingsGlobals.h"
#include "editing/SelectionStep.h"
#include "editor_window/CommandScope.h"
#include "editor_window/EditorWindowServices.h"
#include "formats/OpenSaveClass.h"
#include "platform/Dialogs.h"
#include "platform/ReplaceFile.h"
#include "platform/WaitCursor.h"
#include "platform/WindowSizes.h"
#include "program/CommonDialog.h"
#include "program/DocumentSlots.h"
#include "program/FileCommands.h"
#include "program/ProgramEditorHost.h"
#include "program/ProgramServices.h"
#include "program/RecentFiles.h"
#include "shell/GuideMessages.h"
#include "shell/MotherFrm.h"
#include "storage/FileMemoClass.h"
#include "storage/STD1.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <iterator>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const CRLF = "\r\n";

// The order of these entries matters: SaveAsNameByFilter turns the 1-based number of the chosen
// one into an extension, so the two must change together.
const char* const SaveAsFilter =
    "Audio files (Wav, Mp3, Au, Raw, Snd)|*.wav;*.Mp3;*.au;*.raw;*.snd|Wave files (Wav)|*.Wav|Mp3 files "
    "(Mp3)|*.Mp3|(Sun/Next) Sound Clip (Au)|*.au|Raw Sound file (Snd)|*.snd|Raw Sound file (Raw)|*.raw|All files "
    "(*.*)|*.*";
// Raw and Snd share one entry here, so the numbers differ from SaveAsFilter's from entry 5 on.
// Names chosen with this filter go through BokMrkSavFrm::NameForFilter instead.
const char* const PartFilter =
    "Audio files (Wav, Mp3, Au, Raw, Snd)|*.wav;*.Mp3;*.au;*.raw;*.snd|Wave files (Wav)|*.Wav|Mp3 files "
    "(Mp3)|*.Mp3|(Sun/Next) Sound Clip (Au)|*.au|Raw Sound file (Raw, Snd)|*.raw;*.snd|All files (*.*)|*.*";
const char* const WmaFilter = "Windows media audio files (Wma)|*.Wma|All files (*.*)|*.*";

// The name an untitled document carries until it is saved.

// The file a save at path would replace, as the question names it: path as typed,
// or where this user's links on the way lead.
QString ReplacedBy(const ReplaceFile::Target& target, const QString& path)
{
    return target.LinksFollowed ? target.Path : path;
}

// Yes, No (ask again) or Cancel before replacing an existing file.
int AskReplace(const QString& path)
{
    return MsgBox(path + QStringLiteral(" already exists.") + QLatin1String(CRLF)
                      + QStringLiteral("Do you want to replace it?"),
                  vbYesNoCancel);
}

bool InGroup(gid_t gid)
{
    if (gid == ::getegid())
        return true;
    // The first getgroups call, with size 0, returns the number of groups, and the second fills
    // the list. A failure returns -1, which max turns into 0 so that it can't become a huge vector
    // size.
    std::vector<gid_t> groups(size_t(std::max(::getgroups(0, nullptr), 0)));
    if (!groups.empty())
        groups.resize(size_t(std::max(::getgroups(int(groups.size()), groups.data()), 0)));
    return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

// The write bit of the file's mode that applies to this user is off. The mode, not
// what the process may do: root may write any file, and a save would replace it.
bool ModeDeniesWriting(const QString& path)
{
    struct stat st {};
    // stat follows links, so the mode is that of the file a link leads to. A path that can't be
    // examined, or isn't a regular file, is not reported as read-only.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // Just one class of bits counts: owner first, then group, then others. For a file of mode 0464
    // owned by this user the owner's bit decides, so writing is denied although the group may
    // write.
    const mode_t bit = st.st_uid == ::geteuid() ? S_IWUSR : InGroup(st.st_gid) ? S_IWGRP : S_IWOTH;
    return (st.st_mode & bit) == 0;
}

// The lines a question before writing over path begins with, "" when none is
// needed: path is the document's own file (own), or another that exists.
QString ReplaceWarning(const QString& path, bool own, bool decodedOwn, int32_t bits)
{
    // A writable file of the document's own that was not decoded adds no line, and the empty
    // result lets the save go on without a question. For a decoded 16-bit one the lines say that
    // it was decoded and that it will be written as 16-bit PCM.
    QStringList lines;
    if (ModeDeniesWriting(path))
        lines << path + QStringLiteral(" is read-only.");
    else if (!own)
        lines << path + QStringLiteral(" already exists.");
    if (decodedOwn) {
        const QString format = QStringLiteral("%1-bit PCM").arg(bits);
        // The first line has to name the file; when a line above already does, this one can say
        // "It".
        if (lines.isEmpty())
            lines << path + QStringLiteral(" was decoded when it was opened.");
        else
            lines << QStringLiteral("It was decoded when it was opened.");
        lines << QStringLiteral("It will be written as ") + format + QStringLiteral(", and its original format will be lost.");
    }
    return lines.join(QLatin1String(CRLF));
}

int AskReplaceWith(const QString& warning, int buttons)
{
    return MsgBox(warning + QLatin1String(CRLF) + QStringLiteral("Do you want to replace it?"), buttons);
}

void ReleasePlayingFiles()
{
    // Called before writing, so that playback lets go of its files first. Without a play object or
    // a loaded Dll there is nothing to release.
    if (DsPlay && DsPlay->Dll)
        DsPlay->ReleasePlayingFiles(true);
}

// The part writer for the target's extension; false when none fits or it failed.
bool WritePart(OpenSaveClass& writer, FileMemoClass& memo, int32_t from, int32_t to, int32_t workChn,
               const QString& path)
{
    // Three characters cover all the extensions because the dot is included for the short one:
    // "talk.au" gives ".au".
    const QString last3 = path.right(3).toLower();
    if (last3 == QLatin1String("wav"))
        return writer.FileWriteWavePart(memo, from, to, workChn, path);
    if (last3 == QLatin1String("mp3"))
        return writer.FileWriteMp3Part(memo, from, to, workChn, path);
    if (last3 == QLatin1String(".au"))
        return writer.FileWriteAuSndPart(memo, from, to, workChn, path);
    if (last3 == QLatin1String("raw") || last3 == QLatin1String("snd"))
        return writer.FileWriteRawPart(memo, from, to, workChn, path);
    return false;
}

QString CountText(int32_t count)
{
    if (count == 1)
        return QStringLiteral("One file saved");
    if (count == 0)
        return QStringLiteral("No file is saved");
    return QString::number(count) + QStringLiteral(" part files are saved");
}

} // namespace

bool CommonDialogShowSave(CommonDialog& d, QWidget* parent)
{
    // A set answerDialog decides alone and no window is built, so it has to fill in FileName
    // itself.
    if (const auto& answer = program::Services().answerDialog)
        return answer(d);

    const QStringList filters = d.QtFilters();
    QFileDialog dialog(parent, d.DialogTitle, d.InitDir);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt asks about overwriting only when the caller sets the flag. SaveLocal and
    // Save_Selected_Mnu_Click leave it out and ask themselves, since the name they write can
    // differ from the one picked here.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !(d.Flags & OverwritePromptFlag));
    dialog.setNameFilters(filters);
    // FilterIndex counts from 1 and the list from 0. A number outside the list leaves Qt's own
    // preselection in place.
    if (d.FilterIndex >= 1 && d.FilterIndex <= filters.size())
        dialog.selectNameFilter(filters[d.FilterIndex - 1]);
    dialog.setDefaultSuffix(d.DefaultExt);
    if (!d.FileName.isEmpty())
        dialog.selectFile(d.FileName);
    SizeForNameSizeAndDate(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    d.FileName = dialog.selectedFiles().constFirst();
    const qsizetype chosen = filters.indexOf(dialog.selectedNameFilter());
    // Turned back into the 1-based number that the naming functions expect. If the selected filter
    // isn't in the list, the earlier number stays.
    if (chosen >= 0)
        d.FilterIndex = int32_t(chosen + 1);
    return true;
}

QString SaveAsNameByFilter(const QString& name, int32_t filterIndex)
{
    // Indexed by filter number, with 0 and 1 unused. Filters 1 and 7 name no single format, so
    // they keep a known audio extension and otherwise add ".wav".
    static const char* const extensions[] = {nullptr, nullptr, "wav", "mp3", "au", "snd", "raw"};
    if (filterIndex < 2 || filterIndex > 6)
        return IsAudioFileExt(name) ? name : name + QStringLiteral(".wav");
    QString out = name;
    // Only a known audio extension is replaced: with filter 2, "take.mp3" becomes "take.wav". Any
    // other ending counts as part of the name and the new extension is added after it.
    if (IsAudioFileExt(out))
        out.truncate(out.lastIndexOf(QLatin1Char('.')));
    return out + QLatin1Char('.') + QLatin1String(extensions[filterIndex]);
}

QString BookmarkNameForPath(const QString& name)
{
    QString out = name;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        // Of a run of dots all but the last are replaced, so ".." can't survive while a single dot
        // does. "a/b..c" becomes "a_b_.c"; the length never changes.
        const bool dotRun = c == QLatin1Char('.') && i + 1 < out.size() && out[i + 1] == QLatin1Char('.');
        if (c == QLatin1Char('/') || c.category() == QChar::Other_Control || dotRun)
            out[i] = QLatin1Char('_');
    }
    return out;
}

// Saves the whole document in slot MnkNo. SavInd of 1 forces the dialog; on return it is -1 if the
// save was cancelled or failed, and otherwise unchanged. False can also mean that the audio was
// written but the bookmark side file was not.
bool SaveLocal(int32_t& SavInd, int32_t MnkNo)
{
    CommandScope cmd(QStringLiteral("Save Error"), CommandScope::Plain, MnkNo);
    if (!cmd.HasDocument()) {
        SavInd = -1;
        return false;
    }
    MonkRecord& rec = cmd.Rec();
    FileMemoClass& memo = cmd.Memo();
    // An untitled document's default path may name a file it never wrote: that file
    // is never replaced without the user choosing it. A decoded one's file holds more
    // than the save writes: the user chooses where it goes, as for a new document.
    const bool untitled = rec.NeverWritten;
    const bool decoded = rec.SourceDecoded;

    const bool saved = cmd.Run([&] {
        QString path = rec.FilePath;
        QString title = rec.FileName;
        bool reusePrevious = true;
        // The dialog is skipped only for a document that has been written before, was not decoded,
        // and whose file still exists. In the other cases there is no file that may be rewritten
        // without asking.
        if (SavInd == 1 || untitled || decoded || rec.FilePath.trimmed().isEmpty() || !FileExists(rec.FilePath)) {
            reusePrevious = false;
            CommonDialog& d = CommonDialog1();
            d.InitDir = LastWaveDir;
            d.FileName = rec.FileName;
            d.Flags = CommonDialog::HideReadOnly | PathMustExistFlag;
            d.Filter = QLatin1String(SaveAsFilter);
            d.DefaultExt = QStringLiteral("wav");
            d.DialogTitle = QStringLiteral("Choose wave file name to save");
            for (;;) {
                if (!CommonDialogShowSave(d, MainWindow()))
                    return false;
                // The extension is settled before the checks below, so they look at the file that
                // will really be written, not at the name as typed.
                path = SaveAsNameByFilter(d.FileName, d.FilterIndex);
                title = QFileInfo(path).fileName();
                const ReplaceFile::Target target = ReplaceFile::Look(path);
                if (!target.Refusal.isEmpty()) {
                    MsgBox(target.Refusal);
                    // Back to the dialog, so a refused target costs the user only another choice.
                    continue;
                }
                // Two windows on one file: a save in either would replace the other's work.
                if (const int32_t holder = SlotHolding(path, MnkNo)) {
                    MsgBox(FileCommands::AlreadyOpenText(Monks[size_t(holder)].FilePath), vbOKOnly);
                    // Ends the save, unlike a refused target, which brings the dialog back.
                    return false;
                }
                if (!target.Exists)
                    break;
                // An untitled document never owns its default path, so an existing file there gets
                // the "already exists" question.
                const bool own = !untitled && SameFilePath(path, rec.FilePath);
                const QString warning =
                    ReplaceWarning(ReplacedBy(target, path), own, own && decoded, memo.WavFmtBits);
                if (warning.isEmpty())
                    break;
                // Yes goes on to write, No brings the dialog back, and Cancel or closing the box
                // gives up the save.
                const int answer = AskReplaceWith(warning, vbYesNoCancel);
                if (answer == vbYes)
                    break;
                if (answer != vbNo)
                    return false;
            }
        } else if (ModeDeniesWriting(path)) {
            // This save goes straight to the document's own file, with no dialog to return to, so
            // the question offers just Yes and No.
            if (AskReplaceWith(ReplaceWarning(path, true, false, memo.WavFmtBits), vbYesNo) != vbYes)
                return false;
        }
        LastWaveDir = QFileInfo(path).path();

        bool written = false;
        {
            // Lives until the end of this block, so the wait cursor is gone before the side file
            // step, which may have to tell the user of a failure.
            WaitCursor wait;
            ReleasePlayingFiles();
            OpenSaveClass writer(memo.Store());
            const QString last3 = path.right(3).toLower();
            // An extension that matches no branch leaves written false. For mp3 the last argument
            // is true only when the dialog was skipped and the document already has chosen mp3
            // parameters; a newly picked path passes false.
            if (last3 == QLatin1String("wav"))
                written = writer.FileWriteWave(memo, path);
            else if (last3 == QLatin1String("mp3"))
                written = writer.FileWriteMp3(memo, path, reusePrevious && rec.Mp3ParamsChosen);
            else if (last3 == QLatin1String(".au"))
                written = writer.FileWriteAuSnd(memo, path);
            else if (last3 == QLatin1String("raw") || last3 == QLatin1String("snd"))
                written = writer.FileWriteRaw(memo, path);
        }
        // Nothing in the record has changed up to here, so after a failed write the document keeps
        // its old name and path and its unsaved state.
        if (!written)
            return false;

        memo.DataChanged = false;
        rec.FileName = title;
        rec.FilePath = path;
        rec.NeverWritten = false;
        // The file now holds what the document holds, so the next plain save can go straight to it
        // without the dialog.
        rec.SourceDecoded = false;
        DocumentCaptionSet(MnkNo);
        bool sideFileDone = true;
        if (const auto& saveTimeLine = program::Services().saveTimeLine) {
            // The side file is named after the new path, so it follows the audio when that is
            // saved elsewhere. If it fails, the save counts as failed and the bookmarks stay
            // marked as changed, though the audio is already written.
            sideFileDone = saveTimeLine(BookmarkSideFileName(path), MnkNo);
            if (sideFileDone)
                rec.Bookmarks.Changed = false;
        }
        // Runs even when the side file failed, because the audio file exists by then.
        LastFilesUpdate(path);
        return sideFileDone;
    });
    if (!saved)
        SavInd = -1;
    return saved;
}

// Index is the menu item's number: 0 saves to the existing file where that is possible, and 1
// always shows the dialog.
void Save_Mnu_Click(int16_t Index)
{
    if (!MonkInUse(ActiveMonkNo))
        return;
    // The guide only informs; the save goes on afterwards at the document's own speed.
    if (TempoFor != 1.0)
        UserGuideShow(QStringLiteral("You adjusted tempo to play with a different speed, that is not a permanent "
                                     "change. To make permanent change of speed in the file being saved you need "
                                     "to use \"Effects - Change Speed\" Command."));
    int32_t savInd = Index;
    SaveLocal(savInd, ActiveMonkNo);
}

void Save_Selected_Mnu_Click()
{
    CommandScope cmd{QString()};
    if (!cmd.HasDocument())
        return;
    FileMemoClass& memo = cmd.Memo();
    cmd.Run([&] {
        int32_t from = 0, to = 0, workChn = 0;
        if (!SelectionForOperation(from, to, workChn, 2, QStringLiteral("Save Selected")))
            return false;
        // A selection keeps its numbers when an edit shortens the document.
        to = std::min(to, memo.WavWaveINos);
        // Positions count from 1. With 3000 left in the document, a selection of 1000 to 5000 is
        // saved as 1000 to 3000, while one starting at 4000 now lies past the end and is dropped.
        if (from < 1 || from > to)
            return false;

        CommonDialog& d = CommonDialog1();
        d.InitDir = LastSaveDir;
        d.Flags = CommonDialog::HideReadOnly;
        d.Filter = QLatin1String(PartFilter);
        d.DefaultExt = QStringLiteral("wav");
        // The dialog is shared, so a name left from an earlier save would otherwise be offered for
        // the selection.
        d.FileName.clear();
        d.DialogTitle = QStringLiteral("Select file name to to save selected");
        QString path;
        for (;;) {
            if (!CommonDialogShowSave(d, MainWindow()) || d.FileName.isEmpty())
                return false;
            // Named before the target is looked at, so the replace question concerns the file that
            // will be written.
            path = BokMrkSavFrm::NameForFilter(d.FileName, d.FilterIndex);
            const ReplaceFile::Target target = ReplaceFile::Look(path);
            if (!target.Refusal.isEmpty()) {
                MsgBox(target.Refusal);
                continue;
            }
            if (!target.Exists)
                break;
            const int answer = AskReplace(ReplacedBy(target, path));
            if (answer == vbYes)
                break;
            if (answer != vbNo)
                return false;
        }
        LastSaveDir = QFileInfo(path).path();

        // Comes after the last question, so no dialog or box opens while the command is marked
        // busy.
        cmd.Busy();
        ReleasePlayingFiles();
        OpenSaveClass writer(memo.Store());
        return WritePart(writer, memo, from, to, workChn, path);
    });
}

void Save_Bookmark_Mnu_Click()
{
    CommandScope cmd{QString()};
    if (!cmd.HasDocument())
        return;
    const int32_t slot = cmd.Doc().slot;
    cmd.Run([&] {
        if (Monks[size_t(slot)].Bookmarks.Count == 0) {
            MsgBox(QStringLiteral("No bookmark found") + QLatin1String(CRLF)
                   + QStringLiteral("Please add few bookmarks before using this command"));
            return false;
        }
        std::vector<bool> checked;
        QString prefix;
        {
            BokMrkSavFrm form(MainWindow());
            form.UpdateForm();
            form.exec();
            if (!form.OkClicked)
                return false;
            // Bookmarks count from 1 and form rows from 0, so checked[0] belongs to bookmark 1.
            // The ticks are copied out here because the form is gone after this block.
            for (int32_t i = 1; i <= Monks[size_t(slot)].Bookmarks.Count; ++i)
                checked.push_back(form.RowChecked(i - 1));
            prefix = form.PrefixText().trimmed();
        }
        MonkRecord& rec = Monks[size_t(slot)];
        if (prefix.isEmpty())
            prefix = rec.FileName;
        if (!IsAudioFileExt(prefix))
            prefix += QStringLiteral(".wav");
        // For "Talk.mp3" this gives ".mp3" and a base of "Talk". With the document in /music the
        // base becomes "/music/Talk", and a bookmark named "Intro" is written to
        // "/music/TalkIntro.mp3", with nothing put between prefix and name.
        const QString ext = prefix.mid(prefix.lastIndexOf(QLatin1Char('.'))).toLower();
        QString base = prefix.left(prefix.size() - ext.size());
        // A bare name goes beside the document, never into whatever the current folder is.
        if (QFileInfo(base).isRelative())
            base = QFileInfo(rec.FilePath).path() + QLatin1Char('/') + base;
        // The x stands in for a bookmark's name, which gives the folder where the parts belong.
        // The loop compares the folder of each part with it.
        const QString folder = QFileInfo(base + QLatin1Char('x')).path();

        cmd.Busy();
        ReleasePlayingFiles();
        const int32_t workChn = rec.FileMemo->WavFmtChannel == 2 ? 0 : 1;
        OpenSaveClass writer(rec.FileMemo->Store());
        int32_t count = 0;
        QStringList notWritten;
        // Both limits are needed: the ticks were taken earlier, and neither list may be read past
        // its end if the counts differ.
        for (int32_t i = 1; i <= rec.Bookmarks.Count && i <= int32_t(checked.size()); ++i) {
            if (!checked[size_t(i - 1)])
                continue;
            const BookmarkRec& b = rec.Bookmarks.Item(i);
            const QString path = base + BookmarkNameForPath(b.Name) + ext;
            // A part whose name would lead to another folder is not written but listed as not
            // saved. Neither that nor a failed write stops the remaining parts.
            const bool inFolder = QFileInfo(path).path() == folder;
            if (inFolder && WritePart(writer, *rec.FileMemo, b.MarkFrom, b.MarkTo, workChn, path))
                ++count;
            else
                notWritten.append(path);
        }
        QString report = CountText(count);
        if (!notWritten.isEmpty())
            report += QLatin1String(CRLF) + QLatin1String(CRLF) + QStringLiteral("Not saved:") + QLatin1String(CRLF)
                      + notWritten.join(QLatin1String(CRLF));
        MsgBox(report);
        // True even when some parts failed, since the report has already listed them.
        return true;
    });
}

void ExportWma_Mnu_Click()
{
    CommandScope cmd(QStringLiteral("Export to Wma Error"));
    if (!cmd.HasDocument())
        return;
    MonkRecord& rec = cmd.Rec();
    FileMemoClass& memo = cmd.Memo();
    // The lists differ at two rates: 11025 is allowed for mono only and 48000 for stereo only. A
    // mono document at 48000 is therefore turned away before any dialog opens, as is one with more
    // than two channels.
    static const int32_t monoRates[] = {8000, 11025, 16000, 22050, 32000, 44100};
    static const int32_t stereoRates[] = {8000, 16000, 22050, 32000, 44100, 48000};
    bool allowed = false;
    if (memo.WavFmtChannel == 1)
        allowed = std::find(std::begin(monoRates), std::end(monoRates), memo.WavFmtFreq) != std::end(monoRates);
    else if (memo.WavFmtChannel == 2)
        allowed = std::find(std::begin(stereoRates), std::end(stereoRates), memo.WavFmtFreq) != std::end(stereoRates);
    if (!allowed) {
        MsgBox(QStringLiteral("Only these formats are supported for exporting to Wma with wmaenc, which uses ffmpeg")
               + QLatin1String(CRLF) + QStringLiteral("44100Hz, 32000Hz, 22050Hz, 16000Hz, 8000Hz,")
               + QLatin1String(CRLF) + QStringLiteral("48000Hz (stereo only) and 11025Hz (mono only)")
               + QLatin1String(CRLF) + QStringLiteral("Please change the format to one of these and try again."));
        return;
    }
    cmd.Run([&] {
        QString proposed;
        if (!rec.FilePath.trimmed().isEmpty() && FileExists(rec.FilePath)) {
            // Only what follows the last dot is dropped: "/music/take.v2.wav" proposes
            // "/music/take.v2.wma". A path without a dot leaves the proposal empty.
            QStringList parts = rec.FilePath.split(QLatin1Char('.'));
            if (parts.size() >= 2) {
                parts.removeLast();
                proposed = parts.join(QLatin1Char('.')) + QStringLiteral(".wma");
            }
        }
        CommonDialog& d = CommonDialog1();
        d.InitDir = LastWaveDir;
        d.Flags = OverwritePromptFlag | CommonDialog::HideReadOnly | PathMustExistFlag;
        d.Filter = QLatin1String(WmaFilter);
        d.DefaultExt = QStringLiteral("wma");
        d.FileName = proposed;
        d.DialogTitle = QStringLiteral("Choose a Windows media file name to export to");
        if (!CommonDialogShowSave(d, MainWindow()))
            return false;
        QString path = d.FileName;
        // Another extension is kept and ".wma" added after it, so "song.wav" becomes
        // "song.wav.wma". The comparison ignores case, so "song.WMA" stays as it is.
        if (path.mid(path.lastIndexOf(QLatin1Char('.')) + 1).toLower() != QLatin1String("wma"))
            path += QStringLiteral(".wma");

        cmd.Busy();
        ReleasePlayingFiles();
        OpenSaveClass writer(memo.Store());
        return writer.FileWriteWma(memo, path, false);
    });
}

void InstallSaveCommands(MotherFrm* main)
{
    if (!main)
        return;
    const struct {
        const char* name;
        std::function<void()> run;
    } commands[] = {
        {"Save_Mnu(0)", [] { Save_Mnu_Click(0); }},
        {"Save_Mnu(1)", [] { Save_Mnu_Click(1); }},
        {"Save_Selected_Mnu", [] { Save_Selected_Mnu_Click(); }},
        {"Save_Bookmark_Mnu", [] { Save_Bookmark_Mnu_Click(); }},
        {"ExportWma_Mnu", [] { ExportWma_Mnu_Click(); }},
    };
    for (const auto& c : commands)
        WireCommand(*main, QLatin1String(c.name), c.run);

    // The host is a function-local static, so this pointer stays good while windows close and ask
    // for their saves.
    editor_window::Services().host = &ProgramEditorHost::Instance();
    // Lets bookmark code show the same save dialog without calling it directly. fileName goes in
    // as the proposal and comes back as the choice, while filterIndex only comes back; after a
    // cancel both keep the caller's values.
    bookmarks::Services().showSaveDialog = [](QWidget* parent, int32_t flags, const QString& initDir, const QString& filter,
                                      const QString& defaultExt, const QString& title, QString& fileName,
                                      int32_t& filterIndex) {
        CommonDialog& d = CommonDialog1();
        d.Flags = flags;
        d.InitDir = initDir;
        d.Filter = filter;
        d.DefaultExt = defaultExt;
        d.DialogTitle = title;
        d.FileName = fileName;
        if (!CommonDialogShowSave(d, parent))
            return false;
        fileName = d.FileName;
        filterIndex = d.FilterIndex;
        return true;
    };
}
