#pragma once
// Source files read in place belong to the user, and other programs may cut,
// overwrite, replace or delete them while a document reads them. The watch notices
// (a file-system watch while the editor runs, and a look whenever the editor is
// about to read samples: a window activated, a play, a save, a command) and tells
// the user once per file and kind of change, naming the file. The document's own
// edits are never touched: blocks in memory and in temporary files stay as they are.

#include "storage/WaveBlockMod.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

class QFileSystemWatcher;

class SourceFileWatch {
public:
    explicit SourceFileWatch(WaveBlockMod& store);
    ~SourceFileWatch();
    SourceFileWatch(const SourceFileWatch&) = delete;
    SourceFileWatch& operator=(const SourceFileWatch&) = delete;

    // The watch over the program's store.
    static SourceFileWatch& Default();

    // Looks at every source file in use now, tells of each change not yet told (one
    // box each) and watches the files not watched yet. A box can open here: call it
    // where a command may ask the user something, never inside a paint.
    void Check();
    // The same from the event loop, soon; safe anywhere, inside a paint or a read too.
    void CheckSoon();

    // The box for a change of file.
    static QString ChangeText(const QString& file, SourceChange change);
    static QString ChangeTitle();

private:
    // Watches exactly these files.
    void watchOnly(const QStringList& files);

    WaveBlockMod& store_;
    std::unique_ptr<QObject> context_; // queued checks die with the watch
    std::unique_ptr<QFileSystemWatcher> watcher_;
    std::set<std::tuple<uint64_t, uint64_t, QString, int>> told_; // file identity, name, change
    bool checking_ = false;
    std::atomic<bool> queued_{false};
};

// Source entries whose blocks among blocks, from position from to position to
// (1-based, inclusive), need bytes their files no longer hold, each once.
std::vector<int32_t> SourcesCutShort(WaveBlockMod& store, const std::vector<int32_t>& blocks, int64_t from,
                                     int64_t to);
