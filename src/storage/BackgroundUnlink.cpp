#include "storage/BackgroundUnlink.h"

#include "platform/HeldFolder.h"

#include <QFile>

#include <unistd.h>

BackgroundUnlink::~BackgroundUnlink()
{
    Drain();
    {
        std::lock_guard lk(mu_);
        stop_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

void BackgroundUnlink::Enqueue(const QString& path)
{
    if (path.isEmpty())
        return;
    {
        std::lock_guard lk(mu_);
        queue_.push_back(QFile::encodeName(path));
        if (!running_) {
            // The last worker has let go of the lock for good: joining takes no time.
            if (worker_.joinable())
                worker_.join();
            running_ = true;
            worker_ = std::thread([this] { run(); });
        }
    }
    wake_.notify_one();
}

void BackgroundUnlink::unlinkFront(std::unique_lock<std::mutex>& lk)
{
    // Counted busy while the lock is let go, so a drain waits for it.
    const QByteArray name = std::move(queue_.front());
    queue_.pop_front();
    ++busy_;
    lk.unlock();
    sys::UnlinkAt(name);
    lk.lock();
    --busy_;
}

void BackgroundUnlink::Drain()
{
    std::unique_lock lk(mu_);
    // The caller deletes what is left itself: a held worker (tests) or one slow to
    // be scheduled never keeps it waiting for long.
    while (!queue_.empty())
        unlinkFront(lk);
    idle_.wait(lk, [this] { return busy_ == 0; });
    idle_.notify_all();
}

size_t BackgroundUnlink::Pending() const
{
    std::lock_guard lk(mu_);
    return queue_.size() + busy_;
}

void BackgroundUnlink::SetHeld(bool held)
{
    {
        std::lock_guard lk(mu_);
        held_ = held;
    }
    wake_.notify_all();
}

void BackgroundUnlink::run()
{
    std::unique_lock lk(mu_);
    for (;;) {
        wake_.wait(lk, [this] { return stop_ || queue_.empty() || !held_; });
        if (queue_.empty()) {
            // No thread idles between bursts; the next file starts another.
            running_ = false;
            return;
        }
        if (held_)
            continue;
        unlinkFront(lk);
        if (busy_ == 0 && queue_.empty())
            idle_.notify_all();
    }
}
