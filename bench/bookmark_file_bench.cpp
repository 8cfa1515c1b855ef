// Bookmark side-file benchmark: 100,000 bookmarks saved and loaded through
// OpenSaveBookClass, beside the tests' python writer and reader of the format doing
// the same in the same run (rounds interleaved, medians reported). Python's times
// are taken inside the interpreter, so its start-up is not counted. Run by hand,
// never from ctest:
//
//   ./build/bin/bookmark_file_bench [--marks N] [--rounds N]

#include "BenchSupport.h"

#include "bookmarks/OpenSaveBookClass.h"

#include "../tests/bookmarks/SvBokReference.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using bench::median;

using bench::scratchPath;

// Times the reference's write(spec) to a file and read(bytes) of that file, with the
// script's own functions; prints "write_ms read_ms count".
constexpr const char* Driver = R"PY(
import json, sys, time
src = open(sys.argv[1], encoding='utf-8').read()
ns = {}
exec(compile(src.split("\nif sys.argv[1] == 'write':")[0], 'svbok.py', 'exec'), ns)
spec = json.loads(open(sys.argv[2], encoding='utf-8').read())
t0 = time.perf_counter()
data = ns['write'](spec)
with open(sys.argv[3], 'wb') as f:
    f.write(data)
t1 = time.perf_counter()
with open(sys.argv[3], 'rb') as f:
    got = ns['read'](f.read())
t2 = time.perf_counter()
print('%.3f %.3f %d' % ((t1 - t0) * 1e3, (t2 - t1) * 1e3, len(got['marks'])))
)PY";

// The generator has a fixed seed, so the same n gives the same bookmarks on each run and timings
// can be compared between runs. Adding, removing or reordering rng() draws changes all the data
// that follows.
BookmarkSet makeSet(int n)
{
    // Names and remarks of varied lengths with Windows-1252 letters, so every
    // StringBlock size and the text conversion are exercised.
    std::mt19937 rng(20);
    // The letters outside ASCII include €, ™ and —, which Windows-1252 has and Latin-1 lacks, so a
    // plain Latin-1 conversion would fail the comparison after loading. Each one is a single
    // QChar, so picking by index can't split a character.
    const QString pool = QStringLiteral("abcdefghijklmnopqrstuvwxyz ÄÖÜéèàç€™—0123456789");
    auto text = [&](int maxLen) {
        QString s;
        // The length runs from 0 to maxLen inclusive, so empty strings occur too: text(24) takes
        // the draw modulo 25.
        const int len = int(rng() % uint32_t(maxLen + 1));
        for (int i = 0; i < len; ++i)
            s += pool[int(rng() % uint32_t(pool.size()))];
        return s;
    };
    BookmarkSet set;
    set.Items.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        BookmarkRec r;
        r.Name = text(24);
        r.Remark = text(60);
        r.MarkType = 1 + int32_t(rng() % 2);
        // Positions start at 1. The largest MarkFrom, 100,000,000, plus the largest span, 99,999,
        // gives 100,099,999, which still fits an int32_t.
        r.MarkFrom = 1 + int32_t(rng() % 100000000);
        // Type 1 is a single position, so both ends are equal. Type 2 is a range whose end is
        // never before its start, though a drawn span of 0 makes them equal.
        r.MarkTo = r.MarkType == 1 ? r.MarkFrom : r.MarkFrom + int32_t(rng() % 100000);
        r.MarkFloating = int32_t(rng() % 2);
        // Heights are 10, 20 and so on up to 100.
        r.Height = 10 + 10 * int32_t(rng() % 10);
        r.Color = int32_t(rng() & 0xFFFFFF);
        set.Append(r);
    }
    return set;
}

// Gives the Python writer the same bookmarks in the same order, so that its Data= array can be
// compared byte for byte with ours.
QJsonObject specOf(const BookmarkSet& set)
{
    QJsonArray marks;
    for (const BookmarkRec& r : set.Items)
        marks.append(QJsonObject{{QStringLiteral("name"), r.Name},
                                 {QStringLiteral("remark"), r.Remark},
                                 {QStringLiteral("color"), r.Color},
                                 {QStringLiteral("height"), r.Height},
                                 {QStringLiteral("floating"), r.MarkFloating},
                                 {QStringLiteral("from"), r.MarkFrom},
                                 {QStringLiteral("to"), r.MarkTo},
                                 {QStringLiteral("type"), r.MarkType}});
    return QJsonObject{{QStringLiteral("marks"), marks}};
}

// A short write counts as a failure, as does a file that can't be opened. The file is closed when
// f goes out of scope, so Python can open it as soon as this returns.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Compares the fields that makeSet fills, in order, and stops at the first difference.
bool sameSets(const BookmarkSet& a, const BookmarkSet& b)
{
    // The counts must agree first, because the loop below indexes both sets up to a.Count.
    if (a.Count != b.Count)
        return false;
    // Item() is numbered from 1, so the last bookmark is Item(Count).
    for (int32_t i = 1; i <= a.Count; ++i) {
        const BookmarkRec &x = a.Item(i), &y = b.Item(i);
        if (x.Name != y.Name || x.Remark != y.Remark || x.MarkType != y.MarkType || x.MarkFrom != y.MarkFrom
            || x.MarkTo != y.MarkTo || x.MarkFloating != y.MarkFloating || x.Height != y.Height || x.Color != y.Color)
            return false;
    }
    return true;
}

} // namespace

