// Work folders with their locks, the clean-up of abandoned ones, and the short
// private folder for the playback server's socket.

#include "platform/PrivateFolders.h"

#include "../support/LongPaths.h"
#include "../support/OtherUser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utime.h>

namespace {

// Taken from the library's own constant, so the lock paths built below follow a change of its
// name.
const QByteArray Lock = sys::WorkFolderLockName;

// The result is a temporary: a constData() pointer taken from it is good only to the end of the
// full expression, so a path needed longer is kept as a QByteArray, as lockPath is below.
QByteArray Path(const QString& p) { return QFile::encodeName(p); }

bool MakeDir(const QString& path, mode_t mode = 0700)
{
    // mkdir cuts the mode by the umask, so chmod sets it again exactly. Under umask 022 a folder
    // asked for as 0777 would come out as 0755, and the cases about open folders would test a
    // closed one. A path that exists already gives false.
    return ::mkdir(Path(path).constData(), mode) == 0 && ::chmod(Path(path).constData(), mode) == 0;
}

bool MakeFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("block") == 5;
}

// Sets the times to twice the minimum age, well past the limit for folders without a lock. Call it
// after the folder is filled: making an entry renews the folder's modification time. A failed
// assertion ends only this helper, so the caller has to look at HasFatalFailure.
void MakeOld(const QString& path)
{
    utimbuf t{};
    t.actime = t.modtime = ::time(nullptr) - 2 * sys::LocklessFolderMinAgeSeconds;
    ASSERT_EQ(::utime(Path(path).constData(), &t), 0);
}

// Every name under dir, depth first, with the kind of each entry: what "left
// alone" must keep.
std::set<std::string> Tree(const QString& dir)
{
    // lstat records a link as a link and does not enter its target. A path that does not exist
    // gives an empty set, which differs from the one entry that even an empty folder gives.
    std::set<std::string> out;
    struct stat st {};
    if (::lstat(Path(dir).constData(), &st) != 0)
        return out;
    // The entry for dir itself: a dot, an @ for a link, then the permission bits in decimal. A
    // 0700 folder holding a 0644 file a gives ".448" and "a/.420", so a changed mode shows up as
    // well as a lost name.
    out.insert(std::string(".") + (S_ISLNK(st.st_mode) ? "@" : "") + std::to_string(st.st_mode & 07777));
    if (!S_ISDIR(st.st_mode))
        return out;
    const QDir d(dir);
    // Without System, QDir leaves out fifos, sockets and dangling links, and their loss would go
    // unnoticed; Hidden does the same for names that start with a dot.
    for (const QString& name : d.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        for (const std::string& inner : Tree(d.filePath(name)))
            out.insert(name.toStdString() + "/" + inner);
    }
    return out;
}

// One folder for the clean-up to judge. make gets a dir that does not exist yet and has to create
// it, and an outside folder of the case's own that exists already; removed is the verdict
// expected.
struct StaleCase {
    const char* what;
    std::function<void(const QString& dir, const QString& outside)> make;
    bool removed;
};

class StaleFolders : public ::testing::Test {
protected:
    QTemporaryDir root;    // the temporary root of the work folders
    QTemporaryDir outside; // what links point to
};

