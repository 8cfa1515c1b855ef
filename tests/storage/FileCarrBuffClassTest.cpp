/*
 * Exercises a buffer of 16-bit samples that lives in a temporary file with one movable window held
 * in memory, and the step that turns a finished recording into a list of blocks. Positions count
 * from 1, and a change may sit in the window until FileName1() is called, which writes it back;
 * the tests therefore ask for the name again before they read the file from disk.
 * RecordFileToBlocks takes the file over from the buffer, after which the blocks decide how long
 * it lives. A TempStore supplies the folder and the block store, and its file list shows what was
 * left behind.
 */
#include "storage/FileCarrBuffClass.h"

#include "../support/RawFiles.h"
#include "../support/ScriptedResponder.h"
#include "../support/TempStore.h"

#include "storage/Numbers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTime>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// First line of the message for a rejected call; a rejected put adds a second line with numbers.
const QString OutOfLimit = QStringLiteral("Out of limit - Error");

// Goes to the disk and bypasses the buffer, so it sees a pending change only if the path came from
// a FileName1() call made after that change.
std::vector<int16_t> fileSamples(const QString& path) { return Int16sOf(ReadAllBytes(path)); }

// Distinct values over the whole range, negatives included.
std::vector<int16_t> ramp(size_t n, int seed = 1)
{
    // The step 7919 is odd, so modulo 65536 no value repeats within 65536 samples, and a sample
    // read from a wrong position shows up as a mismatch. The seed shifts the starting value: seed
    // 1 starts at 40503, which is -25033 as int16_t.
    std::vector<int16_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = int16_t(uint16_t(seed * 40503u + uint32_t(i) * 7919u));
    return v;
}

// Seconds since midnight, rounded to a whole number instead of cut, because the file name is
// expected to be built on the rounded value. The count falls back to 0 at midnight.
int64_t secondsNow() { return int64_t(RoundHalfEven(QTime::currentTime().msecsSinceStartOfDay() / 1000.0)); }

