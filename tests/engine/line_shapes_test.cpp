// Every line length from 0 to 300, repeated into files long enough to span several blocks, pieces
// and output buffers, in every shape a line can have, through every kernel this processor runs and
// every output form, against the byte-at-a-time model.
#include "model_forms.h"
#include "reference_recoder.h"
#include "scratch_files.h"

#include "kirlet/recode.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace kirlet {
namespace {

struct Shape {
    const char* name;
    bool russian;       // letters of the 1988 encoding, else ASCII
    bool trailing;      // three spaces before the line end (counted in the length)
    const char* ending; // "\r\n" or "\r"
};

// The three properties, letters, trailing spaces and line end, in all 2 x 2 x 2 combinations.
const Shape kShapes[] = {
    {"AsciiCrLf", false, false, "\r\n"},      {"RussianCrLf", true, false, "\r\n"},
    {"AsciiSpacesCrLf", false, true, "\r\n"}, {"RussianSpacesCrLf", true, true, "\r\n"},
    {"AsciiCr", false, false, "\r"},          {"RussianCr", true, false, "\r"},
    {"AsciiSpacesCr", false, true, "\r"},     {"RussianSpacesCr", true, true, "\r"},
};

// The length counts the bytes before the line end, trailing spaces included.
std::string Line(const Shape& shape, std::size_t length) {
    static const char kAscii[] = "The quick brown fox, 1988.";
    static const unsigned char kRussian[] = {0x90, 0xE9, 0xE1, 0xA3, 0xA6, 0xEB,
                                             0x20, 0x86, 0xA7, 0xA0, 0xA1, 0xF8};
    std::string line;
    for (std::size_t i = 0; i < length; ++i) {
        // The - 1 leaves out the literal's closing NUL; the Russian array has none. Both samples
        // contain spaces, so a line can end in one even without the trailing flag: a Russian line
        // of 7 bytes does, and it must be trimmed as well.
        line += shape.russian ? static_cast<char>(kRussian[i % sizeof kRussian])
                              : kAscii[i % (sizeof kAscii - 1)];
    }
    if (shape.trailing) {
        // The spaces replace the last three bytes, so the length stays the same, and a line
        // shorter than three becomes all spaces. At length 257 they are bytes 254 to 256: the cut
        // at 255 keeps the first of them, and trimming then leaves 254 bytes.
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
    // An empty line with CR LF is repeated 10,000 times, one of 300 bytes with CR LF 67 times.
    for (std::size_t n = 0; n < 40 || file.size() < 20000; ++n) {
        file += line;
    }
    return file;
}

struct Output {
    const char* name;
    OutputEncoding encoding;
    LineEnd lineEnd;
};

const Output kOutputs[] = {
    {"Windows1251", OutputEncoding::Windows1251, LineEnd::CrLf},
    {"Utf8", OutputEncoding::Utf8, LineEnd::CrLf},
    {"Windows1251Lf", OutputEncoding::Windows1251, LineEnd::Lf},
    {"Utf8Lf", OutputEncoding::Utf8, LineEnd::Lf},
};

// The kernel's name is held as a view, so its characters must outlive the tests.
class LineShapes : public ::testing::TestWithParam<std::tuple<std::string_view, Output>> {};

TEST_P(LineShapes, EveryLengthInEveryShapeMatchesTheModel) {
    const auto& [kernel, output] = GetParam();
    // One Recoder converts all 8 x 301 files of a test, so anything left over from one file would
    // show in a later one.
    Recoder recoder(kernel);
    const test::ScratchDir dir;
    for (const Shape& shape : kShapes) {
        for (std::size_t length = 0; length <= 300; ++length) {
            const std::string input = File(shape, length);
            const test::ReferenceResult model = test::ReferenceRecode(input);
            test::WriteFile(dir / "in.txt", input);
            // Made anew for each file, so that the counts compared below start from their
            // defaults.
            RecodeStats stats;
            RecodeOptions options;
            options.encoding = output.encoding;
            options.lineEnd = output.lineEnd;
            options.stats = &stats;
            ASSERT_TRUE(recoder.RecodeFile(dir / "in.txt", dir / "out.txt", options));
            // The model is run once for the file and gives Windows-1251 with CR LF; its text is
            // then brought into the form under test.
            const std::string expected = test::InForm(model.output, output.encoding == OutputEncoding::Utf8,
                                                      output.lineEnd == LineEnd::Lf);
            const std::string actual = test::ReadFile(dir / "out.txt");
            const std::string where =
                std::string(shape.name) + ", lines of " + std::to_string(length) + " bytes";
            // Comes first because std::mismatch below walks expected for as many bytes as actual
            // has, and would read past its end if it were shorter.
            ASSERT_EQ(actual.size(), expected.size()) << where;
            // Compared as a bool, so that a failure prints one offset and not two texts of some
            // 20,000 bytes.
            ASSERT_TRUE(actual == expected)
                << where << ": first difference at byte "
                << std::mismatch(actual.begin(), actual.end(), expected.begin()).first - actual.begin();
            // The counts do not depend on the output form, so the model's numbers are used
            // unchanged.
            ASSERT_EQ(stats.lines, model.lines) << where;
            ASSERT_EQ(stats.cutLines, model.cutLines) << where;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(KernelsAndOutputs, LineShapes,
                         ::testing::Combine(::testing::ValuesIn(SupportedKernels()),
                                            ::testing::ValuesIn(kOutputs)),
                         [](const ::testing::TestParamInfo<LineShapes::ParamType>& p) {
                             // Joins the two names, as in a kernel's name followed by _Utf8Lf.
                             // GoogleTest wants unique names of letters, digits and underscores,
                             // so kernel names have to keep to that.
                             return std::string(std::get<0>(p.param)) + "_" + std::get<1>(p.param).name;
                         });

} // namespace
} // namespace kirlet
