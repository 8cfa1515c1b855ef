/*
 * Judges a stat the caller has already taken: the owner first, then write access for everyone,
 * then for the group, which counts only if the group has other members. DistrustOf words the
 * reason and, where a chmod would help, a quoted command that FixLine puts into a sentence. Member
 * lists come from the system's user database and are cached for the process, so later group
 * changes are not noticed.
 */
#include "platform/FolderTrust.h"

#include "platform/PathWalk.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace sys {

namespace {

// Named in a box; more would only hide the command below them.
constexpr int MembersNamed = 4;

QStringList lookUpMembers(gid_t gid, uid_t owner)
{
    QStringList names;
    const auto add = [&](const QString& name) {
        if (!names.contains(name))
            names << name;
    };
    std::vector<char> buf(16384);
    struct group gr {};
    struct group* found = nullptr;
    // ERANGE means the entry did not fit: the buffer doubles from 16 KB, with a last try at 16 MB.
    while (::getgrgid_r(gid, &gr, buf.data(), buf.size(), &found) == ERANGE && buf.size() < (size_t(1) << 24))
        buf.resize(buf.size() * 2);
    if (found) {
        for (char** m = gr.gr_mem; m && *m; ++m) {
            struct passwd pw {};
            struct passwd* user = nullptr;
            char pwbuf[4096];
            // A name with no user behind it cannot be told from another user.
            if (::getpwnam_r(*m, &pw, pwbuf, sizeof pwbuf, &user) != 0 || !user || user->pw_uid != owner)
                add(QString::fromLocal8Bit(*m));
        }
    }
    // Users whose primary group it is are not listed in it.
    ::setpwent();
    struct passwd pw {};
    struct passwd* user = nullptr;
    char pwbuf[4096];
    while (::getpwent_r(&pw, pwbuf, sizeof pwbuf, &user) == 0 && user)
        if (user->pw_gid == gid && user->pw_uid != owner)
            add(QString::fromLocal8Bit(user->pw_name));
    ::endpwent();
    return names;
}

} // namespace

QStringList GroupMembersBesides(gid_t gid, uid_t owner)
{
    // The user list is walked through state the C library keeps for the process.
    static std::mutex lock;
    static std::map<std::pair<gid_t, uid_t>, QStringList> known;
    // Held across the lookup too, so two threads cannot disturb each other's walk from setpwent to
    // endpwent.
    const std::lock_guard<std::mutex> hold(lock);
    const auto key = std::make_pair(gid, owner);
    auto it = known.find(key);
    if (it == known.end())
        it = known.emplace(key, lookUpMembers(gid, owner)).first;
    return it->second;
}

QString ShellQuoted(const QString& path)
{
    // An empty path is quoted as '', or the command would lose its argument.
    bool plain = !path.isEmpty();
    for (const QChar c : path)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && !QStringLiteral("/._-+,:@%").contains(c))
            plain = false;
    if (plain)
        return path;
    QString out = path;
    // A single quote cannot be escaped inside single quotes, so it's becomes 'it'\''s': close,
    // escaped quote, reopen.
    out.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

QString Distrust::FixLine() const
{
    return fix.isEmpty() ? QString() : QStringLiteral("\r\nRunning %1 closes it to them.").arg(fix);
}

Distrust DistrustOf(const struct stat& st, const QString& path)
{
    Distrust d;
    // Root's ownership is accepted, as root can change the folder whatever its mode.
    if (st.st_uid != ::geteuid() && st.st_uid != 0) {
        d.why = QStringLiteral("it belongs to another user (%1)").arg(OwnerName(st.st_uid));
        return d;
    }
    QString who;
    if (st.st_mode & S_IWOTH) {
        who = QStringLiteral("every user");
    } else if (st.st_mode & S_IWGRP) {
        const QStringList members = GroupMembersBesides(st.st_gid, st.st_uid);
        if (members.isEmpty())
            return d;
        struct group gr {};
        struct group* found = nullptr;
        char buf[16384];
        const QString group = ::getgrgid_r(st.st_gid, &gr, buf, sizeof buf, &found) == 0 && found
            ? QString::fromLocal8Bit(found->gr_name)
            : QString::number(st.st_gid);
        // Six members give the first four names and "2 more".
        QStringList named = members.mid(0, MembersNamed);
        if (members.size() > MembersNamed)
            named << QStringLiteral("%1 more").arg(members.size() - MembersNamed);
        who = QStringLiteral("group %1: %2").arg(group, named.join(QStringLiteral(", ")));
    } else {
        return d;
    }
    d.why = QStringLiteral("other users may write it (%1)").arg(who);
    d.fix = QStringLiteral("chmod go-w ") + ShellQuoted(path);
    return d;
}

} // namespace sys