// Returns 0 on success, 1 when a step of the benchmark fails and 2 for bad arguments.
int main(int argc, char** argv)
{
    int marks = 100000, rounds = 7;
    for (int i = 1; i < argc; ++i) {
        // The offset 8 is the length of "--marks=", so atoi starts at the number. Text that is not
        // a number gives 0, which the range check below rejects.
        if (std::strncmp(argv[i], "--marks=", 8) == 0)
            marks = std::atoi(argv[i] + 8);
        else if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::atoi(argv[i] + 9);
        else {
            std::fprintf(stderr, "usage: %s [--marks=N] [--rounds=N]\n", argv[0]);
            return 2;
        }
    }
    // With no rounds there would be no times to take a median of.
    if (marks < 1 || rounds < 1) {
        std::fprintf(stderr, "marks and rounds must be at least 1\n");
        return 2;
    }
    try {
        bench::makeScratch("bookmark-file-bench", {});
        const BookmarkSet set = makeSet(marks);
        const QString ours = scratchPath(QStringLiteral("ours.SvBok"));
        const QString theirs = scratchPath(QStringLiteral("python.SvBok"));
        const QString script = scratchPath(QStringLiteral("svbok.py"));
        const QString driver = scratchPath(QStringLiteral("driver.py"));
        const QString spec = scratchPath(QStringLiteral("spec.json"));
        // The inputs are written once, ahead of the rounds, and the driver parses the JSON before
        // it starts its clock, so neither is timed.
        if (!writeFile(script, SvBokPy) || !writeFile(driver, Driver)
            || !writeFile(spec, QJsonDocument(specOf(set)).toJson(QJsonDocument::Compact)))
            throw std::runtime_error("cannot write the python files");

        std::vector<double> saveMs, loadMs, pyWriteMs, pyReadMs;
        for (int r = 0; r < rounds; ++r) {
            // wallSeconds returns only the time, so the result comes out through the captured
            // variable and is checked outside the timing.
            bool saved = false;
            saveMs.push_back(1e3 * bench::wallSeconds([&] { saved = OpenSaveBookClass::SaveBookmarkFile(set, ours); }));
            if (!saved)
                throw std::runtime_error("SaveBookmarkFile failed");
            // A new set each round keeps an earlier round's bookmarks from passing the comparison.
            BookmarkSet loaded;
            loadMs.push_back(1e3 * bench::wallSeconds([&] { loaded = OpenSaveBookClass::LoadBookmarkData(ours); }));
            if (!sameSets(set, loaded))
                throw std::runtime_error("the loaded bookmarks differ from the saved ones");

            std::string out;
            // The three paths after the driver become its sys.argv[1] to sys.argv[3]: the
            // reference script, the spec and the output file. -B keeps Python from writing
            // bytecode files.
            const int rc = bench::runProgram({"python3", "-B", QFile::encodeName(driver).toStdString(),
                                              QFile::encodeName(script).toStdString(),
                                              QFile::encodeName(spec).toStdString(),
                                              QFile::encodeName(theirs).toStdString()},
                                             &out);
            double w = 0, rd = 0;
            int count = 0;
            // All three numbers must parse and Python must have read back every bookmark.
            // Otherwise the error carries its output.
            if (rc != 0 || std::sscanf(out.c_str(), "%lf %lf %d", &w, &rd, &count) != 3 || count != marks)
                throw std::runtime_error("the python reference failed: " + out);
            pyWriteMs.push_back(w);
            pyReadMs.push_back(rd);
            // Whatever the header's time says, the two Data= arrays agree.
            if (r == 0) {
                // One round is enough for this check, since every round saves the same set.
                QFile a(ours), b(theirs);
                if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
                    throw std::runtime_error("cannot read the saved files back");
                const QByteArray x = a.readAll(), y = b.readAll();
                // The 7 is the length of the marker itself, CR and LF plus "Data=", so the
                // comparison starts at the array's first byte and leaves the header out.
                const auto data = [](const QByteArray& f) { return f.mid(f.indexOf("\r\nData=") + 7); };
                if (data(x) != data(y))
                    throw std::runtime_error("our Data= array differs from the python writer's");
            }
        }
        const qint64 bytes = QFileInfo(ours).size();
        std::printf("%d bookmarks, side file %.1f MB, %d interleaved rounds, medians:\n", marks, bytes / 1e6, rounds);
        // The factor is Python's time over ours, so above 1 means ours is faster: 50 ms against
        // 200 ms prints x4.0.
        std::printf("  save: ours %8.1f ms   python %8.1f ms   (x%.1f)\n", median(saveMs), median(pyWriteMs),
                    median(pyWriteMs) / median(saveMs));
        std::printf("  load: ours %8.1f ms   python %8.1f ms   (x%.1f)\n", median(loadMs), median(pyReadMs),
                    median(pyReadMs) / median(loadMs));
        bench::removeScratch();
    } catch (const std::exception& e) {
        // Any failed step arrives here as an exception, so the scratch folder is removed on this
        // path as well.
        std::fprintf(stderr, "bookmark_file_bench: %s\n", e.what());
        bench::removeScratch();
        return 1;
    }
    return 0;
}
