// The sample math of Lap and of the pastes that blend, on block lists of small blocks
// and without a QApplication: single samples against values worked out by hand, whole
// channels against the python references of the commands' formulas, and the progress
// positions.

#include "editing/LapBlend.h"
#include "editing/PasteBlend.h"
#include "storage/Progress.h"
#include "storage/SampleLimits.h"
#include "storage/StorageServices.h"

#include "../support/BlockLists.h"
#include "../support/RawFiles.h"
#include "../support/TempStore.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <random>
#include <string>
#include <utility>

namespace {

using Samples = std::vector<int16_t>;
QString q(const char* s) { return QString::fromUtf8(s); }
QString S(int64_t v) { return QString::number(v); }

// Two bytes per sample in the machine's own byte order. The QByteArray copies them, so the vector
// may go away afterwards.
QByteArray RawOf(const Samples& v) { return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size() * 2)); }

// Random samples over the depth's whole range, both extremes among them.
Samples Noise(int n, int bits, unsigned seed)
{
    // A fixed seed repeats the same samples on each run, so a mismatch with a reference can be
    // reproduced.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> u(SampleLowest(bits), SampleHighest(bits));
    Samples v(static_cast<size_t>(n));
    for (int16_t& s : v)
        s = int16_t(u(rng));
    // Needs n of at least 1. Overwriting the ends guarantees both extremes even in very short
    // lists; with n = 1 only the lowest fits.
    v[0] = int16_t(SampleLowest(bits));
    if (n > 1)
        v[size_t(n - 1)] = int16_t(SampleHighest(bits));
    return v;
}

// Records the bar's positions, in hundredths.
class ProgressLog : public ProgressView {
public:
    // Puts itself in place as the program's progress view and keeps the one before, which the
    // destructor restores. Logs must therefore end in the reverse order of their creation, and
    // copying is deleted because a copy would restore a second time.
    ProgressLog() : previous_(std::exchange(storage::Services().progress, this)) {}
    ~ProgressLog() override { std::exchange(storage::Services().progress, previous_); }
    ProgressLog(const ProgressLog&) = delete;
    ProgressLog& operator=(const ProgressLog&) = delete;
    void ShowProgress(uint32_t) override {}
    // Adding 0.5 before the cast rounds to the nearest hundredth; a float just below 70 would
    // otherwise be cut to 69.
    void SetProgress(float v) override { sets.push_back(int(v * 100 + 0.5f)); }
    void HideProgress() override {}
    std::vector<int> sets;

private:
    // Not owned, only remembered for the destructor.
    ProgressView* previous_;
};

class BlendEngine : public ::testing::Test {
protected:
    TempStore t{1000, 1 << 20};
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    // Cut where no chunk ends, so reads cross blocks.
    std::unique_ptr<BlockCarrBuffClass> list(const Samples& v) { return ListOf(t.store, v, 777); }

    // What a reference script writes to the file given last.
    Samples reference(const char* script, const QStringList& args)
    {
        // The old output is removed first, so a script that fails cannot leave the previous case's
        // samples to be taken for this one's. The output path always goes last on the command
        // line.
        const QString out = path(q("want.raw"));
        QFile::remove(out);
        EXPECT_TRUE(RunTool(q(SV_PYTHON), QStringList{q(script)} + args + QStringList{out}));
        return Int16sOf(ReadAllBytes(out));
    }
};

// --- Lap ---

TEST(LapSample, TheFormulasEnds)
{
    // Smooth weighs the parts by position, (a * (L - i) + b * i) / L: 1000 and 0 at 1 of 4 give
    // 750. Simple adds them and clips to -F..F, so 30000 + 10000 becomes 32767, and the lower end
    // is -32767, not -32768.
    const struct {
        bool smooth;
        int32_t a, b, i, L, F;
        int16_t want;
    } cases[] = {
        {true, 1000, -777, 4, 4, 32767, -777}, // the last is the second part's own
        {true, 1000, 0, 1, 4, 32767, 750},
        {true, 1, 0, 1, 2, 32767, 0},          // 0.5 to even
        {true, 3, 0, 1, 2, 32767, 2},          // 1.5 to even
        {true, 32767, 32767, 1, 2, 32767, 32767},
        {false, 30000, 10000, 1, 2, 32767, 32767},
        {false, -32768, -32768, 1, 2, 32767, -32767},
        {false, -128, -128, 1, 2, 127, -127},
        {false, 100, -30, 1, 2, 127, 70},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LapSample(c.smooth, c.a, c.b, c.i, c.L, c.F), c.want) << c.a << " " << c.b << " " << c.i;
}