// The number n of a name tm<n>.tmp, -1 when the name has another form.
int64_t tmNumber(const QString& path)
{
    // The pattern is anchored at both ends and applied to the name without its folder, so
    // /x/tm43200.tmp gives 43200 while tm5.tmp.bak gives -1.
    static const QRegularExpression re(QStringLiteral("^tm([0-9]+)\\.tmp$"));
    const auto m = re.match(QFileInfo(path).fileName());
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

// Resolves links in the path, which matters when the temporary folder is itself reached through
// one. The file must exist at the time of the call, since Qt returns an empty string otherwise.
QString canonical(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

// Writes samples in runs no longer than the buffer's window.
void putAll(FileCarrBuffClass& buf, const std::vector<int16_t>& v, size_t run)
{
    // With 12 samples and a run of 8 this puts 8 samples at position 1 and 4 at position 9. The
    // run must be above zero or the loop would not advance; an empty vector makes no call.
    for (size_t i = 0; i < v.size(); i += run) {
        const std::vector<int16_t> part(v.begin() + ptrdiff_t(i), v.begin() + ptrdiff_t(std::min(v.size(), i + run)));
        buf.BuffPut(int32_t(i + 1), part);
    }
}

TEST(FileCarrBuff, NewBufferHoldsOneZeroSampleInAFileNamedAfterTheTime)
{
    TempStore ts;
    // Declared outside the inner scope so that the file can be looked for after the buffer is
    // destroyed.
    QString path;
    {
        const int64_t before = secondsNow();
        FileCarrBuffClass buf(ts.store);
        const int64_t after = secondsNow();
        path = buf.FileName1();
        EXPECT_EQ(buf.WaveINos, 1);
        EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(ts.dir.path()).absoluteFilePath());
        const int64_t n = tmNumber(path);
        // The name is one above the second in which the buffer was made, and that second lies
        // between the two clock readings. Past midnight the readings are out of order and bound
        // nothing, so only a positive number is asked for.
        if (after >= before) { // not across midnight
            EXPECT_GE(n, before + 1) << path.toStdString();
            EXPECT_LE(n, after + 1) << path.toStdString();
        } else {
            EXPECT_GT(n, 0) << path.toStdString();
        }
        // The one zero sample is on disk from the start, as two zero bytes.
        EXPECT_EQ(ReadAllBytes(path), QByteArray(2, '\0'));
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        // Only the owner may read or write the recording.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(buf.WaveLR(1), 0);
    }
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(ts.files().isEmpty());
}

TEST(FileCarrBuff, NewNameSkipsEveryExistingNameAndFollowsNoLink)
{
    TempStore ts;
    QTemporaryDir elsewhere;
    const QString linkTarget = elsewhere.filePath(QStringLiteral("target"));
    const int64_t s = secondsNow();
    auto tm = [&](int64_t n) { return ts.path(QStringLiteral("tm%1.tmp").arg(n)); };
    // Occupies the three names that would be tried first with a file, a dangling link and a
    // folder. The link is the hard one: QFileInfo::exists() follows it and reports false, and
    // creating a file through it would make the target appear in the other folder.
    ASSERT_TRUE(WriteAllBytes(tm(s + 1), "keep"));
    ASSERT_EQ(::symlink(QFile::encodeName(linkTarget).constData(), QFile::encodeName(tm(s + 2)).constData()), 0);
    ASSERT_TRUE(QDir().mkdir(tm(s + 3)));

    FileCarrBuffClass buf(ts.store);
    const int64_t after = secondsNow();
    const int64_t n = tmNumber(buf.FileName1());
    // The exact number is known only if the second did not change around the constructor: s+1 to
    // s+3 are taken, so s+4 is next. Otherwise the check below just rules out the three occupied
    // names.
    if (after == s) {
        EXPECT_EQ(n, s + 4);
    }
    EXPECT_TRUE(n < s + 1 || n > s + 3) << n;
    EXPECT_EQ(ReadAllBytes(tm(s + 1)), QByteArray("keep"));
    EXPECT_FALSE(QFileInfo::exists(linkTarget));
    EXPECT_TRUE(QFileInfo(tm(s + 3)).isDir());
}

TEST(FileCarrBuff, WindowSizeFollowsTheBudgetWithAFloor)
{
    // The expected length is a twentieth of the budget, rounded, cut to a multiple of 4 and then
    // held to at least 262144. For a budget of 2^30 the quotient 53687091.2 becomes 53687091 and
    // then 53687088.
    const struct {
        int64_t budget;
        int32_t buffLength;
    } cases[] = {
        {0, 262144},
        {20 * 262143, 262144},         // cut to 262140, raised to the floor
        {20 * 300003 + 10, 300004},    // 300003.5 rounds up to a multiple of 4
        {20 * 300003, 300000},         // cut down to a multiple of 4
        {int64_t(1) << 30, 53687088},
    };
    for (const auto& c : cases) {
        TempStore ts(0, c.budget);
        FileCarrBuffClass buf(ts.store);
        EXPECT_EQ(buf.BuffLength(), c.buffLength) << c.budget;
    }
}

TEST(FileCarrBuff, PutAtPositionOneOverwritesTheZeroSample)
{
    TempStore ts;
    FileCarrBuffClass buf(ts.store);
    const std::vector<int16_t> data = ramp(10);
    buf.BuffPut(1, data);
    // The count is 10 and not 11: the initial zero sample is an ordinary sample at position 1 and
    // is replaced, not pushed along.
    EXPECT_EQ(buf.WaveINos, 10);
    EXPECT_EQ(fileSamples(buf.FileName1()), data);
    for (int32_t i = 1; i <= 10; ++i)
        EXPECT_EQ(buf.WaveLR(i), data[size_t(i - 1)]) << i;
}

TEST(FileCarrBuff, PositionZeroLivesInMemoryOnly)
{
    TempStore ts;
    FileCarrBuffClass buf(ts.store);
    EXPECT_EQ(buf.WaveLR(0), 0);
    // Position 0 can be read and written but is not part of the count or the file, so WaveINos
    // stays 1 and the file keeps its two zero bytes. A later put at position 1 must leave it
    // alone.
    buf.SetWaveLR(0, -1234);
    EXPECT_EQ(buf.WaveLR(0), -1234);
    EXPECT_EQ(buf.WaveLR(1), 0);
    EXPECT_EQ(buf.WaveINos, 1);
    EXPECT_EQ(ReadAllBytes(buf.FileName1()), QByteArray(2, '\0'));
    buf.BuffPut(1, ramp(3));
    EXPECT_EQ(buf.WaveLR(0), -1234);
}

TEST(FileCarrBuff, OutOfLimitCallsShowTheMessageAndChangeNothing)
{
    TempStore ts;
    FileCarrBuffClass buf(ts.store);
    // A window of 8 under 12 samples makes it possible to break the window limit and the end limit
    // separately.
    buf.SetBuffLength(8);
    std::vector<int16_t> model = ramp(12);
    putAll(buf, model, 8);
    buf.SetWaveLR(10, 31); // only in the window so far
    model[9] = 31;
    // The fill value 77 shows whether a rejected get has touched the caller's array.
    std::vector<int16_t> got(9, 77);
    const std::vector<int16_t> three = ramp(3, 5);
    const std::vector<int16_t> nine = ramp(9, 6);

    // For a rejected put, the second line joins the run length, the window length and the position
    // without separators: 3, 8 and 0 give 380, while 9, 8 and 2 give 982. Gets and single-sample
    // calls show the first line alone. Calls without a result return nullopt, so the value check
    // applies to the two reads only.
    const struct {
        const char* name;
        std::function<std::optional<int16_t>()> call;
        QString text;
    } cases[] = {
        {"put at 0", [&] { buf.BuffPut(0, three); return std::nullopt; }, OutOfLimit + QStringLiteral("\n380")},
        {"put at -5", [&] { buf.BuffPut(-5, three); return std::nullopt; }, OutOfLimit + QStringLiteral("\n38-5")},
        {"put longer than the window", [&] { buf.BuffPut(2, nine); return std::nullopt; }, OutOfLimit + QStringLiteral("\n982")},
        {"get at 0", [&] { buf.BuffGet(0, got.data(), 3); return std::nullopt; }, OutOfLimit},
        {"get past the end", [&] { buf.BuffGet(11, got.data(), 3); return std::nullopt; }, OutOfLimit},
        {"get longer than the window", [&] { buf.BuffGet(1, got.data(), 9); return std::nullopt; }, OutOfLimit},
        {"read at -1", [&] { return std::optional<int16_t>(buf.WaveLR(-1)); }, OutOfLimit},
        {"read past the end", [&] { return std::optional<int16_t>(buf.WaveLR(13)); }, OutOfLimit},
        {"write at -1", [&] { buf.SetWaveLR(-1, 5); return std::nullopt; }, OutOfLimit},
        {"write past the end", [&] { buf.SetWaveLR(13, 5); return std::nullopt; }, OutOfLimit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            ScriptedResponder r;
            r.answer(vbOK);
            const std::optional<int16_t> v = c.call();
            EXPECT_EQ(r.texts(), c.text);
            if (v) {
                // A rejected read still returns a value to its caller, and that value is 0.
                EXPECT_EQ(*v, 0);
            }
        }
        EXPECT_EQ(buf.WaveINos, 12);
        EXPECT_EQ(got, std::vector<int16_t>(9, 77));
        // In the first round this also proves that the pending 31 at position 10 survived the
        // rejected call, because FileName1() writes it out here.
        EXPECT_EQ(fileSamples(buf.FileName1()), model);
        EXPECT_EQ(buf.WaveLR(0), 0);
    }
    // An empty run is no call at all, wherever it points.
    buf.BuffPut(-3, std::vector<int16_t>());
    // Position 40 is far past the end, yet the file must not grow to reach it.
    buf.BuffPut(40, std::vector<int16_t>());
    EXPECT_EQ(fileSamples(buf.FileName1()), model);
}

TEST(FileCarrBuff, CuttingBelowTheWindowForgetsTheSamplesPastTheCut)
{
    TempStore ts;
    FileCarrBuffClass buf(ts.store);
    buf.SetBuffLength(8);
    const std::vector<int16_t> data = ramp(8);
    buf.BuffPut(1, data); // the window holds all 8, not yet written
    // The cut falls inside the window while its samples are still unwritten. Writing back the full
    // window afterwards would bring the file to 8 samples again, so just the first 3 may reach it.
    buf.ReDimSize(3, false);
    EXPECT_EQ(buf.WaveINos, 3);
    EXPECT_EQ(fileSamples(buf.FileName1()), std::vector<int16_t>(data.begin(), data.begin() + 3));
    {
        ScriptedResponder r;
        r.answer(vbOK);
        EXPECT_EQ(buf.WaveLR(5), 0);
        EXPECT_EQ(r.texts(), OutOfLimit);
    }
    // Growing again exposes positions 4 to 8. They have to read as zeros; old values there would
    // mean that the window had kept what the cut removed.
    buf.ReDimSize(8, false);
    std::vector<int16_t> got(8, 99);
    buf.BuffGet(1, got);
    const std::vector<int16_t> expected = {data[0], data[1], data[2], 0, 0, 0, 0, 0};
    EXPECT_EQ(got, expected);
    EXPECT_EQ(fileSamples(buf.FileName1()), expected);
}

// Random calls against a plain vector; the window is small so that it moves often.
TEST(FileCarrBuff, RandomCallsMatchAPlainVector)
{
    // The seed fixes the random sequence and is named in the trace, so a failing run can be
    // repeated by itself.
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        auto uni = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };
        TempStore ts;
        FileCarrBuffClass buf(ts.store);
        buf.SetBuffLength(int32_t(uni(2, 7)));
        std::vector<int16_t> model(1, 0);
        // Kept apart from the model, because position 0 has no place in the file and no resize or
        // put may change it.
        int16_t sample0 = 0;
        for (int step = 0; step < 400; ++step) {
            SCOPED_TRACE(step);
            // Both limits are read anew at each step, since resizes and puts change the count, and
            // the window length can change as well.
            const int32_t w = int32_t(model.size());
            const int32_t len = buf.BuffLength();
            switch (uni(0, 8)) {
            case 0:
            case 1: { // put, sometimes past the end
                const int32_t n = int32_t(uni(1, len));
                // Up to three positions may be skipped past the end, and the gap must read as
                // zeros. With 5 samples, a put of 2 at position 9 gives 10 samples, of which 6 to
                // 8 are zero.
                const int32_t pos = int32_t(uni(1, w + 4));
                const std::vector<int16_t> data = ramp(size_t(n), int(uni(0, 1000)));
                buf.BuffPut(pos, data);
                if (size_t(pos + n - 1) > model.size())
                    model.resize(size_t(pos + n - 1), 0);
                std::copy(data.begin(), data.end(), model.begin() + (pos - 1));
                break;
            }
            case 2: { // get
                // A resize may have left the buffer empty, and then no valid position exists to
                // get from.
                if (w == 0)
                    break;
                const int32_t n = int32_t(uni(1, std::min(len, w)));
                // The last start that still fits is w - n + 1; with 10 samples and a run of 4 that
                // is position 7.
                const int32_t pos = int32_t(uni(1, w - n + 1));
                std::vector<int16_t> got(size_t(n), 0x5555);
                buf.BuffGet(pos, got);
                EXPECT_EQ(got, std::vector<int16_t>(model.begin() + (pos - 1), model.begin() + (pos - 1 + n)));
                break;
            }
            case 3: { // resize
                const int32_t sz = int32_t(uni(0, w + 12));
                // The second argument is drawn at random while the model ignores it: either value
                // must give the same samples.
                buf.ReDimSize(sz, uni(0, 1) == 1);
                model.resize(size_t(sz), 0);
                break;
            }
            case 4: { // one sample, position 0 included
                const int32_t pos = int32_t(uni(0, w));
                const int16_t v = int16_t(uni(-32768, 32767));
                if (uni(0, 1)) {
                    buf.SetWaveLR(pos, v);
                    (pos == 0 ? sample0 : model[size_t(pos - 1)]) = v;
                } else {
                    EXPECT_EQ(buf.WaveLR(pos), pos == 0 ? sample0 : model[size_t(pos - 1)]) << pos;
                }
                break;
            }
            case 5:
                // Moving the window must change neither samples nor count, so the model is not
                // touched here or in the next case. The start goes up to w - 1, which excludes an
                // empty buffer, and about one move in four also passes a length.
                if (w > 0)
                    buf.MovePointer(int32_t(uni(0, w - 1)), uni(0, 3) == 0 ? int32_t(uni(2, 7)) : 0);
                break;
            case 6:
                buf.SetBuffLength(int32_t(uni(2, 7)));
                break;
            case 7:
                // Compares the file itself, which forces a pending window out in the middle of the
                // sequence. The default case reads through the buffer instead, sample by sample,
                // and so drags the window over the whole recording.
                EXPECT_EQ(fileSamples(buf.FileName1()), model);
                break;
            default:
                for (int32_t pos = 1; pos <= w; ++pos)
                    ASSERT_EQ(buf.WaveLR(pos), model[size_t(pos - 1)]) << pos;
                break;
            }
            ASSERT_EQ(buf.WaveINos, int32_t(model.size()));
            // Once buffer and model differ, later steps would only report the same error again, so
            // the test ends at the first failing step.
            if (HasFailure())
                return;
        }
        EXPECT_EQ(fileSamples(buf.FileName1()), model);
    }
}

