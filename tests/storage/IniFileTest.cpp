/*
 * Checks the INI settings functions against real files in temporary folders, comparing values
 * read, whole file bytes, inodes, modes and the message boxes shown. Parameter tables drive the
 * plain reads and writes, the odd files and the ownership cases. Paths that could hang or eat
 * memory go through ReadThriceWriteOnce, which works in a forked child and sends an Outcome back
 * over a pipe, so what the child remembers or breaks ends with it. Tests that stay in this process
 * share platform::Services().dialogs and, in two of them, XDG_CONFIG_HOME, and must put both back
 * before their recorder and folders go away. Cases that need a second user are skipped when
 * OtherUserMissing gives a reason.
 */
#include "platform/PlatformServices.h"
#include "storage/IniFile.h"

#include "platform/Dialogs.h"
#include "platform/FolderTrust.h"

#include "storage/STD1.h"

#include "../support/OtherUser.h"
#include "../support/QtPrinters.h"

#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <map>
#include <optional>
#include <poll.h>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// A file that can't be opened gives the same empty result as an empty file. The snapshot in
// IniTrust relies on this for folders, which can't be opened as files and so add only their name.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE leaves only this helper, not the test that called it; the test goes on with the
// failure recorded. The data is on disk for other readers once the QFile is destroyed at the end
// of the function.
void writeBytes(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// The texts are UTF-8 and file is the whole content, with its line ends spelt out, so a case can
// mix "\n" and "\r\n" at will.
struct ReadCase {
    const char* name;
    const char* file;
    const char* section;
    const char* key;
    const char* expected; // default is "DEF"
};

class IniRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniRead, FollowsProfileRules)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.ini"));
    writeBytes(path, GetParam().file);
    // "DEF" is passed as the default and appears in no file of the table, so a result of "DEF"
    // proves that the key was not found.
    EXPECT_EQ(IniGet(path, QString::fromUtf8(GetParam().section), QString::fromUtf8(GetParam().key), QStringLiteral("DEF")),
              QString::fromUtf8(GetParam().expected));
}

// Only the first section of a name is searched, even when it lacks the key: in first_section_wins
// the second [S] holds A=2, but the first holds just B, so the answer is "DEF". A line is split at
// its first equals sign, so A=x=y=z gives "x=y=z". One matching pair of quotes is taken off and
// the blanks inside stay, while a lone quote is kept as part of the value. The lambda's result
// becomes part of the test's name, so case names must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniRead,
    ::testing::Values(
        ReadCase{"plain", "[General]\nA=1\n", "General", "A", "1"},
        ReadCase{"section_case", "[general]\nA=1\n", "GENERAL", "A", "1"},
        ReadCase{"key_case", "[General]\nlastFile=x\n", "General", "LASTFILE", "x"},
        ReadCase{"missing_key", "[General]\nA=1\n", "General", "B", "DEF"},
        ReadCase{"missing_section", "[General]\nA=1\n", "Format", "A", "DEF"},
        ReadCase{"empty_file", "", "General", "A", "DEF"},
        ReadCase{"key_in_other_section", "[Format]\nA=1\n[General]\nB=2\n", "General", "A", "DEF"},
        ReadCase{"first_key_wins", "[S]\nA=1\nA=2\n", "S", "A", "1"},
        ReadCase{"first_section_wins", "[S]\nB=1\n[T]\n[S]\nA=2\n", "S", "A", "DEF"},
        ReadCase{"crlf", "[S]\r\nA=crlf value\r\n", "S", "A", "crlf value"},
        ReadCase{"blanks_trimmed", "[ S ]\n  A  =   v w   \n", "S", "A", "v w"},
        ReadCase{"equals_in_value", "[S]\nA=x=y=z\n", "S", "A", "x=y=z"},
        ReadCase{"quotes_removed", "[S]\nA=\"quoted  value\"\n", "S", "A", "quoted  value"},
        ReadCase{"single_quotes_removed", "[S]\nA='v'\n", "S", "A", "v"},
        ReadCase{"unmatched_quote_kept", "[S]\nA=\"v\n", "S", "A", "\"v"},
        ReadCase{"empty_value", "[S]\nA=\n", "S", "A", ""},
        ReadCase{"comment_not_a_key", "[S]\n;A=1\nA=2\n", "S", "A", "2"},
        ReadCase{"foreign_line_skipped", "[S]\nno equals sign here\nA=3\n", "S", "A", "3"},
        ReadCase{"key_with_blank", "[Path]\nLast Wave Dir=/home/u/a b\n", "Path", "last wave dir", "/home/u/a b"},
        ReadCase{"long_value_whole",
                 "[S]\nA=0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789"
                 "0123456789012345678901234567890123456789\n",
                 "S", "A",
                 "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789"
                 "0123456789012345678901234567890123456789"},
        ReadCase{"utf8", "[S]\nA=/home/ü/Töne.wav\n", "S", "A", "/home/ü/Töne.wav"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IniFile, MissingFileReadsDefault)
{
    QTemporaryDir dir;
    EXPECT_EQ(IniGet(dir.filePath(QStringLiteral("none.ini")), QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("d")),
              QStringLiteral("d"));
}

// A null before means that no file exists when the write starts; an empty text means that the file
// exists with no bytes in it.
struct WriteCase {
    const char* name;
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    const char* after;
};

class IniWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(IniWrite, KeepsOtherLines)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.ini"));
    if (GetParam().before)
        writeBytes(path, GetParam().before);
    ASSERT_TRUE(IniSet(path, QString::fromUtf8(GetParam().section), QString::fromUtf8(GetParam().key),
                       QString::fromUtf8(GetParam().value)));
    // The whole file is compared, not just the new key, so a lost comment, a moved line or a
    // changed line end fails the case.
    EXPECT_EQ(readBytes(path).toStdString(), std::string(GetParam().after));
}

