#include "conversion_pool.h"

#include "kirlet/io_error.h"

#include <sys/stat.h>
#include <system_error>

namespace {

// Thrown from the progress of a file whose run was stopped: the engine then leaves its destination.
struct GivenUp {};

class EngineRecoder final : public FileRecoder {
public:
    bool RecodeFile(const std::string& source, const std::string& destination,
                    const kirlet::RecodeOptions& options) override {
        return recoder_.RecodeFile(source, destination, options);
    }

private:
    kirlet::Recoder recoder_;
};

// Whether what stands under a name the recoder would not open is there but is no regular file: a
// pipe or a device that took the place of a listed file.
bool ExistsAsOtherThanRegularFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
}

} // namespace

FileRecoderFactory EngineRecoders() {
    return [] { return std::make_unique<EngineRecoder>(); };
}

ConversionPool::ConversionPool(std::vector<FileJob> jobs, kirlet::RecodeOptions options, unsigned workers,
                               FileRecoderFactory recoders, std::function<void()> whileConverting,
                               FileIdentities sources)
    : jobs_(std::move(jobs)), options_(std::move(options)), recoders_(std::move(recoders)),
      whileConverting_(std::move(whileConverting)), sources_(std::move(sources)), stopFrom_(jobs_.size()),
      results_(jobs_.size()), ready_(jobs_.size(), 0) {
    StartWorkers(static_cast<unsigned>(std::min<std::size_t>(workers, jobs_.size())));
}

ConversionPool::~ConversionPool() {
    Stop();
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

// As many as the system gives; none at all leaves the work to the waiting thread.
void ConversionPool::StartWorkers(unsigned workers) {
    for (unsigned i = 0; i < workers; ++i) {
        try {
            const std::lock_guard lock(mutex_);
            threads_.emplace_back([this] { Work(); });
            ++working_;
        } catch (const std::system_error&) {
            break;
        }
    }
}

void ConversionPool::StopFrom(std::size_t index) {
    std::size_t from = stopFrom_.load();
    while (index < from && !stopFrom_.compare_exchange_weak(from, index)) {
    }
}

const FileResult* ConversionPool::WaitFor(std::size_t index, std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    if (working_ == 0 && !ready_[index] && next_ == index && !Stopped(index)) {
        next_ = index + 1;
        lock.unlock();
        if (!ownRecoder_) {
            ownRecoder_ = recoders_();
        }
        Convert(index, *ownRecoder_, true);
        lock.lock();
    }
    // A file nobody started will not be started once the run is stopped.
    if (!ready_[index] && Stopped(index) && index >= next_) {
        results_[index] = FileResult{};
        ready_[index] = 1;
    }
    if (!ready_[index]) {
        done_.wait_for(lock, wait, [&] { return ready_[index] != 0; });
    }
    return ready_[index] ? &results_[index] : nullptr;
}

void ConversionPool::Work() {
    std::unique_ptr<FileRecoder> recoder;
    try {
        recoder = recoders_();
    } catch (...) {
        Leave(); // no memory for it: the others do the work, or the waiting thread does
        return;
    }
    for (;;) {
        std::size_t index = 0;
        {
            const std::lock_guard lock(mutex_);
            if (next_ >= jobs_.size() || Stopped(next_)) {
                --working_;
                return;
            }
            index = next_++;
        }
        Convert(index, *recoder, false);
    }
}

void ConversionPool::Leave() {
    {
        const std::lock_guard lock(mutex_);
        --working_;
    }
    done_.notify_all(); // the waiting thread may have to take over
}

void ConversionPool::Convert(std::size_t index, FileRecoder& recoder, bool onWaitingThread) {
    const FileJob& job = jobs_[index];
    kirlet::RecodeStats stats;
    kirlet::RecodeOptions options = options_;
    options.stats = &stats;
    std::uint64_t counted = 0;
    options.progress = [this, index, onWaitingThread, &counted](std::uint64_t bytesRead) {
        bytesRead_.fetch_add(bytesRead - counted, std::memory_order_relaxed);
        counted = bytesRead;
        if (Stopped(index)) {
            throw GivenUp{};
        }
        if (onWaitingThread && whileConverting_) {
            whileConverting_();
        }
    };
    // Writing through a link to another file of the list would destroy it.
    bool leadsToSource = false;
    options.mayReplace = [this, &leadsToSource](std::uint64_t device, std::uint64_t inode) {
        leadsToSource = sources_.contains({device, inode});
        return !leadsToSource;
    };
    FileResult result;
    try {
        if (Stopped(index)) {
            throw GivenUp{};
        }
        if (recoder.RecodeFile(job.source, job.destination, options)) {
            result.kind = FileResult::Kind::Converted;
            result.detected = stats.detected;
        } else {
            // Told apart only now, so that the files that open cost no look of their own.
            result.kind = ExistsAsOtherThanRegularFile(job.source) ? FileResult::Kind::NotRegular
                                                                   : FileResult::Kind::NotOpened;
        }
    } catch (const GivenUp&) {
        result.kind = FileResult::Kind::Stopped;
    } catch (const kirlet::SourceRefused&) {
        result.kind = FileResult::Kind::Binary;
    } catch (const kirlet::IoError& error) {
        if (error.refusal() == kirlet::Refusal::Exists && leadsToSource) {
            result.kind = FileResult::Kind::LeadsToSource;
        } else {
            result.kind = FileResult::Kind::Failed;
            result.error = std::current_exception();
            StopFrom(index + 1);
        }
    } catch (...) {
        result.kind = FileResult::Kind::Failed;
        result.error = std::current_exception();
        StopFrom(index + 1);
    }
    {
        const std::lock_guard lock(mutex_);
        results_[index] = std::move(result);
        ready_[index] = 1;
    }
    done_.notify_all();
}
