// The engine against the byte-at-a-time reference model, on generated texts.
#include "case_names.h"
#include "engine_runs.h"
#include "reference_recoder.h"
#include "scratch_files.h"
#include "text_generators.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sstream>
#include <tuple>
#include <unistd.h>

namespace kirlet {
namespace {

using test::Callback;
using test::EngineRun;
using test::Random;
using test::ReferenceResult;

constexpr std::size_t kMiB = std::size_t{1} << 20;

// Where two byte strings part, with a little of each around it.
::testing::AssertionResult SameBytes(const std::string& expected, const std::string& actual) {
    // The message is built only on a mismatch, so equal outputs of several megabytes cost one
    // comparison.
    if (expected == actual) {
        return ::testing::AssertionSuccess();
    }
    std::size_t at = 0;
    // If one string is the beginning of the other, the loop stops at the shorter one's size, and
    // only the longer one shows a bracketed byte.
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) {
        ++at;
    }
    const auto around = [at](const std::string& s) {
        // Shows up to 16 bytes before the difference and 15 after it: a difference at byte 100
        // prints bytes 84 to 115, one at byte 5 starts from 0.
        const std::size_t from = at < 16 ? 0 : at - 16;
        std::ostringstream hex;
        for (std::size_t i = from; i < std::min(s.size(), at + 16); ++i) {
            // The mask undoes sign extension where char is signed: 0xE0 would otherwise print as
            // ffffffe0.
            hex << (i == at ? " [" : " ") << std::hex << (static_cast<unsigned>(s[i]) & 0xFF)
                << (i == at ? "]" : "");
        }
        return hex.str();
    };
    return ::testing::AssertionFailure()
           << "sizes " << expected.size() << " (expected) and " << actual.size()
           << " (engine); first difference at byte " << at << "\n  expected:" << around(expected)
           << "\n  engine:  " << around(actual);
}

// Checks the output and every statistic against the model, then the callback's own counts, which
// the model knows nothing of. These are non-fatal checks, so one run can report several
// differences.
void ExpectSameAsModel(const ReferenceResult& model, const EngineRun& run, Callback callback) {
    EXPECT_TRUE(SameBytes(model.output, run.output));
    EXPECT_EQ(run.stats.lines, model.lines);
    EXPECT_EQ(run.stats.cutLines, model.cutLines);
    EXPECT_EQ(run.stats.firstCutLine, model.firstCutLine);
    EXPECT_EQ(run.stats.bytesWritten, model.output.size());
    // The shift counts whole MiB: 3,500,000 bytes read ask for at least 3 calls. Below 1 MiB it
    // asks for none, and the last progress value is what shows that the callback ran.
    if (callback == Callback::Counting) {
        // Told at least once a MiB, and of every byte read by the end.
        EXPECT_GE(run.callbacks, run.stats.bytesRead >> 20);
        EXPECT_EQ(run.lastProgress, run.stats.bytesRead);
    } else {
        EXPECT_EQ(run.callbacks, 0u);
    }
}

// Every way of running the engine gives what the model gives.
void CheckAllWays(const std::string& input, Random& random, std::string_view kernel) {
    // The model runs once for each input and serves six engine runs: files, stream and pipe, each
    // with and without a callback.
    const test::ScratchDir dir;
    const ReferenceResult model = test::ReferenceRecode(input);
    for (const Callback callback : {Callback::None, Callback::Counting}) {
        const char* const with = callback == Callback::None ? "without a callback" : "with a callback";
        {
            // Each run has a block of its own so that its trace ends with it; otherwise a failure
            // in a later run would carry the earlier runs' labels too.
            SCOPED_TRACE(std::string("RecodeFile ") + with);
            ExpectSameAsModel(model, test::RecodeThroughFiles(dir, input, callback, kernel), callback);
        }
        {
            SCOPED_TRACE(std::string("RecodeStream on files ") + with);
            ExpectSameAsModel(model, test::RecodeThroughStream(dir, input, callback, kernel), callback);
        }
        {
            SCOPED_TRACE(std::string("RecodeStream on a pipe ") + with);
            ExpectSameAsModel(model, test::RecodeThroughPipe(dir, input, callback, random, kernel), callback);
        }
    }
}

// A kind of text and how many inputs of it to try. generate is a plain function pointer, so the
// lambdas in the table must capture nothing.
struct GeneratedCase {
    const char* name;
    int inputs;
    std::string (*generate)(Random&);
};

// A number from 0 to bound - 1, so Below(r, 6000) can be 0 and an empty input can come up. The
// bound must be at least 1: with 0 the subtraction would wrap round to the largest size_t.
std::size_t Below(Random& random, std::size_t bound) {
    return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random);
}

