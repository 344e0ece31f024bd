/*
 * Runs one text through the engine by file, by stream or by pipe, and hands back what came out
 * together with the statistics and the callback counts. The file and stream runs write the input
 * into the caller's scratch directory first, convert it, and read the destination back once the
 * conversion has returned. The pipe run feeds the text from a second thread while the calling
 * thread converts, so the order of closing and joining matters there.
 */
#include "engine_runs.h"

#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kirlet::test {

namespace {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {
        if (fd_ < 0) {
            throw std::runtime_error("cannot open a file for the engine");
        }
    }
    ~Fd() { Close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void Close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_;
};

// The progress callback keeps a reference to run, so run must outlive the conversion that uses
// these options. For Callback::None progress is left as RecodeOptions makes it.
RecodeOptions OptionsFor(Callback callback, EngineRun& run) {
    RecodeOptions options;
    if (callback == Callback::Counting) {
        options.progress = [&run](std::uint64_t bytes) {
            ++run.callbacks;
            run.lastProgress = bytes;
        };
    }
    return options;
}

// The last piece is trimmed to what remains, so the sizes add up to total exactly: for 10000
// bytes, draws of 9000 and 4000 give 9000 and 1000. A total of 0 gives no pieces.
std::vector<std::size_t> PieceSizes(std::size_t total, Random& random) {
    std::uniform_int_distribution<std::size_t> size(1, 9000);
    std::vector<std::size_t> sizes;
    for (std::size_t sent = 0; sent < total;) {
        const std::size_t piece = std::min(size(random), total - sent);
        sizes.push_back(piece);
        sent += piece;
    }
    return sizes;
}

// The engine stops reading at a 0x1A; the writer must then not die of SIGPIPE.
void IgnoreBrokenPipes() {
    std::signal(SIGPIPE, SIG_IGN);
}

void SendInPieces(int fd, std::string_view input, const std::vector<std::size_t>& sizes) {
    std::size_t at = 0;
    for (const std::size_t size : sizes) {
        if (::write(fd, input.data() + at, size) != static_cast<ssize_t>(size)) {
            return; // the reader has gone
        }
        at += size;
    }
}

Recoder RecoderOf(std::string_view kernel) {
    return Recoder(kernel.empty() ? DefaultKernel() : kernel);
}

} // namespace

EngineRun RecodeThroughFiles(const ScratchDir& dir, std::string_view input, Callback callback,
                             std::string_view kernel) {
    EngineRun run;
    WriteFile(dir / "source.txt", input);
    RecodeOptions options = OptionsFor(callback, run);
    options.stats = &run.stats;
    if (!RecoderOf(kernel).RecodeFile(dir / "source.txt", dir / "destination.txt", options)) {
        throw std::runtime_error("RecodeFile could not open its source");
    }
    run.output = ReadFile(dir / "destination.txt");
    return run;
}

EngineRun RecodeThroughStream(const ScratchDir& dir, std::string_view input, Callback callback,
                              std::string_view kernel) {
    EngineRun run;
    WriteFile(dir / "stream-in.txt", input);
    {
        const Fd in(::open((dir / "stream-in.txt").c_str(), O_RDONLY | O_CLOEXEC));
        const Fd out(
            ::open((dir / "stream-out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        run.stats = RecoderOf(kernel).RecodeStream(in.get(), out.get(), "stream-in.txt", "stream-out.txt",
                                                   OptionsFor(callback, run));
    }
    run.output = ReadFile(dir / "stream-out.txt");
    return run;
}

EngineRun RecodeThroughPipe(const ScratchDir& dir, std::string_view input, Callback callback, Random& random,
                            std::string_view kernel) {
    IgnoreBrokenPipes();
    EngineRun run;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot make a pipe");
    }
    Fd readEnd(ends[0]);
    Fd writeEnd(ends[1]);
    // Drawn before the writer starts, so random is used by the calling thread alone.
    const std::vector<std::size_t> sizes = PieceSizes(input.size(), random);
    std::thread writer([&] {
        SendInPieces(writeEnd.get(), input, sizes);
        // The reader sees the end of the text only when the write end is closed; without this
        // RecodeStream would wait for more.
        writeEnd.Close();
    });
    try {
        const Fd out(::open((dir / "pipe-out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        run.stats = RecoderOf(kernel).RecodeStream(readEnd.get(), out.get(), "pipe", "pipe-out.txt",
                                                   OptionsFor(callback, run));
    } catch (...) {
        // Closing the read end first makes a writer blocked on a full pipe fail and return.
        // Joining first could wait for ever, and leaving without a join would end the process, as
        // the thread is still joinable.
        readEnd.Close();
        writer.join();
        throw;
    }
    readEnd.Close();
    writer.join();
    run.output = ReadFile(dir / "pipe-out.txt");
    return run;
}

} // namespace kirlet::test
