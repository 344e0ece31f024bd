#include "parallel_conversion.h"

#include "text_conversion.h"

#include "kirlet/io_error.h"

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <sys/uio.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kirlet::detail {

namespace {

// Small enough that every thread's chunk and its output stay in its processor's cache, and that
// all of them together stay well under the program's memory budget.
constexpr std::size_t kChunkSize = 128 * 1024;
// More threads than this were measured to gain nothing: the memory they share is as busy as it gets.
constexpr unsigned kMostThreads = 4;
constexpr std::size_t kBoundaryWindow = 4096;
constexpr std::size_t kLargestChunk = kChunkSize + kBoundaryWindow + 1;

// Where a chunk ends: just past a CR, and its LF when one follows; or, in a line so long that no CR is
// near, in the middle of it, where the line is certain to be past its 255 bytes.
struct Cut {
    std::uint64_t at;
    bool inLine;
};

// Reads exactly size bytes at offset, fewer only at the end of the file. Answers the count, or -errno.
ssize_t ReadAt(int fd, std::uint8_t* to, std::size_t size, std::uint64_t offset) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, to + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -errno;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

struct Chunk {
    enum class State { Free, Queued, Done };

    explicit Chunk(std::size_t growth)
        : input(kLargestChunk + 2 * kOverrun), output(1 + growth * kLargestChunk + 2 * kOverrun) {}

    std::vector<std::uint8_t> input;
    std::vector<std::uint8_t> output; // its first byte is not a space, as before every output buffer
    State state = State::Free;
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    bool startsInLine = false; // in the tail of a line that has grown past 255 bytes
    bool endsInLine = false;
    // What the thread found:
    std::size_t written = 0;
    LineState lines;
    int error = 0;
};

class Conversion {
public:
    Conversion(const Kernel& kernel, const Translation& translation, const ParallelInput& input,
               const RecodeOptions& options)
        : kernel_(kernel), translation_(translation), input_(input), options_(options),
          growth_(options.encoding == OutputEncoding::Utf8 ? 3 : 2) {}

    ~Conversion() { Stop(); }
    Conversion(const Conversion&) = delete;
    Conversion& operator=(const Conversion&) = delete;

    // False when no thread could be started.
    bool Start(unsigned threads) {
        for (unsigned i = 0; i < threads + 2; ++i) {
            chunks_.push_back(std::make_unique<Chunk>(growth_));
        }
        for (unsigned i = 0; i < threads; ++i) {
            try {
                workers_.emplace_back(&Conversion::Work, this);
            } catch (const std::system_error&) {
                break; // as many as the system gives
            }
        }
        return !workers_.empty();
    }

    RecodeStats Run(int outputFd, const std::string& outputName) {
        RecodeStats stats;
        stats.convertedFrom = Encoding::Wp42;
        Cut cut{input_.begin, false}; // where the next chunk starts
        std::size_t next = 0;         // the next chunk to write, counted from the first
        std::size_t queued = 0;
        for (;;) {
            for (; queued < next + chunks_.size() && cut.at < input_.end; ++queued) {
                const Cut end = Boundary(cut.at + kChunkSize);
                Queue(*chunks_[queued % chunks_.size()], cut, end);
                cut = end;
            }
            if (next == queued) {
                break; // an empty text
            }
            // The next chunk, and those after it that are done already, go out in one write.
            WaitFor(*chunks_[next % chunks_.size()]);
            std::vector<Chunk*> ready;
            bool last = false;
            for (std::size_t i = next; i < queued && !last && IsDone(*chunks_[i % chunks_.size()]); ++i) {
                Chunk& chunk = *chunks_[i % chunks_.size()];
                if (chunk.error != 0) {
                    ThrowIoError(chunk.error, input_.name);
                }
                ready.push_back(&chunk);
                last = chunk.lines.ended || chunk.end == input_.end;
            }
            WriteAll(outputFd, outputName, ready);
            for (Chunk* chunk : ready) {
                Count(*chunk, stats);
                Release(*chunk);
            }
            next += ready.size();
            if (options_.progress) {
                options_.progress(stats.bytesRead);
            }
            if (last) {
                break;
            }
        }
        return stats;
    }

private:
    // The first line start in the window at position, or the window's end when it holds no CR: every
    // one of its bytes is then part of a line longer than 255 bytes.
    Cut Boundary(std::uint64_t position) {
        if (position >= input_.end) {
            return Cut{input_.end, false};
        }
        std::uint8_t window[kBoundaryWindow + 1];
        const ssize_t got = ReadAt(input_.fd, window, kBoundaryWindow + 1, position);
        if (got <= 0) {
            return Cut{input_.end, false}; // the file ended early or cannot be read: the thread will say so
        }
        const auto size = static_cast<std::size_t>(got);
        const auto* cr = static_cast<const std::uint8_t*>(
            std::memchr(window, kCarriageReturn, std::min(size, kBoundaryWindow)));
        if (cr == nullptr) {
            const std::uint64_t end = position + kBoundaryWindow;
            return end < input_.end ? Cut{end, true} : Cut{input_.end, false};
        }
        const auto at = static_cast<std::size_t>(cr - window);
        const bool lf = at + 1 < size && window[at + 1] == kLineFeed;
        return Cut{std::min(input_.end, position + at + 1 + (lf ? 1 : 0)), false};
    }

    void Queue(Chunk& chunk, Cut begin, Cut end) {
        {
            const std::lock_guard lock(mutex_);
            chunk.begin = begin.at;
            chunk.end = end.at;
            chunk.startsInLine = begin.inLine;
            chunk.endsInLine = end.inLine;
            chunk.state = Chunk::State::Queued;
            work_.push_back(&chunk);
        }
        workQueued_.notify_one();
    }

    bool IsDone(const Chunk& chunk) {
        const std::lock_guard lock(mutex_);
        return chunk.state == Chunk::State::Done;
    }

    // Writes the chunks' text in order, retrying short writes.
    static void WriteAll(int fd, const std::string& name, const std::vector<Chunk*>& chunks) {
        std::vector<struct iovec> parts;
        for (const Chunk* chunk : chunks) {
            if (chunk->written > 0) {
                parts.push_back(iovec{const_cast<std::uint8_t*>(chunk->output.data() + 1), chunk->written});
            }
        }
        std::size_t first = 0;
        while (first < parts.size()) {
            const int count = static_cast<int>(std::min<std::size_t>(parts.size() - first, IOV_MAX));
            const ssize_t n = ::writev(fd, parts.data() + first, count);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                ThrowIoError(errno, name);
            }
            if (n == 0) {
                ThrowIoError(ENOSPC, name);
            }
            for (auto left = static_cast<std::size_t>(n); left > 0;) {
                const std::size_t taken = std::min(left, parts[first].iov_len);
                parts[first].iov_base = static_cast<std::uint8_t*>(parts[first].iov_base) + taken;
                parts[first].iov_len -= taken;
                left -= taken;
                if (parts[first].iov_len == 0) {
                    ++first;
                }
            }
        }
    }

    Chunk& WaitFor(Chunk& chunk) {
        std::unique_lock lock(mutex_);
        chunkDone_.wait(lock, [&] { return chunk.state == Chunk::State::Done; });
        return chunk;
    }

    void Release(Chunk& chunk) {
        const std::lock_guard lock(mutex_);
        chunk.state = Chunk::State::Free;
    }

    void Count(const Chunk& chunk, RecodeStats& stats) {
        if (chunk.lines.cutLines > 0 && stats.firstCutLine == 0) {
            stats.firstCutLine = stats.lines + chunk.lines.firstCutLine;
        }
        stats.lines += chunk.lines.lines;
        stats.cutLines += chunk.lines.cutLines;
        stats.bytesRead += chunk.end - chunk.begin;
        stats.bytesWritten += chunk.written;
    }

    void Work() {
        for (;;) {
            Chunk* chunk = nullptr;
            {
                std::unique_lock lock(mutex_);
                workQueued_.wait(lock, [&] { return stop_ || !work_.empty(); });
                if (stop_) {
                    return;
                }
                chunk = work_.front();
                work_.pop_front();
            }
            Convert(*chunk);
            {
                const std::lock_guard lock(mutex_);
                chunk->state = Chunk::State::Done;
            }
            chunkDone_.notify_one(); // only the calling thread waits for chunks
        }
    }

    // Each chunk starts a line, so it is converted as a text of its own that starts where it does.
    void Convert(Chunk& chunk) {
        const auto size = static_cast<std::size_t>(chunk.end - chunk.begin);
        const ssize_t got = ReadAt(input_.fd, chunk.input.data(), size, chunk.begin);
        chunk.error = got < 0 ? static_cast<int>(-got) : 0;
        chunk.lines = StartingLineState(options_);
        chunk.lines.position = chunk.lines.lineStart = chunk.begin;
        if (chunk.startsInLine) {
            // The line began in an earlier chunk, more than 255 bytes back: its kept part is written.
            chunk.lines.skipping = true;
            chunk.lines.lineStart = chunk.begin - kMaxLineBytes - 1;
        }
        chunk.written = 0;
        if (chunk.error != 0) {
            return;
        }
        std::uint8_t* const start = chunk.output.data() + 1;
        std::uint8_t* out = kernel_
                                .convertLines(translation_, chunk.lines, chunk.input.data(),
                                              static_cast<std::size_t>(got), start)
                                .out;
        // A file that ends before the chunk does (it shrank meanwhile), or a 0x1A, ends the text here.
        if (static_cast<std::size_t>(got) < size) {
            chunk.lines.ended = true;
        }
        if (!chunk.endsInLine || chunk.lines.ended) {
            out = FinishLines(chunk.lines, out);
        }
        chunk.written = static_cast<std::size_t>(out - start);
    }

    void Stop() {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
            work_.clear();
        }
        workQueued_.notify_all();
        for (std::thread& worker : workers_) {
            worker.join();
        }
        workers_.clear();
    }

    const Kernel& kernel_;
    const Translation& translation_;
    const ParallelInput& input_;
    const RecodeOptions& options_;
    const std::size_t growth_;
    std::vector<std::unique_ptr<Chunk>> chunks_;
    std::vector<std::thread> workers_;

    std::mutex mutex_;
    std::condition_variable workQueued_;
    std::condition_variable chunkDone_;
    std::deque<Chunk*> work_; // guarded by mutex_, as are the chunks' states
    bool stop_ = false;       // guarded by mutex_
};

} // namespace

std::optional<RecodeStats> ConvertInParallel(const Kernel& kernel, const Translation& translation,
                                             const ParallelInput& input, int outputFd,
                                             const std::string& outputName, const RecodeOptions& options) {
    Conversion conversion(kernel, translation, input, options);
    if (!conversion.Start(std::min(options.threads, kMostThreads))) {
        return std::nullopt;
    }
    return conversion.Run(outputFd, outputName);
}

} // namespace kirlet::detail