TEST(FileCarrBuff, NamingAFileAdoptsOrCopiesIt)
{
    const QByteArray odd("\x01\x02\x03\x84\x05\x06\x07", 7); // a trailing half sample
    // Pairs of bytes are read low byte first: 01 02 is 0x0201, and 03 84 is 0x8403, a negative
    // sample. The seventh byte has no partner and does not count as a sample.
    const std::vector<int16_t> oddSamples = {0x0201, int16_t(0x8403), 0x0605};
    const struct {
        const char* name;
        bool useIt;
        bool exists;
    } cases[] = {
        {"adopt", true, true},
        {"adopt a missing file", true, false},
        {"copy", false, true},
        {"copy a missing file", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempStore ts;
        QTemporaryDir elsewhere;
        const QString source = elsewhere.filePath(QStringLiteral("take.raw"));
        if (c.exists) {
            ASSERT_TRUE(WriteAllBytes(source, odd));
        }
        QString own;
        {
            FileCarrBuffClass buf(ts.store);
            buf.BuffPut(1, ramp(5));
            own = buf.FileName1();
            // The flag is read when the name is set, so it has to be chosen first.
            buf.FileNameUseItNotCopy = c.useIt;
            buf.SetFileName1(source);
            const QString now = buf.FileName1();
            // A fresh copy may take the freed name again.
            EXPECT_TRUE(!QFileInfo::exists(own) || now == own);
            if (c.useIt && c.exists) {
                EXPECT_EQ(now, source);
                EXPECT_EQ(buf.WaveINos, 3);
            } else if (c.useIt) {
                // Adopting a file that does not exist leaves the buffer with no file, no name and
                // no samples, whereas copying one gives a fresh file with the usual single zero
                // sample.
                EXPECT_EQ(now, QString());
                EXPECT_EQ(buf.WaveINos, 0);
                EXPECT_TRUE(ts.files().isEmpty());
            } else {
                EXPECT_EQ(QFileInfo(now).absolutePath(), QFileInfo(ts.dir.path()).absoluteFilePath());
                EXPECT_GT(tmNumber(now), 0);
                EXPECT_EQ(buf.WaveINos, c.exists ? 3 : 1);
                // The copy is made byte for byte, so all 7 bytes arrive although the count is 3.
                EXPECT_EQ(ReadAllBytes(now), c.exists ? odd : QByteArray(2, '\0'));
            }
            for (int32_t i = 1; i <= buf.WaveINos; ++i)
                EXPECT_EQ(buf.WaveLR(i), c.exists ? oddSamples[size_t(i - 1)] : 0) << i;
            // The buffer goes on working, with a file of its own where it had none.
            buf.BuffPut(buf.WaveINos + 1, std::vector<int16_t>{42});
            EXPECT_EQ(buf.WaveLR(buf.WaveINos), 42);
            EXPECT_EQ(fileSamples(buf.FileName1()).back(), 42);
        }
        EXPECT_TRUE(ts.files().isEmpty());
        // An adopted file went with the buffer; a copied one was never the buffer's.
        EXPECT_EQ(QFileInfo::exists(source), c.exists && !c.useIt);
        if (c.exists && !c.useIt) {
            // The 42 went into the copy, so the source still has its original bytes.
            EXPECT_EQ(ReadAllBytes(source), odd);
        }
    }
}

TEST(FileCarrBuff, NamingItsOwnFileKeepsTheSamples)
{
    for (bool useIt : {true, false}) {
        SCOPED_TRACE(useIt);
        TempStore ts;
        FileCarrBuffClass buf(ts.store);
        buf.SetBuffLength(4);
        const std::vector<int16_t> data = ramp(10);
        putAll(buf, data, 4);
        // The changed sample is expected in the result: it must be written out before the file is
        // adopted again or copied, because the file on disk does not hold it yet.
        std::vector<int16_t> expected = data;
        expected[9] = 7;
        const QString name = buf.FileName1();
        buf.SetWaveLR(10, 7); // only in the window
        buf.FileNameUseItNotCopy = useIt;
        buf.SetFileName1(name);
        EXPECT_EQ(buf.WaveINos, 10);
        // The name is asked for again, since copying may have moved the samples into a file with
        // another name.
        EXPECT_EQ(fileSamples(buf.FileName1()), expected);
    }
}

TEST(FileCarrBuff, ReleasedFileOutlivesTheBuffer)
{
    TempStore ts;
    const std::vector<int16_t> data = ramp(6);
    QString released;
    QString next;
    {
        FileCarrBuffClass buf(ts.store);
        buf.SetBuffLength(4);
        putAll(buf, data, 4);
        released = buf.FileName1();
        buf.SetWaveLR(6, -6); // only in the window
        // Writes the pending sample out, gives the file up for good and leaves the buffer with a
        // new file name of its own. From here on the buffer's destructor must not delete the old
        // file.
        buf.FileRelease();
        next = buf.FileName1();
        EXPECT_NE(next, released);
        EXPECT_GT(tmNumber(next), 0);
        EXPECT_EQ(buf.WaveINos, 6);
        // The kept count reads as zeros, and the buffer can be written again.
        EXPECT_EQ(buf.WaveLR(6), 0);
        buf.BuffPut(2, std::vector<int16_t>{9});
        // One put at position 2 yields a file of six samples, because the kept count covers the
        // others with zeros.
        EXPECT_EQ(fileSamples(buf.FileName1()), (std::vector<int16_t>{0, 9, 0, 0, 0, 0}));
    }
    std::vector<int16_t> expected = data;
    expected[5] = -6;
    EXPECT_EQ(fileSamples(released), expected);
    EXPECT_FALSE(QFileInfo::exists(next));
    EXPECT_EQ(ts.files(), QStringList{QFileInfo(released).fileName()});
}

TEST(RecordFileToBlocks, RecordingBecomesBlocksOfOneFile)
{
    // Blocks hold at most 8 samples. wavPos counts samples from 1 and filePos counts bytes from 1,
    // so filePos is 2 * wavPos - 1: the block starting at sample 17 starts at byte 33.
    const struct {
        int32_t n;
        std::vector<int32_t> lens, wavPos;
        std::vector<int64_t> filePos;
    } cases[] = {
        {1, {1}, {1}, {1}},
        {8, {8}, {1}, {1}},
        {9, {8, 1}, {1, 9}, {1, 17}},
        {20, {8, 8, 4}, {1, 9, 17}, {1, 17, 33}}, // 2.5 blocks
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        TempStore ts(8);
        const std::vector<int16_t> model = ramp(size_t(c.n), c.n);
        QString path;
        std::unique_ptr<BlockCarrBuffClass> list;
        {
            FileCarrBuffClass buf(ts.store);
            buf.SetBuffLength(5);
            putAll(buf, model, 3);
            path = buf.FileName1();
            // The last sample has not reached the file yet, so the hand-over must write the window
            // back before the blocks refer to the file.
            buf.SetWaveLR(c.n, -7); // still only in the window
            list = RecordFileToBlocks(buf, ts.store);
            EXPECT_NE(buf.FileName1(), path);
            EXPECT_EQ(buf.WaveINos, c.n);
        }
        std::vector<int16_t> expected = model;
        expected.back() = -7;
        // The buffer is destroyed by now and its replacement file has gone with it; the recording
        // alone remains, held by the blocks.
        EXPECT_EQ(ts.files(), QStringList{QFileInfo(path).fileName()});
        EXPECT_EQ(fileSamples(path), expected);

        ASSERT_EQ(list->WaveINos, c.n);
        const std::vector<int32_t> blocks = list->BuffBlocksGet();
        ASSERT_EQ(blocks.size(), c.lens.size());
        const int32_t entry = ts.store.Block(blocks[0]).FileNo;
        EXPECT_EQ(ts.store.TmpFileCount(), 1);
        for (size_t i = 0; i < blocks.size(); ++i) {
            const BlockRecord& b = ts.store.Block(blocks[i]);
            EXPECT_EQ(b.Type, BlkTmp) << i;
            EXPECT_EQ(b.FileNo, entry) << i;
            EXPECT_EQ(b.Len, c.lens[i]) << i;
            EXPECT_EQ(b.WavPos, c.wavPos[i]) << i;
            EXPECT_EQ(b.FilePos, c.filePos[i]) << i;
        }
        // The blocks share one file entry and each holds one reference, so 20 samples in three
        // blocks give a count of 3.
        EXPECT_EQ(ts.store.TmpFile(entry).RefCount, int32_t(blocks.size()));
        EXPECT_EQ(ts.store.TmpFile(entry).Name, canonical(path));
        EXPECT_EQ(list->CheckTiling(), "");

        std::vector<int16_t> quick(size_t(c.n), 0x5555);
        list->QuickBuffGet(1, quick);
        EXPECT_EQ(quick, expected);
        for (int32_t i = 1; i <= c.n; ++i)
            ASSERT_EQ(list->WaveLR(i), expected[size_t(i - 1)]) << i;
        EXPECT_EQ(ts.store.CheckConsistency(true), "");

        // Dropping the list releases the last references to the file, and with them the file
        // itself is deleted.
        list.reset();
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_TRUE(ts.files().isEmpty());
    }
}

TEST(RecordFileToBlocks, TakesTheLastFreeEntryAndDeletesTheOldFilesOfAllFreeOnes)
{
    TempStore ts(8);
    WaveBlockMod& s = ts.store;
    std::vector<int32_t> written;
    std::vector<QString> names;
    for (int i = 0; i < 4; ++i) {
        const int32_t b = s.BlockCreate(4, BlkMem);
        s.BlockWriteToFile(b);
        written.push_back(b);
        // The name is saved now because an entry is given a new name when it is used again, and
        // the old file could then no longer be checked.
        names.push_back(s.TmpFile(s.Block(b).FileNo).Name);
        ASSERT_TRUE(QFileInfo::exists(names.back()));
    }
    ASSERT_EQ(s.TmpFileCount(), 4);
    for (int i : {0, 1, 3})
        s.BlockRelease(written[size_t(i)]); // entries 1, 2 and 4 free, their files left

    std::unique_ptr<BlockCarrBuffClass> list;
    QString path;
    {
        FileCarrBuffClass buf(ts.store);
        buf.BuffPut(1, ramp(10));
        path = canonical(buf.FileName1());
        list = RecordFileToBlocks(buf, s);
    }
    // The count stays at 4: a free entry is taken over and no fifth is added. Of the free entries
    // 1, 2 and 4 the highest is chosen.
    EXPECT_EQ(s.TmpFileCount(), 4);
    EXPECT_EQ(s.Block(list->BuffBlocksGet()[0]).FileNo, 4);
    EXPECT_EQ(s.TmpFile(4).Name, path);
    // Ten samples in blocks of 8 make two blocks, hence two references.
    EXPECT_EQ(s.TmpFile(4).RefCount, 2);
    for (int i : {0, 1, 3})
        EXPECT_FALSE(QFileInfo::exists(names[size_t(i)])) << i;
    // Entry 3 still has a block that uses it, so the cleanup of free entries must spare its file.
    EXPECT_TRUE(QFileInfo::exists(names[2]));
    EXPECT_EQ(s.TmpFile(3).RefCount, 1);

    // Entries 1 and 2 are still free; the later one is taken.
    std::unique_ptr<BlockCarrBuffClass> second;
    {
        FileCarrBuffClass buf(ts.store);
        buf.BuffPut(1, ramp(3));
        second = RecordFileToBlocks(buf, s);
    }
    EXPECT_EQ(s.TmpFileCount(), 4);
    EXPECT_EQ(s.Block(second->BuffBlocksGet()[0]).FileNo, 2);
    EXPECT_EQ(s.TmpFile(1).RefCount, 0);
    // The second hand-over ran the cleanup again; the first list must still be able to read its
    // samples.
    EXPECT_EQ(list->WaveLR(10), ramp(10)[9]);
    EXPECT_EQ(second->WaveLR(3), ramp(3)[2]);
    EXPECT_EQ(s.CheckConsistency(true), "");
}

// The samples as sox reads them: a raw little-endian 16-bit file, printed as text.
std::optional<std::vector<int16_t>> soxSamples(const QString& path)
{
    QByteArray out;
    if (!RunTool(QStringLiteral("sox"), {QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-r"), QStringLiteral("8000"),
                                         QStringLiteral("-e"), QStringLiteral("signed"), QStringLiteral("-b"), QStringLiteral("16"),
                                         QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-L"), path,
                                         QStringLiteral("-t"), QStringLiteral("dat"), QStringLiteral("-")},
                 &out))
        return std::nullopt;
    std::vector<int16_t> v;
    for (const QByteArray& line : out.split('\n')) {
        // The text has comment lines starting with a semicolon and then one line per sample with
        // its time and its value. Other lines, such as the empty one after the last line break, do
        // not split into two fields and are skipped.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (line.startsWith(';') || fields.size() != 2)
            continue;
        // Values are printed as fractions of 32768. Rounding is needed because a printed
        // 0.99996948 gives 32766.99992, which a plain cast would turn into 32766 instead of 32767.
        v.push_back(int16_t(std::lround(fields[1].toDouble() * 32768.0)));
    }
    return v;
}

bool haveSox() { return !QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty(); }

TEST(FileCarrBuff, SoxReadsTheSamplesTheBufferWrote)
{
    if (!haveSox())
        GTEST_SKIP() << "sox is not installed";
    TempStore ts;
    FileCarrBuffClass buf(ts.store);
    buf.SetBuffLength(16);
    // Starts with both extremes and with values whose two bytes differ, so that swapped bytes or a
    // lost sign would show: 1 would come back as 256.
    std::vector<int16_t> model = {-32768, 32767, -1, 1, 0, 256, -256, 255, -255, 0x1234};
    const std::vector<int16_t> more = ramp(90, 3);
    model.insert(model.end(), more.begin(), more.end());
    putAll(buf, model, 16);
    buf.ReDimSize(130, true);
    model.resize(130, 0);
    buf.SetWaveLR(125, -2);
    model[124] = -2;
    // Positions 125 and 3 cannot share a window of 16, so this call has to move the window without
    // losing the -2 just set.
    buf.SetWaveLR(3, 0x7f00);
    model[2] = 0x7f00;
    const std::optional<std::vector<int16_t>> read = soxSamples(buf.FileName1());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, model);
}

