#pragma once
// Converts the files of one run on worker threads, each with a recoder of its own, while the window's
// thread takes their results back in the order of the list. A run can be stopped: no file is started
// after that, and a file being converted is given up at its next piece, so that its destination stays
// as it was (a destination is only ever replaced once it is complete). A file that fails stops the
// files after it in the list so; those before it are still converted.

#include "kirlet/recode.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// What converts one file: the engine's recoder, or in tests a stand-in.
class FileRecoder {
public:
    virtual ~FileRecoder() = default;
    // As kirlet::Recoder::RecodeFile: false when the source cannot be opened; throws for any other
    // failure. Calls options.progress as the engine does; what that throws ends the file unwritten.
    virtual bool RecodeFile(const std::string& source, const std::string& destination,
                            const kirlet::RecodeOptions& options) = 0;
};

// Makes one recoder for each thread that converts.
using FileRecoderFactory = std::function<std::unique_ptr<FileRecoder>()>;

// The engine's own recoders.
FileRecoderFactory EngineRecoders();

// Files by device and inode.
using FileIdentities = std::set<std::pair<std::uint64_t, std::uint64_t>>;

struct FileJob {
    std::string source;
    std::string destination;
};

struct FileResult {
    enum class Kind {
        Converted,
        NotOpened,     // the source could not be opened: skipped
        NotRegular,    // a pipe or a device in place of a listed file: skipped, never opened
        Binary,        // binary data (options.checks): left as it is
        LeadsToSource, // its destination is a link to a file of the list: not written
        Failed,        // any other failure; error tells it
        Stopped,       // given up, or never started, because the run was stopped
    };
    Kind kind = Kind::Stopped;
    std::optional<kirlet::Detection> detected;
    std::exception_ptr error;
};

class ConversionPool {
public:
    // Starts converting jobs with options (their progress is the pool's own) on up to workers threads.
    // Where no thread can be started (or none can make its recoder), each file is converted when its
    // result is waited for, on the waiting thread, which then calls whileConverting now and then. A
    // destination that is (through a link) one of sources is not written.
    ConversionPool(std::vector<FileJob> jobs, kirlet::RecodeOptions options, unsigned workers,
                   FileRecoderFactory recoders, std::function<void()> whileConverting = {},
                   FileIdentities sources = {});
    // Stops the run and waits for the threads.
    ~ConversionPool();
    ConversionPool(const ConversionPool&) = delete;
    ConversionPool& operator=(const ConversionPool&) = delete;

    std::size_t size() const { return jobs_.size(); }
    const FileJob& job(std::size_t index) const { return jobs_[index]; }

    // The result of file index once it is there, waiting for it at most wait; null meanwhile.
    const FileResult* WaitFor(std::size_t index, std::chrono::milliseconds wait);

    // No file is started from now on, and those being converted are given up at their next piece.
    void Stop() { StopFrom(0); }

    // Bytes of the sources read so far, of the files done and of those being converted.
    std::uint64_t bytesRead() const { return bytesRead_.load(std::memory_order_relaxed); }

private:
    // Files from index on are not started, and given up where they are being converted.
    void StopFrom(std::size_t index);
    bool Stopped(std::size_t index) const { return index >= stopFrom_.load(); }
    void Work();
    void Leave();
    void Convert(std::size_t index, FileRecoder& recoder, bool onWaitingThread);
    void StartWorkers(unsigned workers);

    const std::vector<FileJob> jobs_;
    const kirlet::RecodeOptions options_;
    const FileRecoderFactory recoders_;
    const std::function<void()> whileConverting_;
    const FileIdentities sources_;
    std::unique_ptr<FileRecoder> ownRecoder_; // of the waiting thread, once no worker runs

    std::atomic<std::size_t> stopFrom_;
    std::atomic<std::uint64_t> bytesRead_{0};

    std::mutex mutex_;
    std::condition_variable done_;
    std::vector<FileResult> results_;  // guarded by mutex_ until ready_ says a result is there
    std::vector<char> ready_;          // guarded by mutex_
    std::size_t next_ = 0;             // the next file to start; guarded by mutex_
    unsigned working_ = 0;             // workers that may still start files; guarded by mutex_
    std::vector<std::thread> threads_; // joined by the destructor
};
