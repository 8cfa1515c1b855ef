/*
 * Asks the store how the source files in use have changed on disk, and shows a message box for a
 * change not told before. File-system notices and the store's short-source listener both go to
 * CheckSoon, which queues a single Check on the event loop. Check walks the store's file table,
 * hands the files still in place to watchOnly, then opens the boxes. SourcesCutShort stands apart:
 * it measures the files behind a range of blocks at the moment it is called.
 */
#include "storage/SourceFileWatch.h"

#include "platform/Dialogs.h"

#include <QCoreApplication>
#include <QFileSystemWatcher>
#include <QStringList>
#include <QTimer>

#include <algorithm>

SourceFileWatch::SourceFileWatch(WaveBlockMod& store)
    : store_(store)
    , context_(std::make_unique<QObject>())
{
    store_.SetShortSourceListener([this](int32_t) { CheckSoon(); });
}

// The listener holds this, so it is taken out of the store before the members go.
SourceFileWatch::~SourceFileWatch() { store_.SetShortSourceListener({}); }

SourceFileWatch& SourceFileWatch::Default()
{
    // Never destroyed: the store it listens to lives to the program's end.
    static SourceFileWatch* w = new SourceFileWatch(WaveBlockMod::Default());
    return *w;
}

QString SourceFileWatch::ChangeTitle() { return QStringLiteral("File Changed on Disk"); }

QString SourceFileWatch::ChangeText(const QString& file, SourceChange change)
{
    QString what;
    QString effect = QStringLiteral("The document keeps the audio of the file as it was opened.");
    switch (change) {
    case SourceChange::Shortened:
        what = QStringLiteral("it was cut short");
        effect = QStringLiteral("The part of the audio the file no longer holds shows and plays as silence.");
        break;
    case SourceChange::Modified:
        what = QStringLiteral("another program wrote to it");
        effect = QStringLiteral("The document shows and plays what the file holds now.");
        break;
    case SourceChange::Replaced:
        what = QStringLiteral("another file was put in its place");
        break;
    case SourceChange::Removed:
        what = QStringLiteral("it was deleted or renamed");
        break;
    case SourceChange::None:
        break;
    }
    return file + QStringLiteral("\n\nhas changed on disk since it was opened: ") + what + QStringLiteral(".\n")
         + effect + QStringLiteral("\n\nYour edits are kept. Save the document to keep them.");
}

void SourceFileWatch::watchOnly(const QStringList& files)
{
    // With no application object there is no event loop to deliver notices, so no watcher is made;
    // Check still looks at the files itself.
    if (!QCoreApplication::instance())
        return;
    if (!watcher_) {
        watcher_ = std::make_unique<QFileSystemWatcher>();
        QObject::connect(watcher_.get(), &QFileSystemWatcher::fileChanged, context_.get(),
                         [this](const QString&) { CheckSoon(); });
    }
    // Files no document reads any more are let go, so watches do not pile up.
    const QStringList now = watcher_->files();
    for (const QString& f : now)
        if (!files.contains(f))
            watcher_->removePath(f);
    // Qt drops a path when its file is removed or renamed, so a listed file that now lacks is
    // added again here.
    for (const QString& f : files)
        if (!now.contains(f))
            watcher_->addPath(f);
}

void SourceFileWatch::CheckSoon()
{
    // A read on an engine's thread may call this: the check is queued to the watch's own thread.
    if (!QCoreApplication::instance() || queued_.exchange(true))
        return;
    QTimer::singleShot(0, context_.get(), [this] {
        // Cleared before the check, so a call that comes once it has begun can queue another run.
        queued_ = false;
        Check();
    });
}

void SourceFileWatch::Check()
{
    // A box's own event loop may run another check: the first one finishes the list.
    if (checking_)
        return;
    checking_ = true;
    // The boxes wait until the walk is over: their event loop can run code that changes the table
    // o refers into.
    QStringList tell;
    QStringList watched;
    for (int32_t e = 1; e <= store_.OrgFileCount(); ++e) {
        const OrgFileRecord& o = store_.OrgFile(e);
        // Decoded files in the work folder are ours: no one else writes them.
        if (o.RefCount == 0 || o.Owned || o.Name.isEmpty())
            continue;
        const SourceChange change = store_.OrgFileChange(e);
        // A removed path has nothing left to watch, and a replaced one leads to another file.
        if (change != SourceChange::Removed && change != SourceChange::Replaced)
            watched.push_back(o.Name);
        if (change == SourceChange::None)
            continue;
        // The insert succeeds once for a file, name and kind: a file modified and later shortened
        // is told of twice, a second modification is not.
        if (told_.insert({o.Identity.Dev, o.Identity.Ino, o.Name, int(change)}).second)
            tell.push_back(ChangeText(o.Name, change));
    }
    watchOnly(watched);
    for (const QString& text : tell)
        MsgBox(text, vbOKOnly | vbExclamation, ChangeTitle());
    checking_ = false;
}

std::vector<int32_t> SourcesCutShort(WaveBlockMod& store, const std::vector<int32_t>& blocks, int64_t from,
                                     int64_t to)
{
    std::vector<int32_t> out;
    int64_t start = 1;
    for (const int32_t b : blocks) {
        const BlockRecord& r = store.Block(b);
        const int64_t end = start + r.Len - 1;
        if (start > to)
            break;
        if (end >= from && r.Type == BlkOrg && std::find(out.begin(), out.end(), r.FileNo) == out.end()) {
            const OrgFileRecord& o = store.OrgFile(r.FileNo);
            const int64_t bps = o.Bits == 8 ? 1 : 2;
            const int64_t last = std::min(end, to) - start; // 0-based within the block
            // FilePos is 1-based. With FilePos 45, 16 bits, two channels and last 99, needed is 44
            // + 99 * 2 * 2 + 2 = 442 bytes.
            const int64_t needed = r.FilePos - 1 + last * bps * o.Channels + bps;
            const sys::FileIdentity now = sys::FileIdentityOf(store.OrgFileReadFd(r.FileNo));
            // A file that can't be measured is not reported.
            if (now.Valid() && now.Size < needed)
                out.push_back(r.FileNo);
        }
        start = end + 1;
    }
    return out;
}