TEST_F(StaleFolders, OnlyAbandonedFoldersHoldingOnlyOwnFilesGo)
{
    // Gives back a maker, so folder()(d) makes d with mode 0700. The assertion sits in the inner
    // function because ASSERT_TRUE needs one that returns void.
    const auto folder = [](mode_t mode = 0700) {
        return [mode](const QString& dir) { ASSERT_TRUE(MakeDir(dir, mode)); };
    };
    // The folder that the clean-up should take: private, with a lock file nobody has locked and
    // two plain files. The cases below add one obstacle to it, so that a folder left alone is left
    // for that reason.
    const auto withFreeLock = [](const QString& dir) {
        ASSERT_TRUE(MakeDir(dir));
        ASSERT_TRUE(MakeFile(dir + QLatin1Char('/') + QLatin1String(Lock)));
        ASSERT_TRUE(MakeFile(dir + QStringLiteral("/tm1.tmp")));
        ASSERT_TRUE(MakeFile(dir + QStringLiteral("/server1.log")));
    };
    // Set by the case of the running instance and kept open until the end of the test; closing it
    // before the clean-up would free the lock and turn that folder into an abandoned one.
    int heldLock = -1;
    const bool root_ = ::geteuid() == 0;
    std::vector<StaleCase> cases = {
        {"a free lock and plain files", [&](const QString& d, const QString&) { withFreeLock(d); }, true},
        {"a free lock only", [&](const QString& d, const QString&) {
             folder()(d);
             ASSERT_TRUE(MakeFile(d + QLatin1Char('/') + QLatin1String(Lock)));
         }, true},
        {"a lock a running instance holds", [&](const QString& d, const QString&) {
             folder()(d);
             // flock locks belong to the open file, not to the process, so a lock held here stops
             // the clean-up even though both run in the same process.
             heldLock = sys::WorkFolderLock(d);
             ASSERT_GE(heldLock, 0);
             ASSERT_TRUE(MakeFile(d + QStringLiteral("/tm1.tmp")));
         }, false},
        {"a sub-folder", [&](const QString& d, const QString&) {
             withFreeLock(d);
             ASSERT_TRUE(MakeDir(d + QStringLiteral("/inner")));
             ASSERT_TRUE(MakeFile(d + QStringLiteral("/inner/kept.txt")));
         }, false},
        {"a link to a file outside", [&](const QString& d, const QString& o) {
             withFreeLock(d);
             ASSERT_TRUE(MakeFile(o + QStringLiteral("/target.txt")));
             // The link must neither be followed nor make the folder count as plain files; the
             // target's survival is checked through outsideBefore.
             ASSERT_EQ(::symlink(Path(o + QStringLiteral("/target.txt")).constData(), Path(d + QStringLiteral("/link")).constData()), 0);
         }, false},
        {"a fifo", [&](const QString& d, const QString&) {
             withFreeLock(d);
             ASSERT_EQ(::mkfifo(Path(d + QStringLiteral("/pipe")).constData(), 0600), 0);
         }, false},
        {"a lock file that is a link", [&](const QString& d, const QString& o) {
             folder()(d);
             ASSERT_TRUE(MakeFile(o + QStringLiteral("/lock-target")));
             ASSERT_EQ(::symlink(Path(o + QStringLiteral("/lock-target")).constData(),
                                 Path(d + QLatin1Char('/') + QLatin1String(Lock)).constData()), 0);
         }, false},
        {"a lock file that is a fifo", [&](const QString& d, const QString&) {
             folder()(d);
             // Opening a fifo just for reading waits for a writer unless O_NONBLOCK is given, so a
             // clean-up that opened the lock file plainly would hang here.
             ASSERT_EQ(::mkfifo(Path(d + QLatin1Char('/') + QLatin1String(Lock)).constData(), 0600), 0);
         }, false},
        {"a folder others may enter", [&](const QString& d, const QString&) {
             withFreeLock(d);
             ASSERT_EQ(::chmod(Path(d).constData(), 0755), 0);
         }, false},
        {"a link in place of the folder", [&](const QString& d, const QString& o) {
             const QString target = o + QStringLiteral("/sv-target");
             // The target would itself pass as abandoned, so the link is the sole reason to leave
             // it. Deleting through the link would show in the comparison of the outside tree.
             withFreeLock(target);
             ASSERT_EQ(::symlink(Path(target).constData(), Path(d).constData()), 0);
         }, false},
        {"no lock, empty and old", [&](const QString& d, const QString&) {
             folder()(d);
             MakeOld(d);
         }, true},
        {"no lock, empty and new: an instance may be starting", [&](const QString& d, const QString&) { folder()(d); }, false},
        {"no lock, old, with a file: an older build may still run", [&](const QString& d, const QString&) {
             folder()(d);
             ASSERT_TRUE(MakeFile(d + QStringLiteral("/tm1.tmp")));
             // Comes after MakeFile, which would otherwise make the folder new again; the case
             // would then pass because of its age and not because of the file.
             MakeOld(d);
         }, false},
    };
    // Giving a file or folder to another user takes root, so these two cases are added only then.
    if (root_) {
        cases.push_back({"a file of another user", [&](const QString& d, const QString&) {
                             withFreeLock(d);
                             ASSERT_EQ(::chown(Path(d + QStringLiteral("/tm1.tmp")).constData(), 65534, 65534), 0);
                         }, false});
        cases.push_back({"a folder of another user", [&](const QString& d, const QString&) {
                             withFreeLock(d);
                             ASSERT_EQ(::chown(Path(d).constData(), 65534, 65534), 0);
                         }, false});
    }

    std::vector<QString> dirs;
    std::vector<std::set<std::string>> before;
    // All the folders are made first and judged by one clean-up, so a folder it must leave cannot
    // keep it from the others. The names have six characters after sv, as mkdtemp's have: case 3
    // becomes svT00003. Case 0 gets the digits-only form, sv100.
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        // This build's names, the first an older build's.
        const QString dir = root.filePath(i == 0 ? QStringLiteral("sv100")
                                                 : QStringLiteral("svT%1").arg(i, 5, 10, QLatin1Char('0')));
        const QString out = outside.filePath(QString::number(i));
        ASSERT_TRUE(MakeDir(out));
        cases[i].make(dir, out);
        // An assertion that fails inside a make function returns from that function alone; without
        // this check the test would go on with a half-made case.
        if (HasFatalFailure())
            return;
        dirs.push_back(dir);
        // Taken once the case is complete and before the clean-up, so any difference later is the
        // clean-up's doing.
        before.push_back(Tree(dir));
    }
    // Names that are not a work folder's, with abandoned-looking content.
    for (const char* name : {"sv12x", "svx", "sv", "other", "svAbCdEfG", "svl-abc123", "sv12345_"})
        withFreeLock(root.filePath(QLatin1String(name)));
    // The decoys above hold a free lock and plain files, so only their names protect them:
    // svAbCdEfG has seven characters after sv instead of six, sv12345_ has six but one is an
    // underscore, and svl-abc123 has the form of a socket folder.
    const std::set<std::string> outsideBefore = Tree(outside.path());

    const QStringList removed = sys::StaleWorkFoldersRemove(root.path());

    QStringList expected;
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        if (cases[i].removed) {
            expected << dirs[i];
            struct stat st {};
            // lstat, so that a link left at the path would count as still there.
            EXPECT_NE(::lstat(Path(dirs[i]).constData(), &st), 0);
        } else {
            EXPECT_EQ(Tree(dirs[i]), before[i]);
        }
    }
    // Compared as sets, because the order in which the clean-up meets the folders is not part of
    // what it promises here.
    EXPECT_EQ(QSet<QString>(removed.begin(), removed.end()), QSet<QString>(expected.begin(), expected.end()));
    for (const char* name : {"sv12x", "svx", "sv", "other", "svAbCdEfG", "svl-abc123", "sv12345_"})
        EXPECT_TRUE(QFileInfo(root.filePath(QLatin1String(name))).isDir()) << name;
    EXPECT_EQ(Tree(outside.path()), outsideBefore);
    ::close(heldLock);
}

