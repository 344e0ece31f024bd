// A large file converted by several threads into a device, a pipe or a file gives the same text and
// figures as on one thread, and as the byte-at-a-time model, whatever falls on the seams between the
// threads' chunks.
#include "model_forms.h"
#include "reference_recoder.h"
#include "scratch_files.h"
#include "text_generators.h"

#include "kirlet/recode.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <memory>
#include <stdexcept>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace kirlet {
namespace {

// Generates texts of at least 12 MiB, converts each with one, three and eight threads into a
// device, a pipe and a file, and compares the bytes and statistics with a reference model. Each
// collector hands out a descriptor to write to and returns what arrived there through Take. The
// device and pipe collectors drain their other end on a thread of their own, so a conversion
// larger than the kernel's buffer cannot block for good. Their writing side must be closed before
// that thread is joined, as only the close ends its read loop.
struct LargeText {
    const char* name;
    std::string (*make)(test::Random&);
};

constexpr std::size_t kSize = 12 << 20; // above the size where a file goes to several threads

// Whole pieces are appended until kSize is reached, so the result is at least kSize long and
// exceeds it by less than one piece. A piece function that gave only empty strings would keep the
// loop going for ever.
std::string Repeated(test::Random& random, std::string (*piece)(test::Random&)) {
    std::string text;
    while (text.size() < kSize) {
        text += piece(random);
    }
    return text;
}

const LargeText kTexts[] = {
    {"ShortLines",
     [](test::Random& r) {
         return Repeated(r, [](test::Random& q) { return test::Lines(q, 1000, 0, 80); });
     }},
    {"LinesAround255",
     [](test::Random& r) {
         // Lengths from 250 to 262 fall on both sides of the 255-byte limit, so some lines are cut
         // and others are not.
         return Repeated(r, [](test::Random& q) { return test::Lines(q, 300, 250, 262); });
     }},
    {"LineEndHeavy",
     [](test::Random& r) {
         return Repeated(r, [](test::Random& q) { return test::LineEndHeavyMix(q, 100000, false); });
     }},
    {"LinesOfAMegabyte",
     [](test::Random& r) {
         // At about a million bytes a line, the whole text has only a dozen or so line ends, and
         // long stretches have none.
         return Repeated(r, [](test::Random& q) { return test::Lines(q, 2, 900000, 1100000); });
     }},
    {"NoLineEndAtAll",
     [](test::Random& r) { return std::string(kSize, static_cast<char>(0x80 + r() % 10)); }},
    {"CrOnly",
     [](test::Random& r) {
         std::string text = Repeated(r, [](test::Random& q) { return test::Lines(q, 1000, 0, 60); });
         for (char& c : text) {
             // Each LF becomes a CR, so no LF is left anywhere in the text. A CR LF pair turns
             // into two CRs.
             c = c == '\n' ? '\r' : c;
         }
         return text;
     }},
    {"EndOfFileMarkHalfway",
     [](test::Random& r) {
         std::string text = Repeated(r, [](test::Random& q) { return test::Lines(q, 1000, 0, 80); });
         // Overwrites one byte, so the length stays the same and the mark stands at least 6 MiB
         // into the text.
         text[text.size() / 2] = '\x1A';
         return text;
     }},
};

// What the engine writes into a device, as it uses its threads only for a device: a pseudo-terminal
// in raw mode, which passes every byte as it is, read from its other side.
class DeviceCollector {
public:
    DeviceCollector() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        // The order matters: the other side can be opened by its name only after grantpt and
        // unlockpt have succeeded on the master.
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
            throw std::runtime_error("cannot make a pseudo-terminal");
        }
        device_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
        struct termios raw {};
        if (device_ < 0 || ::tcgetattr(device_, &raw) != 0) {
            throw std::runtime_error("cannot open the pseudo-terminal");
        }
        ::cfmakeraw(&raw);
        ::tcsetattr(device_, TCSANOW, &raw);
        // Started last, when the device is in raw mode. The thread captures this, so the object
        // must stay where it was built until the thread is joined.
        reader_ = std::thread([this] {
            char buffer[65536];
            // Once the device side is closed, a read on the master gives 0 or, on Linux, the error
            // EIO. Both end the loop.
            for (ssize_t n; (n = ::read(master_, buffer, sizeof buffer)) > 0;) {
                text_.append(buffer, static_cast<std::size_t>(n));
            }
        });
    }
    // Also covers a conversion that threw before Take was called. The device has to be closed
    // first, or the join would wait for ever. After Take both steps find nothing left to do.
    ~DeviceCollector() {
        CloseDevice();
        if (reader_.joinable()) {
            reader_.join();
        }
        ::close(master_);
    }
    int fd() const { return device_; }
    // Everything written, once the writing side is done: the reader ends when the device is closed.
    std::string Take() {
        // Joining before text_ is read is what makes it usable without a lock. Take works once,
        // because a second join on the same thread throws.
        CloseDevice();
        reader_.join();
        return text_;
    }

