// The private clipboard and the paste commands, timed beside the same work done by
// cp and sox. Run by hand, never from ctest:
//
//   QT_QPA_PLATFORM=offscreen ./build/bin/clipboard_paste_bench            # 3 runs of each
//   QT_QPA_PLATFORM=offscreen ./build/bin/clipboard_paste_bench --runs 5
//
// 1. Pasting another instance's 30-minute stereo clip (that instance read its WAV in
//    place, so the descriptors name the WAV): every sample is copied into this
//    instance's store, beside `cp` of the WAV's bytes.
// 2. Mix of a 10-minute stereo clip into a 10-minute stereo document, beside
//    `sox -m` of the two files.
// 3. Multi-Insert of a one-second stereo clip 10,000 times (blocks only).
// The store has the editor's own budget for this machine. Needs about 1.5 GB free
// under $TMPDIR (else /tmp), all deleted at exit.

#include "BenchSupport.h"
#include "platform/PlatformServices.h"
#include "storage/StorageServices.h"

#include "document/Monks.h"
#include "editing/ClipFiles.h"
#include "editing/PasteOperations.h"
#include "editing/PrivateClipboard.h"
#include "formats/OpenSaveClass.h"
#include "platform/Dialogs.h"
#include "platform/System.h"
#include "program/DocumentSlots.h"
#include "program/StartUp.h"
#include "storage/BlockListDesc.h"
#include "storage/DiskSpace.h"
#include "storage/STD1.h"

#include <QApplication>
#include <QClipboard>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using bench::median;

using bench::scratchPath;

// The std::string form of a scratch path, for the argument lists of sox and cp. Qt calls use
// scratchPath instead.
std::string path(const char* name) { return bench::scratchFile(name); }

// Each figure printed is the median of this many runs.
int runs = 3;

// Multi-Insert's count; every box gets its default answer.
class Answers : public DialogResponder {
public:
    // Answers at once so that no box can block the run, and prints the text so that an unexpected
    // one is seen.
    int msgBox(const QString& text, int style, const QString&) override
    {
        std::fprintf(stderr, "box: %s\n", qPrintable(text));
        return MsgBoxDefaultAnswer(style);
    }
    // Whatever the prompt, the answer is 10000. The length check after the Multi-Insert relies on
    // this number, so the two must change together.
    std::optional<QString> inputBox(const QString&, const QString&, const QString&) override
    {
        return QStringLiteral("10000");
    }
};

// -D turns dithering off and -R keeps sox's random numbers the same from run to run, so the inputs
// are repeatable.
void sox(const std::vector<std::string>& args)
{
    std::vector<std::string> all{"sox", "-D", "-R"};
    all.insert(all.end(), args.begin(), args.end());
    if (bench::runQuiet(all) != 0)
        throw std::runtime_error("sox failed");
}

// The ratio is our time over the other program's, so below 1 means ours is faster.
void report(const char* what, const std::vector<double>& ours, const char* otherName, const std::vector<double>& other)
{
    std::printf("%s\n  ours %8.3f s   %-28s %8.3f s   ours / theirs %.2f\n", what, median(ours), otherName,
                median(other), median(ours) / median(other));
}

