// kirlet-recode on a FAT volume, where DOS archives live: no unnamed files, no hard links, names
// that ignore letter case. A fresh FAT image mounted through FUSE (fusefat) for each test.
#include "recode_process.h"
#include "sample_texts.h"
#include "scratch_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace kirlet {
namespace {

using test::ReadFile;
using test::Shell;
using test::WriteFile;
using ::testing::ElementsAre;

// Two pairs of source bytes and expected conversion: kOld gives kNew, kOther gives kOtherNew. With
// two of them a test can tell from a result which source it came from.
const std::string& kOld = test::kPrivetWp42;
const std::string& kNew = test::kPrivetConverted;
const std::string& kOther = test::kYozhWp42;
const std::string& kOtherNew = test::kYozhConverted;

// Takes the first two fields of each line of the mount table, device and mount point, and lets
// getline drop the rest. The path has to be spelled as the kernel lists it, so pass an absolute
// path without spaces, which the table writes as escapes.
bool Mounted(const std::string& path) {
    std::ifstream mounts("/proc/self/mounts");
    for (std::string device, point, rest; mounts >> device >> point && std::getline(mounts, rest);) {
        if (point == path) {
            return true;
        }
    }
    return false;
}

// SetUp skips the test where FUSE or a tool is not to be had, and fails it only where the image
// itself cannot be made. TearDown runs after a skip too, so mounted_ tells it whether there is a
// volume to unmount.
class FatVolume : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string image = work / "fat.img";
        ASSERT_EQ(::mkdir(fat.c_str(), 0755), 0);
        if (!Shell("command -v fusefat && command -v mkfs.vfat && command -v fusermount")) {
            GTEST_SKIP() << "needs fusefat, mkfs.vfat and fusermount (Debian: fusefat, dosfstools)";
        }
        // The device can be present and still refuse to open, in a container for instance, so it
        // is tried before an image is made.
        const int fuse = ::open("/dev/fuse", O_RDWR);
        if (fuse < 0) {
            GTEST_SKIP() << "/dev/fuse cannot be opened here";
        }
        ::close(fuse);
        ASSERT_TRUE(Shell("truncate -s 16M '" + image + "' && mkfs.vfat '" + image + "'"));
        // The mount table is asked as well as the exit status: without a mount, the tests would
        // write into the plain directory underneath and prove nothing about FAT.
        if (!Shell("fusefat -o rw+ '" + image + "' '" + fat + "'") || !Mounted(fat)) {
            GTEST_SKIP() << "fusefat could not mount the image here";
        }
        mounted_ = true;
    }

    void TearDown() override {
        if (mounted_) {
            // Unmounted here because TearDown runs before work is destroyed.
            EXPECT_TRUE(Shell("fusermount -u '" + fat + "'"));
        }
    }

    test::ProcessResult Run(const std::vector<std::string>& arguments) const {
        test::Redirects redirects;
        // Pins the messages to English, since a test compares their exact text.
        redirects.locale = "C";
        test::ProcessResult result = test::RunRecode(work.path(), arguments, redirects);
        EXPECT_FALSE(result.timedOut);
        return result;
    }

    const test::ScratchDir work;
    // Built from work, so it must stay declared after it.
    const std::string fat = work / "fat";
    bool mounted_ = false;
};

TEST_F(FatVolume, TakesNewFiles) {
    WriteFile(work / "a.txt", kOld);
    WriteFile(work / "b.txt", kOther);
    ASSERT_EQ(::mkdir((fat + "/out").c_str(), 0755), 0);
    const test::ProcessResult result = Run({"-d", "fat/out", "a.txt", "b.txt"});
    EXPECT_EQ(result.exitStatus, 0) << result.errors;
    EXPECT_EQ(result.errors, "");
    // The whole listing is compared, so a temporary file left on the volume fails the test too.
    EXPECT_THAT(test::ListDirectory(fat + "/out"), ElementsAre("a.txt", "b.txt"));
    EXPECT_EQ(ReadFile(fat + "/out/a.txt"), kNew);
    EXPECT_EQ(ReadFile(fat + "/out/b.txt"), kOtherNew);
}

TEST_F(FatVolume, ReplacesFilesInPlaceKeepingABackup) {
    WriteFile(fat + "/A.TXT", kOld);
    const test::ProcessResult result = Run({"-i", "-b", "fat/A.TXT"});
    EXPECT_EQ(result.exitStatus, 0) << result.errors;
    EXPECT_THAT(test::ListDirectory(fat), ElementsAre("A.TXT", "A.TXT~"));
    EXPECT_EQ(ReadFile(fat + "/A.TXT"), kNew);
    EXPECT_EQ(ReadFile(fat + "/A.TXT~"), kOld);
}

// The volume takes x.txt for X.TXT: the second source would replace the first one's result.
TEST_F(FatVolume, KeepsTheFirstOfTwoNamesThatDifferInCase) {
    ASSERT_EQ(::mkdir((work / "a").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((work / "b").c_str(), 0755), 0);
    WriteFile(work / "a/X.TXT", kOld);
    WriteFile(work / "b/x.txt", kOther);
    ASSERT_EQ(::mkdir((fat + "/out").c_str(), 0755), 0);
    // The order of the arguments decides which source wins, not which conversion ends first; hence
    // one job and then eight.
    for (const char* jobs : {"1", "8"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        const test::ProcessResult result = Run({"-j", jobs, "-d", "fat/out", "a/X.TXT", "b/x.txt"});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.errors, "kirlet-recode: b/x.txt: will not overwrite just-created fat/out/x.txt\n");
        EXPECT_THAT(test::ListDirectory(fat + "/out"), ElementsAre("X.TXT"));
        EXPECT_EQ(ReadFile(fat + "/out/X.TXT"), kNew);
        // Empties out/ so that the second round also meets a name created in its own run, not one
        // left by the round before.
        ASSERT_EQ(::unlink((fat + "/out/X.TXT").c_str()), 0);
    }
}

} // namespace
} // namespace kirlet
