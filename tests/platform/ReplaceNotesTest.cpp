// A save killed at any of its steps leaves its new file beside the target; the next
// start's clean-up of the killed instance's work folder deletes that file, by the
// note the save kept, and nothing else.

#include "platform/PlatformServices.h"
#include "platform/PrivateFolders.h"
#include "platform/ReplaceFile.h"
#include "platform/System.h"

#include "../support/ChildProcess.h"
#include "../support/LongNames.h"
#include "../support/RawFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Step = ReplaceFile::Step;

constexpr int Killed = 128 + SIGKILL;

QString q(const char* s) { return QString::fromUtf8(s); }
QByteArray Path(const QString& p) { return QFile::encodeName(p); }

Step killAt = Step::Write;
int writesSeen = 0;

// Killed at the second write, so the header is in and more was on its way.
void KillAtStep(Step s)
{
    if (s == killAt && (s != Step::Write || ++writesSeen == 2))
        ::raise(SIGKILL);
}

// Every entry of dir with its kind, identity and bytes: what "untouched" must keep.
std::map<std::string, std::string> Snapshot(const QString& dir)
{
    std::map<std::string, std::string> out;
    for (const QString& name : QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString path = dir + QLatin1Char('/') + name;
        struct stat st {};
        if (::lstat(Path(path).constData(), &st) != 0)
            continue;
        std::string what = std::to_string(st.st_ino) + (S_ISLNK(st.st_mode) ? " link " : " ");
        if (S_ISREG(st.st_mode))
            what += ReadAllBytes(path).toStdString();
        out[name.toStdString()] = what;
    }
    return out;
}

QStringList Notes(const QString& work)
{
    QStringList names = QDir(work).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.removeAll(QLatin1String(sys::WorkFolderLockName));
    return names;
}

// The new files of ReplaceFile beside target: hidden names starting ".<name>.".
QStringList NewFilesBeside(const QString& target, const QStringList& except = {})
{
    const QFileInfo info(target);
    QStringList found;
    for (const QString& name : QDir(info.path()).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString path = info.path() + QLatin1Char('/') + name;
        if (name.startsWith(QLatin1Char('.') + info.fileName() + QLatin1Char('.')) && !except.contains(path))
            found << path;
    }
    return found;
}

// An outside program, run without Qt in a forked test child; its exit status.
int Spawn(const QStringList& args)
{
    std::vector<QByteArray> bytes;
    for (const QString& a : args)
        bytes.push_back(Path(a));
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    ::posix_spawn_file_actions_init(&quiet);
    ::posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&quiet);
    if (rc != 0)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs save in a forked child that is an editor instance: its own locked work
// folder, noted in ReplaceFile. The child's status, Killed when the hook ended it.
int SaveInInstance(const QString& work, const std::function<void(ReplaceFile&)>& save)
{
    return RunInChild([&] {
        if (::mkdir(Path(work).constData(), 0700) != 0 || sys::WorkFolderLock(work) < 0)
            return 3;
        ReplaceFile::SetNoteFolder(work);
        platform::Services().replaceFileStep = KillAtStep;
        writesSeen = 0;
        ReplaceFile f;
        save(f);
        return 0;
    });
}

void SaveWhole(ReplaceFile& f, const QString& target, const QByteArray& bytes)
{
    if (!f.Create(target).isEmpty() || f.Write(bytes.constData(), 44) != 0
        || f.Write(bytes.constData() + 44, bytes.size() - 44) != 0 || !f.Finish().isEmpty() || f.Replace() != 0)
        ::_exit(4);
}

class KilledSaves : public ::testing::Test {
protected:
    QTemporaryDir root;    // the temporary root of work folders
    QTemporaryDir audio;   // the folders saved into
    QTemporaryDir outside; // what links point to
    int next = 0;

    QString Work() const { return root.filePath(QStringLiteral("sv%1").arg(100 + next)); }
    // A folder of its own with a sox-made song.wav; returns the target's path.
    QString TargetFolder()
    {
        const QString dir = audio.filePath(QString::number(++next));
        EXPECT_TRUE(QDir().mkpath(dir));
        const QString target = dir + q("/song.wav");
        EXPECT_TRUE(RunTool(q("sox"), {q("-D"), q("-n"), q("-r"), q("8000"), q("-b"), q("16"), q("-c"), q("2"), target,
                                       q("synth"), q("0.5"), q("sine"), q("440")}));
        return target;
    }
    QByteArray NewBytes()
    {
        const QString made = outside.filePath(q("new.wav"));
        EXPECT_TRUE(RunTool(q("sox"), {q("-D"), q("-n"), q("-r"), q("8000"), q("-b"), q("16"), q("-c"), q("2"), made,
                                       q("synth"), q("1"), q("square"), q("300")}));
        return ReadAllBytes(made);
    }
};