// A key is found in any letter case but written as the caller spells it: setting "a" to 9 turns
// A=1 into a=9 on the same line. A new key goes after the last line of its section that isn't
// blank, so in append_to_section B=2 lands above the empty line that parts [S] from [T]. A new
// line takes the line end the file already uses, as keeps_crlf shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniWrite,
    ::testing::Values(
        WriteCase{"new_file", nullptr, "General", "K", "1", "[General]\nK=1\n"},
        WriteCase{"replace_in_place", "; mine\n[S]\nA=1\nB=2\n", "S", "a", "9", "; mine\n[S]\na=9\nB=2\n"},
        WriteCase{"append_to_section", "[S]\nA=1\n\n[T]\nX=1\n", "s", "B", "2", "[S]\nA=1\nB=2\n\n[T]\nX=1\n"},
        WriteCase{"new_section_at_end", "[S]\nA=1\n", "T", "B", "2", "[S]\nA=1\n[T]\nB=2\n"},
        WriteCase{"keeps_crlf", "[S]\r\nA=1\r\n", "S", "B", "2", "[S]\r\nA=1\r\nB=2\r\n"},
        WriteCase{"keeps_comments_and_foreign", "[S]\n# note\nweird line\nA=1\n", "S", "A", "x y",
                  "[S]\n# note\nweird line\nA=x y\n"},
        WriteCase{"first_section_only", "[S]\nA=1\n[S]\nA=2\n", "S", "A", "3", "[S]\nA=3\n[S]\nA=2\n"},
        WriteCase{"value_with_equals", "", "S", "A", "p=q", "[S]\nA=p=q\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IniFile, RefusesLineBreaksAndNul)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.ini"));
    // The file must exist with content before the refused writes, since readBytes gives the same
    // empty result for a missing file and the last comparison would then prove little.
    ASSERT_TRUE(IniSet(path, QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("1")));
    const QByteArray before = readBytes(path);
    // Stored as it is, this value would end its own line and open a [General] section with a
    // TmpDir0 key, so a value could set keys the caller never named.
    EXPECT_FALSE(IniSet(path, QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("x\n[General]\nTmpDir0=/")));
    EXPECT_FALSE(IniSet(path, QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("x\ry")));
    EXPECT_FALSE(IniSet(path, QStringLiteral("S"), QStringLiteral("A\nB"), QStringLiteral("1")));
    // The same holds for a section name: the bracket and line break in it would close the header
    // early and start a second one.
    EXPECT_FALSE(IniSet(path, QStringLiteral("S]\n[T"), QStringLiteral("A"), QStringLiteral("1")));
    // This is a string of one NUL character, not an empty string.
    EXPECT_FALSE(IniSet(path, QStringLiteral("S"), QStringLiteral("A"), QString(QChar(0))));
    EXPECT_EQ(readBytes(path), before);
}

TEST(IniFile, UnwritableFolderReportsFailure)
{
    // Permission bits don't stop root, so the write below would succeed and the test would fail
    // for no good reason.
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes everywhere";
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("ro"));
    const QString path = dir.filePath(QStringLiteral("ro/t.ini"));
    // Owner read and execute let the folder be listed and entered, but no file can be created in
    // it, which a write to a new INI file needs.
    QFile::setPermissions(dir.filePath(QStringLiteral("ro")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(IniSet(path, QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("1")));
}

// Runs 600 random reads and writes and keeps a map beside the file as the expected state. About
// one step in three reads and compares; the others write to both, so a wrong result shows up at
// the step that first sees it.
TEST(IniFile, RandomWritesMatchMapModel)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("model.ini"));
    // The fixed seed gives the same numbers on each run, so a failing step can be reached again.
    std::mt19937 rng(12345);
    const QStringList sections = {QStringLiteral("General"), QStringLiteral("Format"), QStringLiteral("Path"),
                                  QStringLiteral("Mp3")};
    // "K=" is never written, because the write branch skips keys that contain an equals sign. It
    // is still read, and must give the default each time.
    const QStringList keys = {QStringLiteral("A"), QStringLiteral("Bits"), QStringLiteral("Last Wave Dir"),
                              QStringLiteral("x1"), QStringLiteral("K=")};
    std::map<std::pair<QString, QString>, QString> model; // lower-cased names
    for (int step = 0; step < 600; ++step) {
        const QString s = sections[int(rng() % sections.size())];
        const QString k = keys[int(rng() % keys.size())];
        // Spell the names in a random letter case: the file must not care.
        auto randomCase = [&](QString t) {
            // t is a copy, so changing its letters leaves the lists of names alone. Each call
            // draws new numbers, so the same name is usually spelt differently from one step to
            // the next.
            for (QChar& c : t)
                c = (rng() & 1) ? c.toUpper() : c.toLower();
            return t;
        };
        const auto modelKey = std::make_pair(s.toLower(), k.toLower());
        if (rng() % 3 == 0) {
            const auto it = model.find(modelKey);
            const QString want = it == model.end() ? QStringLiteral("<none>") : it->second;
            ASSERT_EQ(IniGet(path, randomCase(s), randomCase(k), QStringLiteral("<none>")), want) << "step " << step;
        } else {
            // Gives values such as v12 ="3, with a blank, an equals sign and a lone quote inside.
            // They must come back whole, so the reader may split only at the first equals sign of
            // the line and must leave that quote alone.
            QString v = QStringLiteral("v%1 =\"%2").arg(rng() % 1000).arg(rng() % 7);
            // About one value in five is emptied. An empty value that was stored must read back as
            // empty, not as the default, which the model tells apart by having an entry for it.
            if (rng() % 5 == 0)
                v.clear();
            if (k.contains(QLatin1Char('=')))
                continue; // a key containing "=" cannot be read back by any INI reader
            ASSERT_TRUE(IniSet(path, randomCase(s), randomCase(k), v));
            // The reader strips blanks around a value, so the model stores the trimmed form. The
            // lower-cased key makes a later write in another letter case replace the entry, as it
            // must replace the line in the file.
            model[modelKey] = v.trimmed();
        }
    }
    // Reads every entry once more at the end, so a key damaged by a later write to another key is
    // found even if no random read happened to hit it.
    for (const auto& [name, value] : model)
        EXPECT_EQ(IniGet(path, name.first, name.second, QStringLiteral("<none>")), value);
}

// Each IniSet rewrites a file that both processes are changing. If a writer read the file and
// replaced it without keeping the other out, it would drop a key the other had added in between.
// With 60 keys from each writer, all 120 must be there at the end.
TEST(IniFile, TwoWritersInterleavedLoseNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared.ini"));
    constexpr int perWriter = 60;
    pid_t kids[2];
    for (int w = 0; w < 2; ++w) {
        kids[w] = fork();
        ASSERT_GE(kids[w], 0);
        if (kids[w] == 0) {
            // The value carries both the index and the writer: i = 5 in writer 1 gives 51 under K5
            // of [W1], so a value that ended up in the wrong section is noticed.
            for (int i = 0; i < perWriter; ++i)
                if (!IniSet(path, QStringLiteral("W%1").arg(w), QStringLiteral("K%1").arg(i), QString::number(i * 10 + w)))
                    _exit(1);
            // The child must end here. If it returned into the test body, the destructor of its
            // copy of dir would delete the folder while the other writer still uses it.
            _exit(0);
        }
    }
    // Both children must have ended before the file is read, or keys still to be written would
    // count as lost. Exit code 1 means that an IniSet reported failure.
    for (pid_t k : kids) {
        int status = 0;
        ASSERT_EQ(waitpid(k, &status, 0), k);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < perWriter; ++i)
            EXPECT_EQ(IniGet(path, QStringLiteral("W%1").arg(w), QStringLiteral("K%1").arg(i), QString()),
                      QString::number(i * 10 + w));
    // No temporary files are left beside it, only the writers' lock.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{".lock", "shared.ini"}));
}

