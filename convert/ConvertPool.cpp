/*
 * Runs conversion jobs on a pool of worker threads. Workers claim jobs through a shared atomic
 * counter and report back through a mutex-guarded event queue. The calling thread waits on the
 * condition variable, drains the queue in batches and runs every callback itself, asking KeepGoing
 * at least every 100 ms. One stop_source ends the work early: workers stop taking jobs, and any
 * job that never got a result is reported as cancelled once the loop ends.
 */
#include "convert/ConvertPool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

namespace velmora {
namespace {

struct TEvent {
    size_t Index = 0;
    std::optional<TConvertResult> Result;  // empty: the job started
};

// What the workers and the calling thread share.
struct TShared {
    std::mutex Mutex;
    std::condition_variable Changed;
    std::deque<TEvent> Events;
    // Guarded by Mutex. When it reaches zero and the queue is empty, the calling thread's loop
    // ends.
    size_t RunningWorkers = 0;
    // Atomic so that workers claim indices without the mutex. fetch_add gives each index to
    // exactly one worker, and an index at or past jobs.size() just ends that worker's loop.
    std::atomic<size_t> Next{0};
    std::stop_source Stop;

    // The notify happens after the lock is released, so the woken calling thread does not block on
    // Mutex at once. The calling thread is the only waiter, so notify_one is enough.
    void Post(TEvent event) {
        {
            std::lock_guard lock(Mutex);
            Events.push_back(std::move(event));
        }
        Changed.notify_one();
    }
};

void Work(TShared& shared, const std::vector<TConvertJob>& jobs, const TConvertOptions& options) {
    for (;;) {
        // Checked before claiming an index, so no new job starts after a stop. Unclaimed jobs get
        // their Cancelled result from RunConversions.
        if (shared.Stop.stop_requested()) break;
        const size_t i = shared.Next.fetch_add(1);
        if (i >= jobs.size()) break;
        // Posted before the conversion, so in queue order a job's Started always comes before its
        // Finished.
        shared.Post({i, std::nullopt});
        TConvertResult result;
        try {
            result = ConvertToMp3(jobs[i].Source, jobs[i].Target, options, shared.Stop.get_token());
        } catch (const std::exception& e) {  // memory ran out: this song fails, the rest go on
            result.Reason = e.what();
        }
        shared.Post({i, std::move(result)});
    }
    {
        std::lock_guard lock(shared.Mutex);
        // Decremented under the mutex so that the waiter's predicate sees the count together with
        // the queue.
        --shared.RunningWorkers;
    }
    shared.Changed.notify_one();
}

// Stops the workers on every way out, before they are joined.
struct TStopOnExit {
    std::stop_source& Stop;
    ~TStopOnExit() { Stop.request_stop(); }
};

}  // namespace

unsigned DefaultConvertWorkers() {
    // hardware_concurrency may answer 0 when the count is unknown, and max turns that into one
    // worker.
    return std::max(1u, std::thread::hardware_concurrency());
}

void RunConversions(const std::vector<TConvertJob>& jobs, const TConvertOptions& options, unsigned workers,
                    const TConvertEvents& events) {
    if (jobs.empty()) return;
    if (workers == 0) workers = DefaultConvertWorkers();
    // Never more threads than jobs: for example, 8 cores and 3 jobs give 3 threads.
    workers = static_cast<unsigned>(std::min<size_t>(workers, jobs.size()));
    // Fewer songs than cores: the decoders may use the cores left over.
    TConvertOptions songOptions = options;
    if (workers < DefaultConvertWorkers()) songOptions.DecoderThreads = 0;

    TShared shared;
    shared.RunningWorkers = workers;
    std::vector<bool> finished(jobs.size(), false);
    std::vector<std::jthread> threads;
    TStopOnExit stopOnExit{shared.Stop};  // destroyed before the threads join
    for (unsigned w = 0; w < workers; ++w) threads.emplace_back([&] { Work(shared, jobs, songOptions); });

    for (;;) {
        // KeepGoing is not asked again once stop is requested. A false answer only requests stop,
        // and the loop still drains events until every worker has left Work.
        if (events.KeepGoing && !shared.Stop.stop_requested() && !events.KeepGoing())
            shared.Stop.request_stop();
        std::deque<TEvent> batch;
        bool allDone = false;
        {
            std::unique_lock lock(shared.Mutex);
            // The 100 ms limit makes the wait return even without events, so KeepGoing is asked
            // again.
            shared.Changed.wait_for(lock, std::chrono::milliseconds(100),
                                    [&] { return !shared.Events.empty() || shared.RunningWorkers == 0; });
            batch.swap(shared.Events);
            // An empty batch is required as well, so the events posted just before the last
            // decrement are still handled by one more pass.
            allDone = shared.RunningWorkers == 0 && batch.empty();
        }
        for (TEvent& e : batch) {
            if (!e.Result) {
                if (events.Started) events.Started(e.Index);
                continue;
            }
            finished[e.Index] = true;
            if (events.Finished) events.Finished(e.Index, *e.Result);
        }
        if (allDone) break;
    }
    TConvertResult cancelled;
    cancelled.Status = TConvertResult::TStatus::Cancelled;
    // The jobs still unfinished here are those never claimed. Each gets the same Cancelled result,
    // so Finished runs once per job.
    for (size_t i = 0; i < jobs.size(); ++i)
        if (!finished[i] && events.Finished) events.Finished(i, cancelled);
}

std::string ConvertProgressText(size_t done, size_t total, const std::string& current) {
    // With a null buffer, snprintf only answers the length. The string gets one more byte for the
    // terminator that snprintf writes, and pop_back drops that byte. For example, "Converting 2 of
    // 5 songs: a.flac" is 31 characters, so 32 bytes are allocated.
    const int size = std::snprintf(nullptr, 0, kConvertProgressText, done, total, current.c_str());
    std::string text(static_cast<size_t>(size) + 1, '\0');
    std::snprintf(text.data(), text.size(), kConvertProgressText, done, total, current.c_str());
    text.pop_back();
    return text;
}

}  // namespace velmora