// clang-format off
const GeneratedCase kGeneratedCases[] = {
    {"RandomBytes", 60, [](Random& r) { return test::RandomBytes(r, Below(r, 6000)); }},
    {"LineEndHeavy", 60, [](Random& r) { return test::LineEndHeavyMix(r, Below(r, 6000), false); }},
    {"LineEndHeavyWithEofMarks", 60, [](Random& r) { return test::LineEndHeavyMix(r, Below(r, 20000), true); }},
    {"LinesAround255", 40, [](Random& r) { return test::Lines(r, 30, 250, 260); }},
    {"LinesAround16", 30, [](Random& r) { return test::Lines(r, 200, 12, 20); }},
    {"LinesAround32", 30, [](Random& r) { return test::Lines(r, 200, 28, 36); }},
    {"LinesAround64", 30, [](Random& r) { return test::Lines(r, 100, 60, 68); }},
    {"ShortLines", 20, [](Random& r) { return test::Lines(r, 3000, 0, 3); }},
    {"MixedLengths", 20, [](Random& r) { return test::Lines(r, 300, 0, 400); }},
    {"LargerThanOnePiece", 3, [](Random& r) { return test::Lines(r, 40000, 0, 100); }},
};
// clang-format on

void PrintTo(const GeneratedCase& c, std::ostream* os) {
    *os << c.name;
}

// The parameter is a kind of text paired with a kernel's name, so each supported kernel goes
// through all ten kinds.
class Differential : public ::testing::TestWithParam<std::tuple<GeneratedCase, std::string_view>> {};

