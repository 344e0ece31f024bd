// What RecodeFile does when it cannot do its job, and how it treats the file it replaces.
#include "case_names.h"
#include "kirlet/io_error.h"
#include "kirlet/recode.h"
#include "scratch_files.h"
#include "text_generators.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace kirlet {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string kSource = "\x90\xE9\xE1\xA3\xA6\xEB  \r\n\x86\xA7\r\n";
const std::string kConverted = "\xCF\xF0\xE8\xE2\xE5\xF2\r\n\xA8\xB8\r\n";
const std::string kOldDestination = "the good old destination\r\n";

// The path is compared as the caller spelled it, not as links resolve it, so a test through a link
// expects the link's name.
struct ExpectedError {
    int code;
    std::string message;
    std::string path;
};

// Runs convert, which must throw exactly that IoError.
template <typename Convert> void ExpectIoError(Convert convert, const ExpectedError& expected) {
    try {
        convert();
        ADD_FAILURE() << "no IoError was thrown";
    } catch (const IoError& error) {
        EXPECT_EQ(error.code(), expected.code);
        // The expected message is a std::string, so the texts are compared and not their
        // addresses.
        EXPECT_EQ(error.what(), expected.message);
        EXPECT_EQ(error.path(), expected.path);
    }
}

class RecodeFailures : public ::testing::Test {
protected:
    void SetUp() override { test::WriteFile(source, kSource); }

    // A failed ASSERT in a helper returns from the helper only, and the test goes on after it.
    void MakeDirectory(const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path; }
    // The target is stored as given and need not exist. A relative one is resolved from the
    // directory that holds the link.
    void Symlink(const std::string& target, const std::string& link) {
        ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0) << link;
    }

    // Must be declared before source, whose initialiser uses it.
    const test::ScratchDir dir;
    const std::string source = dir / "in.txt";
};

class UnopenableSource : public RecodeFailures, public ::testing::WithParamInterface<const char*> {};

// Tried with a free destination name and with an existing file: the first must not appear, the
// second must keep its old text.
TEST_P(UnopenableSource, AnswersFalseAndTouchesNoDestination) {
    MakeDirectory(dir / "sub");
    EXPECT_FALSE(RecodeFile(dir / GetParam(), dir / "new.txt"));
    EXPECT_FALSE(test::Exists(dir / "new.txt"));

    test::WriteFile(dir / "old.txt", kOldDestination);
    EXPECT_FALSE(RecodeFile(dir / GetParam(), dir / "old.txt"));
    EXPECT_EQ(test::ReadFile(dir / "old.txt"), kOldDestination);
    EXPECT_THAT(test::ListDirectory(dir.path()), ElementsAre("in.txt", "old.txt", "sub"));
}

// A missing file, a directory, a path through a missing directory and a path through a regular
// file.
INSTANTIATE_TEST_SUITE_P(Sources, UnopenableSource,
                         ::testing::Values("missing.txt", "sub", "nodir/in.txt", "in.txt/in.txt"));

TEST_F(RecodeFailures, EmptySourcePathGivesAnEmptyDestination) {
    EXPECT_TRUE(RecodeFile("", dir / "new.txt"));
    EXPECT_EQ(test::ReadFile(dir / "new.txt"), "");

    test::WriteFile(dir / "old.txt", kOldDestination);
    EXPECT_TRUE(RecodeFile("", dir / "old.txt"));
    EXPECT_EQ(test::ReadFile(dir / "old.txt"), "");
}

TEST_F(RecodeFailures, EmptySourcePathWithADirectoryAsDestinationIsRefused) {
    MakeDirectory(dir / "sub");
    // With and without the trailing slash, and the error must carry the same spelling.
    for (const std::string& destination : {dir / "sub/", dir / "sub"}) {
        SCOPED_TRACE(destination);
        ExpectIoError([&] { RecodeFile("", destination); }, {5, "File access denied", destination});
        EXPECT_THAT(test::ListDirectory(dir / "sub"), IsEmpty());
        EXPECT_THAT(test::ListDirectory(dir.path()), ElementsAre("in.txt", "sub"));
    }
}