TEST(FileCarrBuff, BufferReadsTheSamplesSoxWrote)
{
    if (!haveSox())
        GTEST_SKIP() << "sox is not installed";
    TempStore ts;
    QTemporaryDir elsewhere;
    const QString raw = elsewhere.filePath(QStringLiteral("tone.raw"));
    ASSERT_TRUE(RunTool(QStringLiteral("sox"), {QStringLiteral("-D"), QStringLiteral("-n"), QStringLiteral("-t"), QStringLiteral("raw"),
                                                QStringLiteral("-r"), QStringLiteral("8000"), QStringLiteral("-e"), QStringLiteral("signed"),
                                                QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-c"), QStringLiteral("1"),
                                                QStringLiteral("-L"), raw, QStringLiteral("synth"), QStringLiteral("0.05"),
                                                QStringLiteral("sine"), QStringLiteral("440")}));
    const std::optional<std::vector<int16_t>> expected = soxSamples(raw);
    ASSERT_TRUE(expected.has_value());
    // 0.05 seconds at 8000 samples a second are 400 samples.
    ASSERT_EQ(expected->size(), 400u);
    FileCarrBuffClass buf(ts.store);
    buf.SetBuffLength(64);
    buf.SetFileName1(raw);
    ASSERT_EQ(buf.WaveINos, 400);
    std::vector<int16_t> got(400);
    // Reads in runs of 50 because one get may not exceed the window of 64; the last run starts at
    // 351 and ends at 400.
    for (int32_t pos = 1; pos <= 400; pos += 50) {
        std::vector<int16_t> run(50);
        buf.BuffGet(pos, run);
        std::copy(run.begin(), run.end(), got.begin() + (pos - 1));
    }
    EXPECT_EQ(got, *expected);
}

