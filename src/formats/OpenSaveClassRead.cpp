// The pieces the three readers share: the file read, the ways a read ends, the cutting
// into blocks and the sample count.

#include "formats/OpenSaveClassRead.h"

#include "storage/BlockCarrBuffClass.h"
#include "storage/Numbers.h"

#include <QStringList>

#include <utility>

namespace readers {

// A reader calls SameStoreCheck before it opens its file, SampleCount once the header's fields
// have passed their checks, and InsertLoaded last, when the blocks are cut. InsertLoaded alone
// changes the document; the rest compute a value, show a message or throw. SampleCount and
// SamplesPerBlock divide by the frame size without testing it, so the channel and bit checks have
// to come first.
QString ErrorLoadingTitle(const QString& path) { return QStringLiteral("Error Loading ") + path; }

QString Lines(std::initializer_list<QString> lines)
{
    QStringList l(lines);
    return l.join(QLatin1Char('\n'));
}

QString ErrnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

int64_t SamplesPerBlock(const OpenSaveClass& os, int32_t bitsRead, int32_t channels)
{
    const int64_t bytes = 2 * int64_t(os.BlockSize);
    // At least 1, because CutBlocks advances by this length and would loop forever on 0. 16-bit
    // stereo with a BlockSize of 65536 gives 131072 / 4 = 32768.
    return std::max<int64_t>(1, bytes / (bitsRead / 8 * channels));
}

namespace {

// The size message shown when the header claims more samples than the file holds.
void SizeMessage(int64_t declared, int64_t holds, int32_t rate)
{
    const auto seconds = [rate](int64_t n) { return QString::number(double(float(n) / float(rate)), 'f', 3); };
    MsgBox(Lines({QStringLiteral("Header shows that the size of audio is"),
                  QString::number(declared) + QStringLiteral(" Samples (") + seconds(declared) + QStringLiteral(" Seconds)"),
                  QStringLiteral("But as per the size of the file it will be"),
                  QString::number(holds) + QStringLiteral(" Samples (") + seconds(holds) + QStringLiteral(" Seconds)")}));
}

} // namespace

int64_t SampleCount(uint32_t declaredBytes, int64_t dataStart0, int64_t length, int32_t bytesPerFrame, int32_t rate)
{
    // Whole frames only: 1003 bytes of 4-byte frames hold 250.
    const int64_t holds = length > dataStart0 ? (length - dataStart0) / bytesPerFrame : 0;
    if (holds < 1)
        return 0;
    if (declaredBytes == 0 || declaredBytes == 0xFFFFFFFFu)
        return holds;
    // A claim under half a frame rounds to 0, so callers still test the result.
    const int64_t declared = int64_t(RoundHalfEven(double(declaredBytes) / bytesPerFrame));
    if (declared > holds) {
        SizeMessage(declared, holds, rate);
        return holds;
    }
    return declared;
}

void InsertLoaded(FileMemoClass& doc, WaveBlockMod& store, Load& load, bool stereo)
{
    BlockCarrBuffClass listL(store);
    BlockCarrBuffClass listR(store);
    // The exchange empties the load's list, so its destructor no longer releases blocks that now
    // belong to listL.
    listL.BuffBlocksPutFresh(std::exchange(load.left, {}));
    if (stereo)
        listR.BuffBlocksPutFresh(std::exchange(load.right, {}));
    load.file.Close();
    // Turns undo back on even when the insert throws.
    struct UndoOff {
        FileMemoClass& d;
        ~UndoOff() { d.SwitchUndoOff = false; }
    } undoOff{doc};
    doc.SwitchUndoOff = true;
    doc.WaveDataInsert(1, stereo ? 0 : 1, &listL, stereo ? &listR : nullptr, QString(), true);
    doc.SwitchUndoOff = false;
    doc.DataChanged = false;
}

void SameStoreCheck(const OpenSaveClass& os, const FileMemoClass& doc)
{
    // Block numbers mean something only within their own store. The readers catch this throw and
    // show it as a message.
    if (&os.Store() != &doc.Store())
        throw std::logic_error("the reader and the document use different block stores");
}

} // namespace readers