TEST_F(KilledSaves, NextStartDeletesOnlyTheNewFileLeft)
{
    const QByteArray fresh = NewBytes();
    const QString in = outside.filePath(q("new.wav"));
    const QString wmaenc = sys::ProgramDir() + q("/wmaenc");
    // An encoder run as the editor runs one: into an empty file of the work folder.
    const auto encode = [&](const QString& work, const char* extension) {
        const QString out = work + q("/tm1") + q(extension);
        const QStringList lame{q("lame"), q("--quiet"), in, out};
        const QStringList wma{wmaenc, q("-input"), in, q("-output"), out, q("-a_setting"), q("64_8_2")};
        if (!WriteAllBytes(out, QByteArray()) || Spawn(q(extension) == q(".mp3") ? lame : wma) != 0
            || QFileInfo(out).size() <= 0)
            ::_exit(5);
        return out;
    };
    using Save = std::function<void(ReplaceFile&, const QString& target, const QString& work)>;
    const auto killedAt = [&](Step step) -> Save {
        return [&, step](ReplaceFile& f, const QString& t, const QString&) {
            killAt = step;
            SaveWhole(f, t, fresh);
        };
    };
    const struct {
        const char* what;
        Save save;
        int beside = 1;       // new files left beside the target
        bool renamed = false; // the target holds the new file
        bool encoded = false; // the work folder holds an encoder's output
        bool empty = false;   // the new file left holds nothing yet
    } cases[] = {
        {"at a write", killedAt(Step::Write)},
        {"at the flush", killedAt(Step::Flush)},
        {"at the rename", killedAt(Step::Rename)},
        {"just after the rename", killedAt(Step::Renamed), 0, true},
        // The new file is made before an encoder starts; the encoder writes in the work
        // folder alone, so the new file is still empty when it is killed.
        {"after lame wrote its output", [&](ReplaceFile& f, const QString& t, const QString& w) {
             if (!f.Create(t).isEmpty())
                 ::_exit(4);
             encode(w, ".mp3");
             ::raise(SIGKILL);
         }, 1, false, true, true},
        {"after wmaenc wrote its output", [&](ReplaceFile& f, const QString& t, const QString& w) {
             if (!f.Create(t).isEmpty())
                 ::_exit(4);
             encode(w, ".wma");
             ::raise(SIGKILL);
         }, 1, false, true, true},
        {"at the flush of lame's output copied beside the target", [&](ReplaceFile& f, const QString& t,
                                                                         const QString& w) {
             if (!f.Create(t).isEmpty())
                 ::_exit(4);
             const QByteArray encoded = ReadAllBytes(encode(w, ".mp3"));
             killAt = Step::Flush;
             if (f.Write(encoded.constData(), encoded.size()) != 0)
                 ::_exit(4);
             static_cast<void>(f.Finish());
         }, 1, false, true},
    };

    struct Made {
        QString target;
        QString work;
        std::map<std::string, std::string> before;
        QByteArray original;
    };
    std::vector<Made> made;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Made m;
        m.target = TargetFolder();
        m.work = Work();
        const QString folder = QFileInfo(m.target).path();
        // Look-alikes of a new file that no note names.
        ASSERT_TRUE(WriteAllBytes(folder + q("/.song.wav.Ab12Cd"), "not ours"));
        ASSERT_TRUE(WriteAllBytes(folder + q("/.song.wav.Ab12Cd.note"), "not ours"));
        ASSERT_TRUE(WriteAllBytes(folder + q("/other.wav"), "another file"));
        m.original = ReadAllBytes(m.target);
        const QStringList lookAlikes = NewFilesBeside(m.target);
        m.before = Snapshot(folder);

        ASSERT_EQ(SaveInInstance(m.work, [&](ReplaceFile& f) { c.save(f, m.target, m.work); }), Killed);
        const QStringList left = NewFilesBeside(m.target, lookAlikes);
        ASSERT_EQ(left.size(), c.beside) << left.join(q(" ")).toStdString();
        if (c.beside) {
            EXPECT_EQ(QFileInfo(left[0]).size() == 0, c.empty);
        }
        // The new file's note, and the encoder's output, outlive the kill.
        const QStringList work = Notes(m.work);
        const auto outputs = work.filter(q("tm1.")).size();
        EXPECT_EQ(outputs, c.encoded ? 1 : 0) << work.join(q(" ")).toStdString();
        EXPECT_EQ(work.size() - outputs, c.beside || c.renamed ? 1 : 0) << work.join(q(" ")).toStdString();
        if (c.renamed) {
            m.original = fresh;
            m.before = Snapshot(folder);
        }
        made.push_back(m);
    }

    const QStringList removed = sys::StaleWorkFoldersRemove(root.path());

    for (size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_TRUE(removed.contains(made[i].work));
        EXPECT_FALSE(QFileInfo::exists(made[i].work));
        EXPECT_EQ(Snapshot(QFileInfo(made[i].target).path()), made[i].before);
        EXPECT_EQ(ReadAllBytes(made[i].target), made[i].original);
    }
}

