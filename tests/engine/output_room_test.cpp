// The room made for a large text where it goes: a file's space taken ahead while it is written and
// the rest given back at the end, without a byte of the file changed past the text; a pipe enlarged.
#include "model_forms.h"
#include "reference_recoder.h"
#include "scratch_files.h"
#include "text_generators.h"

#include "kirlet/recode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kirlet {
namespace {

constexpr std::size_t kSize = 12 << 20; // large enough to be read ahead and cut among threads

std::string LargeText() {
    test::Random random(11);
    std::string text;
    while (text.size() < kSize) {
        text += test::Lines(random, 1000, 0, 80);
    }
    return text;
}

// Bytes of the file's space past its end.
std::int64_t SpacePastTheEnd(int fd) {
    struct stat status {};
    EXPECT_EQ(::fstat(fd, &status), 0);
    return static_cast<std::int64_t>(status.st_blocks) * 512 - status.st_size;
}

class OutputRoom : public ::testing::TestWithParam<unsigned> {
protected:
    void SetUp() override { test::WriteFile(dir / "in.txt", text); }

    const test::ScratchDir dir;
    const std::string text = LargeText();
};

TEST_P(OutputRoom, AFilesSpaceIsTakenAheadAndWhatIsLeftGivenBack) {
    const int probe = ::open((dir / "probe").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(probe, 0);
    const bool reserves = ::fallocate(probe, FALLOC_FL_KEEP_SIZE, 0, 1 << 20) == 0;
    ::close(probe);
    if (!reserves) {
        GTEST_SKIP() << "this file system takes no space ahead";
    }
    const int in = ::open((dir / "in.txt").c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open((dir / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);
    RecodeOptions options;
    options.threads = GetParam();
    options.encoding = OutputEncoding::Utf8;
    std::int64_t mostAhead = 0;
    options.progress = [&](std::uint64_t) { mostAhead = std::max(mostAhead, SpacePastTheEnd(out)); };
    Recoder().RecodeStream(in, out, "in.txt", "out.txt", options);
    EXPECT_GT(mostAhead, std::int64_t{1} << 20) << "no space was taken ahead";
    EXPECT_LT(SpacePastTheEnd(out), std::int64_t{1} << 16) << "the space taken ahead was kept";
    ::close(in);
    ::close(out);
    EXPECT_TRUE(test::ReadFile(dir / "out.txt") ==
                test::InForm(test::ReferenceRecode(text).output, true, false));
}

// Written over the start of a longer file, as through `1<>FILE`: the rest of it stays as it was.
TEST_P(OutputRoom, AFileLongerThanTheTextKeepsItsRest) {
    const std::string old(3 * kSize, 'x');
    test::WriteFile(dir / "out.txt", old);
    const int in = ::open((dir / "in.txt").c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open((dir / "out.txt").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);
    RecodeOptions options;
    options.threads = GetParam();
    const RecodeStats stats = Recoder().RecodeStream(in, out, "in.txt", "out.txt", options);
    ::close(in);
    ::close(out);
    const std::string written = test::ReadFile(dir / "out.txt");
    ASSERT_EQ(written.size(), old.size());
    EXPECT_TRUE(written.substr(0, stats.bytesWritten) == test::ReferenceRecode(text).output);
    EXPECT_TRUE(written.substr(stats.bytesWritten) == old.substr(stats.bytesWritten));
}

TEST_P(OutputRoom, APipeIsEnlarged) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    int limit = 0;
    std::ifstream("/proc/sys/fs/pipe-max-size") >> limit;
    const int before = ::fcntl(ends[1], F_GETPIPE_SZ);
    std::thread reader([&] {
        char buffer[65536];
        while (::read(ends[0], buffer, sizeof buffer) > 0) {
        }
    });
    const int in = ::open((dir / "in.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(in, 0);
    RecodeOptions options;
    options.threads = GetParam();
    Recoder().RecodeStream(in, ends[1], "in.txt", "pipe", options);
    const int after = ::fcntl(ends[1], F_GETPIPE_SZ);
    ::close(in);
    ::close(ends[1]);
    reader.join();
    ::close(ends[0]);
    EXPECT_EQ(after, std::max(before, std::min(limit, 1 << 20)));
}

INSTANTIATE_TEST_SUITE_P(Threads, OutputRoom, ::testing::Values(1u, 4u),
                         [](const ::testing::TestParamInfo<unsigned>& p) {
                             return p.param == 1 ? std::string("OneThread") : std::string("SeveralThreads");
                         });

} // namespace
} // namespace kirlet