TEST_F(RecodeFailures, DestinationInAMissingDirectoryIsAnInvalidFilename) {
    // In the first path the parent does not exist, in the second it is a regular file. Both give
    // code 3.
    for (const std::string& destination : {dir / "nodir/out.txt", dir / "in.txt/out.txt"}) {
        SCOPED_TRACE(destination);
        ExpectIoError([&] { RecodeFile(source, destination); }, {3, "Invalid filename", destination});
        // Matters most for the second path, which runs through the source itself.
        EXPECT_EQ(test::ReadFile(source), kSource);
        EXPECT_THAT(test::ListDirectory(dir.path()), ElementsAre("in.txt"));
    }
}

class ReadOnlyDestination : public RecodeFailures, public ::testing::WithParamInterface<mode_t> {};

// Also when the tests run as root, who could write the file anyway: no write bit means hands off.
TEST_P(ReadOnlyDestination, IsRefusedAndKept) {
    const std::string destination = dir / "out.txt";
    test::WriteFile(destination, kOldDestination);
    ASSERT_EQ(::chmod(destination.c_str(), GetParam()), 0);
    Symlink("out.txt", dir / "link.txt");

    // Directly and through a link: the link must not get round the missing write bit, and the
    // error names the path that was passed.
    for (const std::string& named : {destination, dir / "link.txt"}) {
        SCOPED_TRACE(named);
        ExpectIoError([&] { RecodeFile(source, named); }, {5, "File access denied", named});
        EXPECT_EQ(test::ReadFile(destination), kOldDestination);
        EXPECT_EQ(test::PermissionBits(destination), GetParam());
        EXPECT_THAT(test::ListDirectory(dir.path()), ElementsAre("in.txt", "link.txt", "out.txt"));
    }
}

