// The private clipboard. Our own clip lives in ClipBufL/ClipBufR with its id; the
// record on the system clipboard says whose clip is current, and another instance's
// clip is rebuilt from its two descriptor files, its samples copied into this
// instance's store so nothing of the other instance is ever held.

#include "editing/PrivateClipboard.h"

#include "editing/ClipFiles.h"
#include "editing/ClipboardRecord.h"

#include "platform/Dialogs.h"
#include "platform/HeldFolder.h"
#include "platform/PrivateFolders.h"
#include "storage/BlockListDesc.h"
#include "storage/BlockListReader.h"
#include "storage/BlockListWriter.h"
#include "storage/DiskSpace.h"
#include "storage/Numbers.h"
#include "storage/Progress.h"
#include "storage/STD1.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>

#include <algorithm>
#include <random>

namespace {

const char* const InvalidRecordText = "No Waveform found (or invalid data) in Clipboard";
const char* const InvalidRecordTitle = "Get Wave Form from Clipboard Failed";
const char* const PasteErrorTitle = "Get Wave Form from ClipBoard Failed";
const char* const CopyErrorTitle = "Error Copying";

constexpr int32_t MaxClipId = 16000000;
constexpr int32_t ConvertChunk = 65536;

struct ClipState {
    std::unique_ptr<BlockCarrBuffClass> bufL; // ClipBufL
    std::unique_ptr<BlockCarrBuffClass> bufR; // ClipBufR
    int32_t id = 0;                           // ClipId
    QString ownFolder;                        // where this instance last wrote its clip files
};

// Never destroyed: the lists must not outlive the store at the program's end.
ClipState& State()
{
    static ClipState* s = new ClipState;
    return *s;
}

[[noreturn]] void Fail(const QString& text) { throw std::runtime_error(text.toStdString()); }

QClipboard* SystemClipboard()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    return QGuiApplication::clipboard();
}

QString ClipboardText()
{
    QClipboard* c = SystemClipboard();
    return c ? c->text() : QString();
}

void InvalidRecordBox() { MsgBox(QLatin1String(InvalidRecordText), vbOKOnly, QLatin1String(InvalidRecordTitle)); }

int32_t NewClipId(int32_t current)
{
    std::random_device device;
    std::uniform_int_distribution<int32_t> pick(1, MaxClipId);
    int32_t id;
    do
        id = pick(device);
    while (id == current);
    return id;
}

// The clip's own lists hold no memory: every block lies in a file (or is
// silence), so a paste copies block numbers, never samples.
void MoveToFiles(BlockCarrBuffClass& list)
{
    for (const int32_t b : list.BuffBlocksGet())
        list.Store().BlockMoveToFile(b);
}

// A list of the source's blocks, each living in a file (or silence), so a
// descriptor can name it.
std::unique_ptr<BlockCarrBuffClass> ClipListOf(BlockCarrBuffClass& source)
{
    WaveBlockMod& store = source.Store();
    for (const int32_t b : source.BuffBlocksGet())
        if (store.Block(b).Type != BlkSilence)
            store.BlockWriteToFile(b);
    auto list = std::make_unique<BlockCarrBuffClass>(store);
    list->BuffBlocksPutFresh(source.BuffBlocksGetCopy());
    MoveToFiles(*list);
    return list;
}

std::unique_ptr<BlockCarrBuffClass> CopyOf(BlockCarrBuffClass& list)
{
    auto copy = std::make_unique<BlockCarrBuffClass>(list.Store());
    copy->BuffBlocksPutFresh(list.BuffBlocksGetCopy());
    return copy;
}

// The samples of list in another bit depth: 8 to 16 bits times 255; 16 to 8 bits
// divided by 256, rounded half to even, 128 kept as 127.
std::unique_ptr<BlockCarrBuffClass> Converted(BlockCarrBuffClass& list, int32_t fromBits, int32_t toBits)
{
    BlockListReader reader(list);
    BlockListWriter writer(list.Store());
    std::vector<int16_t> chunk(size_t(std::min(ConvertChunk, std::max(list.WaveINos, 1))));
    for (int64_t from = 1; from <= list.WaveINos; from += ConvertChunk) {
        const int32_t n = int32_t(std::min<int64_t>(ConvertChunk, list.WaveINos - from + 1));
        reader.Read(int32_t(from), int32_t(from + n - 1), chunk.data());
        for (int32_t i = 0; i < n; ++i) {
            int16_t& v = chunk[size_t(i)];
            if (fromBits == 8 && toBits == 16)
                v = int16_t(std::clamp(v * 255, -32768, 32767)); // a foreign file may hold more than 8 bits
            else
                v = int16_t(std::min(127.0, RoundHalfEven(v / 256.0)));
        }
        writer.Append(chunk.data(), n);
    }
    return writer.Finish();
}