// ---------------------------------------------------------------- files that are not settings files

// What one round of reads and a write did in a child process.
struct Outcome {
    // The result of the last of the three reads.
    QString value;
    bool written = false;
    // The texts of the boxes in the order they were shown, over all the reads and the write
    // together.
    QStringList boxes;
};

// Records every box and answers OK.
class BoxRecorder : public DialogResponder {
public:
    // Grows by one text for each msgBox call, so its size tells whether a refusal was reported
    // once or again and again.
    QStringList shown;
    int msgBox(const QString& text, int, const QString&) override
    {
        shown << text;
        return vbOK;
    }
    std::optional<QString> inputBox(const QString&, const QString&, const QString&) override { return std::nullopt; }
};

// Runs three reads and one write of path in a child process whose memory is
// capped, so that reading a device or blocking on a FIFO fails the test instead
// of taking the machine or the test run with it. No value when the child did not
// finish (a guard against a hang, not a measure).
std::optional<Outcome> ReadThriceWriteOnce(const QString& path)
{
    // The address space the child may use: what this process has, plus 1 GiB.
    rlim_t cap = rlim_t(1) << 30;
    // RLIMIT_AS counts the whole address space, so what is already mapped must be added or the
    // child could start above its limit. The kernel gives the size in kB: from "VmSize: 204800 kB"
    // the label is cut off, 204800 is taken and shifted left by 10, which makes 209715200 bytes.
    // If the file can't be opened, the cap is 1 GiB alone.
    QFile self(QStringLiteral("/proc/self/status"));
    if (self.open(QIODevice::ReadOnly))
        for (const QByteArray& line : self.readAll().split('\n'))
            if (line.startsWith("VmSize:"))
                cap += rlim_t(line.mid(7).trimmed().split(' ').value(0).toULongLong()) << 10;
    // The report comes back through this pipe, since the child has its own copy of memory and
    // nothing it sets can be seen here.
    int out[2];
    if (::pipe(out) != 0)
        return std::nullopt;
    const pid_t kid = fork();
    if (kid < 0)
        return std::nullopt;
    if (kid == 0) {
        ::close(out[0]);
        // Set in the child only, after the fork, so the test runner keeps its own limits.
        const rlimit limit{cap, cap};
        ::setrlimit(RLIMIT_AS, &limit);
        // The child never returns into the test runner, not even by an exception
        // (running out of memory on a device).
        try {
            BoxRecorder boxes;
            // The pointer to a local object needs no reset here, because both ways out of this
            // block are _exit.
            platform::Services().dialogs = &boxes;
            Outcome o;
            // Three reads rather than one, so that a box shown at each read would be counted three
            // times.
            for (int i = 0; i < 3; ++i)
                o.value = IniGet(path, QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("DEF"));
            // Writes B, not the A that was read, so a write that went through shows as an added
            // line B=2 with the A line still in place.
            o.written = IniSet(path, QStringLiteral("S"), QStringLiteral("B"), QStringLiteral("2"));
            QByteArray report;
            QDataStream w(&report, QIODevice::WriteOnly);
            w << o.value << o.written << boxes.shown;
            // A short or failed write gives exit code 1, so the parent drops the report instead of
            // decoding half of it.
            const bool sent = ::write(out[1], report.constData(), size_t(report.size())) == report.size();
            _exit(sent ? 0 : 1);
        } catch (...) {
            _exit(2);
        }
    }
    ::close(out[1]);
    QByteArray report;
    bool finished = false;
    // Reads until the end of the pipe and only then waits for the child, so a report larger than
    // the pipe's buffer can't leave the two waiting for each other.
    for (;;) {
        // The 30000 ms run anew for each wait, so they limit silence, not the total time. A
        // timeout and a poll error both leave finished false.
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, 30000) <= 0)
            break;
        char buf[4096];
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        // 0 means that no write end is open any more, which happens when the child ends. That
        // works only because the parent has closed its own copy of out[1]; with it open, the end
        // would never come. A negative count is an error and doesn't count as finished.
        if (n <= 0) {
            finished = n == 0;
            break;
        }
        report.append(buf, n);
    }
    ::close(out[0]);
    // A child that is still blocked must be killed first, or waitpid below would wait for it
    // without end.
    if (!finished)
        ::kill(kid, SIGKILL);
    int status = 0;
    ::waitpid(kid, &status, 0);
    // A child that was killed by a signal, left through the catch block with 2 or failed to send
    // with 1 gives no value, so callers test the optional before they use it.
    if (!finished || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    Outcome o;
    // The fields must be read in the order the child wrote them, as the stream holds no names.
    // Both ends run the same program, so the stream format is the same.
    QDataStream r(report);
    r >> o.value >> o.written >> o.boxes;
    return o;
}

struct OddFileCase {
    const char* name;
    // Puts something at path; returns a check that it is still as it was made.
    std::function<std::function<void()>(const QString& path)> make;
    const char* value;   // what reading S/A gives
    bool written;        // whether the write goes through
    const char* why;     // in the one message box; nullptr when none is shown
};

// GoogleTest calls this to show a parameter in its messages; without it, the raw bytes of the
// struct would be printed.
void PrintTo(const OddFileCase& c, std::ostream* os) { *os << c.name; }

// 10 << 20 is 10485760 bytes of "x", well above the 4 MiB (4194304 bytes) the box speaks of. A
// valid A=big stands at the very start, so a reader that took only the first part of the file
// would return "big" and fail the case.
const QByteArray BigFile = QByteArray("[S]\nA=big\n; ") + QByteArray(10 << 20, 'x') + '\n';

