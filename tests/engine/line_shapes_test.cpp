// Every line length from 0 to 300, repeated into files long enough to span several of the engine's
// stretches and pieces, in every shape a line can have, against the byte-at-a-time model.
#include "reference_recoder.h"
#include "scratch_files.h"

#include "kirlet/recode.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <string>

namespace kirlet {
namespace {

// The model's Windows-1251 in UTF-8, converted by the C library, not by our own table.
std::string Windows1251ToUtf8(const std::string& text) {
    iconv_t cd = ::iconv_open("UTF-8", "WINDOWS-1251");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error("iconv cannot convert from Windows-1251");
    }
    std::string out(text.size() * 3 + 16, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* to = out.data();
    std::size_t outLeft = out.size();
    const std::size_t done = ::iconv(cd, &in, &inLeft, &to, &outLeft);
    ::iconv_close(cd);
    if (done == static_cast<std::size_t>(-1)) {
        throw std::runtime_error("iconv failed on the model's text");
    }
    out.resize(out.size() - outLeft);
    return out;
}

struct Shape {
    const char* name;
    bool russian;       // letters of the 1988 encoding, else ASCII
    bool trailing;      // three spaces before the line end (counted in the length)
    const char* ending; // "\r\n" or "\r"
};

const Shape kShapes[] = {
    {"AsciiCrLf", false, false, "\r\n"},      {"RussianCrLf", true, false, "\r\n"},
    {"AsciiSpacesCrLf", false, true, "\r\n"}, {"RussianSpacesCrLf", true, true, "\r\n"},
    {"AsciiCr", false, false, "\r"},          {"RussianCr", true, false, "\r"},
    {"AsciiSpacesCr", false, true, "\r"},     {"RussianSpacesCr", true, true, "\r"},
};

std::string Line(const Shape& shape, std::size_t length) {
    static const char kAscii[] = "The quick brown fox, 1988.";
    static const unsigned char kRussian[] = {0x90, 0xE9, 0xE1, 0xA3, 0xA6, 0xEB,
                                             0x20, 0x86, 0xA7, 0xA0, 0xA1, 0xF8};
    std::string line;
    for (std::size_t i = 0; i < length; ++i) {
        line += shape.russian ? static_cast<char>(kRussian[i % sizeof kRussian])
                              : kAscii[i % (sizeof kAscii - 1)];
    }
    if (shape.trailing) {
        for (std::size_t i = length >= 3 ? length - 3 : 0; i < length; ++i) {
            line[i] = ' ';
        }
    }
    return line + shape.ending;
}

// At least 40 lines and 20,000 bytes: several stretches of plain lines, several 4 KiB seams.
std::string File(const Shape& shape, std::size_t length) {
    const std::string line = Line(shape, length);
    std::string file;
    for (std::size_t n = 0; n < 40 || file.size() < 20000; ++n) {
        file += line;
    }
    return file;
}

class LineShapes : public ::testing::TestWithParam<OutputEncoding> {};

TEST_P(LineShapes, EveryLengthInEveryShapeMatchesTheModel) {
    const test::ScratchDir dir;
    const bool utf8 = GetParam() == OutputEncoding::Utf8;
    for (const Shape& shape : kShapes) {
        for (std::size_t length = 0; length <= 300; ++length) {
            const std::string input = File(shape, length);
            const test::ReferenceResult model = test::ReferenceRecode(input);
            test::WriteFile(dir / "in.txt", input);
            RecodeStats stats;
            RecodeOptions options;
            options.encoding = GetParam();
            options.stats = &stats;
            ASSERT_TRUE(RecodeFile(dir / "in.txt", dir / "out.txt", options));
            const std::string expected = utf8 ? Windows1251ToUtf8(model.output) : model.output;
            const std::string actual = test::ReadFile(dir / "out.txt");
            ASSERT_EQ(actual.size(), expected.size()) << shape.name << ", lines of " << length << " bytes";
            ASSERT_TRUE(actual == expected)
                << shape.name << ", lines of " << length << " bytes: first difference at byte "
                << std::mismatch(actual.begin(), actual.end(), expected.begin()).first - actual.begin();
            ASSERT_EQ(stats.lines, model.lines) << shape.name << ", lines of " << length << " bytes";
            ASSERT_EQ(stats.cutLines, model.cutLines) << shape.name << ", lines of " << length << " bytes";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, LineShapes,
                         ::testing::Values(OutputEncoding::Windows1251, OutputEncoding::Utf8),
                         [](const auto& info) {
                             return info.param == OutputEncoding::Utf8 ? std::string("Utf8")
                                                                       : std::string("Windows1251");
                         });

} // namespace
} // namespace kirlet
