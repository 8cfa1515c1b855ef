// A sox-made WAV read in place, edited through the document store and saved: the
// file written holds, sample for sample, what sox makes of the same edits. The edits
// load nothing and never touch the source file.

#include "formats/OpenSaveClass.h"
#include "platform/ServicesOverride.h"
#include "storage/StorageServices.h"

#include "storage/DiskSpace.h"
#include "storage/FileMemoClass.h"

#include "../support/RawFiles.h"
#include "../support/TempStore.h"

#include <QCryptographicHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Samples = std::vector<int16_t>;

QString q(const char* s) { return QString::fromUtf8(s); }
// The s suffix makes sox take the number as a count of samples per channel instead of seconds, so
// that the cuts land on exact frames.
QString frames(int n) { return QString::number(n) + q("s"); }

// -D turns off sox's dither. Without it sox may add noise when it writes 16-bit data, and the
// comparison sample for sample would fail.
bool sox(const QStringList& args) { return RunTool(q("sox"), QStringList{q("-D")} + args); }

// Every sample of a WAV as sox reads it, channels interleaved.
Samples soxSamples(const QString& wav)
{
    QByteArray raw;
    EXPECT_TRUE(RunTool(q("sox"), {q("-D"), wav, q("-t"), q("raw"), q("-e"), q("signed-integer"), q("-b"), q("16"),
                                   q("-L"), q("-")},
                        &raw));
    return Int16sOf(raw);
}

QString soxInfo(const char* what, const QString& wav)
{
    QByteArray out;
    EXPECT_TRUE(RunTool(q("sox"), {q("--i"), q(what), wav}, &out));
    return QString::fromUtf8(out.trimmed());
}

QByteArray hashOf(const QString& path)
{
    return QCryptographicHash::hash(ReadAllBytes(path), QCryptographicHash::Sha256);
}

// Adds one for each block of the given kind in the lists of both channels; the comparison gives 0
// or 1.
int blocksOfKind(FileMemoClass& d, int32_t kind)
{
    int n = 0;
    for (const auto* list : {&d.BlocksL(), &d.BlocksR()})
        for (int32_t b : *list)
            n += d.Store().Block(b).Type == kind;
    return n;
}

enum class SaveTo { NewFile, NewFileAfterRelease, TheSource };

// The machine's free space is not what this test is about.
struct PlentyOfSpace {
    // The services member is initialised before this body runs, although it is declared below it,
    // so the override is in place when the function is replaced. 2^50 bytes is far more than any
    // file made here.
    PlentyOfSpace() { services->diskFreeSpace = [] { return int64_t(1) << 50; }; }
    ServicesOverride<StorageServices> services{storage::Services()};
};