// Makes the link and returns the check that it still points at target. The strings are captured by
// value, because the check runs long after this call has returned. target must be absolute, since
// symLinkTarget gives an absolute path.
std::function<void()> LinkTo(const QString& path, const QString& target)
{
    // EXPECT is used because ASSERT works only in functions that return void.
    EXPECT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
    return [=] { EXPECT_EQ(QFile::symLinkTarget(path), target); };
}

// Each make builds what stands at the path and hands back its check, which the test calls after
// the child has ended. /dev/zero yields bytes without end and a FIFO with no writer blocks a plain
// open, so neither may be treated like an ordinary file that can be read to its end.
const OddFileCase OddFiles[] = {
    {"LinkToDevZero", [](const QString& p) { return LinkTo(p, QStringLiteral("/dev/zero")); }, "DEF", false,
     "not an ordinary file (a character device)"},
    {"Fifo",
     [](const QString& p) {
         EXPECT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0);
         return std::function<void()>([p] {
             struct stat st {};
             // lstat only looks at the entry, while opening the FIFO to check it would block this
             // process.
             ASSERT_EQ(::lstat(QFile::encodeName(p).constData(), &st), 0);
             EXPECT_TRUE(S_ISFIFO(st.st_mode));
         });
     },
     "DEF", false, "not an ordinary file (a FIFO)"},
    {"Folder",
     [](const QString& p) {
         EXPECT_TRUE(QDir().mkdir(p));
         return std::function<void()>([p] {
             EXPECT_TRUE(QFileInfo(p).isDir());
             // Hidden and System entries are asked for as well, so that a lock or temporary file
             // put into the folder makes the check fail.
             EXPECT_TRUE(QDir(p).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
         });
     },
     "DEF", false, "not an ordinary file (a folder)"},
    {"TenMegabytes",
     [](const QString& p) {
         writeBytes(p, BigFile);
         // EXPECT_TRUE on the comparison keeps a failure short; EXPECT_EQ would try to print both
         // 10 MiB arrays.
         return std::function<void()>([p] { EXPECT_TRUE(readBytes(p) == BigFile) << "the large file was changed"; });
     },
     "DEF", false, "larger than 4 MiB"},
    {"Ordinary",
     [](const QString& p) {
         writeBytes(p, "[S]\nA=1\n");
         return std::function<void()>([p] { EXPECT_EQ(readBytes(p), QByteArray("[S]\nA=1\nB=2\n")); });
     },
     "1", true, nullptr},
    // A link to an ordinary file is read and written through: the file it points to
    // is replaced in its own folder, with its mode, and the link stays.
    {"LinkToOrdinary",
     [](const QString& p) {
         const QString folder = QFileInfo(p).path() + QStringLiteral("/elsewhere");
         EXPECT_TRUE(QDir().mkdir(folder));
         const QString target = folder + QStringLiteral("/real.ini");
         writeBytes(target, "[S]\nA=1\n");
         // Gives mode 0640. The file is replaced by a new one, so the mode survives only if the
         // writer carries it over; a new file under umask 022 would have 0644.
         EXPECT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
         LinkTo(p, target);
         return std::function<void()>([p, folder, target] {
             EXPECT_EQ(QFile::symLinkTarget(p), target);
             EXPECT_EQ(readBytes(target), QByteArray("[S]\nA=1\nB=2\n"));
             struct stat st {};
             ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
             EXPECT_EQ(st.st_mode & 07777, 0640u);
             // Lists hidden names too, so a temporary or lock file left in the target's folder is
             // found.
             EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                       QStringList{QStringLiteral("real.ini")});
         });
     },
     "1", true, nullptr},
    // A link to a name not yet there: the first write makes the file it names.
    {"LinkToMissing",
     [](const QString& p) {
         const QString folder = QFileInfo(p).path() + QStringLiteral("/elsewhere");
         EXPECT_TRUE(QDir().mkdir(folder));
         const QString target = folder + QStringLiteral("/new.ini");
         // The check that LinkTo returns is dropped here, as the one below tests the link itself
         // along with the new file.
         LinkTo(p, target);
         return std::function<void()>([p, target] {
             EXPECT_EQ(QFile::symLinkTarget(p), target);
             // Only B is there, since reading a missing A gives the default and stores nothing.
             EXPECT_EQ(readBytes(target), QByteArray("[S]\nB=2\n"));
         });
     },
     "DEF", true, nullptr},
    // A relative link to a relative link: each stays, the file at the end is replaced.
    {"LinkToLinkToOrdinary",
     [](const QString& p) {
         const QString dir = QFileInfo(p).path();
         EXPECT_TRUE(QDir().mkdir(dir + QStringLiteral("/a")));
         writeBytes(dir + QStringLiteral("/a/real.ini"), "[S]\nA=1\n");
         // A relative target counts from the folder of the link that holds it. "a/second.ini" is
         // looked up beside p, but "real.ini" in the folder a; resolving both from p's folder
         // would look for a real.ini that isn't there.
         EXPECT_EQ(::symlink("real.ini", QFile::encodeName(dir + QStringLiteral("/a/second.ini")).constData()), 0);
         EXPECT_EQ(::symlink("a/second.ini", QFile::encodeName(p).constData()), 0);
         return std::function<void()>([p, dir] {
             EXPECT_TRUE(QFileInfo(p).isSymLink());
             EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/a/second.ini")).isSymLink());
             EXPECT_EQ(readBytes(dir + QStringLiteral("/a/real.ini")), QByteArray("[S]\nA=1\nB=2\n"));
             // The two entries are real.ini and second.ini; a third would be something the write
             // left behind.
             EXPECT_EQ(QDir(dir + QStringLiteral("/a")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2);
         });
     },
     "1", true, nullptr},
};

class IniOddFile : public ::testing::TestWithParam<OddFileCase> {};