TEST_P(Differential, EngineMatchesTheModel) {
    const auto& [generated, kernel] = GetParam();
    for (int n = 0; n < generated.inputs; ++n) {
        // Seeds depend on n alone: 17, 7936, 15855 and so on. Each kernel therefore gets the same
        // inputs, and the seed in the trace is enough to make a failing one again.
        const auto seed = static_cast<std::uint64_t>(n) * 7919 + 17;
        SCOPED_TRACE("seed " + std::to_string(seed));
        Random random(seed);
        CheckAllWays(generated.generate(random), random, kernel);
        if (HasFailure()) {
            return; // one input's report is enough to go on
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Generated, Differential,
                         ::testing::Combine(::testing::ValuesIn(kGeneratedCases),
                                            ::testing::ValuesIn(SupportedKernels())),
                         [](const ::testing::TestParamInfo<Differential::ParamType>& p) {
                             // Both halves go into the name because GoogleTest wants it unique
                             // within the suite, and the same text comes back for each kernel.
                             return std::string(std::get<0>(p.param).name) + "_" +
                                    std::string(std::get<1>(p.param));
                         });

// The engine reads and writes in pieces of some power of two in size; these texts put what is hard
// to split on every seam from 4 KiB to 2 MiB at once, whatever the sizes are tuned to.
struct SeamCase {
    const char* name;
    // With -1, "\r\n" puts its CR at 4095 and its LF at 4096. With -257, a CR LF and 255 letters
    // fill the bytes up to the seam, and the closing CR is the first byte after it.
    std::ptrdiff_t offset; // where bytes go, from each seam
    std::string bytes;
};

void PrintTo(const SeamCase& c, std::ostream* os) {
    *os << c.name;
}

// Doubling from here to kLargestSeam gives ten seams, 4 KiB, 8 KiB and so on up to 2 MiB.
constexpr std::size_t kSmallestSeam = 4096;
constexpr std::size_t kLargestSeam = 2 * kMiB;

// Random short lines, no 0x1A.
std::string PlainishText(std::size_t size, std::uint64_t seed) {
    Random random(seed);
    std::string text;
    while (text.size() < size) {
        text += test::Lines(random, 1000, 0, 36);
    }
    // The loop stops at or past the size and this trims the excess, so the text may end in the
    // middle of a line or of a line end.
    text.resize(size);
    return text;
}

std::string TextWithSeams(const SeamCase& c) {
    // The extra MiB leaves ordinary text after the last seam, so what follows it is compared too.
    std::string text = PlainishText(kLargestSeam + kMiB, 99);
    for (std::size_t seam = kSmallestSeam; seam <= kLargestSeam; seam *= 2) {
        // As many bytes are replaced as are put in, so the text keeps its size and the later seams
        // stay where they are. The sum is signed because offsets may be negative. The longest
        // case, 600 bytes, is far shorter than the 4096 between the closest seams, so cases never
        // overlap.
        text.replace(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(seam) + c.offset), c.bytes.size(),
                     c.bytes);
    }
    return text;
}

class PieceSeams : public ::testing::TestWithParam<SeamCase> {};

TEST_P(PieceSeams, EngineMatchesTheModel) {
    const std::string input = TextWithSeams(GetParam());
    const test::ScratchDir dir;
    const ReferenceResult model = test::ReferenceRecode(input);
    for (const Callback callback : {Callback::None, Callback::Counting}) {
        SCOPED_TRACE(callback == Callback::None ? "without a callback" : "with a callback");
        ExpectSameAsModel(model, test::RecodeThroughFiles(dir, input, callback), callback);
        ExpectSameAsModel(model, test::RecodeThroughStream(dir, input, callback), callback);
    }
}

// These two lie on either side of the 255-byte line limit. They must stay above kSeamCases, which
// copies them while it is being initialised: objects in one file are initialised in the order they
// are defined.
const std::string k255(255, 'y');
const std::string k256(256, 'y');

// clang-format off
const SeamCase kSeamCases[] = {
    {"CrLastOfAPieceLfFirstOfTheNext", -1, "\r\n"},
    {"CrOnlyOnTheSeam", -1, "\rz"},
    {"CrCrLfOnTheSeam", -1, "\r\r\n"},
    {"CrLfLfOnTheSeam", -2, "\r\n\n"},
    {"CrFirstOfAPiece", -4, "abc\r\n"},
    {"EofMarkLastOfAPiece", -1, "\x1A"},
    {"EofMarkFirstOfAPiece", 0, "\x1A"},
    {"EofMarkAfterCrOnTheSeam", -1, "\r\x1A"},
    {"LongLineAcrossTheSeam", -300, std::string(600, 'w')},
    {"LineOf255EndingOnTheSeam", -257, "\r\n" + k255 + "\r\n"},
    {"LineOf256EndingOnTheSeam", -258, "\r\n" + k256 + "\r\n"},
    {"LineOf255StartingOnTheSeam", -2, "\r\n" + k255 + "\r\n"},
    {"CutLineWithItsCrOnTheSeam", -301, "\r\n" + std::string(299, 'v') + "\r\n"},
    {"TrailingSpacesBeforeTheSeam", -8, "abc     \r\n"},
    {"TrailingSpacesAcrossTheSeam", -3, "      \r\n"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Seams, PieceSeams, ::testing::ValuesIn(kSeamCases), test::ByCaseName());

// Files that end on or just after a seam, in the middle of a line end or of a line.
TEST(Differential, FilesEndingAtASeam) {
    const test::ScratchDir dir;
    for (const std::size_t seam : {std::size_t{1} << 16, std::size_t{1} << 18, std::size_t{1} << 20}) {
        for (const char* tail : {"\r", "\r\n", " \r", "  ", "xyz"}) {
            // One byte short of the seam, so the tail's first byte is the last before it. "\r"
            // ends the file exactly on the seam, "\r\n" leaves the LF alone beyond it, and "xyz"
            // ends two bytes past it.
            const std::string input = PlainishText(seam - 1, seam) + tail;
            SCOPED_TRACE("a file of " + std::to_string(input.size()) + " bytes");
            const ReferenceResult model = test::ReferenceRecode(input);
            ExpectSameAsModel(model, test::RecodeThroughFiles(dir, input, Callback::None), Callback::None);
            ExpectSameAsModel(model, test::RecodeThroughStream(dir, input, Callback::Counting),
                              Callback::Counting);
        }
    }
}

// A line of 100 MB is cut to 255 bytes; the text after it still comes through.
TEST(Differential, HandlesALineOf100MB) {
    constexpr off_t kLineBytes = 100'000'000;
    const test::ScratchDir dir;
    const std::string source = dir / "huge.txt";
    test::WriteFile(source, "\x90\xE9\xE1\xA3\xA6\xEB ");
    {
        // The rest of the line is a hole of zero bytes, so the file costs no disk space.
        const int fd = ::open(source.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, kLineBytes), 0);
        ASSERT_EQ(::pwrite(fd, "\r\n\xE0 \r\n", 6, kLineBytes), 6);
        ::close(fd);
    }
    RecodeStats stats;
    RecodeOptions options;
    options.stats = &stats;
    ASSERT_TRUE(RecodeFile(source, dir / "out.txt", options));
    // The first 7 bytes come from the text written at the start and 248 zeros fill the line up to
    // 255. In the second line the space before the CR LF is gone, while the one inside the first
    // line stays.
    const std::string expected = "\xCF\xF0\xE8\xE2\xE5\xF2 " + std::string(255 - 7, '\0') + "\r\n\xE7\r\n";
    EXPECT_TRUE(SameBytes(expected, test::ReadFile(dir / "out.txt")));
    // Two lines also means that the zero bytes did not end a line.
    EXPECT_EQ(stats.lines, 2u);
    EXPECT_EQ(stats.cutLines, 1u);
    EXPECT_EQ(stats.firstCutLine, 1u);
}

} // namespace
} // namespace kirlet
