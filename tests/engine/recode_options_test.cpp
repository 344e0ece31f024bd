// What the options of a conversion do to the files it reads and writes: replacing a file in place,
// refusing to overwrite, keeping times and modes, the dry-run check of a destination.
#include "kirlet/io_error.h"
#include "kirlet/recode.h"
#include "scratch_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kirlet {
namespace {

using ::testing::ElementsAre;

// Converts a small source in a scratch directory with an option or two set, then checks contents,
// modes, times, inodes and the directory listing. The fixture writes the source anew for each test
// and provides the Recoder, which some tests use several times in a row. The callbacks among the
// options also serve as probes: one records which file it was asked about, another creates a file
// in the middle of a conversion. The last group runs the dry check first and the real conversion
// after it, and requires the same error code from both.
const std::string kSource = "\x90\xE9\xE1\xA3\xA6\xEB  \r\n\x86\xA7\r\n";
const std::string kConverted = "\xCF\xF0\xE8\xE2\xE5\xF2\r\n\xA8\xB8\r\n";

// Follows links, so for an alias it describes the file behind it. As the function returns a value
// it cannot use ASSERT, and after a failed stat the caller gets an all-zero status.
struct stat StatusOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status;
}

// The nanoseconds differ, 111 for access and 222 for modification, so mixed-up times or times cut
// to whole seconds can be told apart.
void SetTimes(const std::string& path, std::time_t accessed, std::time_t modified) {
    const struct timespec times[2] = {{accessed, 111}, {modified, 222}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Runs convert, which must throw the IoError of that refusal.
template <typename Convert> void ExpectRefusal(Convert convert, Refusal refusal) {
    try {
        convert();
        ADD_FAILURE() << "nothing was refused";
    } catch (const IoError& error) {
        EXPECT_EQ(error.refusal(), refusal);
    }
}

class RecodeOptionsTest : public ::testing::Test {
protected:
    void SetUp() override { test::WriteFile(source, kSource); }

    const test::ScratchDir dir;
    const std::string source = dir / "in.txt";
    Recoder recoder;
};

TEST_F(RecodeOptionsTest, InPlaceReplacesTheFileKeepingItsModeAndTimes) {
    ASSERT_EQ(::chmod(source.c_str(), 0604), 0);
    SetTimes(source, 1000000000, 1100000000);
    RecodeOptions options;
    options.inPlace = true;
    options.keepAccessTime = true;
    options.keepModificationTime = true;
    ASSERT_TRUE(recoder.RecodeFile(source, source, options));
    const struct stat status = StatusOf(source); // before reading it, which may set its access time
    EXPECT_EQ(test::ReadFile(source), kConverted);
    // The mask drops the file type, which st_mode holds in its higher bits.
    EXPECT_EQ(status.st_mode & 07777, 0604u);
    EXPECT_EQ(status.st_atim.tv_sec, 1000000000);
    EXPECT_EQ(status.st_mtim.tv_sec, 1100000000);
    EXPECT_EQ(status.st_mtim.tv_nsec, 222);
    EXPECT_THAT(test::ListDirectory(dir.path()), ElementsAre("in.txt"));
}

TEST_F(RecodeOptionsTest, WithoutInPlaceTheSourceIsNeverItsOwnDestination) {
    ExpectRefusal([&] { recoder.RecodeFile(source, source); }, Refusal::SameFile);
    EXPECT_EQ(test::ReadFile(source), kSource);
}

TEST_F(RecodeOptionsTest, NoClobberRefusesAnExistingDestinationAndKeepsIt) {
    test::WriteFile(dir / "out.txt", "old");
    RecodeOptions options;
    options.noClobber = true;
    ExpectRefusal([&] { recoder.RecodeFile(source, dir / "out.txt", options); }, Refusal::Exists);
    EXPECT_EQ(test::ReadFile(dir / "out.txt"), "old");
    // The same options must let a free name through: noClobber concerns existing files only.
    ASSERT_TRUE(recoder.RecodeFile(source, dir / "new.txt", options));
    EXPECT_EQ(test::ReadFile(dir / "new.txt"), kConverted);
    EXPECT_THAT(test::ListDirectory(dir.path()), ElementsAre("in.txt", "new.txt", "out.txt"));
}

// The command line remembers what it wrote by device and inode, and is asked before each replacement.
TEST_F(RecodeOptionsTest, MayReplaceIsAskedAboutTheFileALinkLeadsTo) {
    RecodeStats stats;
    RecodeOptions options;
    options.stats = &stats;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> asked;
    options.mayReplace = [&](std::uint64_t device, std::uint64_t inode) {
        asked.emplace_back(device, inode);
        return false;
    };
    // Succeeds although the callback would answer no, because nothing is replaced and so nobody is
    // asked.
    ASSERT_TRUE(recoder.RecodeFile(source, dir / "made.txt", options));
    EXPECT_FALSE(stats.destinationExisted);
    const struct stat made = StatusOf(dir / "made.txt");
    EXPECT_EQ(stats.destinationDevice, made.st_dev);
    EXPECT_EQ(stats.destinationInode, made.st_ino);
    EXPECT_TRUE(asked.empty());

    ASSERT_EQ(::symlink("made.txt", (dir / "alias.txt").c_str()), 0);
    ExpectRefusal([&] { recoder.RecodeFile(source, dir / "alias.txt", options); }, Refusal::Exists);
    ASSERT_EQ(asked.size(), 1u);
    // The device and inode are those of made.txt. The link alias.txt has an inode of its own,
    // which must not be reported.
    EXPECT_EQ(asked[0].first, made.st_dev);
    EXPECT_EQ(asked[0].second, made.st_ino);

    options.mayReplace = [](std::uint64_t, std::uint64_t) { return true; };
    ASSERT_TRUE(recoder.RecodeFile(source, dir / "alias.txt", options));
    EXPECT_TRUE(stats.destinationExisted);
    // Looked up again instead of taken from made, since the replacement may be a new file with
    // another inode.
    EXPECT_EQ(stats.destinationInode, StatusOf(dir / "made.txt").st_ino) << "the file that replaced it";
}

// A name that was free when the conversion looked, but is taken before it ends (another worker of the
// same run, through an alias), is not replaced behind the caller's back: nobody was asked about it.
TEST_F(RecodeOptionsTest, ANameTakenMeanwhileIsRefusedWhenReplacementsAreAsked) {
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporary file" : "unnamed temporary file");
        // Each round needs a name of its own, because the file made during the first one stays
        // there.
        const std::string destination = dir / (named ? "named.txt" : "unnamed.txt");
        RecodeOptions options;
        options.namedTemporaryOnly = named;
        // Agrees to everything, yet the conversion must be refused: the name was still free when
        // the question could have been put.
        options.mayReplace = [](std::uint64_t, std::uint64_t) { return true; };
        // Runs while the conversion is under way, after it has looked at the destination and
        // before the result gets its name.
        options.progress = [&](std::uint64_t) { test::WriteFile(destination, "made meanwhile"); };
        ExpectRefusal([&] { recoder.RecodeFile(source, destination, options); }, Refusal::Exists);
        EXPECT_EQ(test::ReadFile(destination), "made meanwhile");
    }
    EXPECT_THAT(test::ListDirectory(dir.path()), ElementsAre("in.txt", "named.txt", "unnamed.txt"));
}

TEST_F(RecodeOptionsTest, KeepModeGivesANewFileTheSourcesBitsWithoutTheUmask) {
    ASSERT_EQ(::chmod(source.c_str(), 0664), 0);
    // Both conversions run under this umask: 0664 less 077 leaves 0600 for the plain one, while
    // keepMode must bring back the full 0664.
    const mode_t previous = ::umask(077);
    RecodeOptions options;
    options.keepMode = true;
    const bool done = recoder.RecodeFile(source, dir / "kept.txt", options);
    const bool plain = recoder.RecodeFile(source, dir / "plain.txt");
    ::umask(previous);
    ASSERT_TRUE(done && plain);
    EXPECT_EQ(StatusOf(dir / "kept.txt").st_mode & 07777, 0664u);
    EXPECT_EQ(StatusOf(dir / "plain.txt").st_mode & 07777, 0600u);
}

TEST_F(RecodeOptionsTest, TimesAreKeptOnlyWhenAsked) {
    SetTimes(source, 1000000000, 1100000000);
    RecodeOptions modified;
    modified.keepModificationTime = true;
    ASSERT_TRUE(recoder.RecodeFile(source, dir / "m.txt", modified));
    ASSERT_TRUE(recoder.RecodeFile(source, dir / "none.txt"));
    EXPECT_EQ(StatusOf(dir / "m.txt").st_mtim.tv_sec, 1100000000);
    // The two options are independent: keeping the modification time must not carry the access
    // time along.
    EXPECT_NE(StatusOf(dir / "m.txt").st_atim.tv_sec, 1000000000);
    EXPECT_NE(StatusOf(dir / "none.txt").st_mtim.tv_sec, 1100000000);
}

// A replacement is taken space for at once and cut to what was written.
TEST_F(RecodeOptionsTest, AReplacementHasExactlyTheBytesWritten) {
    test::WriteFile(dir / "out.txt", std::string(100000, 'x'));
    std::string big;
    // Each line has 5 bytes, so the loop stops at exactly 200000 bytes or 40000 lines. Only the
    // two bytes of each line end remain, which makes 80000 bytes of output, less than both the
    // source and the old destination.
    while (big.size() < 200000) {
        big += "   \r\n";
    }
    test::WriteFile(source, big); // every line all spaces: the text shrinks to its line ends
    ASSERT_TRUE(recoder.RecodeFile(source, dir / "out.txt"));
    const std::string out = test::ReadFile(dir / "out.txt");
    EXPECT_EQ(out.size(), 2 * (big.size() / 5));
    EXPECT_EQ(StatusOf(dir / "out.txt").st_size, static_cast<off_t>(out.size()));
    // st_blocks counts units of 512 bytes. The limit of 84096 leaves room for rounding up to a
    // 4096-byte block, but not for space still held for the 200000 bytes of the source.
    EXPECT_LE(StatusOf(dir / "out.txt").st_blocks * 512, static_cast<blkcnt_t>(out.size() + 4096));
}

struct CheckCase {
    const char* name;
    std::string destination; // under the scratch directory
    int code;                // 0: writable
    // Can be None even when code is not 0, as for a missing directory, where the code alone tells
    // what went wrong.
    Refusal refusal;
};

class CheckDestination : public RecodeOptionsTest, public ::testing::WithParamInterface<CheckCase> {};

// What a dry run says of a destination is what writing it would have thrown, and nothing is made.
TEST_P(CheckDestination, ThrowsWhatWritingWould) {
    // Every case gets the whole set of obstacles, and its destination picks the one that it meets.
    test::WriteFile(dir / "read-only.txt", "kept");
    ASSERT_EQ(::chmod((dir / "read-only.txt").c_str(), 0444), 0);
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("nowhere/x.txt", (dir / "dangling.txt").c_str()), 0);
    test::WriteFile(dir / "file", "a file");
    const auto before = test::ListDirectory(dir.path());
    const std::string destination = dir / GetParam().destination;

    // Stays 0 if nothing is thrown, which is the code the table gives for a writable destination.
    int checked = 0;
    Refusal checkedRefusal = Refusal::None;
    try {
        recoder.CheckDestination(source, destination);
    } catch (const IoError& error) {
        checked = error.code();
        checkedRefusal = error.refusal();
    }
    EXPECT_EQ(checked, GetParam().code);
    EXPECT_EQ(checkedRefusal, GetParam().refusal);
    // Has to come before the real run, which creates new.txt in the first case.
    EXPECT_EQ(test::ListDirectory(dir.path()), before) << "the check made something";

    int written = 0;
    try {
        recoder.RecodeFile(source, destination);
    } catch (const IoError& error) {
        written = error.code();
    }
    // Compares the codes only. The refusal was already checked against the table for the dry run.
    EXPECT_EQ(written, checked) << "the check and the real run disagree";
}

const CheckCase kCheckCases[] = {
    {"NewFile", "new.txt", 0, Refusal::None},
    {"ExistingFile", "file", 0, Refusal::None},
    {"MissingDirectory", "missing/new.txt", kPathNotFound, Refusal::None},
    {"FileInThePath", "file/new.txt", kPathNotFound, Refusal::None},
    {"ReadOnlyFile", "read-only.txt", kAccessDenied, Refusal::ReadOnly},
    {"DirectoryInTheWay", "sub", kAccessDenied, Refusal::None},
    {"DanglingLink", "dangling.txt", kAccessDenied, Refusal::DanglingLink},
    {"TheSourceItself", "in.txt", kAccessDenied, Refusal::SameFile},
    {"EmptyName", "", kAccessDenied, Refusal::None},
};

INSTANTIATE_TEST_SUITE_P(Destinations, CheckDestination, ::testing::ValuesIn(kCheckCases),
                         [](const ::testing::TestParamInfo<CheckCase>& p) {
                             return std::string(p.param.name);
                         });

} // namespace
} // namespace kirlet
