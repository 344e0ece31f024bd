#include "parallel_conversion.h"

#include "text_conversion.h"
#include "writer.h"

#include "kirlet/io_error.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kirlet::detail {

namespace {

// A chunk and what it becomes stay in the cache of the processor that converts and writes them, and
// writes of this size were measured to be the cheapest per byte (128 KiB cost a third more).
constexpr std::size_t kChunkSize = 256 * 1024;
// How long a thread whose chunk is ready spins for its turn before it sleeps (pauses of a few dozen
// nanoseconds): the turn comes after one write of a chunk as a rule, sooner than a wake-up.
constexpr int kSpins = 2000;
constexpr std::size_t kBoundaryWindow = 4096;
// Progress is told after at least this much more of the input.
constexpr std::uint64_t kProgressStep = 1 << 20;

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

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// One thread's chunk: its input and what it becomes, in buffers that only that thread touches.
struct Chunk {
    explicit Chunk(std::size_t growth)
        : input(kChunkSize + kBoundaryWindow + 1 + 2 * kOverrun),
          output(1 + growth * (kChunkSize + kBoundaryWindow + 1) + 2 * kOverrun) {}

    std::vector<std::uint8_t> input;
    std::vector<std::uint8_t> output; // its first byte is not a space, as before every output buffer
    std::size_t sequence = 0;         // its place in the text, counted from 0
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    bool startsInLine = false; // in the tail of a line that has grown past 255 bytes
    bool endsInLine = false;
    std::size_t written = 0;
    LineState lines;
    int error = 0; // of reading it
};

// Each thread in turn takes the next chunk of the text, converts it, and writes it when the chunks
// before it are written; the calling thread only waits, telling the progress.
class Conversion {
public:
    Conversion(const Kernel& kernel, const Translation& translation, const ParallelInput& input, int outputFd,
               const RecodeOptions& options)
        : kernel_(kernel), translation_(translation), input_(input), outputFd_(outputFd), options_(options),
          growth_(options.encoding == OutputEncoding::Utf8 ? 3 : 2), cut_{input.begin, false} {}

    ~Conversion() { Stop(); }
    Conversion(const Conversion&) = delete;
    Conversion& operator=(const Conversion&) = delete;

    // False when no thread could be started.
    bool Start(unsigned threads) {
        for (unsigned i = 0; i < threads; ++i) {
            {
                const std::lock_guard lock(mutex_);
                ++running_;
            }
            try {
                workers_.emplace_back(&Conversion::Work, this);
            } catch (const std::system_error&) {
                const std::lock_guard lock(mutex_);
                --running_;
                break; // as many as the system gives
            }
        }
        return !workers_.empty();
    }

    RecodeStats Run(const std::string& outputName) {
        std::uint64_t told = 0;
        std::unique_lock lock(mutex_);
        for (;;) {
            progressed_.wait(lock, [&] { return running_ == 0 || stats_.bytesRead >= told + kProgressStep; });
            if (running_ == 0) {
                break;
            }
            told = stats_.bytesRead;
            if (options_.progress) {
                lock.unlock();
                options_.progress(told);
                lock.lock();
            }
        }
        if (readError_ != 0) {
            ThrowIoError(readError_, input_.name);
        }
        if (writeError_ != 0) {
            ThrowIoError(writeError_, outputName);
        }
        if (options_.progress) {
            options_.progress(stats_.bytesRead);
        }
        stats_.convertedFrom = Encoding::Wp42;
        return stats_;
    }

private:
    void Work() {
        Chunk chunk(growth_);
        while (Claim(chunk)) {
            Convert(chunk);
            WaitForTurn(chunk.sequence);
            if (stopping_.load(std::memory_order_relaxed)) {
                break;
            }
            WriteAndCount(chunk);
            nextToWrite_.store(chunk.sequence + 1, std::memory_order_release);
            nextToWrite_.notify_all();
        }
        const std::lock_guard lock(mutex_);
        --running_;
        progressed_.notify_one();
    }

    // The next chunk of the text, unless the text is written to its end or has failed.
    bool Claim(Chunk& chunk) {
        const std::lock_guard lock(mutex_);
        if (finished_ || cut_.at >= input_.end || stopping_.load(std::memory_order_relaxed)) {
            return false;
        }
        const Cut end = Boundary(cut_.at + kChunkSize);
        chunk.sequence = claimed_++;
        chunk.begin = cut_.at;
        chunk.end = end.at;
        chunk.startsInLine = cut_.inLine;
        chunk.endsInLine = end.inLine;
        cut_ = end;
        return true;
    }