TEST(LapParts, BoundsAreWorkedOutBeyondThirtyOneBits)
{
    QString message;
    // A first part near the top of the 32-bit range: start + 2L - 1 passes 2^31.
    const int64_t N = 2147483647;
    // L would be 500000000, so the second part would end at 1500000000 + 1000000000 - 1 =
    // 2499999999, past N. In 32 bits that sum would wrap to a negative number and seem to fit.
    LapParts p = LapPartsFor(1, 1500000000, 1999999999, N, message);
    EXPECT_EQ(p.L, 0);
    EXPECT_TRUE(message.startsWith(q("If the current selection is the first part:")));
    p = LapPartsFor(1, 1100000000, 1700000000, N, message);
    EXPECT_EQ(p.L, 0);
    // Here L is 73741824 and the second part ends at 1147483647, inside the document, so the lap
    // is accepted.
    p = LapPartsFor(1, 1000000000, 1073741823, N, message);
    EXPECT_EQ(p.Start, 1000000000);
    EXPECT_EQ(p.L, 73741824);
    EXPECT_TRUE(message.isEmpty());
    // One sample as the first part: the bound first, then the length.
    p = LapPartsFor(1, 1000, 1000, 1000, message);
    EXPECT_TRUE(message.startsWith(q("If the current selection is the first part:")));
    // The second part would end at 501, within the 1000 samples, so this time the check on length
    // is the one that refuses.
    p = LapPartsFor(1, 500, 500, 1000, message);
    EXPECT_EQ(p.L, 0);
    EXPECT_EQ(message, q("Current selection is too small to lap."));
    // As the second part, a selection starting at 1 leaves no room for a first part before it.
    p = LapPartsFor(2, 1, 1, 1000, message);
    EXPECT_TRUE(message.startsWith(q("If the current selection is the second part:")));
    // Kind 0 halves the selection itself: 2147483647 / 2 gives 1073741823, and the odd sample is
    // left over.
    p = LapPartsFor(0, 1, N, N, message);
    EXPECT_EQ(p.Start, 1);
    EXPECT_EQ(p.L, 1073741823);
}

TEST_F(BlendEngine, LapChannelEqualsThePythonReference)
{
    // Lengths run from 2 samples, inside one block, to 250000, across many blocks, and include odd
    // ones, with both formulas at both depths.
    const struct {
        bool smooth;
        int bits, L;
    } cases[] = {
        {true, 16, 2},       {false, 8, 3},       {true, 8, 1000},     {false, 16, 1000},
        {true, 16, 100000},  {false, 16, 100001}, {true, 8, 250000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.L) + (c.smooth ? " smooth " : " simple ") + std::to_string(c.bits));
        // Neighbouring seeds make the two parts differ, so swapped or repeated parts would show.
        const Samples a = Noise(c.L, c.bits, unsigned(c.L));
        const Samples b = Noise(c.L, c.bits, unsigned(c.L) + 1);
        // Both parts of a document that is the two lists one after the other.
        Samples doc = a;
        doc.insert(doc.end(), b.begin(), b.end());
        const QString raw = path(q("doc.raw"));
        ASSERT_TRUE(WriteAllBytes(raw, RawOf(doc)));
        // The script's switch runs opposite to the C++ flag: 0 asks for smooth and 1 for simple.
        const Samples want = reference(
            SV_LAP_REFERENCE, {q("0"), S(c.smooth ? 0 : 1), S(c.bits), q("1"), S(2 * c.L), q("1"), raw, q("1")});

        // LapChannel takes one list holding both parts end to end, and joins its two halves into a
        // result of half the length.
        auto parts = list(doc);
        auto joined = LapChannel(c.smooth, *parts, SampleHighest(c.bits), 0, 1);
        EXPECT_EQ(ListSamples(*joined), want);
        EXPECT_EQ(ListSamples(*parts), doc) << "the parts changed";
    }
}

// --- Mix, Modulate, Cross Fade ---

TEST(PasteBlendSample, TheFormulasExamples)
{
    // Cross Fade moves from target to clip, so the first value fades in here, whereas Lap's first
    // value fades out: 1000 over 2000 at 3 of 4 gives 750 + 500 = 1250. Modulate ignores the
    // clip's sign but keeps the target's: -16000 on 1000 gives 464, and 16000 on -1000 gives -464.
    // Mix adds and clips to -F..F.
    const struct {
        PasteBlendKind kind;
        int32_t c, t, i, n, F;
        int16_t want;
    } cases[] = {
        {PasteBlendKind::Mix, 30000, 10000, 1, 1, 32767, 32767},
        {PasteBlendKind::Mix, -30000, -10000, 1, 1, 32767, -32767},
        {PasteBlendKind::Mix, -128, -128, 1, 1, 127, -127},
        {PasteBlendKind::Mix, 100, -30, 1, 1, 127, 70},
        {PasteBlendKind::Modulate, 32767, 1000, 1, 1, 32767, 950},
        {PasteBlendKind::Modulate, -16000, 1000, 1, 1, 32767, 464},
        {PasteBlendKind::Modulate, 16000, -1000, 1, 1, 32767, -464},
        {PasteBlendKind::CrossFade, 1000, 0, 1, 4, 32767, 250},
        {PasteBlendKind::CrossFade, 1000, 0, 2, 4, 32767, 500},
        {PasteBlendKind::CrossFade, 1000, 2000, 3, 4, 32767, 1250},
        {PasteBlendKind::CrossFade, -777, 2000, 4, 4, 32767, -777},
        {PasteBlendKind::CrossFade, 1, 0, 1, 2, 32767, 0}, // 0.5 to even
    };
    for (const auto& c : cases)
        EXPECT_EQ(PasteBlendSample(c.kind, c.c, c.t, c.i, c.n, c.F), c.want) << int(c.kind) << " " << c.c << " " << c.t;
}

