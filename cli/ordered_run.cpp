#include "ordered_run.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace kirlet::cli {

namespace {

// Workers run at most this many tasks ahead of the one the calling thread hands on next, so that the
// reports waiting for their turn stay few on a run of a million files.
constexpr std::size_t kMostAhead = 4096;
constexpr auto kIdleEvery = std::chrono::milliseconds(100);

class Pool {
public:
    Pool(std::size_t count, const OrderedRunCalls& calls)
        : calls_(calls), count_(count), results_(std::min(count, kMostAhead)) {}

    ~Pool() {
        Stop();
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }

    // As many workers as can be started, up to workers.
    void Start(unsigned workers) {
        for (unsigned i = 0; i < workers; ++i) {
            try {
                const std::lock_guard lock(mutex_);
                threads_.emplace_back([this] { Work(); });
                ++working_;
            } catch (const std::system_error&) {
                break; // no more threads: those started, or the calling thread alone, do the work
            }
        }
    }

    void Deliver(Recoder& mainRecoder) {
        for (std::size_t index = 0; index < count_; ++index) {
            std::optional<FileReport> report =
                threads_.empty() ? Claim(mainRecoder, index) : Await(mainRecoder, index);
            if (!report || !calls_.deliver(index, *report)) {
                return;
            }
        }
    }

private:
    // The calling thread without workers: the next task is the one to hand on.
    std::optional<FileReport> Claim(Recoder& recoder, std::size_t index) {
        next_ = index + 1;
        return calls_.convert(index, recoder);
    }

    std::optional<FileReport> Await(Recoder& mainRecoder, std::size_t index) {
        std::unique_lock lock(mutex_);
        std::optional<FileReport>& slot = Slot(index);
        while (!slot) {
            if (working_ == 0) { // every worker has given up: the rest is the calling thread's
                next_ = index + 1;
                delivered_ = index + 1;
                lock.unlock();
                return calls_.convert(index, mainRecoder);
            }
            ready_.wait_for(lock, kIdleEvery);
            if (!slot) {
                lock.unlock();
                calls_.idle();
                lock.lock();
            }
        }
        std::optional<FileReport> report = std::move(slot);
        slot.reset();
        delivered_ = index + 1;
        room_.notify_all();
        return report;
    }

    void Work() {
        std::optional<Recoder> recoder;
        try {
            recoder.emplace();
        } catch (...) {
            Leave(); // the calling thread has made one already: what fails here is memory
            return;
        }
        for (;;) {
            std::size_t index = 0;
            {
                std::unique_lock lock(mutex_);
                room_.wait(lock, [this] { return stopped_ || next_ < delivered_ + kMostAhead; });
                if (stopped_ || next_ >= count_) {
                    --working_;
                    ready_.notify_all();
                    return;
                }
                index = next_++;
            }
            FileReport report = calls_.convert(index, *recoder);
            const std::lock_guard lock(mutex_);
            Slot(index) = std::move(report);
            ready_.notify_one(); // only the calling thread waits for results
        }
    }

    void Leave() {
        const std::lock_guard lock(mutex_);
        --working_;
        ready_.notify_all();
    }

    void Stop() {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
        room_.notify_all();
    }

    // Where the report of task index waits: workers never run more than kMostAhead tasks ahead, so a
    // ring of that many slots holds them all.
    std::optional<FileReport>& Slot(std::size_t index) { return results_[index % results_.size()]; }

    const OrderedRunCalls& calls_;
    std::size_t count_;
    std::vector<std::optional<FileReport>> results_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable room_;
    std::size_t next_ = 0;
    std::size_t delivered_ = 0;
    unsigned working_ = 0; // workers that may still deliver
    bool stopped_ = false;
};

} // namespace

void RunOrdered(std::size_t count, unsigned workers, Recoder& mainRecoder, const OrderedRunCalls& calls) {
    Pool pool(count, calls);
    if (workers > 1 && count > 1) {
        pool.Start(workers);
    }
    pool.Deliver(mainRecoder);
}

} // namespace kirlet::cli