// Takes the octal digits from the highest down: 0640 shifted by 6, 3 and 0 gives 6, 4 and 0, so
// the name is Mode0640. Bits above 0777 do not appear in it.
std::string ModeName(const ::testing::TestParamInfo<mode_t>& mode) {
    static constexpr char kOctal[] = "01234567";
    std::string name = "Mode0";
    for (int shift = 6; shift >= 0; shift -= 3) {
        name += kOctal[(mode.param >> shift) & 7];
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Modes, ReadOnlyDestination, ::testing::Values(0444, 0400, 0555), ModeName);

struct SameFileCase {
    const char* name;
    void (*prepare)(const test::ScratchDir& dir); // makes the names the case uses
    // Both names are relative to the scratch directory.
    const char* source;
    const char* destination;
};

void PrintTo(const SameFileCase& c, std::ostream* os) {
    *os << c.name;
}

class SameFile : public RecodeFailures, public ::testing::WithParamInterface<SameFileCase> {};

// Comparing paths as text would miss all cases but the first. A hard link cannot be found by
// following links either, only by comparing the files' identity, such as device and inode.
TEST_P(SameFile, IsRefusedAndTheFileKept) {
    GetParam().prepare(dir);
    // Listed after prepare, so that the links it made count as expected names.
    const std::vector<std::string> names = test::ListDirectory(dir.path());
    const std::string destination = dir / GetParam().destination;

    ExpectIoError([&] { RecodeFile(dir / GetParam().source, destination); },
                  {5, "File access denied", destination});
    // In every case in.txt is the real file, even where the source is given as link.txt.
    EXPECT_EQ(test::ReadFile(source), kSource);
    EXPECT_EQ(test::ListDirectory(dir.path()), names);
}

void NothingMore(const test::ScratchDir&) {}
void LinkToSource(const test::ScratchDir& dir) {
    ASSERT_EQ(::symlink("in.txt", (dir / "link.txt").c_str()), 0);
}
void HardLinkToSource(const test::ScratchDir& dir) {
    ASSERT_EQ(::link((dir / "in.txt").c_str(), (dir / "hard.txt").c_str()), 0);
}
// Leads from chain.txt to link.txt to in.txt, so following a single link is not enough to reach
// the source.
void ChainOfLinksToSource(const test::ScratchDir& dir) {
    LinkToSource(dir);
    ASSERT_EQ(::symlink("link.txt", (dir / "chain.txt").c_str()), 0);
}

// clang-format off
const SameFileCase kSameFileCases[] = {
    {"SamePath", NothingMore, "in.txt", "in.txt"},
    {"PathSpelledOtherwise", NothingMore, "in.txt", "./in.txt"},
    {"DestinationLinksToSource", LinkToSource, "in.txt", "link.txt"},
    {"SourceLinksToDestination", LinkToSource, "link.txt", "in.txt"},
    {"ChainOfLinks", ChainOfLinksToSource, "in.txt", "chain.txt"},
    {"HardLink", HardLinkToSource, "in.txt", "hard.txt"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Names, SameFile, ::testing::ValuesIn(kSameFileCases), test::ByCaseName());

class ExistingDestination : public RecodeFailures, public ::testing::WithParamInterface<mode_t> {};

// With 0664, for instance, a file newly created under this umask would get 0600, but the
// replacement must come out as 0664 again.
TEST_P(ExistingDestination, IsReplacedAndKeepsItsPermissionBits) {
    const std::string destination = dir / "out.txt";
    test::WriteFile(destination, kOldDestination);
    ASSERT_EQ(::chmod(destination.c_str(), GetParam()), 0);

    // A umask that takes every bit but the owner's: the old file's bits must win over it.
    const mode_t previous = ::umask(077);
    // The result is only stored here and asserted once the umask is back, or a failure would leave
    // 077 in force for later tests.
    const bool converted = RecodeFile(source, destination);
    ::umask(previous);
    ASSERT_TRUE(converted);
    EXPECT_EQ(test::ReadFile(destination), kConverted);
    EXPECT_EQ(test::PermissionBits(destination), GetParam());
    EXPECT_THAT(test::ListDirectory(dir.path()), ElementsAre("in.txt", "out.txt"));
}

INSTANTIATE_TEST_SUITE_P(Modes, ExistingDestination, ::testing::Values(0644, 0640, 0600, 0604, 0664, 0755),
                         ModeName);

TEST_F(RecodeFailures, NewDestinationGetsTheUsualPermissions) {
    const mode_t previous = ::umask(027);
    const bool converted = RecodeFile(source, dir / "out.txt");
    ::umask(previous);
    ASSERT_TRUE(converted);
    // The umask 027 takes the group's write bit and all bits of others: 0666 and 0644 both become
    // 0640.
    EXPECT_EQ(test::PermissionBits(dir / "out.txt"), 0640u);
}

// As cp gives them: a private letter stays private.
class NewDestinationMode : public RecodeFailures, public ::testing::WithParamInterface<mode_t> {};

// For example, 0666 becomes 0644 under the umask 022, while 0600 and 0755 stay as they are. With
// 0400 the new file ends up without a write bit, and the conversion must still succeed.
TEST_P(NewDestinationMode, IsTheSourcesLessTheUmask) {
    ASSERT_EQ(::chmod(source.c_str(), GetParam()), 0);
    const mode_t previous = ::umask(022);
    const bool converted = RecodeFile(source, dir / "out.txt");
    ::umask(previous);
    ASSERT_TRUE(converted);
    EXPECT_EQ(test::PermissionBits(dir / "out.txt"), GetParam() & ~mode_t{022});
}

INSTANTIATE_TEST_SUITE_P(Modes, NewDestinationMode, ::testing::Values(0600, 0640, 0644, 0755, 0666, 0400),
                         ModeName);

TEST_F(RecodeFailures, SymlinkDestinationStaysALinkToTheNewText) {
    MakeDirectory(dir / "real");
    test::WriteFile(dir / "real/target.txt", kOldDestination);
    ASSERT_EQ(::chmod((dir / "real/target.txt").c_str(), 0640), 0);
    Symlink("real/target.txt", dir / "link.txt");
    Symlink("link.txt", dir / "link-to-link.txt");

    // Two links have to be followed to reach real/target.txt, which lies in another directory than
    // the name passed in.
    ASSERT_TRUE(RecodeFile(source, dir / "link-to-link.txt"));

    for (const char* link : {"link.txt", "link-to-link.txt"}) {
        struct stat status {};
        // lstat looks at the link itself. stat would follow it and report the regular file at its
        // end.
        ASSERT_EQ(::lstat((dir / link).c_str(), &status), 0);
        EXPECT_TRUE(S_ISLNK(status.st_mode)) << link << " is no longer a symbolic link";
    }
    EXPECT_EQ(test::ReadFile(dir / "real/target.txt"), kConverted);
    EXPECT_EQ(test::PermissionBits(dir / "real/target.txt"), 0640u);
    EXPECT_THAT(test::ListDirectory(dir / "real"), ElementsAre("target.txt"));
}

// Writing through a link to nothing would create a file wherever it points, as cp refuses to.
TEST_F(RecodeFailures, DanglingLinkDestinationIsRefused) {
    MakeDirectory(dir / "real");
    Symlink("real/new.txt", dir / "dangling.txt");
    Symlink(dir / "dangling.txt", dir / "to-dangling.txt");

    for (const char* link : {"dangling.txt", "to-dangling.txt"}) {
        // Written out instead of using ExpectIoError, which does not look at refusal(). The code
        // alone would not do, as other refusals share kAccessDenied.
        try {
            RecodeFile(source, dir / link);
            ADD_FAILURE() << link << " was written through";
        } catch (const IoError& error) {
            EXPECT_EQ(error.refusal(), Refusal::DanglingLink) << link;
            EXPECT_EQ(error.path(), dir / link);
            EXPECT_EQ(error.code(), kAccessDenied);
        }
    }
    // Nothing may appear where the link points, so real must still be empty.
    EXPECT_THAT(test::ListDirectory(dir / "real"), ElementsAre());
    EXPECT_THAT(test::ListDirectory(dir.path()),
                ElementsAre("dangling.txt", "in.txt", "real", "to-dangling.txt"));
}

TEST_F(RecodeFailures, DeviceDestinationIsWrittenInPlace) {
    ASSERT_TRUE(RecodeFile(source, "/dev/null"));
    struct stat status {};
    ASSERT_EQ(::stat("/dev/null", &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode)) << "/dev/null was replaced";
    // On Linux the null device is major 1, minor 3. Run as root, a conversion that renamed a new
    // file over the path could really replace it.
    EXPECT_EQ(major(status.st_rdev), 1u);
    EXPECT_EQ(minor(status.st_rdev), 3u);
}

TEST_F(RecodeFailures, FifoDestinationIsWrittenInPlace) {
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // Opened before the conversion and without blocking: opening a FIFO for reading would
    // otherwise wait for a writer, and a writer would wait for this reader. The twelve converted
    // bytes fit into the FIFO, so one thread can write first and read afterwards.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);

    const bool converted = RecodeFile(source, fifo);
    std::string received(4096, '\0');
    const ssize_t got = ::read(reader, received.data(), received.size());
    ::close(reader);
    ASSERT_TRUE(converted);
    // Must hold before the resize below, where -1 cast to size_t would be an enormous length.
    ASSERT_GE(got, 0);
    received.resize(static_cast<std::size_t>(got));
    EXPECT_EQ(received, kConverted);
    struct stat status {};
    ASSERT_EQ(::lstat(fifo.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

// A source that opens but cannot be read: the error concerns the source, and nothing is replaced.
TEST_F(RecodeFailures, UnreadableSourceRaisesAndKeepsTheDestination) {
    const std::string destination = dir / "out.txt";
    test::WriteFile(destination, kOldDestination);
    // On Linux this file can be opened, but reading it from offset 0 fails with EIO, as no memory
    // is mapped there. The expected path is therefore the source's.
    ExpectIoError(
        [&] { RecodeFile("/proc/self/mem", destination); },
        {IoCodeFromErrno(EIO), "I/O error " + std::to_string(IoCodeFromErrno(EIO)), "/proc/self/mem"});
    EXPECT_EQ(test::ReadFile(destination), kOldDestination);
    EXPECT_THAT(test::ListDirectory(dir.path()), ElementsAre("in.txt", "out.txt"));
}

// Not related to IoError, so a test can tell that the callback's own exception came out and was
// not turned into another.
struct CallbackStop {};

// The count includes the descriptor that the listing itself holds open. As that adds the same to
// both counts, only their difference means something.
std::size_t OpenFileDescriptors() {
    return test::ListDirectory("/proc/self/fd").size();
}

// Whatever ends a conversion, both of its files are closed.
TEST_F(RecodeFailures, ClosesItsFilesOnEveryPath) {
    test::WriteFile(dir / "read-only.txt", kOldDestination);
    ASSERT_EQ(::chmod((dir / "read-only.txt").c_str(), 0444), 0);
    RecodeOptions throwing;
    throwing.progress = [](std::uint64_t) { throw CallbackStop{}; };
    // Counted after the setup, so that only the conversions below can change the number.
    const std::size_t before = OpenFileDescriptors();

    // Comes first, so the later conversions into out.txt meet an existing file.
    EXPECT_TRUE(RecodeFile(source, dir / "out.txt"));
    EXPECT_FALSE(RecodeFile(dir / "missing.txt", dir / "out.txt"));
    EXPECT_THROW(RecodeFile(source, dir / "nodir/out.txt"), IoError);
    EXPECT_THROW(RecodeFile(source, dir / "read-only.txt"), IoError);
    EXPECT_THROW(RecodeFile(source, source), IoError);
    EXPECT_THROW(RecodeFile("/proc/self/mem", dir / "out.txt"), IoError);
    EXPECT_THROW(RecodeFile(source, dir / "out.txt", throwing), CallbackStop);
    EXPECT_EQ(OpenFileDescriptors(), before);
}

struct ThrowingCallbackCase {
    const char* name;
    std::size_t sourceLines; // of 0 to 100 bytes
    // Counted from 1.
    std::uint64_t throwAtCall;
};

void PrintTo(const ThrowingCallbackCase& c, std::ostream* os) {
    *os << c.name;
}

class ThrowingCallback : public RecodeFailures, public ::testing::WithParamInterface<ThrowingCallbackCase> {};

TEST_P(ThrowingCallback, LeavesRecodeFileAndKeepsTheDestination) {
    test::Random random(GetParam().sourceLines);
    // The text must be long enough to bring at least throwAtCall progress calls, a hundred in the
    // largest case, or nothing is thrown. The number of lines also serves as the random seed.
    test::WriteFile(source, test::Lines(random, GetParam().sourceLines, 0, 100));
    const std::string destination = dir / "out.txt";
    test::WriteFile(destination, kOldDestination);
    std::uint64_t calls = 0;
    RecodeOptions options;
    options.progress = [&](std::uint64_t) {
        if (++calls == GetParam().throwAtCall) {
            throw CallbackStop{};
        }
    };

    EXPECT_THROW(RecodeFile(source, destination, options), CallbackStop);
    // Equality also shows that no further call came after the one that threw.
    EXPECT_EQ(calls, GetParam().throwAtCall);
    EXPECT_EQ(test::ReadFile(destination), kOldDestination);
    EXPECT_THAT(test::ListDirectory(dir.path()), ElementsAre("in.txt", "out.txt"));
}

// clang-format off
const ThrowingCallbackCase kThrowingCallbackCases[] = {
    {"AtTheOnlyCall", 10, 1},
    {"AtTheFirstOfMany", 200000, 1},
    {"DeepIntoALargeFile", 200000, 100},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Callbacks, ThrowingCallback, ::testing::ValuesIn(kThrowingCallbackCases),
                         test::ByCaseName());

// A volume of 1 MiB mounted for the test: writing more than it holds fails with "Disk full".
class FullVolume : public ::testing::Test {
protected:
    // After unshare the whole mount tree is made private, as mounts could otherwise spread back to
    // the namespace the process came from. If unshare fails, the mount is still tried, and if that
    // fails too the test is skipped.
    void SetUp() override {
        ASSERT_EQ(::mkdir(volume.c_str(), 0755), 0);
        // In a mount namespace of its own the volume cannot outlive the test process.
        if (::unshare(CLONE_NEWNS) == 0) {
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
        }
        if (::mount("kirlet-test", volume.c_str(), "tmpfs", 0, "size=1m,mode=0755") != 0) {
            GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                         << "); the disk-full case needs root or CAP_SYS_ADMIN";
        }
        // Set only after a successful mount, because TearDown also runs for a skipped test and
        // must then unmount nothing.
        mounted_ = true;
    }
    void TearDown() override {
        if (mounted_) {
            ::umount2(volume.c_str(), MNT_DETACH);
        }
    }

    const test::ScratchDir dir;
    // A directory inside the scratch directory, so dir has to be declared before it.
    const std::string volume = dir / "volume";

private:
    bool mounted_ = false;
};

struct FullVolumeCase {
    const char* name;
    std::size_t sourceLines; // of 0 to 100 bytes
    std::size_t fillerBytes; // taken from the volume before the conversion
    bool existingDestination;
};

void PrintTo(const FullVolumeCase& c, std::ostream* os) {
    *os << c.name;
}

class DiskFull : public FullVolume, public ::testing::WithParamInterface<FullVolumeCase> {};

TEST_P(DiskFull, FailsWithoutDamage) {
    test::Random random(GetParam().sourceLines);
    // Written beside the volume and not on it, so the source takes none of the 1 MiB.
    test::WriteFile(dir / "in.txt", test::Lines(random, GetParam().sourceLines, 0, 100));
    const std::string destination = volume + "/out.txt";
    // The names expected on the volume afterwards. It stays empty when the destination is new and
    // there is no filler, so a partly written out.txt would be noticed.
    std::vector<std::string> names;
    if (GetParam().existingDestination) {
        test::WriteFile(destination, kOldDestination);
        names.push_back("out.txt");
    }
    if (GetParam().fillerBytes > 0) {
        // A filler of 1000 KiB leaves at most 24 KiB of the 1 MiB, so that even a text of 2000
        // lines runs out of space.
        test::WriteFile(volume + "/filler", std::string(GetParam().fillerBytes, 'f'));
        // Put in front of out.txt because the comparison below depends on order, and filler sorts
        // first.
        names.insert(names.begin(), "filler");
    }

    ExpectIoError([&] { RecodeFile(dir / "in.txt", destination); }, {101, "Disk full", destination});
    if (GetParam().existingDestination) {
        EXPECT_EQ(test::ReadFile(destination), kOldDestination);
    }
    EXPECT_EQ(test::ListDirectory(volume), names) << "a damaged or temporary file was left behind";
}

// clang-format off
const FullVolumeCase kFullVolumeCases[] = {
    {"LargeTextOverAGoodDestination", 60000, 0, true},
    {"LargeTextAsANewFile", 60000, 0, false},
    {"SmallTextOnAnAlmostFullVolume", 2000, 1000 * 1024, true},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Volumes, DiskFull, ::testing::ValuesIn(kFullVolumeCases), test::ByCaseName());

} // namespace
} // namespace kirlet