[[noreturn]] void FailUnlike(const ClipboardRecord& rec, const char* name)
{
    Fail(QStringLiteral("The clip file %1/%2 does not describe the %3 samples the clipboard record names")
             .arg(rec.Folder, QLatin1String(name))
             .arg(rec.Samples));
}

// The descriptor in file name of the record's folder, checked whole (its files'
// sizes too) without reading a sample: it must hold exactly the record's samples.
void Checked(DescWords& desc, const ClipboardRecord& rec, const char* name)
{
    QString why;
    const auto samples = BlockListCopyCheck(desc, &why);
    if (!samples)
        Fail(QStringLiteral("The clip file %1/%2 can not be used: %3").arg(rec.Folder, QLatin1String(name), why));
    if (*samples != rec.Samples)
        FailUnlike(rec, name);
}

// One list of a checked descriptor, copied into store.
std::unique_ptr<BlockCarrBuffClass> Decoded(WaveBlockMod& store, DescWords& desc, const ClipboardRecord& rec,
                                            const char* name)
{
    QString why;
    const auto blocks = BlockListDecode(store, desc, true, &why);
    if (!blocks)
        Fail(QStringLiteral("The clip file %1/%2 can not be used: %3").arg(rec.Folder, QLatin1String(name), why));
    auto list = std::make_unique<BlockCarrBuffClass>(store);
    list->BuffBlocksPutFresh(*blocks);
    const std::string tiling = list->CheckTiling();
    if (!tiling.empty() || list->WaveINos != rec.Samples)
        FailUnlike(rec, name);
    return list;
}

// Rebuilds the instance's lists from the record's files; false when the disk
// check declined. Faults throw with their description.
bool ClipListsRead(const ClipboardRecord& rec, ClipState& s)
{
    WaveBlockMod& store = WaveBlockMod::Default();
    if (!DiskSpaceCheck((rec.Layout == 2 ? 4 : 2) * int64_t(rec.Samples), store))
        return false;
    ClipFolderCheck(rec.Folder);
    const QString base = rec.Folder + QLatin1Char('/');
    // Both files are checked before any sample is read; neither is held whole.
    ClipFile left(base + QLatin1String(ClipFileLeft));
    ClipFile right(base + QLatin1String(ClipFileRight));
    if (rec.Layout == 1 && right.Size() != 1) // the single word 0
        Fail(QStringLiteral("The clip file %1%2 of a one-channel clip does not hold the single 0")
                 .arg(base, QLatin1String(ClipFileRight)));
    Checked(left, rec, ClipFileLeft);
    if (rec.Layout == 2)
        Checked(right, rec, ClipFileRight);
    auto bufL = Decoded(store, left, rec, ClipFileLeft);
    auto bufR = rec.Layout == 2 ? Decoded(store, right, rec, ClipFileRight) : nullptr;
    MoveToFiles(*bufL);
    if (bufR)
        MoveToFiles(*bufR);
    s.bufL = std::move(bufL);
    s.bufR = std::move(bufR);
    return true;
}

} // namespace

bool ClipboardCopyWave(int32_t WorkChn, int32_t Bits, int32_t Rate, BlockCarrBuffClass* BuffL,
                       BlockCarrBuffClass* BuffR)
{
    try {
        BlockCarrBuffClass* first = WorkChn == 2 ? BuffR : BuffL;
        BlockCarrBuffClass* second = WorkChn == 0 ? BuffR : nullptr;
        if (!first || (WorkChn == 0 && !second) || first->WaveINos < 1)
            Fail(QStringLiteral("There are no samples to copy"));
        if (second && second->WaveINos != first->WaveINos)
            Fail(QStringLiteral("The two channels to copy differ in length"));
        WaveBlockMod& store = first->Store();
        const int64_t bytes = 2 * int64_t(first->WaveINos) + (second ? 2 * int64_t(second->WaveINos) : 0);
        if (!DiskSpaceCheck(bytes, store))
            return false;

        const QString folder = AppTmpDir;
        if (folder.isEmpty())
            Fail(QStringLiteral("There is no work folder for the clip files"));
        if (folder.contains(QLatin1Char(',')))
            Fail(QStringLiteral("The work folder %1 holds a comma, which the clipboard record can not carry")
                     .arg(folder));
        if (const QString fault = sys::WorkFolderFault(folder); !fault.isEmpty())
            Fail(fault);

        // Built aside: until both files are in place the previous clip stays whole.
        auto newL = ClipListOf(*first);
        auto newR = second ? ClipListOf(*second) : nullptr;
        const std::vector<int32_t> descL = BlockListEncode(store, newL->BuffBlocksGet());
        const std::vector<int32_t> descR = newR ? BlockListEncode(store, newR->BuffBlocksGet())
                                                : std::vector<int32_t>{0};
        if (descL.empty() || descR.empty())
            return false; // the encoder has said why
        ClipFileAside left(folder, QLatin1String(ClipFileLeft), descL);
        ClipFileAside right(folder, QLatin1String(ClipFileRight), descR);
        left.Commit();
        right.Commit();

        ClipState& s = State();
        s.bufL = std::move(newL);
        s.bufR = std::move(newR);
        s.id = NewClipId(s.id);
        s.ownFolder = folder;

        ClipboardRecord rec;
        rec.Layout = second ? 2 : 1;
        rec.Samples = s.bufL->WaveINos;
        rec.Bits = Bits;
        rec.Rate = Rate;
        rec.Id = s.id;
        rec.Folder = folder;
        if (QClipboard* c = SystemClipboard()) {
            c->clear();
            c->setText(rec.Text());
        }
        return true;
    } catch (const std::exception& e) {
        MsgBox(QString::fromUtf8(e.what()), vbOKOnly, QLatin1String(CopyErrorTitle));
        return false;
    }
}