// The odd thing is built first, then used in the child, and last checked by the function that make
// returned.
TEST_P(IniOddFile, ReadsDefaultsTellsOnceAndNeverWritesOverIt)
{
    const OddFileCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("SonveraWaveEditor.ini"));
    const std::function<void()> unchanged = c.make(path);
    const std::optional<Outcome> o = ReadThriceWriteOnce(path);
    ASSERT_TRUE(o) << "reading the settings file hung or failed";
    EXPECT_EQ(o->value, QString::fromLatin1(c.value));
    EXPECT_EQ(o->written, c.written);
    if (c.why) {
        // Three reads and one write may show one box between them, so the refusal has to be
        // remembered from one call to the next, and from reading to writing.
        ASSERT_EQ(o->boxes.size(), 1) << o->boxes.join(QStringLiteral(" | ")).toStdString();
        // The box names the path as the program was given it, not where a link leads: for
        // LinkToDevZero it shows the link, and the reason tells that it is a character device.
        EXPECT_TRUE(o->boxes[0].contains(QStringLiteral("\"") + path + QStringLiteral("\""))) << o->boxes[0].toStdString();
        EXPECT_TRUE(o->boxes[0].contains(QLatin1String(c.why))) << o->boxes[0].toStdString();
    } else {
        EXPECT_TRUE(o->boxes.isEmpty()) << o->boxes.join(QStringLiteral(" | ")).toStdString();
    }
    unchanged();
    // The pattern matches hidden names with ".ini." inside, such as ".SonveraWaveEditor.ini.x". A
    // file named ".lock" doesn't match and may stay.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral(".*.ini.*")}, QDir::Files | QDir::Hidden).size(), 0)
        << "a temporary file was left beside it";
}

