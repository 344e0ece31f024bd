#include "kirlet/io_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>

namespace kirlet {
namespace {

TEST(IoError, HasTheMessageOfItsCode) {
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

TEST(IoCodeFromErrno, MapsLinuxErrorsOntoTheDosCodes) {
    struct Case {
        int errnoValue;
        int code;
    };
    const Case cases[] = {
        {ENOENT, 3}, {ENOTDIR, 3}, {EACCES, 5},   {EPERM, 5},    {EROFS, 5},   {EISDIR, 5},
        {EMFILE, 4}, {ENFILE, 4},  {ENOSPC, 101}, {EDQUOT, 101}, {EFBIG, 101},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IoCodeFromErrno(c.errnoValue), c.code) << "errno " << c.errnoValue;
    }
}

// An error without a code of its own must not pass for one that has.
TEST(IoCodeFromErrno, GivesUnmappedErrorsCodesOfTheirOwn) {
    const std::set<int> dosCodes = {2, 3, 4, 5, 15, 100, 101, 106};
    const int unmapped[] = {EIO, EINVAL, EBADF, EAGAIN, ENXIO, EEXIST, ENOMEM, EBUSY, ESPIPE, EOVERFLOW};
    std::set<int> seen;
    for (const int errnoValue : unmapped) {
        const int code = IoCodeFromErrno(errnoValue);
        EXPECT_EQ(dosCodes.count(code), 0u) << "errno " << errnoValue << " became code " << code;
        EXPECT_TRUE(seen.insert(code).second) << "errno " << errnoValue << " shares code " << code;
        EXPECT_EQ(IoErrorMessage(code), "I/O error " + std::to_string(code));
    }
}

} // namespace
} // namespace kirlet