private:
    // Setting device_ to -1 lets Take and the destructor both call this without closing the
    // descriptor twice.
    void CloseDevice() {
        if (device_ >= 0) {
            ::tcdrain(device_);
            ::close(device_);
            device_ = -1;
        }
    }
    int master_ = -1;
    int device_ = -1;
    std::thread reader_;
    std::string text_;
};

// A pipe, read on its other end as it is written.
class PipeCollector {
public:
    PipeCollector() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            throw std::runtime_error("cannot make a pipe");
        }
        read_ = ends[0];
        write_ = ends[1];
        // The pipe holds far less than 12 MiB, so it must be emptied while the conversion is still
        // writing.
        reader_ = std::thread([this] {
            char buffer[65536];
            // Read answers 0 only when no write end is open any more, which is why CloseWriteEnd
            // comes before the join.
            for (ssize_t n; (n = ::read(read_, buffer, sizeof buffer)) > 0;) {
                text_.append(buffer, static_cast<std::size_t>(n));
            }
        });
    }
    ~PipeCollector() {
        CloseWriteEnd();
        if (reader_.joinable()) {
            reader_.join();
        }
        ::close(read_);
    }
    int fd() const { return write_; }
    std::string Take() {
        CloseWriteEnd();
        reader_.join();
        return text_;
    }

private:
    void CloseWriteEnd() {
        if (write_ >= 0) {
            ::close(write_);
            write_ = -1;
        }
    }
    int read_ = -1;
    int write_ = -1;
    std::thread reader_;
    std::string text_;
};

// A regular file, read back when written.
class FileCollector {
public:
    // Truncating matters because the six conversions of one test case all write to the same
    // out.txt.
    explicit FileCollector(const std::string& path)
        : path_(path), fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)) {
        if (fd_ < 0) {
            throw std::runtime_error("cannot make " + path);
        }
    }
    ~FileCollector() { ::close(fd_); }
    int fd() const { return fd_; }
    // Reads through the path, as fd_ is open for writing only. The descriptor may still be open,
    // since written bytes are visible to other readers at once.
    std::string Take() const { return test::ReadFile(path_); }

private:
    std::string path_;
    int fd_;
};

// Each kind of destination, for as many threads as it takes.
struct Destination {
    const char* name;
    // Calls write with a descriptor that it owns and closes itself, then returns the bytes that
    // arrived. Only the file kind uses the directory.
    std::function<std::string(const std::string& directory, const std::function<void(int fd)>& write)>
        collect;
};

template <typename Collector>
std::string Collect(Collector& collector, const std::function<void(int)>& write) {
    write(collector.fd());
    return collector.Take();
}

const Destination kDestinations[] = {
    {"device",
     [](const std::string&, const std::function<void(int)>& write) {
         DeviceCollector device;
         return Collect(device, write);
     }},
    {"pipe",
     [](const std::string&, const std::function<void(int)>& write) {
         PipeCollector pipe;
         return Collect(pipe, write);
     }},
    {"file",
     [](const std::string& directory, const std::function<void(int)>& write) {
         FileCollector file(directory + "/out.txt");
         return Collect(file, write);
     }},
};

// Seven texts and three destinations give 21 cases, each with two encodings and three thread
// counts.
class Parallel : public ::testing::TestWithParam<std::tuple<LargeText, Destination>> {};