// A target whose name fills most of the 255 bytes a name holds: the new file's name
// is cut to fit, and the next start still finds and deletes it, and nothing else.
TEST_F(KilledSaves, NewFilesOfLongNamedTargetsAreDeletedToo)
{
    const QByteArray fresh = NewBytes();
    for (const LongName& c : LongWavNames()) {
        SCOPED_TRACE(c.what);
        const QString dir = audio.filePath(QString::number(++next));
        ASSERT_TRUE(QDir().mkpath(dir));
        const QString target = dir + QLatin1Char('/') + c.name;
        ASSERT_TRUE(WriteAllBytes(target, "the old file"));
        killAt = Step::Flush;
        ASSERT_EQ(SaveInInstance(Work(), [&](ReplaceFile& f) {
                      if (!f.Create(target).isEmpty() || f.Write(fresh.constData(), fresh.size()) != 0)
                          ::_exit(4);
                      // The new file's name is cut to fit: it is the one beside the target.
                      QStringList tmp = QDir(dir).entryList(QDir::Files | QDir::Hidden);
                      tmp.removeAll(c.name);
                      // A look-alike no note names: the new file's name with other letters.
                      if (tmp.size() != 1
                          || !WriteAllBytes(dir + QLatin1Char('/') + tmp[0].chopped(6) + q("Ab12Cd"), "not ours"))
                          ::_exit(5);
                      static_cast<void>(f.Finish());
                  }),
                  Killed);
        const std::map<std::string, std::string> before = Snapshot(dir);
        ASSERT_EQ(before.size(), 3u) << "the target, the look-alike and the new file";
        const QString work = Work();
        ASSERT_EQ(Notes(work).size(), 1);

        const QStringList removed = sys::StaleWorkFoldersRemove(root.path());
        EXPECT_TRUE(removed.contains(work));
        const std::map<std::string, std::string> after = Snapshot(dir);
        ASSERT_EQ(after.size(), 2u);
        for (const auto& [name, what] : after) {
            EXPECT_EQ(before.at(name), what);
            EXPECT_LE(name.size(), 255u);
        }
        EXPECT_EQ(ReadAllBytes(target), QByteArray("the old file"));
    }
}

