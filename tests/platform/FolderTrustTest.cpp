// Who besides the owner may have made a folder or file what it is: another user's is
// never trusted, one every user may write neither, and group write only when the
// group has a member besides the owner.

#include "platform/FolderTrust.h"

#include "../support/OtherUser.h"

#include <QString>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString q(const char* s) { return QString::fromUtf8(s); }

struct stat facts(uid_t uid, gid_t gid, mode_t mode)
{
    struct stat st {};
    st.st_uid = uid;
    st.st_gid = gid;
    st.st_mode = S_IFDIR | mode;
    return st;
}

TEST(FolderTrust, OwnerAndWritersDecide)
{
    // A group with no one but this user in it: ours when it is private, else none.
    const bool privateGroup = sys::GroupMembersBesides(::getegid(), ::geteuid()).isEmpty();
    const struct {
        const char* what;
        struct stat st;
        const char* why; // "" when trusted
        bool fix;
    } cases[] = {
        {"ours, closed", facts(::geteuid(), ::getegid(), 0700), "", false},
        {"ours, others may read", facts(::geteuid(), ::getegid(), 0755), "", false},
        {"root's, closed", facts(0, 0, 0755), "", false},
        {"another user's", facts(OtherUid, OtherGid, 0700), "it belongs to another user (nobody)", false},
        {"another user's, open to all", facts(OtherUid, OtherGid, 0777), "it belongs to another user (nobody)", false},
        {"ours, every user writes", facts(::geteuid(), ::getegid(), 0757), "other users may write it (every user)", true},
        {"ours, sticky but every user writes", facts(::geteuid(), ::getegid(), 01777),
         "other users may write it (every user)", true},
        {"ours, nobody's primary group writes", facts(::geteuid(), OtherGid, 0770),
         "other users may write it (group nogroup: ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const sys::Distrust d = sys::DistrustOf(c.st, q("/some/folder"));
        if (!*c.why) {
            EXPECT_TRUE(d.Trusted()) << d.why.toStdString();
            EXPECT_EQ(d.FixLine(), QString());
            continue;
        }
        EXPECT_TRUE(d.why.startsWith(q(c.why))) << d.why.toStdString();
        EXPECT_EQ(d.fix, c.fix ? q("chmod go-w /some/folder") : QString());
        EXPECT_EQ(d.FixLine(), c.fix ? q("\r\nRunning chmod go-w /some/folder closes it to them.") : QString());
    }
    const sys::Distrust nobodysGroup = sys::DistrustOf(facts(::geteuid(), OtherGid, 0770), q("/f"));
    EXPECT_TRUE(nobodysGroup.why.contains(q("nobody"))) << nobodysGroup.why.toStdString();
    const sys::Distrust ownGroup = sys::DistrustOf(facts(::geteuid(), ::getegid(), 0775), q("/f"));
    EXPECT_EQ(ownGroup.Trusted(), privateGroup) << ownGroup.why.toStdString();
}

TEST(FolderTrust, MembersBesidesTheOwnerAreTheListedAndThePrimary)
{
    // nobody's primary group, which lists no one.
    const QStringList members = sys::GroupMembersBesides(OtherGid, ::geteuid());
    EXPECT_TRUE(members.contains(q("nobody"))) << members.join(q(",")).toStdString();
    EXPECT_FALSE(sys::GroupMembersBesides(OtherGid, OtherUid).contains(q("nobody")));
    // A group no entry names: whoever has it as primary group, here no one.
    EXPECT_TRUE(sys::GroupMembersBesides(gid_t(4000000001u), ::geteuid()).isEmpty());
}

TEST(FolderTrust, CommandsQuoteWhatTheShellWouldSplit)
{
    const struct {
        const char* path;
        const char* quoted;
    } cases[] = {
        {"/home/ann/.config/SonveraWaveEditor", "/home/ann/.config/SonveraWaveEditor"},
        {"/home/ann/my settings", "'/home/ann/my settings'"},
        {"/home/ann/it's", "'/home/ann/it'\\''s'"},
        {"/home/ann/$HOME;rm", "'/home/ann/$HOME;rm'"},
        {"/home/änn", "'/home/änn'"},
        {"", "''"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sys::ShellQuoted(q(c.path)), q(c.quoted)) << c.path;
}

} // namespace