// Byte offsets past 2^31 need 64-bit arithmetic, in the buffer and in the blocks made of it.
TEST(FileCarrBuff, PositionsPastTwoGigabytes)
{
    // The count fits into int32_t, but at two bytes a sample the file has 3,000,000,000 bytes,
    // more than 2^31.
    constexpr int32_t n = 1'500'000'000;
    TempStore ts(int32_t(1) << 28);
    QString path;
    const std::vector<int16_t> tail = ramp(10, 9);
    std::unique_ptr<BlockCarrBuffClass> list;
    {
        FileCarrBuffClass buf(ts.store);
        buf.SetBuffLength(16);
        buf.ReDimSize(n, false);
        // Writes the last ten samples, with the first at position n - 9. The next call lands
        // hundreds of millions of samples away, so the window has to be written out and moved.
        buf.BuffPut(n - 9, tail);
        buf.SetWaveLR(1'100'000'000, 321);
        // Writes the window back before the file is opened separately below.
        path = buf.FileName1();
        EXPECT_EQ(QFileInfo(path).size(), 2 * int64_t(n));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // QFile offsets count from 0, so position p starts at byte 2 * (p - 1), and for n - 9 that
        // is 2 * (n - 10).
        ASSERT_TRUE(f.seek(2 * int64_t(n - 10)));
        EXPECT_EQ(Int16sOf(f.read(20)), tail);
        ASSERT_TRUE(f.seek(2 * int64_t(1'100'000'000 - 1)));
        EXPECT_EQ(Int16sOf(f.read(2)), std::vector<int16_t>{321});
        EXPECT_EQ(buf.WaveLR(1'200'000'000), 0);
        EXPECT_EQ(buf.WaveLR(n), tail.back());
        list = RecordFileToBlocks(buf, ts.store);
    }
    const std::vector<int32_t> blocks = list->BuffBlocksGet();
    // 1,500,000,000 / 2^28 is about 5.6, so five full blocks and a shorter sixth are needed. The
    // sixth starts at sample 1342177281, which is byte 2684354561 counted from 1.
    ASSERT_EQ(blocks.size(), 6u);
    EXPECT_EQ(ts.store.Block(blocks[5]).FilePos, 2 * (5 * (int64_t(1) << 28) + 1) - 1);
    std::vector<int16_t> quick(10, 0x5555);
    list->QuickBuffGet(n - 9, quick);
    EXPECT_EQ(quick, tail);
    list.reset();
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(FileCarrBuff, FileErrorsReachTheCaller)
{
    {
        TempStore ts;
        ts.store.SetWorkDir(ts.path(QStringLiteral("missing")));
        // The constructor creates its file at once, so a missing folder is reported there and not
        // at the first write.
        EXPECT_THROW(FileCarrBuffClass buf(ts.store), StorageError);
        EXPECT_TRUE(ts.files().isEmpty());
    }
    const struct {
        const char* name;
        std::function<void(const QString&)> spoil;
    } cases[] = {
        {"file removed", [](const QString& p) { ASSERT_TRUE(QFile::remove(p)); }},
        {"file cut short", [](const QString& p) { ASSERT_TRUE(QFile::resize(p, 7)); }},
        {"file replaced by a folder", [](const QString& p) { ASSERT_TRUE(QFile::remove(p)); ASSERT_TRUE(QDir().mkdir(p)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempStore ts;
        FileCarrBuffClass buf(ts.store);
        buf.SetBuffLength(4);
        putAll(buf, ramp(12), 4); // the window now holds 9..12
        // FileName1() leaves nothing pending before the file is spoiled. Position 1 lies outside
        // the window, so the read that follows has to go to the file.
        c.spoil(buf.FileName1());
        EXPECT_THROW(buf.WaveLR(1), StorageError);
    }
}

// The buffer keeps its file open between calls; a file taken away under it must
// still fail reads and writes alike, and a file put in its place is the one used.
TEST(FileCarrBuff, FileTakenAwayFailsEveryAccessAndAReplacementIsUsed)
{
    const struct {
        const char* name;
        std::function<void(FileCarrBuffClass&)> access;
    } accesses[] = {
        {"read outside the window", [](FileCarrBuffClass& b) { b.WaveLR(1); }},
        {"put past the end", [](FileCarrBuffClass& b) { b.BuffPut(13, std::vector<int16_t>{5}); }},
        {"changed window written back", [](FileCarrBuffClass& b) { b.SetWaveLR(12, 5); b.FileName1(); }},
    };
    for (const auto& a : accesses) {
        SCOPED_TRACE(a.name);
        TempStore ts;
        FileCarrBuffClass buf(ts.store);
        buf.SetBuffLength(4);
        putAll(buf, ramp(12), 4); // the window now holds 9..12
        // On POSIX systems an open handle goes on working after its file is removed, so reads and
        // writes through it would succeed unnoticed unless the buffer checks the path.
        ASSERT_TRUE(QFile::remove(buf.FileName1()));
        EXPECT_THROW(a.access(buf), StorageError);
    }

    TempStore ts;
    FileCarrBuffClass buf(ts.store);
    buf.SetBuffLength(4);
    putAll(buf, ramp(12), 4);
    // Writes out the old window now, so that no pending samples can end up in the replacement
    // later.
    const QString path = buf.FileName1();
    const std::vector<int16_t> other = ramp(12, 7);
    const QString side = ts.path(QStringLiteral("side.raw"));
    ASSERT_TRUE(WriteAllBytes(side, QByteArray(reinterpret_cast<const char*>(other.data()), 24)));
    // The rename puts a different file under the same path while the buffer may still hold the old
    // one open. Comparing names would not reveal the change.
    ASSERT_EQ(::rename(QFile::encodeName(side).constData(), QFile::encodeName(path).constData()), 0);
    // Position 1 is outside the window, so its value must come from the replacement. The put after
    // it must also land there, giving the twelve new samples followed by the 5.
    EXPECT_EQ(buf.WaveLR(1), other[0]);
    buf.BuffPut(13, std::vector<int16_t>{5});
    std::vector<int16_t> expected = other;
    expected.push_back(5);
    EXPECT_EQ(fileSamples(buf.FileName1()), expected);
}

} // namespace