INSTANTIATE_TEST_SUITE_P(Cases, IniOddFile, ::testing::ValuesIn(OddFiles), [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------- several keys in one write

struct ManyCase {
    const char* name;
    const char* file;
    // Written in this order, which decides the result when a key comes twice or several are new.
    std::vector<std::pair<const char*, const char*>> pairs; // in section "S"
};

class IniSetManyMatchesSingleWrites : public ::testing::TestWithParam<ManyCase> {};

// Setting the keys together gives the bytes that setting them one by one gives.
TEST_P(IniSetManyMatchesSingleWrites, SameBytes)
{
    QTemporaryDir dir;
    const QString one = dir.filePath(QStringLiteral("one.ini"));
    const QString many = dir.filePath(QStringLiteral("many.ini"));
    // An empty text means here that neither file is made, so both ways of writing start without
    // one.
    if (*GetParam().file) {
        writeBytes(one, GetParam().file);
        writeBytes(many, GetParam().file);
    }
    QList<std::pair<QString, QString>> pairs;
    for (const auto& [k, v] : GetParam().pairs) {
        // Each write starts from the file the one before it left, so this file is the reference
        // for the single call below.
        ASSERT_TRUE(IniSet(one, QStringLiteral("S"), QString::fromUtf8(k), QString::fromUtf8(v)));
        pairs.append({QString::fromUtf8(k), QString::fromUtf8(v)});
    }
    // With no pairs the call must still report success, and the file must stay as it was.
    ASSERT_TRUE(IniSetMany(many, QStringLiteral("S"), pairs));
    EXPECT_EQ(readBytes(many), readBytes(one));
}

// In same_key_twice the first pair makes A=1 and the second, the same key in another case,
// replaces it with a=2, so one line is left. In section_elsewhere the pairs meet the header [s]
// and the key b in lower case: B=2 takes the place of b=old, while A=1 and then C=3 are added
// below it and above the blank line before [U].
INSTANTIATE_TEST_SUITE_P(
    Cases, IniSetManyMatchesSingleWrites,
    ::testing::Values(ManyCase{"no_file", "", {{"A", "1"}, {"B", "2"}, {"C", ""}}},
                      ManyCase{"section_elsewhere", "[T]\nA=9\n\n[s]\nb=old\n\n[U]\nX=1\n",
                               {{"A", "1"}, {"B", "2"}, {"C", "3"}}},
                      ManyCase{"same_key_twice", "[S]\nA=0\n", {{"A", "1"}, {"a", "2"}}},
                      ManyCase{"crlf_kept", "[S]\r\nA=0\r\n[T]\r\nB=1\r\n", {{"B", "5"}, {"A", "6"}}},
                      ManyCase{"no_pairs", "[S]\nA=0\n", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Follows links, so it gives the inode of the file at the end. 0 stands for failure, which the
// caller rules out before it compares.
ino_t inodeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// A write that changes nothing is not done again (a rewrite is a rename, so a new
// inode); one that changes anything is.
TEST(IniFile, UnchangedWriteLeavesTheFileAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.ini"));
    writeBytes(path, "[S]\nA=1\nB = 2\n");
    const ino_t first = inodeOf(path);
    ASSERT_NE(first, ino_t(0));

    // The section is given as "s" and the file has [S]: a different letter case there is no
    // change, so the header keeps its spelling and the file isn't rewritten.
    EXPECT_TRUE(IniSetMany(path, QStringLiteral("s"), {{QStringLiteral("A"), QStringLiteral("1")}}));
    EXPECT_EQ(inodeOf(path), first);
    EXPECT_EQ(readBytes(path), QByteArray("[S]\nA=1\nB = 2\n"));

    // The same value spelt differently on disk is rewritten in the writer's form.
    EXPECT_TRUE(IniSet(path, QStringLiteral("S"), QStringLiteral("B"), QStringLiteral("2")));
    // The new file is made while the old one still exists, so the two can't share an inode number.
    EXPECT_NE(inodeOf(path), first);
    EXPECT_EQ(readBytes(path), QByteArray("[S]\nA=1\nB=2\n"));

    // Taken afresh, because the first inode was freed by the last write and its number may be
    // given out again. Only the file directly before a rewrite is sure to have a different number.
    const ino_t second = inodeOf(path);
    // A already has its value and B doesn't; one changed pair is enough for the file to be written
    // again.
    EXPECT_TRUE(IniSetMany(path, QStringLiteral("S"),
                           {{QStringLiteral("A"), QStringLiteral("1")}, {QStringLiteral("B"), QStringLiteral("3")}}));
    EXPECT_NE(inodeOf(path), second);
    EXPECT_EQ(readBytes(path), QByteArray("[S]\nA=1\nB=3\n"));
}

TEST(IniFile, ManyWithOneRefusedTextWritesNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.ini"));
    writeBytes(path, "[S]\nA=1\n");
    // The good pair stands first on purpose. If the pairs were stored as they were checked, A=2
    // would already be in the file when B is refused.
    EXPECT_FALSE(IniSetMany(path, QStringLiteral("S"),
                            {{QStringLiteral("A"), QStringLiteral("2")}, {QStringLiteral("B"), QStringLiteral("x\ny")}}));
    EXPECT_FALSE(IniSetMany(path, QStringLiteral("S\n"), {{QStringLiteral("A"), QStringLiteral("2")}}));
    EXPECT_EQ(readBytes(path), QByteArray("[S]\nA=1\n"));
}

// ---------------------------------------------------------------- settings another user could have changed

struct TrustCase {
    const char* name;
    // Makes the settings folder "SonveraWaveEditor" or what stands at its place in
    // config (mode 1777, as a shared XDG_CONFIG_HOME). mine: a 0600 file of ours
    // elsewhere. Returns the settings file's path.
    std::function<QString(const QString& config, const QString& mine)> make;
    const char* named; // the path the box names, relative to config
    const char* why;   // in the box after "was ignored: ", CONFIG standing for config's path
    // Null when the box offers no command, as for things that belong to the other user.
    const char* fix = nullptr; // the command the box names to put it right, if any
};

void PrintTo(const TrustCase& c, std::ostream* os) { *os << c.name; }

const QString Folder = QStringLiteral("SonveraWaveEditor");
const QString IniName = QStringLiteral("SonveraWaveEditor/SonveraWaveEditor.ini");

// The script is Python and uses names relative to folder. A failed script ends only this helper,
// so the test goes on with the failure recorded.
void asNobody(const QString& folder, const QString& script) { ASSERT_EQ(AsOtherUser(folder, script), 0) << script.toStdString(); }

// Our settings folder 0700 with the file, by root.
QString ourFolder(const QString& config, mode_t folderMode, mode_t fileMode)
{
    EXPECT_TRUE(QDir(config).mkdir(Folder));
    // The mode is set by chmod after the folder is made, since the umask would take bits off a
    // mode given at creation: under 022, 0777 would become 0755 and the case of a folder open to
    // all would test nothing.
    EXPECT_EQ(::chmod(QFile::encodeName(config + QLatin1Char('/') + Folder).constData(), folderMode), 0);
    const QString ini = config + QLatin1Char('/') + IniName;
    writeBytes(ini, "[S]\nA=1\n");
    EXPECT_EQ(::chmod(QFile::encodeName(ini).constData(), fileMode), 0);
    return ini;
}

// Each case has one thing that justifies a refusal, and the box must name that very thing: the
// folder where its owner or mode is the cause, the file or link where the folder is in order.
const TrustCase TrustCases[] = {
    {"TheirFolder",
     [](const QString& config, const QString&) {
         // The file holds A=theirs, so a read that got through would show up as "theirs" instead
         // of the default.
         asNobody(config, QStringLiteral("import os; os.mkdir('SonveraWaveEditor', 0o755); "
                                         "open('SonveraWaveEditor/SonveraWaveEditor.ini', 'w').write('[S]\\nA=theirs\\n')"));
         return config + QLatin1Char('/') + IniName;
     },
     "SonveraWaveEditor", "it belongs to another user (nobody)."},
    {"TheirEmptyFolder",
     [](const QString& config, const QString&) {
         // With no settings file in it, the folder alone must be reason enough, and the write must
         // not create one there.
         asNobody(config, QStringLiteral("import os; os.mkdir('SonveraWaveEditor', 0o755)"));
         return config + QLatin1Char('/') + IniName;
     },
     "SonveraWaveEditor", "it belongs to another user (nobody)."},
    {"TheirLinksInTheirFolder",
     [](const QString& config, const QString& mine) {
         // The link leads to a file of ours that we could read and write. The box still names the
         // folder, whose owner already decides the matter.
         asNobody(config, QStringLiteral("import os; os.mkdir('SonveraWaveEditor', 0o755); "
                                         "os.symlink('%1', 'SonveraWaveEditor/SonveraWaveEditor.ini')").arg(mine));
         return config + QLatin1Char('/') + IniName;
     },
     "SonveraWaveEditor", "it belongs to another user (nobody)."},
    {"OurFolderOthersMayWrite", [](const QString& config, const QString&) { return ourFolder(config, 0777, 0600); },
     "SonveraWaveEditor", "other users may write it (every user).", "chmod go-w CONFIG/SonveraWaveEditor"},
    // Group write where the group is another user's primary one.
    {"OurFolderTheirGroupMayWrite",
     [](const QString& config, const QString&) {
         const QString ini = ourFolder(config, 0770, 0600);
         // The owner stays as it is and only the group changes. Mode 0770 gives others nothing, so
         // the group bits are the one reason left to refuse.
         EXPECT_EQ(::chown(QFile::encodeName(config + QLatin1Char('/') + Folder).constData(), ::geteuid(), OtherGid), 0);
         return ini;
     },
     "SonveraWaveEditor", "other users may write it (group nogroup: ", "chmod go-w CONFIG/SonveraWaveEditor"},
    {"TheirFileInOurFolder",
     [](const QString& config, const QString&) {
         const QString ini = ourFolder(config, 0755, 0644);
         // The folder remains ours and can be written by nobody else, so the refusal has to come
         // from looking at the file's own owner.
         EXPECT_EQ(::chown(QFile::encodeName(ini).constData(), OtherUid, OtherGid), 0);
         return ini;
     },
     "SonveraWaveEditor/SonveraWaveEditor.ini", "it belongs to another user (nobody)."},
    {"OurFileOthersMayWrite", [](const QString& config, const QString&) { return ourFolder(config, 0700, 0666); },
     "SonveraWaveEditor/SonveraWaveEditor.ini", "other users may write it (every user).",
     "chmod go-w CONFIG/SonveraWaveEditor/SonveraWaveEditor.ini"},
    {"TheirLinkAtOurFileName",
     [](const QString& config, const QString& mine) {
         const QString ini = ourFolder(config, 0755, 0600);
         EXPECT_TRUE(QFile::remove(ini));
         EXPECT_EQ(::symlink(QFile::encodeName(mine).constData(), QFile::encodeName(ini).constData()), 0);
         // lchown changes the link itself. chown would follow it and give the private file to the
         // other user, leaving the link ours.
         EXPECT_EQ(::lchown(QFile::encodeName(ini).constData(), OtherUid, OtherGid), 0);
         return ini;
     },
     "SonveraWaveEditor/SonveraWaveEditor.ini", "CONFIG/SonveraWaveEditor/SonveraWaveEditor.ini is a symbolic link of another user (nobody)."},
    {"TheirLinkOnTheWay",
     [](const QString& config, const QString&) {
         // The path it returns isn't needed: folder and file are in order, and the settings are
         // reached through the link made next.
         ourFolder(config, 0700, 0600);
         asNobody(config, QStringLiteral("import os; os.symlink('SonveraWaveEditor', 'theirs')"));
         return config + QStringLiteral("/theirs/SonveraWaveEditor.ini");
     },
     "theirs", "CONFIG/theirs is a symbolic link of another user (nobody)."},
};

class IniTrust : public ::testing::TestWithParam<TrustCase> {};

// Settings another user made, could have made or could change are neither read nor
// written: one box names the folder or file and why, and what is there stays.
TEST_P(IniTrust, ReadsDefaultsTellsOnceAndWritesNothing)
{
    // A text here says why the other user can't be used, and becomes the skip message. Changing
    // owners, as the cases do, also needs rights an ordinary user lacks.
    const QString missing = OtherUserMissing();
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    const TrustCase& c = GetParam();
    SharedFolder config;
    ASSERT_TRUE(config.isValid());
    // The private file lives outside config, so the snapshot covers it only where a link leads to
    // it, and it gets a check of its own at the end.
    QTemporaryDir elsewhere;
    const QString mine = elsewhere.filePath(QStringLiteral("private.ini"));
    writeBytes(mine, "[S]\nA=mine\n");
    // The mode is set explicitly, since the one writeBytes leaves depends on the umask.
    ASSERT_EQ(::chmod(QFile::encodeName(mine).constData(), 0600), 0);
    const QString ini = c.make(config.path(), mine);
    const auto snapshot = [&] {
        QStringList s;
        QDirIterator it(config.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString e = it.next();
            // One entry is the path, a blank and the content in hex: a file with "[S]" and a line
            // feed ends in 5b535d0a. A new, missing or changed file therefore changes the list.
            // Links to files are read through.
            s << e + QLatin1Char(' ') + QString::fromLatin1(readBytes(e).toHex());
        }
        // The iterator promises no order, so two lists of the same folder could differ without
        // sorting.
        s.sort();
        return s;
    };
    const QStringList before = snapshot();

    const std::optional<Outcome> o = ReadThriceWriteOnce(ini);
    ASSERT_TRUE(o) << "reading the settings file hung or failed";
    EXPECT_EQ(o->value, QStringLiteral("DEF"));
    EXPECT_FALSE(o->written);
    ASSERT_EQ(o->boxes.size(), 1) << o->boxes.join(QStringLiteral(" | ")).toStdString();
    const QString named = config.filePath(QLatin1String(c.named));
    EXPECT_TRUE(o->boxes[0].contains(QLatin1Char('"') + named + QLatin1Char('"'))) << o->boxes[0].toStdString();
    // The table can't know the temporary folder's path, so CONFIG is replaced when the case runs.
    const auto inConfig = [&](const char* text) { return QString::fromLatin1(text).replace(QStringLiteral("CONFIG"), config.path()); };
    EXPECT_TRUE(o->boxes[0].contains(QStringLiteral("\" was ignored: ") + inConfig(c.why))) << o->boxes[0].toStdString();
    // The command has the same path put in, for example chmod go-w followed by the full name of
    // the settings folder.
    const QString fixLine = c.fix ? QStringLiteral("\r\nRunning %1 closes it to them.\r\n").arg(inConfig(c.fix)) : QString();
    // This is the check that no command is offered where the case has none; the next one tests the
    // wording only where there is one.
    EXPECT_EQ(o->boxes[0].contains(QStringLiteral("\r\nRunning ")), c.fix != nullptr) << o->boxes[0].toStdString();
    EXPECT_TRUE(o->boxes[0].contains(fixLine)) << o->boxes[0].toStdString();
    // A lock or temporary file left in config would also make the lists differ, so a refused write
    // may not even start.
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(readBytes(mine), QByteArray("[S]\nA=mine\n"));
}

INSTANTIATE_TEST_SUITE_P(Cases, IniTrust, ::testing::ValuesIn(TrustCases), [](const auto& info) { return info.param.name; });

// Under umask 002 the user's own folder and file are group-writable; a group with no
// member but the user is no other writer, so the settings are used as ever.
TEST(IniFile, GroupWriteOfTheUsersPrivateGroupIsNoRefusal)
{
    // With other members in the group, group write would really open the folder to someone else,
    // and a refusal would be right.
    if (!sys::GroupMembersBesides(::getegid(), ::geteuid()).isEmpty())
        GTEST_SKIP() << "this user's group has other members";
    QTemporaryDir config;
    const QString ini = ourFolder(config.path(), 0775, 0664);
    const std::optional<Outcome> o = ReadThriceWriteOnce(ini);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->value, QStringLiteral("1"));
    EXPECT_TRUE(o->written);
    EXPECT_TRUE(o->boxes.isEmpty()) << o->boxes.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(readBytes(ini), QByteArray("[S]\nA=1\nB=2\n"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(ini).constData(), &st), 0);
    // The write puts a new file in place, so 0664 must be carried over from the old one; under
    // umask 022 a new file would get 0644.
    EXPECT_EQ(st.st_mode & 07777, 0664u);
}

// A refusal lasts the run: put right afterwards, the folder is still not used.
TEST(IniFile, ARefusedFolderStaysRefusedForTheRun)
{
    // The calls stay in this process, without ReadThriceWriteOnce, because the folder's mode has
    // to change between two reads that share the same memory of the refusal.
    QTemporaryDir config;
    const QString ini = ourFolder(config.path(), 0777, 0600);
    BoxRecorder boxes;
    platform::Services().dialogs = &boxes;
    // This read meets mode 0777, refuses the folder and shows the one box that is counted below.
    EXPECT_EQ(IniGet(ini, QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("DEF")), QStringLiteral("DEF"));
    // From here on the mode would be accepted if the folder were looked at for the first time, so
    // the refusals that follow can come only from what was remembered.
    ASSERT_EQ(::chmod(QFile::encodeName(config.filePath(Folder)).constData(), 0700), 0);
    EXPECT_EQ(IniGet(ini, QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("DEF")), QStringLiteral("DEF"));
    EXPECT_FALSE(IniSet(ini, QStringLiteral("S"), QStringLiteral("B"), QStringLiteral("2")));
    EXPECT_FALSE(IniRemove(ini));
    // The recorder is a local object, so the shared pointer must be cleared before the test ends,
    // or the next box would go through a dangling pointer.
    platform::Services().dialogs = nullptr;
    EXPECT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(readBytes(ini), QByteArray("[S]\nA=1\n"));
}

// At start-up the settings folder is looked at before anything is read: another
// user's is named at once, and neither settings file is read or written.
TEST(IniFile, AtStartAnotherUsersSettingsFolderIsNamedOnce)
{
    const QString missing = OtherUserMissing();
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    SharedFolder config;
    ASSERT_TRUE(config.isValid());
    // Both files hold values that differ from the defaults asked for below, /their/script against
    // "DEF" and Yes against "No", so a read from either file would be seen.
    asNobody(config.path(), QStringLiteral("import os; os.mkdir('SonveraWaveEditor', 0o755); "
                                           "open('SonveraWaveEditor/SonveraWaveEditor.ini', 'w').write('[Mp3]\\nExeName=/their/script\\n'); "
                                           "open('SonveraWaveEditor/UserGuide.ini', 'w').write('[I Know]\\nTip=Yes\\n')"));
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    // Must be set before SettingsFilesCheck and stay until the last settings call, as these
    // functions take no folder and would otherwise work on the real settings of whoever runs the
    // tests.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    BoxRecorder boxes;
    platform::Services().dialogs = &boxes;
    SettingsFilesCheck();
    EXPECT_EQ(SettingRead(QStringLiteral("Mp3"), QStringLiteral("ExeName"), QStringLiteral("DEF")), QStringLiteral("DEF"));
    EXPECT_EQ(IniFileRead(QStringLiteral("I Know"), QStringLiteral("Tip"), QStringLiteral("No"), QStringLiteral("UserGuide.ini")),
              QStringLiteral("No"));
    EXPECT_FALSE(SettingWrite(QStringLiteral("Mp3"), QStringLiteral("BitRate"), QStringLiteral("128")));
    // Deleting is refused like writing, and the last line of the test checks that the file is
    // still there.
    EXPECT_FALSE(IniFileDelete(QStringLiteral("UserGuide.ini")));
    platform::Services().dialogs = nullptr;
    qputenv("XDG_CONFIG_HOME", saved);
    // One box for the check, two reads, a write and a deletion over two different files, so the
    // refusal belongs to the folder and not to each file.
    ASSERT_EQ(boxes.shown.size(), 1) << boxes.shown.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(boxes.shown[0].startsWith(QStringLiteral("The settings folder \"") + config.filePath(Folder) + QStringLiteral("\" was ignored: it belongs to another user (nobody).")))
        << boxes.shown[0].toStdString();
    EXPECT_TRUE(QFileInfo::exists(config.filePath(QStringLiteral("SonveraWaveEditor/UserGuide.ini"))));
}

// A settings folder of ours reached through another user's link (a home behind a
// shared link): one box names the folder and the link, for both files.
TEST(IniFile, AnotherUsersLinkOnTheWayIsNamedOnceForBothFiles)
{
    const QString missing = OtherUserMissing();
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    SharedFolder shared;
    ASSERT_TRUE(shared.isValid());
    QTemporaryDir home;
    // Folder and file are ours with modes 0700 and 0600, so the link on the way is the only thing
    // left to object to.
    ourFolder(home.path(), 0700, 0600);
    writeBytes(home.filePath(QStringLiteral("SonveraWaveEditor/UserGuide.ini")), "[I Know]\nTip=Yes\n");
    // The link has an absolute target and belongs to the user who runs the script, while
    // everything behind it is ours.
    asNobody(shared.path(), QStringLiteral("import os; os.symlink('%1', 'home')").arg(home.path()));
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(shared.filePath(QStringLiteral("home"))));
    BoxRecorder boxes;
    platform::Services().dialogs = &boxes;
    SettingsFilesCheck();
    EXPECT_EQ(SettingRead(QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("DEF")), QStringLiteral("DEF"));
    EXPECT_EQ(IniFileRead(QStringLiteral("I Know"), QStringLiteral("Tip"), QStringLiteral("No"), QStringLiteral("UserGuide.ini")),
              QStringLiteral("No"));
    EXPECT_FALSE(SettingWrite(QStringLiteral("S"), QStringLiteral("B"), QStringLiteral("2")));
    // Opening the folder is refused as well and gives -1. It has to be asked while XDG_CONFIG_HOME
    // still leads through the link.
    EXPECT_EQ(IniFolderOpen(ProgramIniPath()), -1);
    platform::Services().dialogs = nullptr;
    qputenv("XDG_CONFIG_HOME", saved);
    ASSERT_EQ(boxes.shown.size(), 1) << boxes.shown.join(QStringLiteral(" | ")).toStdString();
    // The box names two paths: the settings folder as reached through the link, ending in
    // home/SonveraWaveEditor, and after "was ignored:" the link itself, ending in home.
    EXPECT_TRUE(boxes.shown[0].startsWith(QStringLiteral("The settings folder \"") + shared.filePath(QStringLiteral("home/SonveraWaveEditor"))
                                          + QStringLiteral("\" was ignored: ") + shared.filePath(QStringLiteral("home"))
                                          + QStringLiteral(" is a symbolic link of another user (nobody).")))
        << boxes.shown[0].toStdString();
    EXPECT_EQ(readBytes(home.filePath(QStringLiteral("SonveraWaveEditor/SonveraWaveEditor.ini"))), QByteArray("[S]\nA=1\n"));
}

// The lock writers wait on is not the folder, which anyone who may read it could
// hold: with another user holding a lock on our readable folder, a write goes through.
TEST(IniFile, AnotherUserLockingTheFolderBlocksNoWrite)
{
    const QString missing = OtherUserMissing();
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    SharedFolder config(0755);
    ASSERT_TRUE(config.isValid());
    // 0755 and 0644 let the other user open both for reading but change neither. flock needs no
    // more than an open descriptor, so that is enough to lock them.
    const QString ini = ourFolder(config.path(), 0755, 0644);
    OtherUserRunning holder;
    // The script prints "ready" only after it holds both locks, then blocks reading its input, so
    // the locks last for as long as that input stays open.
    ASSERT_TRUE(holder.Start(config.path(), QStringLiteral(
        "import fcntl, os, sys\n"
        "fds = [os.open(p, os.O_RDONLY) for p in ('SonveraWaveEditor', 'SonveraWaveEditor/SonveraWaveEditor.ini')]\n"
        "for fd in fds: fcntl.flock(fd, fcntl.LOCK_EX)\n"
        "print('ready', flush=True)\n"
        "sys.stdin.read()\n")));
    const std::optional<Outcome> o = ReadThriceWriteOnce(ini);
    // A write that waited for either lock would send nothing for 30 seconds; the child would then
    // be killed and no value returned.
    ASSERT_TRUE(o) << "the write waited on the other user's lock";
    EXPECT_EQ(o->value, QStringLiteral("1"));
    EXPECT_TRUE(o->written);
    EXPECT_TRUE(o->boxes.isEmpty()) << o->boxes.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(readBytes(ini), QByteArray("[S]\nA=1\nB=2\n"));
}

} // namespace
