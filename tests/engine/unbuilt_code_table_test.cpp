// Runs without the code table being built: until then the table is empty and a conversion copies
// every byte, applying only the line rules.
#include "kirlet/code_table.h"
#include "kirlet/recode.h"
#include "scratch_files.h"

#include <gtest/gtest.h>

namespace kirlet {
namespace {

TEST(UnbuiltCodeTable, IsAllZero) {
    for (unsigned c = 0; c < 256; ++c) {
        EXPECT_EQ(CodeTable[c], 0) << "entry " << c;
    }
}

TEST(UnbuiltCodeTable, ConversionCopiesTheBytes) {
    const test::ScratchDir dir;
    test::WriteFile(dir / "in.txt", "\x90\xE9\xE1\xA3\xA6\xEB  \r\n\x86\xA7\xE0\xF8\r\n");
    ASSERT_TRUE(RecodeFile(dir / "in.txt", dir / "out.txt"));
    EXPECT_EQ(test::ReadFile(dir / "out.txt"), "\x90\xE9\xE1\xA3\xA6\xEB\r\n\x86\xA7\xE0\xF8\r\n");
}

} // namespace
} // namespace kirlet