// Plays both instances in one process. A second store loads the WAV and leaves its block
// descriptors in its own folder, then the clipboard text names that folder and the paste has to
// fetch the samples from there.
void pasteForeign()
{
    // Another instance: its own store and folder, the WAV read in place there.
    sox({"-r", "44100", "-c", "2", "-n", "-b", "16", path("src/long.wav"), "synth", "1800", "sine", "440", "sine",
         "661"});
    // Must outlive doc, whose blocks live in it, and so is declared first.
    WaveBlockMod theirs;
    theirs.SetWorkDir(scratchPath(QStringLiteral("other")));
    theirs.SetMemorySizeToUse(WaveBlockMod::Default().MemorySizeToUse());
    FileMemoClass doc(theirs);
    if (!OpenSaveClass(theirs).FileLoadWave(doc, scratchPath(QStringLiteral("src/long.wav"))))
        throw std::runtime_error("the other instance could not read the WAV");
    // Each channel's block list is flattened to integers, the form in which it is written to the
    // clip files.
    const std::vector<int32_t> left = BlockListEncode(theirs, doc.BlocksL());
    const std::vector<int32_t> right = BlockListEncode(theirs, doc.BlocksR());
    const QString folder = scratchPath(QStringLiteral("other"));
    // Both files are prepared before either is committed, and both are committed before the
    // clipboard text points at them.
    ClipFileAside l(folder, QLatin1String(ClipFileLeft), left);
    ClipFileAside r(folder, QLatin1String(ClipFileRight), right);
    l.Commit();
    r.Commit();
    bench::warm(scratchPath(QStringLiteral("src/long.wav")));

    std::vector<double> ours, cp;
    // The text carries the sample count, here 1800 x 44,100 = 79,380,000, then the id and the
    // folder. The folder is filled in last so that a percent sign in its path can't be taken for a
    // placeholder by a later arg().
    for (int i = 0; i < runs; ++i) {
        // A new id each time: the clip is read again.
        QGuiApplication::clipboard()->setText(QStringLiteral("SonveraWaveEditorClip,2,%1,16,44100,ClipPointer:%2,%3")
                                                  .arg(doc.WavWaveINos)
                                                  .arg(100 + i)
                                                  .arg(folder));
        ::sync();
        // The sync just before this gets earlier writes out of the way, so they don't slow the
        // timed paste.
        std::unique_ptr<BlockCarrBuffClass> bl, br;
        // The length is checked as well as the result, so a partial paste can't pass as a fast
        // one.
        ours.push_back(bench::wallSeconds([&] {
            if (!ClipboardPasteWave(bl, br, 0, 44100, 16) || bl->WaveINos != doc.WavWaveINos)
                throw std::runtime_error("the paste failed");
        }));
        // The pasted blocks and the clipboard's hold are given up before the next measurement, so
        // rounds don't pile up samples in the store.
        bl.reset();
        br.reset();
        ClipboardReleaseOwn();
        ::sync();
        // The sync is part of the timed work, so cp's figure includes getting its data to disk.
        cp.push_back(bench::wallSeconds([&] {
            if (bench::runQuiet({"cp", path("src/long.wav"), path("out/copy.wav")}) != 0)
                throw std::runtime_error("cp failed");
            ::sync();
        }));
        // Removed each round so that cp creates a new file every time and only one copy takes up
        // space.
        QFile::remove(scratchPath(QStringLiteral("out/copy.wav")));
    }
    report("another instance's 30-minute stereo clip pasted (every sample copied in)", ours, "cp of the WAV + sync",
           cp);
    // The other instance reads its samples from this WAV in place, so it can go only after the
    // last paste.
    QFile::remove(scratchPath(QStringLiteral("src/long.wav")));
}