TEST_F(BlendEngine, PasteBlendChannelEqualsThePythonReference)
{
    // The kind drives the C++ code and the mode names the same formula to the script, so the two
    // must agree in every row.
    const struct {
        PasteBlendKind kind;
        const char* mode;
        int bits, clip, target; // target shorter than the clip: the rest of the clip as it is
    } cases[] = {
        {PasteBlendKind::Mix, "mix", 16, 5000, 5000},
        {PasteBlendKind::Mix, "mix", 8, 3000, 1200},
        {PasteBlendKind::Modulate, "modulate", 16, 2000, 9000},
        {PasteBlendKind::Modulate, "modulate", 8, 4000, 1},
        {PasteBlendKind::CrossFade, "crossfade", 16, 210000, 150001},
        {PasteBlendKind::CrossFade, "crossfade", 8, 7, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.bits) + " " + std::to_string(c.clip) + "/"
                     + std::to_string(c.target));
        const Samples clip = Noise(c.clip, c.bits, unsigned(c.clip));
        // The offset keeps the seeds apart when clip and target are equally long; the same noise
        // on both sides would hide a mix-up of the two.
        const Samples target = Noise(c.target, c.bits, unsigned(c.target) + 7);
        const QString docRaw = path(q("doc.raw")), clipRaw = path(q("clip.raw"));
        ASSERT_TRUE(WriteAllBytes(docRaw, RawOf(target)));
        ASSERT_TRUE(WriteAllBytes(clipRaw, RawOf(clip)));
        // The reference pastes at 1 of a mono document and keeps what lies past the clip.
        Samples want = reference(SV_PASTE_REFERENCE,
                                 {q(c.mode), S(c.bits), q("1"), q("1"), docRaw, q("1"), clipRaw, q("1")});
        // Checked before the resize, which would otherwise pad a short result with zeros and blur
        // the cause of the failure.
        ASSERT_GE(want.size(), clip.size());
        // The blend returns exactly the clip's length. With a target of 9000 and a clip of 2000,
        // the 7000 document samples behind the clip are dropped from the reference.
        want.resize(clip.size());

        auto lc = list(clip), lt = list(target);
        auto blended = PasteBlendChannel(c.kind, *lc, *lt, SampleHighest(c.bits), 0, 1);
        EXPECT_EQ(ListSamples(*blended), want);
        EXPECT_EQ(ListSamples(*lc), clip) << "the clip changed";
        EXPECT_EQ(ListSamples(*lt), target) << "the target changed";
    }
}

// --- The bar ---

TEST_F(BlendEngine, TheBarMovesEveryHundredThousandSamplesWithinItsShare)
{
    // Positions are base + share * done / length, plus a last one at the end of the share. For a
    // lap of 250000 with share 0.5, 100000 and 200000 samples give 20 and 40, then 50. A paste
    // measures against the blended stretch: with a target of 200000 the steps give 50 and 100, and
    // the end sets 100 again.
    const struct {
        const char* what;
        bool lap;
        int clip, target;
        float base, share;
        std::vector<int> want;
    } cases[] = {
        {"lap, first half", true, 250000, 250000, 0, 0.5f, {20, 40, 50}},
        {"lap, second half", true, 250000, 250000, 0.5f, 0.5f, {70, 90, 100}},
        {"lap shorter than a step", true, 99999, 99999, 0, 1, {100}},
        {"paste, the blend ends before the clip", false, 350000, 200000, 0, 1, {50, 100, 100}},
        {"paste, one step exactly", false, 100000, 100000, 0.5f, 0.5f, {100, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Constant samples are enough, since only the bar is looked at. The lap list is twice the
        // clip's length because a lap counts the samples of one part.
        auto a = list(Samples(size_t(c.clip), 5));
        auto b = list(Samples(size_t(c.target), 6));
        auto parts = list(Samples(size_t(2 * c.clip), 5));
        // Created once the lists are built and destroyed with each case, so it records only the
        // blend and starts empty every time.
        ProgressLog log;
        if (c.lap)
            LapChannel(true, *parts, 32767, c.base, c.share);
        else
            PasteBlendChannel(PasteBlendKind::Mix, *a, *b, 32767, c.base, c.share);
        EXPECT_EQ(log.sets, c.want);
    }
}

} // namespace