// The same three edits are made twice, on the document and by sox on files, and the saved result
// is compared with sox's. Positions in the document count from 1 while sox's trim skips a number
// of frames, so position p in an edit becomes p - 1 frames for sox.
TEST(InPlaceEdits, SavedEditsMatchTheSameEditsMadeBySox)
{
    PlentyOfSpace space;
    for (SaveTo to : {SaveTo::NewFile, SaveTo::NewFileAfterRelease, SaveTo::TheSource}) {
        SCOPED_TRACE(int(to));
        TempStore t(1000); // blocks of 500 stereo frames
        QTemporaryDir user;
        auto path = [&](const char* name) { return user.filePath(q(name)); };
        const QString in = path("in.wav");
        // -R seeds sox's noise with a fixed number, so each run makes the same file. One channel
        // is noise and the other a tone, so a swap of left and right shows up.
        ASSERT_TRUE(sox({q("-R"), q("-r"), q("8000"), q("-c"), q("2"), q("-n"), q("-b"), q("16"), in, q("synth"),
                         frames(20000), q("whitenoise"), q("sine"), q("440")}));
        const QByteArray inHash = hashOf(in);
        FileMemoClass doc(t.store);
        ASSERT_TRUE(OpenSaveClass(t.store).FileLoadWave(doc, in));
        ASSERT_EQ(doc.WavWaveINos, 20000);

        // Every edit falls inside blocks, so that each one splits some.
        // 1000 frames out of the middle.
        doc.WaveDataDelete(9777, 0, 1000, q("Delete"), true);
        // Deleting 1000 frames from 9777 on takes out 9777 to 10776. Sox therefore keeps the first
        // 9776 frames, skips 10776 for the rest and joins the two parts, which leaves 19000
        // frames.
        ASSERT_TRUE(sox({in, path("a1.wav"), q("trim"), q("0"), frames(9776)}));
        ASSERT_TRUE(sox({in, path("b1.wav"), q("trim"), frames(10776)}));
        ASSERT_TRUE(sox({path("a1.wav"), path("b1.wav"), path("e1.wav")}));

        // A copy of frames 2001..3500 inserted before frame 15123.
        std::unique_ptr<BlockCarrBuffClass> l, r;
        doc.WaveCollectData(2001, 3500, 0, l, r);
        doc.WaveDataInsert(15123, 0, l.get(), r.get(), q("Paste"), true);
        // Frames 2001 to 3500 are 1500 frames after a skip of 2000. Both cuts are taken from
        // e1.wav, the result of the delete, since the document's positions refer to that state
        // too.
        ASSERT_TRUE(sox({path("e1.wav"), path("p2.wav"), q("trim"), frames(2000), frames(1500)}));
        ASSERT_TRUE(sox({path("e1.wav"), path("a2.wav"), q("trim"), q("0"), frames(15122)}));
        ASSERT_TRUE(sox({path("e1.wav"), path("b2.wav"), q("trim"), frames(15122)}));
        ASSERT_TRUE(sox({path("a2.wav"), path("p2.wav"), path("b2.wav"), path("e2.wav")}));

        // Frames 5037..5836 replaced by a copy of frames 101..900.
        doc.WaveCollectData(101, 900, 0, l, r);
        doc.WaveDataReplace(5037, 0, l.get(), r.get(), q("Paste"), true);
        l.reset();
        r.reset();
        // The replacement covers 800 frames, 5037 to 5836, as many as were collected from 101 to
        // 900. The tail after 5836 keeps its place and the length does not change.
        ASSERT_TRUE(sox({path("e2.wav"), path("p3.wav"), q("trim"), frames(100), frames(800)}));
        ASSERT_TRUE(sox({path("e2.wav"), path("a3.wav"), q("trim"), q("0"), frames(5036)}));
        ASSERT_TRUE(sox({path("e2.wav"), path("b3.wav"), q("trim"), frames(5836)}));
        ASSERT_TRUE(sox({path("a3.wav"), path("p3.wav"), path("b3.wav"), path("want.wav")}));

        // 20000 frames, less the 1000 deleted, plus the 1500 pasted; the replacement adds none.
        EXPECT_EQ(doc.WavWaveINos, 20500);
        EXPECT_EQ(t.store.MemoryUsed(), 0) << "the edits load nothing";
        EXPECT_EQ(blocksOfKind(doc, BlkMem) + blocksOfKind(doc, BlkMemFile) + blocksOfKind(doc, BlkTmp), 0);
        EXPECT_EQ(hashOf(in), inHash);
        EXPECT_EQ(t.store.CheckConsistency(true), std::string());

        QString out = path("out.wav");
        if (to == SaveTo::NewFileAfterRelease) {
            // The source is given up before the save, so the samples can no longer come from it in
            // place and have to be held by blocks of other kinds.
            t.store.OrgFileReleaseByName(in);
            EXPECT_EQ(blocksOfKind(doc, BlkOrg), 0) << "every part is loaded";
        }
        // Here the file being written is also the one the blocks read from. Its hash changes by
        // design, which is why the hash check below leaves this case out.
        if (to == SaveTo::TheSource)
            out = in;
        ASSERT_TRUE(OpenSaveClass(t.store).FileWriteWave(doc, out));
        const Samples want = soxSamples(path("want.wav"));
        ASSERT_EQ(want.size(), size_t(2 * 20500));
        EXPECT_EQ(soxSamples(out), want);
        EXPECT_EQ(soxInfo("-r", out), q("8000"));
        EXPECT_EQ(soxInfo("-c", out), q("2"));
        EXPECT_EQ(soxInfo("-b", out), q("16"));
        if (to != SaveTo::TheSource) {
            EXPECT_EQ(hashOf(in), inHash) << "the source file is never written";
        }
        EXPECT_EQ(t.store.CheckConsistency(true), std::string());
        EXPECT_EQ(doc.CheckConsistency(), std::string());
    }
}

} // namespace
