#pragma once
// Deletes files on a worker thread of its own. Unlinking a block file of hundreds
// of MB still in the page cache takes milliseconds each; the caller (Undo, Clear
// Undo Backup Data, closing a document) only hands the name over.
//
// A worker starts when a file is queued and none runs, and ends when the queue is
// empty. Drain waits until every file queued has been deleted; the destructor
// drains and joins.

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

class BackgroundUnlink {
public:
    BackgroundUnlink() = default;
    ~BackgroundUnlink();
    BackgroundUnlink(const BackgroundUnlink&) = delete;
    BackgroundUnlink& operator=(const BackgroundUnlink&) = delete;

    // Thread-safe. An empty path is ignored; a file already gone is no error.
    void Enqueue(const QString& path);
    // Thread-safe: returns once every file queued before the call is gone.
    void Drain();
    // Files queued and not yet deleted.
    size_t Pending() const;
    // Tests: while held, the worker deletes nothing (Drain still deletes all).
    void SetHeld(bool held);

private:
    void run();
    // Deletes the queue's first file with the lock let go meanwhile.
    void unlinkFront(std::unique_lock<std::mutex>& lk);

    mutable std::mutex mu_;
    std::condition_variable wake_; // work queued, held let go, or stop
    std::condition_variable idle_; // the queue emptied
    std::deque<QByteArray> queue_;
    size_t busy_ = 0; // files taken off the queue and not yet unlinked
    bool held_ = false;
    bool stop_ = false;
    bool running_ = false; // a worker is on the queue
    std::thread worker_;
};