TEST_P(Parallel, MatchesOneThreadAndTheModel) {
    test::Random random(42);
    const auto& [text, destination] = GetParam();
    const std::string input = text.make(random);
    const test::ReferenceResult model = test::ReferenceRecode(input);
    const test::ScratchDir dir;
    test::WriteFile(dir / "in.txt", input);
    // One Recoder serves all six conversions, so anything it carried over from one to the next
    // would show up as a difference.
    Recoder recoder;
    for (const bool utf8 : {false, true}) {
        for (const unsigned threads : {1u, 3u, 8u}) {
            SCOPED_TRACE(std::string(utf8 ? "UTF-8" : "Windows-1251") + ", " + std::to_string(threads) +
                         " threads");
            RecodeStats stats;
            RecodeOptions options;
            options.threads = threads;
            options.encoding = utf8 ? OutputEncoding::Utf8 : OutputEncoding::Windows1251;
            options.stats = &stats;
            // A plain variable without a lock: the callback relies on its calls not overlapping,
            // even with eight threads at work.
            std::uint64_t lastProgress = 0;
            options.progress = [&](std::uint64_t bytes) {
                EXPECT_GE(bytes, lastProgress);
                lastProgress = bytes;
            };
            // Opened anew for every run, because a conversion moves the descriptor's offset to the
            // end of the text.
            const int in = ::open((dir / "in.txt").c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(in, 0);
            const std::string output = destination.collect(dir.path(), [&](int out) {
                recoder.RecodeStream(in, out, "in.txt", destination.name, options);
            });
            ::close(in);
            const std::string expected = test::InForm(model.output, utf8, false);
            // The sizes must match before std::mismatch runs below, as it walks expected for the
            // full length of output.
            ASSERT_EQ(output.size(), expected.size());
            // ASSERT_TRUE rather than ASSERT_EQ, which would print both texts of 12 MiB or more on
            // a failure.
            ASSERT_TRUE(output == expected)
                << "first difference at byte "
                << std::mismatch(output.begin(), output.end(), expected.begin()).first - output.begin();
            EXPECT_EQ(stats.lines, model.lines);
            EXPECT_EQ(stats.cutLines, model.cutLines);
            EXPECT_EQ(stats.firstCutLine, model.firstCutLine);
            EXPECT_EQ(stats.bytesWritten, output.size());
            // The last progress call must report the full amount read, not just the last chunk but
            // one.
            EXPECT_EQ(lastProgress, stats.bytesRead);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, Parallel,
                         ::testing::Combine(::testing::ValuesIn(kTexts), ::testing::ValuesIn(kDestinations)),
                         [](const ::testing::TestParamInfo<Parallel::ParamType>& p) {
                             // Gives names such as ShortLinesIntodevice. GoogleTest accepts only
                             // letters, digits and underscores here.
                             return std::string(std::get<0>(p.param).name) + "Into" +
                                    std::string(std::get<1>(p.param).name);
                         });

// Through a stream too, from where the descriptor stands, leaving it past the text.
TEST(ParallelStream, StartsAtTheDescriptorsOffset) {
    test::Random random(7);
    // Nine bytes, seven letters and the line end, which is the offset set by lseek and the amount
    // cut from the model's input below.
    std::string input = "skipped\r\n";
    while (input.size() < kSize) {
        input += test::Lines(random, 1000, 0, 80);
    }
    const test::ScratchDir dir;
    test::WriteFile(dir / "in.txt", input);
    const int in = ::open((dir / "in.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(in, 0);
    ASSERT_EQ(::lseek(in, 9, SEEK_SET), 9);
    RecodeOptions options;
    options.threads = 4;
    DeviceCollector device;
    const RecodeStats stats = Recoder().RecodeStream(in, device.fd(), "in.txt", "device", options);
    // Seeking by 0 from the current position only reports the offset. It must be the end of the
    // input, however many threads did the reading.
    EXPECT_EQ(::lseek(in, 0, SEEK_CUR), static_cast<off_t>(input.size()));
    ::close(in);
    const test::ReferenceResult model = test::ReferenceRecode(std::string_view(input).substr(9));
    EXPECT_TRUE(device.Take() == model.output);
    EXPECT_EQ(stats.lines, model.lines);
}

} // namespace
} // namespace kirlet