TEST(WorkFolderLock, HeldPrivateAndNotInherited)
{
    QTemporaryDir root;
    const QString dir = root.filePath(QStringLiteral("sv1"));
    ASSERT_TRUE(MakeDir(dir));
    const int fd = sys::WorkFolderLock(dir);
    ASSERT_GE(fd, 0);
    const QByteArray lockPath = Path(dir + QLatin1Char('/') + QLatin1String(Lock));
    struct stat st {};
    ASSERT_EQ(::lstat(lockPath.constData(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC) << "encoders and the server would hold the lock";

    // A separate open of the same file stands for another instance. A descriptor from dup would
    // share the lock, and the flock below would succeed.
    const int other = ::open(lockPath.constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    // LOCK_NB makes the refusal come at once; without it the call would wait for a lock that this
    // same thread holds.
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    // A second lock in the same folder is refused: the file is made exclusively.
    EXPECT_EQ(sys::WorkFolderLock(dir), -1);

    // The end's deletion takes the lock file and the folder.
    ASSERT_TRUE(MakeFile(dir + QStringLiteral("/tm1.tmp")));
    // Works with both descriptors still open: an unlinked file lives on until its last descriptor
    // is closed, but its name is gone, so the folder can go too.
    EXPECT_TRUE(sys::PrivateFolderRemove(dir));
    EXPECT_FALSE(QFileInfo::exists(dir));
    ::close(other);
    ::close(fd);
}

// Instances starting at once, each making its folder, locking it and then cleaning
// up the root: the clean-up of one may find another's new folder after its lock
// file is made and before the lock is taken, and remove it. A lock taken on a lock
// file removed so is refused, so that the start makes another folder instead of
// going on in one that is gone.
TEST(WorkFolderLock, ALockOnAFolderAnotherStartRemovedIsRefused)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // Counts the failures: no folder could be made, or a lock was granted although its lock file
    // is gone. A refusal is a permitted outcome, counted in refused just for the message.
    std::atomic<int> lost{0};
    std::atomic<int> refused{0};
    // Threads can stand for instances because each lock is taken on its own open file and flock
    // sets those against each other within one process too.
    const auto starts = [&] {
        // Eight threads with 1500 starts each give 12000 chances for the short gap between making
        // a lock file and locking it to be hit.
        for (int i = 0; i < 1500; ++i) {
            const auto held = sys::WorkFolderMake(root.path());
            if (!held) {
                ++lost;
                return;
            }
            const int lock = sys::WorkFolderLock(held->Path());
            if (lock < 0) {
                ++refused;
                continue;
            }
            // Runs while this thread's lock is held, so it must spare this folder while it may
            // take those whose lock is free, among them another thread's that is just being
            // locked.
            sys::StaleWorkFoldersRemove(root.path());
            struct stat st {};
            // The path is looked up afresh, since the descriptor would stay usable even after the
            // file was unlinked. If the name is gone, the lock was held on a folder that another
            // start had removed.
            if (::stat(Path(held->Path() + QLatin1Char('/') + QLatin1String(Lock)).constData(), &st) != 0)
                ++lost;
            ::close(lock);
        }
    };
    std::vector<std::thread> instances;
    for (int t = 0; t < 8; ++t)
        instances.emplace_back(starts);
    for (std::thread& t : instances)
        t.join();
    EXPECT_EQ(lost.load(), 0) << "locks taken in folders another start removed (" << refused.load() << " refused)";
}

TEST(PrivateFolderRemove, DeletesEntriesButNeverDescends)
{
    QTemporaryDir root;
    QTemporaryDir outside;
    const QString dir = root.filePath(QStringLiteral("sv1"));
    ASSERT_TRUE(MakeDir(dir));
    // The lock stays held throughout: unlike the clean-up of abandoned folders, this deletion is
    // the owner's own and is not stopped by it.
    const int lock = sys::WorkFolderLock(dir);
    ASSERT_GE(lock, 0);
    ASSERT_TRUE(MakeFile(dir + QStringLiteral("/tm1.tmp")));
    const QString target = outside.filePath(QStringLiteral("target.txt"));
    ASSERT_TRUE(MakeFile(target));
    ASSERT_EQ(::symlink(Path(target).constData(), Path(dir + QStringLiteral("/link")).constData()), 0);
    // A socket the server left behind.
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray socketPath = Path(dir + QStringLiteral("/dbus-sock"));
    // Strictly less, so that at least one zero byte of the cleared addr remains after the path as
    // its end.
    ASSERT_LT(size_t(socketPath.size()), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, socketPath.constData(), size_t(socketPath.size()));
    // bind creates the socket's entry in the folder, and closing the socket does not remove it, so
    // the deletion has to.
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(s);
    ASSERT_TRUE(MakeDir(dir + QStringLiteral("/inner")));
    ASSERT_TRUE(MakeFile(dir + QStringLiteral("/inner/kept.txt")));

    // False because the folder itself remains, yet the rest is deleted: the lock, the plain file,
    // the socket and the link, but not the link's target. One entry that cannot go does not stop
    // the others.
    EXPECT_FALSE(sys::PrivateFolderRemove(dir));
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("inner")});
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/inner/kept.txt")));
    EXPECT_TRUE(QFileInfo::exists(target));

    // With the sub-folder emptied and removed by hand, the same call can finish what it began, so
    // a failed deletion may be repeated.
    ASSERT_TRUE(QFile::remove(dir + QStringLiteral("/inner/kept.txt")));
    ASSERT_EQ(::rmdir(Path(dir + QStringLiteral("/inner")).constData()), 0);
    EXPECT_TRUE(sys::PrivateFolderRemove(dir));
    EXPECT_FALSE(QFileInfo::exists(dir));
    EXPECT_TRUE(sys::PrivateFolderRemove(dir)) << "a folder already gone is gone";
    ::close(lock);
}