// Opens two documents, one as the source of the clip and one to paste into, and undoes each paste
// so that every run starts from the same document.
void mixAndMultiInsert()
{
    // Both files last 600 s, or 26,460,000 frames, so the mix covers the whole document.
    sox({"-r", "44100", "-c", "2", "-n", "-b", "16", path("src/a.wav"), "synth", "600", "sine", "440", "sine", "661"});
    sox({"-r", "44100", "-c", "2", "-n", "-b", "16", path("src/b.wav"), "synth", "600", "square", "90", "sine",
         "3000"});
    const int32_t clipSlot = WindowNewFile(0);
    const int32_t slot = WindowNewFile(0);
    if (!WindowOpenFile(scratchPath(QStringLiteral("src")), QStringLiteral("b.wav"), clipSlot)
        || !WindowOpenFile(scratchPath(QStringLiteral("src")), QStringLiteral("a.wav"), slot))
        throw std::runtime_error("the WAV files could not be opened");
    FileMemoClass& clipDoc = *Monks[size_t(clipSlot)].FileMemo;
    FileMemoClass& doc = *Monks[size_t(slot)].FileMemo;
    std::unique_ptr<BlockCarrBuffClass> l, r;
    // Positions count from 1, so this range is the whole clip document. The collected channels are
    // then put on the private clipboard.
    clipDoc.WaveCollectData(1, clipDoc.WavWaveINos, 0, l, r);
    if (!ClipboardCopyWave(0, 16, 44100, l.get(), r.get()))
        throw std::runtime_error("the copy failed");
    // The paste commands work on the active document, so this has to name the target and not the
    // clip's source.
    ActiveMonkNo = slot;

    std::vector<double> ours, theirs;
    for (int i = 0; i < runs; ++i) {
        ::sync();
        ours.push_back(bench::wallSeconds([&] { PasteIntoActiveAt(4, 1, 0); }));
        // The paste call hands back no result here, so the newest undo step is what proves that
        // the mix took place.
        if (doc.UndoNameNewest() != QLatin1String("Paste Mix"))
            throw std::runtime_error("the mix did not happen");
        // Without this the next run would mix the clip into an already mixed document.
        doc.Undo();
        ::sync();
        theirs.push_back(bench::wallSeconds([&] {
            if (bench::runQuiet({"sox", "-m", path("src/a.wav"), path("src/b.wav"), path("out/mix.wav")}) != 0)
                throw std::runtime_error("sox -m failed");
        }));
        QFile::remove(scratchPath(QStringLiteral("out/mix.wav")));
    }
    report("Mix of 10 minutes of stereo", ours, "sox -m a.wav b.wav out.wav", theirs);

    // One second of the clip, inserted 10,000 times.
    clipDoc.WaveCollectData(1, 44100, 0, l, r);
    // Replaces the 10-minute clip with its first 44,100 samples.
    if (!ClipboardCopyWave(0, 16, 44100, l.get(), r.get()))
        throw std::runtime_error("the copy failed");
    std::vector<double> multi;
    size_t blocks = 0;
    for (int i = 0; i < runs; ++i) {
        // The growth is measured from here: 10,000 x 44,100 adds 441,000,000 samples, and with the
        // document's own 26,460,000 the total still fits an int32_t.
        const int32_t before = doc.WavWaveINos;
        multi.push_back(bench::wallSeconds([&] { PasteIntoActiveAt(3, 1000, 0); }));
        if (doc.WavWaveINos != before + 10000 * 44100)
            throw std::runtime_error("the multi-insert did not happen");
        // Read before the undo, which takes the inserted blocks out again.
        blocks = doc.BlocksL().size();
        doc.Undo();
    }
    std::printf("Multi-Insert of 1 s of stereo x 10,000 (%zu blocks a channel after it)\n  ours %8.3f s\n", blocks,
                median(multi));
}

// Sets up folders, store and budget as the editor would, then runs the measurements. The settings
// must be in place before the first document is opened.
int run()
{
    const QString root = bench::makeScratch("clipboard_paste_bench", {"work", "src", "out", "other"});
    bench::needSox();
    // Set before the store is given its work folder, which is taken from it.
    AppTmpDir = scratchPath(QStringLiteral("work"));
    TempRootDir = root;
    WaveBlockMod::Default().SetWorkDir(AppTmpDir);
    // The budget follows this machine's memory, and pasteForeign gives the same one to its second
    // store.
    WaveBlockMod::Default().SetMemorySizeToUse(MemorySizeFor(sys::PhysicalMemoryBytes()));
    // Reports 2^50 bytes free whatever the disk holds, so the timings don't depend on the real
    // free space.
    storage::Services().diskFreeSpace = [] { return int64_t(1) << 50; };
    std::printf("under %s; budget %.0f MiB, block size %d samples; medians of %d runs\n\n", qPrintable(root),
                double(WaveBlockMod::Default().MemorySizeToUse()) / 1048576.0, WaveBlockMod::Default().BlockSize(),
                runs);
    pasteForeign();
    mixAndMultiInsert();
    // The changed mark is cleared first so that the documents close as unchanged ones.
    for (int32_t n : MonksInUse()) {
        Monks[size_t(n)].FileMemo->DataChanged = false;
        DocumentWindowClose(n);
    }
    ClipboardReleaseOwn();
    return 0;
}

} // namespace

// The scratch folder is removed whether run() returns or throws; an exception gives exit code 1.
int main(int argc, char** argv)
{
    // The count is the argument after --runs. It is raised to at least 1, so 0 or text that is not
    // a number still gives one run and a median.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
    // Has to come before the QApplication, because Qt chooses its platform plugin when that is
    // constructed.
    bench::preferOffscreen();
    QApplication app(argc, argv);
    Answers answers;
    // Only the address is stored, so answers must live until run() is finished, and it is
    // installed before anything can open a box.
    platform::Services().dialogs = &answers;
    try {
        const int code = run();
        bench::removeScratch();
        return code;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "clipboard_paste_bench: %s\n", e.what());
        bench::removeScratch();
        return 1;
    }
}
