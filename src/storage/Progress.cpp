/*
 * Keeps the state of one progress bar, handles requests to cancel, and runs several works at once
 * under that bar. On a thread that has a lane, Set and Get use the lane while Show and Hide do
 * nothing; RunAtOnce adds up the lanes on the calling thread and draws the sum. The bar and cancel
 * state are plain globals without a lock, so lane threads report through their lane's atomics
 * instead.
 */
#include "storage/Progress.h"

#include "storage/StorageServices.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace progress {
namespace {
float g_current = 0;
bool g_visible = false;
uint32_t g_color = ProgressColorRead;
// Set by ProgressLane::Scope; null on a thread that drives the bar itself.
thread_local ProgressLane* t_lane = nullptr;
int g_offers = 0;
// The view's answer to the outermost offer; Wait lets user input through only when it is true.
bool g_offerShown = false;
bool g_cancelAsked = false;
QEventLoop* g_waiting = nullptr;
} // namespace

CancelOffer::CancelOffer()
{
    g_cancelAsked = false;
    if (g_offers++ == 0) {
        ProgressView* view = storage::Services().progress;
        g_offerShown = view && view->OfferCancel(true);
    }
}

CancelOffer::~CancelOffer()
{
    // An inner offer that ends leaves the request standing, so the outer one still sees it.
    if (--g_offers == 0) {
        if (ProgressView* view = storage::Services().progress)
            view->OfferCancel(false);
        g_offerShown = false;
        g_cancelAsked = false;
    }
}

void AskCancel()
{
    if (g_offers == 0)
        return;
    g_cancelAsked = true;
    if (g_waiting)
        g_waiting->quit();
}

bool CancelAsked() { return g_cancelAsked; }

void Wait(int ms)
{
    // The event loop below is for the application's thread; elsewhere this is a plain sleep that
    // AskCancel does not cut short.
    if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread()) {
        QThread::msleep(unsigned(std::max(ms, 0)));
        return;
    }
    // Tested before the loop starts, since a quit() that came earlier would not end it.
    if (g_cancelAsked)
        return;
    QEventLoop loop;
    // With the loop as context, a timer still pending after a cancel cannot call into the
    // destroyed loop.
    QTimer::singleShot(std::max(ms, 0), &loop, &QEventLoop::quit);
    QEventLoop* outer = std::exchange(g_waiting, &loop);
    // Unshielded, a click could start another command in the middle of this one.
    loop.exec(g_offerShown ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    // A wait nested in another's events hands back the outer loop, so g_waiting never points at a
    // loop that is gone.
    g_waiting = outer;
}

void Show(uint32_t barColor)
{
    if (t_lane)
        return;
    g_color = barColor;
    g_visible = true;
    g_current = 0;
    if (ProgressView* view = storage::Services().progress) {
        view->ShowProgress(barColor);
        view->SetProgress(0);
    }
}

void Set(float v)
{
    if (t_lane) {
        t_lane->Set(v);
        return;
    }
    g_current = v;
    if (ProgressView* view = storage::Services().progress)
        view->SetProgress(v);
}

float Get() { return t_lane ? t_lane->Value() : g_current; }

void Hide()
{
    if (t_lane)
        return;
    g_visible = false;
    if (ProgressView* view = storage::Services().progress)
        view->HideProgress();
}

bool Visible() { return t_lane || g_visible; }
uint32_t BarColor() { return g_color; }

void RunAtOnce(const std::vector<ProgressLaneWork>& works)
{
    const size_t n = works.size();
    std::vector<std::unique_ptr<ProgressLane>> lanes;
    for (const ProgressLaneWork& w : works)
        lanes.push_back(std::make_unique<ProgressLane>(w.start));
    const auto stopAll = [&] {
        for (const auto& lane : lanes)
            lane->Stop();
    };
    // One slot for each thread, read only after the joins, so no lock is needed.
    std::vector<std::exception_ptr> failures(n);
    std::mutex mu;
    std::condition_variable ended;
    std::atomic<size_t> running = n;
    std::vector<std::thread> threads;
    threads.reserve(n);
    // Every thread started is joined before anything leaves, a throw included.
    struct Joiner {
        // Declared after all that the threads use, and therefore destroyed first: the lanes, the
        // mutex and the slots outlive every thread.
        std::vector<std::thread>& threads;
        const std::function<void()> stop;
        ~Joiner()
        {
            bool early = false;
            for (const std::thread& t : threads)
                early = early || t.joinable();
            if (!early)
                return;
            // Reached only when something threw before the joins; the lanes are told to stop so
            // that the joins need not wait for the full work.
            stop();
            for (std::thread& t : threads)
                if (t.joinable())
                    t.join();
        }
    } joiner{threads, stopAll};

    for (size_t i = 0; i < n; ++i) {
        try {
            threads.emplace_back([&, i] {
                {
                    ProgressLane::Scope scope(*lanes[i]);
                    try {
                        works[i].work();
                    } catch (...) {
                        failures[i] = std::current_exception();
                        stopAll();
                    }
                }
                std::lock_guard lk(mu);
                --running;
                ended.notify_all();
            });
        } catch (...) {
            running -= n - i;
            stopAll();
            // Leaving runs the joiner, which waits for the threads already started.
            throw;
        }
    }
    // The bar is the first lane's start plus what every lane has done.
    const auto bar = [&] {
        float v = n > 0 ? works.front().start : Get();
        // With starts 20 and 50 and values 30 and 65, the bar stands at 20 + 10 + 15 = 45.
        for (const auto& lane : lanes)
            v += lane->Value() - lane->Start();
        return v;
    };
    float shown = Get();
    const auto draw = [&] {
        const float v = bar();
        if (v != shown) {
            Set(v);
            shown = v;
        }
    };
    {
        std::unique_lock lk(mu);
        while (running > 0) {
            ended.wait_for(lk, std::chrono::milliseconds(20));
            // Released while drawing, so lanes that end are not held up. When the caller is itself
            // on a stopped lane, draw throws ProgressStopped, and the joiner then stops these
            // lanes too.
            lk.unlock();
            draw();
            lk.lock();
        }
    }
    for (std::thread& t : threads)
        t.join();
    // Shows what the lanes reported after the last timed draw.
    draw();
    // A stop is only the echo of another lane's failure.
    for (const std::exception_ptr& failure : failures) {
        if (!failure)
            continue;
        try {
            // Any other exception leaves from here, the lowest lane's first. If lane 0 was stopped
            // because lane 1 ran out of memory, the caller gets lane 1's error.
            std::rethrow_exception(failure);
        } catch (const ProgressStopped&) {
        }
    }
    // Only stops are left now, and the first is passed on.
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}
} // namespace progress

void ProgressLane::Set(float v)
{
    // Stopping is cooperative: a work notices it at its next Set, and one that makes no further
    // call runs to its end.
    if (stop_.load(std::memory_order_relaxed))
        throw ProgressStopped();
    value_.store(v, std::memory_order_relaxed);
}

ProgressLane::Scope::Scope(ProgressLane& lane) : previous_(std::exchange(progress::t_lane, &lane)) {}

ProgressLane::Scope::~Scope() { progress::t_lane = previous_; }