// Each test starts from a fixed runtime setting and a root of known length: /tmp/svtest- and six
// characters make 18 bytes, which leaves room for the exact lengths tested below.
class SocketFolder : public ::testing::Test {
protected:
    EnvOverride runtime{"XDG_RUNTIME_DIR", std::nullopt};
    // Short whatever TMPDIR is: the lengths below count from it.
    QTemporaryDir base{QStringLiteral("/tmp/svtest-XXXXXX")};
};

TEST_F(SocketFolder, RuntimeFolderOnlyWhenPrivate)
{
    const QString mine = base.filePath(QStringLiteral("mine"));
    ASSERT_TRUE(MakeDir(mine));
    const QString open = base.filePath(QStringLiteral("open"));
    ASSERT_TRUE(MakeDir(open, 0755));
    const QString link = base.filePath(QStringLiteral("link"));
    ASSERT_EQ(::symlink(Path(mine).constData(), Path(link).constData()), 0);
    const QString tmp = QStringLiteral("/tmp");
    // /tmp is expected in every row, and last: the runtime folder is only ever put before it. A
    // trailing slash is dropped from the root, and a link is refused even though it leads to the
    // private folder of the second row.
    const struct {
        const char* what;
        std::optional<QString> runtime;
        QStringList roots;
    } cases[] = {
        {"unset", std::nullopt, {tmp}},
        {"private", mine, {mine, tmp}},
        {"private, with a trailing slash", mine + QLatin1Char('/'), {mine, tmp}},
        {"open to others", open, {tmp}},
        {"a link", link, {tmp}},
        {"relative", QStringLiteral("mine"), {tmp}},
        {"missing", base.filePath(QStringLiteral("missing")), {tmp}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // nullopt means that the variable is absent.
        if (c.runtime)
            qputenv("XDG_RUNTIME_DIR", Path(*c.runtime));
        else
            qunsetenv("XDG_RUNTIME_DIR");
        EXPECT_EQ(sys::SocketFolderRoots(), c.roots);
    }
}

TEST_F(SocketFolder, MadePrivateUnderTheFirstRootShortEnough)
{
    const QString shortRoot = base.path();
    // The 11 bytes are what a socket folder adds to its root: a slash and ten for a name such as
    // svl-abc123.
    ASSERT_LE(Path(shortRoot).size() + 11, sys::MaxSocketFolderBytes) << "the test's temporary root is too long";
    // 80 bytes is the longest root that takes a socket folder; 81 is one too many.
    ASSERT_TRUE(MakeDir(base.filePath(QStringLiteral("x"))) && MakeDir(base.filePath(QStringLiteral("y"))));
    // 80 + 11 = 91 bytes, just the limit that the message below names; the root of 81 would give
    // 92 and has to be passed over.
    const QString longest = LongFolder(shortRoot, 80);
    const QString tooLong = LongFolder(base.filePath(QStringLiteral("x")), 81);
    const QString veryLong = LongFolder(base.filePath(QStringLiteral("y")), 150);
    const QString missing = base.filePath(QStringLiteral("missing"));
    // Roots are tried in order, and one that is too long or fails gives way to the next. The
    // reason is checked only where no root is left, so told stays empty in the rows that succeed.
    const struct {
        const char* what;
        QStringList roots;
        QString madeIn; // "" for none
        const char* told = "";
    } cases[] = {
        {"a short root", {shortRoot}, shortRoot},
        {"the longest root that fits", {longest}, longest},
        {"one byte longer: the next root", {tooLong, shortRoot}, shortRoot},
        {"150 bytes: the next root", {veryLong, shortRoot}, shortRoot},
        {"a root that cannot take it: the next root", {missing, shortRoot}, shortRoot},
        {"nothing fits", {veryLong}, QString(), "bytes long, too long for a socket path inside (at most 91)"},
        {"nothing usable", {missing}, QString(), "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QString why;
        const QString made = sys::SocketFolderCreate(c.roots, &why);
        if (c.madeIn.isEmpty()) {
            EXPECT_TRUE(made.isEmpty());
            EXPECT_TRUE(why.startsWith(QStringLiteral("No folder for the playback server's socket: "))) << why.toStdString();
            EXPECT_TRUE(why.contains(QLatin1String(c.told))) << why.toStdString();
            continue;
        }
        ASSERT_FALSE(made.isEmpty()) << why.toStdString();
        // The parent is compared exactly, which tells whether the folder was made in the root
        // expected and not in another one that would also do.
        EXPECT_EQ(QFileInfo(made).path(), c.madeIn);
        EXPECT_TRUE(QFileInfo(made).fileName().startsWith(QStringLiteral("svl-")));
        EXPECT_LE(Path(made).size(), sys::MaxSocketFolderBytes);
        struct stat st {};
        ASSERT_EQ(::lstat(Path(made).constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_EQ(st.st_uid, ::geteuid());
        // A folder without any lock file is removed as well, and here it is empty.
        EXPECT_TRUE(sys::PrivateFolderRemove(made));
    }
}

} // namespace

namespace {

// make creates what the case needs under scratch and returns the root to judge; for a relative
// path, a missing one or / it creates nothing. takes is true where no fault is expected.
struct RootCase {
    const char* what;
    std::function<QString(const QString& scratch)> make; // the root to judge
    bool takes;
};

// Each name may be used once per scratch folder, as MakeDir fails on one that exists; hence
// sticky2 and open2 beside sticky and open. EXPECT is used because ASSERT cannot stand in a
// function that returns a value.
QString FolderOf(const QString& scratch, const char* name, mode_t mode)
{
    const QString dir = scratch + QLatin1Char('/') + QLatin1String(name);
    EXPECT_TRUE(MakeDir(dir, mode)) << name;
    return dir;
}

} // namespace

// Works only as root, who alone may give a folder away and still change it afterwards. The mode is
// set again after chown so that the folder surely ends up with the one asked for.
QString TheirFolderOf(const QString& scratch, const char* name, mode_t mode)
{
    const QString dir = FolderOf(scratch, name, mode);
    EXPECT_EQ(::chown(Path(dir).constData(), OtherUid, OtherGid), 0) << name;
    EXPECT_EQ(::chmod(Path(dir).constData(), mode), 0) << name;
    return dir;
}

// A root whose other users could rename the work folder and put a link in its place
// is refused; the sticky bit (as /tmp has) keeps them to their own entries, but not
// the folder's owner, who must be this user or root.
TEST(TempRoot, OnlyARootOthersCannotRenameInTakesWorkFolders)
{
    QTemporaryDir scratch;
    // Write permission for the group or for others is a fault unless the sticky bit is set, so
    // 0770 and 0703 fail while 01770 passes; reading, as with 0755, is no fault. A link is judged
    // by the folder it leads to, so the same kind of link passes or fails with its target.
    std::vector<RootCase> cases = {
        {"private", [](const QString& s) { return FolderOf(s, "private", 0700); }, true},
        {"others may read", [](const QString& s) { return FolderOf(s, "readable", 0755); }, true},
        {"sticky, all may write", [](const QString& s) { return FolderOf(s, "sticky", 01777); }, true},
        {"sticky, the group may write", [](const QString& s) { return FolderOf(s, "sticky-group", 01770); }, true},
        {"all may write", [](const QString& s) { return FolderOf(s, "open", 0777); }, false},
        {"the group may write", [](const QString& s) { return FolderOf(s, "group", 0770); }, false},
        {"others may write", [](const QString& s) { return FolderOf(s, "others", 0703); }, false},
        {"a link to a sticky folder", [](const QString& s) {
             const QString link = s + QStringLiteral("/to-sticky");
             EXPECT_EQ(::symlink(Path(FolderOf(s, "sticky2", 01777)).constData(), Path(link).constData()), 0);
             return link;
         }, true},
        {"a link to an open folder", [](const QString& s) {
             const QString link = s + QStringLiteral("/to-open");
             EXPECT_EQ(::symlink(Path(FolderOf(s, "open2", 0777)).constData(), Path(link).constData()), 0);
             return link;
         }, false},
        {"relative", [](const QString&) { return QStringLiteral("reltmp"); }, false},
        {"missing", [](const QString& s) { return s + QStringLiteral("/gone"); }, false},
        {"a file", [](const QString& s) {
             EXPECT_TRUE(MakeFile(s + QStringLiteral("/plain")));
             return s + QStringLiteral("/plain");
         }, false},
        {"root's", [](const QString&) { return QStringLiteral("/"); }, true},
    };
    if (::geteuid() == 0) {
        // Modes 0755, 0700 and 01777 pass when the folder is this user's own, so here the owner
        // alone decides.
        const std::vector<RootCase> theirs = {
            {"another user's, others may read", [](const QString& s) { return TheirFolderOf(s, "theirs", 0755); }, false},
            {"another user's, private", [](const QString& s) { return TheirFolderOf(s, "their-own", 0700); }, false},
            {"another user's, sticky", [](const QString& s) { return TheirFolderOf(s, "their-tmp", 01777); }, false},
            {"a link to another user's", [](const QString& s) {
                 const QString link = s + QStringLiteral("/to-theirs");
                 EXPECT_EQ(::symlink(Path(TheirFolderOf(s, "theirs2", 0755)).constData(), Path(link).constData()), 0);
                 return link;
             }, false},
        };
        cases.insert(cases.end(), theirs.begin(), theirs.end());
    }
    for (const RootCase& c : cases) {
        SCOPED_TRACE(c.what);
        const QString root = c.make(scratch.path());
        const QString fault = sys::TempRootFault(root);
        EXPECT_EQ(fault.isEmpty(), c.takes) << fault.toStdString();
    }
    // Relies on the folder that the case "all may write" left in scratch; the check of theirs
    // further down likewise needs the loop to have run as root.
    EXPECT_EQ(sys::TempRootFault(scratch.filePath(QStringLiteral("open"))),
              QStringLiteral("other users may write to it, and it has no sticky bit"));
    EXPECT_EQ(sys::TempRootFault(QStringLiteral("reltmp")), QStringLiteral("it is not an absolute path"));
    if (::geteuid() == 0) {
        EXPECT_EQ(sys::TempRootFault(scratch.filePath(QStringLiteral("theirs"))), QStringLiteral("it belongs to another user"));
    }
}

// Names from mkdtemp: whatever names others made first, a new one is ours alone,
// 0700 whatever the umask, and no two alike.
TEST(WorkFolderMake, ANameNoOneCanTakeFirst)
{
    // Without the means to act as a second user the names could not be taken by someone else, so
    // the test is skipped and not failed.
    if (const QString missing = OtherUserMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    SharedFolder shared;
    ASSERT_TRUE(shared.isValid());
    // The names an older build would try, and more, taken by another user.
    ASSERT_EQ(AsOtherUser(shared.path(), QStringLiteral("import os\n"
                                                        "for i in range(200000): os.mkdir('sv%d' % i)\n")),
              0);
    // A harsh umask: a plain mkdir with 0700 would give 0500, without the owner's write
    // permission. The check for 0700 below therefore shows that the mode does not depend on it.
    // The umask belongs to the whole process and is put back after the loop.
    const mode_t umask = ::umask(0277);
    QSet<QString> made;
    for (int i = 0; i < 50; ++i) {
        const std::unique_ptr<sys::HeldFolder> held = sys::WorkFolderMake(shared.path());
        ASSERT_TRUE(held) << std::strerror(errno);
        const QString dir = held->Path();
        EXPECT_EQ(QFileInfo(dir).path(), shared.path());
        // The taken names from sv100000 to sv199999 fit this pattern too, so the form alone does
        // not keep a new name apart from them.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^sv[A-Za-z0-9]{6}$")).match(QFileInfo(dir).fileName()).hasMatch())
            << dir.toStdString();
        struct stat st {};
        ASSERT_EQ(::lstat(Path(dir).constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_EQ(sys::WorkFolderFault(dir), QString());
        made.insert(dir);
    }
    ::umask(umask);
    // The set drops duplicates, so 50 entries mean 50 different folders.
    EXPECT_EQ(made.size(), 50);
    // The clean-up leaves the other user's folders, which look like an older build's.
    EXPECT_EQ(sys::StaleWorkFoldersRemove(shared.path()), QStringList());
    // The last name made above, as range(200000) ends at 199999.
    EXPECT_TRUE(QFileInfo(shared.filePath(QStringLiteral("sv199999"))).isDir());
}

// Stricter than the check of the root: a link is refused even when it leads to a faultless folder,
// and so is any access for group or others, not just writing.
TEST(WorkFolderFault, OnlyARealFolderOfThisUserClosedToOthers)
{
    QTemporaryDir scratch;
    const QString own = FolderOf(scratch.path(), "own", 0700);
    const QString link = scratch.filePath(QStringLiteral("link"));
    ASSERT_EQ(::symlink(Path(own).constData(), Path(link).constData()), 0);
    ASSERT_TRUE(MakeFile(scratch.filePath(QStringLiteral("plain"))));
    struct Case {
        QString dir;
        QString fault; // after "The work folder <dir> "
    };
    // Writing is reported before reading: 0777 allows both, but its fault names writing.
    // Permission to enter alone, as in 0701, counts as reading, and the mode is told in octal.
    std::vector<Case> cases = {
        {own, QString()},
        {FolderOf(scratch.path(), "readable", 0750), QStringLiteral("may be read by other users (mode 750)")},
        {FolderOf(scratch.path(), "enterable", 0701), QStringLiteral("may be read by other users (mode 701)")},
        {FolderOf(scratch.path(), "writable", 0730), QStringLiteral("may be written by other users")},
        {FolderOf(scratch.path(), "open", 0777), QStringLiteral("may be written by other users")},
        {link, QStringLiteral("is not a folder")},
        {scratch.filePath(QStringLiteral("plain")), QStringLiteral("is not a folder")},
        {scratch.filePath(QStringLiteral("gone")), QStringLiteral("can not be used: No such file or directory")},
    };
    if (::geteuid() == 0) {
        // Private and otherwise in order, so the owner is the only fault left to find.
        const QString theirs = FolderOf(scratch.path(), "theirs", 0700);
        ASSERT_EQ(::chown(Path(theirs).constData(), OtherUid, OtherGid), 0);
        cases.push_back({theirs, QStringLiteral("belongs to another user")});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir.toStdString());
        // Both values go into one arg call, which fills the places in a single pass, so a % in the
        // folder's path is not taken for a place to fill. An empty fault expects an empty answer,
        // without the leading words.
        EXPECT_EQ(sys::WorkFolderFault(c.dir),
                  c.fault.isEmpty() ? QString() : QStringLiteral("The work folder %1 %2").arg(c.dir, c.fault));
    }
}