bool ClipboardPasteWave(std::unique_ptr<BlockCarrBuffClass>& BuffL, std::unique_ptr<BlockCarrBuffClass>& BuffR,
                        int32_t WorkChn, int32_t RefRate, int32_t RefBits)
{
    // Every box below is shown with the progress window hidden: it must not stay
    // listed beside a refusal.
    progress::Scope shown(ProgressColorRead);
    BuffL.reset();
    BuffR.reset();
    try {
        const auto rec = ClipboardRecord::Parse(ClipboardText());
        if (!rec) {
            progress::Hide();
            InvalidRecordBox();
            return false;
        }
        if (RefRate != 0 && rec->Rate != RefRate) {
            const QString crlf = QStringLiteral("\r\n");
            const QString question = QStringLiteral("The sampling rate of the audio found in clipboard is different")
                                   + crlf + rec->RateText + QStringLiteral(" Hz") + crlf
                                   + QStringLiteral("This will be pasted with different pitch and duration") + crlf
                                   + QStringLiteral("It is recommended to make the formats same before copying")
                                   + crlf + QStringLiteral("Do you wish to proceed any way?");
            progress::Hide();
            if (MsgBox(question, vbYesNo) != vbYes) {
                InvalidRecordBox();
                return false;
            }
            progress::Show(ProgressColorRead);
        }

        ClipState& s = State();
        if (rec->Id == 0 || rec->Id != s.id || !s.bufL || (rec->Layout == 2 && !s.bufR)) {
            s.id = 0;
            s.bufL.reset();
            s.bufR.reset();
            if (!ClipListsRead(*rec, s))
                return false;
            s.id = rec->Id;
        }

        if (rec->Layout == 2) {
            BuffL = CopyOf(*s.bufL);
            BuffR = CopyOf(*s.bufR);
        } else {
            if (WorkChn != 2)
                BuffL = CopyOf(*s.bufL);
            if (WorkChn != 1)
                BuffR = CopyOf(*s.bufL);
        }

        if ((rec->Bits == 8 && RefBits == 16) || (rec->Bits == 16 && RefBits == 8)) {
            if (WorkChn != 2)
                BuffL = Converted(*BuffL, rec->Bits, RefBits);
            if (WorkChn != 1)
                BuffR = Converted(*BuffR, rec->Bits, RefBits);
        }
        return true;
    } catch (const std::exception& e) {
        BuffL.reset();
        BuffR.reset();
        progress::Hide();
        MsgBox(QString::fromUtf8(e.what()), vbOKOnly, QLatin1String(PasteErrorTitle));
        return false;
    }
}

bool ClipboardGetInfo(int32_t& Rate, int32_t& Bits, int32_t& Layout, int32_t& Samples)
{
    try {
        const auto rec = ClipboardRecord::Parse(ClipboardText());
        if (!rec) {
            InvalidRecordBox();
            return false;
        }
        Rate = rec->Rate;
        Bits = rec->Bits;
        Layout = rec->Layout;
        Samples = rec->Samples;
        return true;
    } catch (const std::exception& e) {
        MsgBox(QString::fromUtf8(e.what()), vbOKOnly, QLatin1String(PasteErrorTitle));
        return false;
    }
}

void ClipboardReleaseOwn()
{
    ClipState& s = State();
    if (QClipboard* c = SystemClipboard()) {
        const auto id = ClipboardRecord::IdOf(c->text());
        if (id && s.id != 0 && *id == s.id)
            c->clear();
    }
    s.id = 0;
    s.bufL.reset();
    s.bufR.reset();
    if (!s.ownFolder.isEmpty()) {
        for (const char* name : {ClipFileLeft, ClipFileRight})
            sys::UnlinkAt(s.ownFolder + QLatin1Char('/') + QLatin1String(name));
        s.ownFolder.clear();
    }
}
