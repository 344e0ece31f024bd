/*
 * Checks how failures become the numbered errors and messages that users see. It goes from the
 * plain table of codes and texts, through conversions that the system really refuses, to errno
 * values that have no code of their own. The real failures are provoked with odd destinations and
 * with a lowered descriptor limit, which has to be restored before the test ends.
 */
#include "kirlet/io_error.h"
#include "kirlet/recode.h"
#include "scratch_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kirlet {
namespace {

TEST(IoError, HasTheMessageOfItsCode) {
    // The codes 0, 1 and 102 lie right beside codes with a text of their own, so they show that a
    // neighbour gets the numbered form and not a borrowed message.
    struct Case {
        int code;
        const char* message;
    };
    const Case cases[] = {
        {2, "File not found"},     {3, "Invalid filename"},        {4, "Too many open files"},
        {5, "File access denied"}, {15, "Invalid drive"},          {100, "Read beyond end of file"},
        {101, "Disk full"},        {106, "Invalid numeric input"}, {1234, "I/O error 1234"},
        {1, "I/O error 1"},        {102, "I/O error 102"},         {0, "I/O error 0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IoErrorMessage(c.code), c.message) << "code " << c.code;
        const IoError error(c.code, "/some/file.txt");
        EXPECT_STREQ(error.what(), c.message) << "code " << c.code;
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.path(), "/some/file.txt");
    }
}

// What the user is told when the system refuses: real failures of a conversion, each with the message
// of the old program's code for it.
TEST(IoError, RealFailuresGetTheMessagesUsersKnew) {
    const test::ScratchDir dir;
    test::WriteFile(dir / "in.txt", "text\r\n");
    // A plain file used as a directory in one of the paths below, which makes the system answer
    // ENOTDIR.
    test::WriteFile(dir / "a-file", "");
    ASSERT_EQ(::mkdir((dir / "a-directory").c_str(), 0755), 0);
    struct Case {
        const char* destination;
        const char* message;
    };
    const Case cases[] = {
        {"missing/out.txt", "Invalid filename"}, // ENOENT
        {"a-file/out.txt", "Invalid filename"},  // ENOTDIR
        {"a-directory", "File access denied"},   // EISDIR
        {"/proc/version", "File access denied"}, // EACCES or EIO: a file of the kernel's
        {"/dev/full", "Disk full"},              // ENOSPC
    };
    for (const Case& c : cases) {
        // Absolute paths are used as they stand; the others are placed in the scratch directory.
        const std::string destination = c.destination[0] == '/' ? c.destination : dir / c.destination;
        try {
            RecodeFile(dir / "in.txt", destination);
            ADD_FAILURE() << destination << " was written";
        } catch (const IoError& error) {
            EXPECT_STREQ(error.what(), c.message) << destination;
            EXPECT_NE(error.systemError(), 0) << destination << ": the system's own reason is kept";
        }
    }
}

// With no file descriptor left, as when a process has opened too many.
TEST(IoError, TooManyOpenFiles) {
    const test::ScratchDir dir;
    test::WriteFile(dir / "in.txt", "text\r\n");
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP()
        << "the sanitizers' checks of an object's type open a pipe, which they cannot without descriptors";
#endif
    // Made before the limit drops, so that only the conversion itself runs short of descriptors.
    Recoder recoder;
    struct rlimit previous {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &previous), 0);
    std::vector<int> held;
    struct rlimit tight = previous;
    // Only the soft limit is lowered. The hard one stays, so the process may raise the soft one
    // again afterwards; 64 also keeps the loop below short.
    tight.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    // Opens until the system refuses, after which no descriptor below the limit is free.
    for (int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC); fd >= 0;
         fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) {
        held.push_back(fd);
    }
    // One descriptor free: the source opens, the destination cannot.
    ::close(held.back());
    held.pop_back();
    // Kept for a check after the descriptors and the limit are back, so that the check does not
    // run short itself. If nothing is thrown it stays empty and the check fails.
    std::string message;
    try {
        recoder.RecodeFile(dir / "in.txt", dir / "out.txt");
    } catch (const IoError& error) {
        message = error.what();
    }
    for (const int fd : held) {
        ::close(fd);
    }
    ::setrlimit(RLIMIT_NOFILE, &previous);
    EXPECT_EQ(message, "Too many open files");
}

// An error without a code of its own must not pass for one that has.
TEST(IoCodeFromErrno, GivesUnmappedErrorsCodesOfTheirOwn) {
    // The codes that have a message of their own in the first test; none of the errors below may
    // land on one.
    const std::set<int> dosCodes = {2, 3, 4, 5, 15, 100, 101, 106};
    const int unmapped[] = {EIO, EINVAL, EBADF, EAGAIN, ENXIO, EEXIST, ENOMEM, EBUSY, ESPIPE, EOVERFLOW};
    std::set<int> seen;
    for (const int errnoValue : unmapped) {
        const int code = IoCodeFromErrno(errnoValue);
        EXPECT_EQ(dosCodes.count(code), 0u) << "errno " << errnoValue << " became code " << code;
        // The insertion fails when an earlier errno already gave this code, so two different
        // errors can never be reported alike.
        EXPECT_TRUE(seen.insert(code).second) << "errno " << errnoValue << " shares code " << code;
        EXPECT_EQ(IoErrorMessage(code), "I/O error " + std::to_string(code));
    }
}

} // namespace
} // namespace kirlet