// Notes the clean-up must pass over, each from a save killed at its flush and then
// changed; the folder the note is in goes all the same.
TEST_F(KilledSaves, NotesNamingAnythingElseAreIgnored)
{
    const QByteArray fresh = NewBytes();
    const QString elsewhere = outside.filePath(q("elsewhere.wav"));
    ASSERT_TRUE(WriteAllBytes(elsewhere, "outside"));
    struct Left {
        QString target;
        QString tmp;  // the new file the killed save left
        QString note; // its note in the work folder
    };
    const auto patchNote = [](const Left& l, const QByteArray& from, const QByteArray& to) {
        QByteArray note = ReadAllBytes(l.note);
        ASSERT_EQ(note.count(from), 1);
        ASSERT_TRUE(WriteAllBytes(l.note, note.replace(from, to)));
    };
    const bool root_ = ::geteuid() == 0;
    struct Case {
        const char* what;
        std::function<void(const Left&)> change;
        bool deleted = false;
    };
    std::vector<Case> cases = {
        {"none: the new file goes", [](const Left&) {}, true},
        {"the new file since replaced by another", [](const Left& l) {
             const QString other = l.tmp + q("-other");
             ASSERT_TRUE(WriteAllBytes(other, "a later file"));
             ASSERT_EQ(::rename(Path(other).constData(), Path(l.tmp).constData()), 0);
         }},
        {"a link in place of the new file", [&](const Left& l) {
             ASSERT_EQ(::unlink(Path(l.tmp).constData()), 0);
             ASSERT_EQ(::symlink(Path(elsewhere).constData(), Path(l.tmp).constData()), 0);
         }},
        {"the new file renamed to a name not ours, and the note with it", [&](const Left& l) {
             QString renamed = l.tmp;
             renamed[renamed.lastIndexOf(q("/.")) + 1] = QLatin1Char('_');
             ASSERT_EQ(::rename(Path(l.tmp).constData(), Path(renamed).constData()), 0);
             patchNote(l, Path(l.tmp), Path(renamed));
         }},
        {"a note naming another target", [&](const Left& l) {
             patchNote(l, Path(l.target), Path(QFileInfo(l.target).path() + q("/sonG.wav")));
         }},
        {"a note cut short", [](const Left& l) { ASSERT_TRUE(WriteAllBytes(l.note, ReadAllBytes(l.note).chopped(1))); }},
        {"a note one byte longer", [](const Left& l) { ASSERT_TRUE(WriteAllBytes(l.note, ReadAllBytes(l.note) + 'x')); }},
        {"a note of 1 MiB", [](const Left& l) {
             ASSERT_TRUE(WriteAllBytes(l.note, ReadAllBytes(l.note) + QByteArray(1 << 20, 'x')));
         }},
        {"an empty note", [](const Left& l) { ASSERT_TRUE(WriteAllBytes(l.note, QByteArray())); }},
        {"a note all 0xff past its first eight bytes", [](const Left& l) {
             const QByteArray note = ReadAllBytes(l.note);
             ASSERT_TRUE(WriteAllBytes(l.note, note.left(8) + QByteArray(note.size() - 8, '\xff')));
         }},
    };
    if (root_)
        cases.push_back({"the new file of another user", [](const Left& l) {
                             ASSERT_EQ(::chown(Path(l.tmp).constData(), 65534, 65534), 0);
                         }});

    std::vector<Left> left;
    std::vector<QString> works;
    std::vector<std::map<std::string, std::string>> before;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Left l;
        l.target = TargetFolder();
        const QString work = Work();
        killAt = Step::Flush;
        ASSERT_EQ(SaveInInstance(work, [&](ReplaceFile& f) { SaveWhole(f, l.target, fresh); }), Killed);
        const QStringList tmp = NewFilesBeside(l.target);
        const QStringList notes = Notes(work);
        ASSERT_EQ(tmp.size(), 1);
        ASSERT_EQ(notes.size(), 1);
        l.tmp = tmp[0];
        l.note = work + QLatin1Char('/') + notes[0];
        c.change(l);
        if (HasFatalFailure())
            return;
        before.push_back(Snapshot(QFileInfo(l.target).path()));
        if (c.deleted)
            before.back().erase(QFileInfo(l.tmp).fileName().toStdString());
        left.push_back(l);
        works.push_back(work);
    }
    const auto outsideBefore = Snapshot(outside.path());

    const QStringList removed = sys::StaleWorkFoldersRemove(root.path());

    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_TRUE(removed.contains(works[i]));
        EXPECT_EQ(Snapshot(QFileInfo(left[i].target).path()), before[i]);
    }
    EXPECT_EQ(Snapshot(outside.path()), outsideBefore);
}

// In the instance itself a note lasts exactly as long as the new file it names, and
// with no note folder none is written.
TEST(SaveNotes, LastWhileTheNewFileDoes)
{
    QTemporaryDir work;
    QTemporaryDir dir;
    const QString target = dir.filePath(q("song.wav"));
    ASSERT_TRUE(WriteAllBytes(target, "old"));
    const QString folderTarget = dir.filePath(q("a-folder"));
    ASSERT_TRUE(QDir().mkpath(folderTarget));
    const struct {
        const char* what;
        QString target;
        std::function<void(ReplaceFile&)> end;
    } cases[] = {
        {"replaced", target, [&](ReplaceFile& f) {
             EXPECT_EQ(f.Finish(), QString());
             EXPECT_EQ(f.Replace(), 0);
             EXPECT_EQ(Notes(work.path()), QStringList()) << "gone with the rename";
         }},
        {"discarded", target, [](ReplaceFile& f) { f.Discard(); }},
        {"dropped", target, [](ReplaceFile&) {}},
        {"the rename refused", folderTarget, [](ReplaceFile& f) {
             EXPECT_EQ(f.Finish(), QString());
             EXPECT_EQ(f.Replace(), EISDIR);
         }},
    };
    ReplaceFile::SetNoteFolder(work.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            ReplaceFile f;
            ASSERT_EQ(f.Create(c.target), QString());
            const QStringList notes = Notes(work.path());
            ASSERT_EQ(notes.size(), 1);
            struct stat st {};
            ASSERT_EQ(::lstat(Path(work.filePath(notes[0])).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0600u);
            EXPECT_EQ(f.Write("new", 3), 0);
            c.end(f);
        }
        EXPECT_EQ(Notes(work.path()), QStringList());
        EXPECT_EQ(NewFilesBeside(c.target), QStringList());
    }
    EXPECT_EQ(ReadAllBytes(target), QByteArray("new"));

    ReplaceFile::SetNoteFolder(QString());
    ReplaceFile f;
    ASSERT_EQ(f.Create(target), QString());
    EXPECT_EQ(Notes(work.path()), QStringList());
}

} // namespace