    // The first line start in the window at position, or the window's end when it holds no CR: every
    // one of its bytes is then part of a line longer than 255 bytes.
    Cut Boundary(std::uint64_t position) {
        if (position >= input_.end) {
            return Cut{input_.end, false};
        }
        std::uint8_t window[kBoundaryWindow + 1];
        const ssize_t got = ReadAt(input_.fd, window, kBoundaryWindow + 1, position);
        if (got <= 0) {
            return Cut{input_.end, false}; // the file ended early or cannot be read: the chunk will say so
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

    // Each chunk starts a line, so it is converted as a text of its own that starts where it does.
    // (A pass over the input bytes before the kernel sees them belongs right after the read.)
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

    // Until the chunks before this one are written. The wait is short, as a rule, when several threads
    // take turns: a little spinning spares the system's wake-up.
    void WaitForTurn(std::size_t sequence) {
        for (int spin = 0; spin < kSpins; ++spin) {
            if (nextToWrite_.load(std::memory_order_acquire) == sequence ||
                stopping_.load(std::memory_order_relaxed)) {
                return;
            }
            Pause();
        }
        for (;;) {
            const std::size_t now = nextToWrite_.load(std::memory_order_acquire);
            if (now == sequence || stopping_.load(std::memory_order_relaxed)) {
                return;
            }
            nextToWrite_.wait(now, std::memory_order_acquire);
        }
    }

    // The chunks are written, and counted, in their order: nothing after the end of the text or after a
    // failure.
    void WriteAndCount(const Chunk& chunk) {
        {
            const std::lock_guard lock(mutex_);
            if (finished_) {
                return;
            }
            if (chunk.error != 0) {
                readError_ = chunk.error;
                finished_ = true;
                return;
            }
        }
        const int error = WriteFully(outputFd_, chunk.output.data() + 1, chunk.written);
        const std::lock_guard lock(mutex_);
        if (error != 0) {
            writeError_ = error;
            finished_ = true;
            return;
        }
        if (chunk.lines.cutLines > 0 && stats_.firstCutLine == 0) {
            stats_.firstCutLine = stats_.lines + chunk.lines.firstCutLine;
        }
        stats_.lines += chunk.lines.lines;
        stats_.cutLines += chunk.lines.cutLines;
        stats_.bytesRead += chunk.end - chunk.begin;
        stats_.bytesWritten += chunk.written;
        if (chunk.lines.ended || chunk.end == input_.end) {
            finished_ = true;
        }
        progressed_.notify_one();
    }

    void Stop() {
        stopping_.store(true, std::memory_order_relaxed);
        nextToWrite_.fetch_add(1, std::memory_order_release); // wakes those waiting for their turn
        nextToWrite_.notify_all();
        for (std::thread& worker : workers_) {
            worker.join();
        }
        workers_.clear();
    }

    const Kernel& kernel_;
    const Translation& translation_;
    const ParallelInput& input_;
    const int outputFd_;
    const RecodeOptions& options_;
    const std::size_t growth_;
    std::vector<std::thread> workers_;

    std::atomic<std::size_t> nextToWrite_{0}; // the chunk whose turn it is
    std::atomic<bool> stopping_{false};       // the calling thread gives up: every thread ends

    std::mutex mutex_;
    std::condition_variable progressed_;
    // Guarded by mutex_:
    Cut cut_;                 // where the next chunk starts
    std::size_t claimed_ = 0; // chunks taken
    unsigned running_ = 0;    // threads not yet ended
    bool finished_ = false;   // the text is written to its end, or has failed
    int readError_ = 0;
    int writeError_ = 0;
    RecodeStats stats_;
};

// What the text's first piece says of what it costs the kernel against what its write costs.
struct Shape {
    bool costly = false;   // more than one line in eight edited (trailing spaces, a CR on its own, cut)
    bool cutLines = false; // lines past 255 bytes
};

Shape ShapeOf(const ParallelInput& input) {
    std::vector<std::uint8_t> sample(kPieceSize);
    const auto size = static_cast<std::size_t>(
        std::max<ssize_t>(ReadAt(input.fd, sample.data(), sample.size(), input.begin), 0));
    std::size_t lines = 0;
    std::size_t edited = 0;
    std::size_t cut = 0;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (sample[i] != kCarriageReturn) {
            continue;
        }
        ++lines;
        const bool trailing = i > 0 && sample[i - 1] == kSpace;
        const bool alone = i + 1 < size && sample[i + 1] != kLineFeed;
        const bool tooLong = i - lineStart > kMaxLineBytes;
        edited += trailing || alone || tooLong ? 1 : 0;
        cut += tooLong ? 1 : 0;
        lineStart = i + 1;
    }
    return Shape{lines == 0 || 8 * edited > lines, lines == 0 || 8 * cut > lines};
}

// Measured here: into a file or a pipe the writes in turn are the floor, and two threads reach it
// where the kernel is fast, three where it is slow (UTF-8, edited lines); more only wait for their
// turn and crowd the caches. Cut lines into a file went slower on any number of threads than on one
// (1.8 to 2.0 times cat against 1.6). Into a device that takes bytes for nothing, such as /dev/null,
// the conversion is all there is, and four share it best. 1 means: convert on the calling thread.
unsigned ThreadsFor(OutputKind kind, const ParallelInput& input, const RecodeOptions& options) {
    unsigned wanted = 4;
    if (kind == OutputKind::File || kind == OutputKind::Pipe) {
        const Shape shape = ShapeOf(input);
        if (kind == OutputKind::File && shape.cutLines) {
            return 1;
        }
        wanted = shape.costly || options.encoding == OutputEncoding::Utf8 ? 3 : 2;
    }
    return std::min(options.threads, wanted);
}

} // namespace

std::optional<RecodeStats> ConvertInParallel(const Kernel& kernel, const Translation& translation,
                                             const ParallelInput& input, int outputFd,
                                             const std::string& outputName, OutputKind outputKind,
                                             const RecodeOptions& options) {
    const unsigned threads = ThreadsFor(outputKind, input, options);
    if (threads <= 1) {
        return std::nullopt;
    }
    Conversion conversion(kernel, translation, input, outputFd, options);
    if (!conversion.Start(threads)) {
        return std::nullopt;
    }
    return conversion.Run(outputName);
}

} // namespace kirlet::detail
