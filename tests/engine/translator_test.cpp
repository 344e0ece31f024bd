// The vector kernels of the translator give what the table says, byte for byte.
#include "kirlet/code_table.h"
#include "translator.h"
#include "wp42_letters.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

namespace kirlet::detail {
namespace {

// Asks the processor directly, so that the kernel a Translator reports is checked against
// something other than its own choice. Outside x86 the scalar kernel alone counts as available.
bool ProcessorRuns(TranslateKernel kernel) {
#if defined(__x86_64__) || defined(__i386__)
    switch (kernel) {
    case TranslateKernel::Avx2:
        return __builtin_cpu_supports("avx2");
    case TranslateKernel::Sse2:
        return __builtin_cpu_supports("sse2");
    case TranslateKernel::Scalar:
        return true;
    }
    return false;
#else
    return kernel == TranslateKernel::Scalar;
#endif
}

const char* Name(TranslateKernel kernel) {
    switch (kernel) {
    case TranslateKernel::Scalar:
        return "Scalar";
    case TranslateKernel::Sse2:
        return "Sse2";
    case TranslateKernel::Avx2:
        return "Avx2";
    }
    return "?";
}

} // namespace

// For readable test names and messages; found by argument-dependent lookup.
static void PrintTo(TranslateKernel kernel, std::ostream* os) {
    *os << Name(kernel);
}

namespace {

// The parameter is the kernel asked for, so each TEST_P below runs once for each kernel listed at
// the end.
class TranslatorKernel : public ::testing::TestWithParam<TranslateKernel> {};

TEST_P(TranslatorKernel, RunsWhereTheProcessorHasItElseFallsBackToScalar) {
    const Translator translator(CodeTable, GetParam());
    // A refused request must end at Scalar, not at the next best kernel: Avx2 on a processor with
    // SSE2 alone is expected to give Scalar.
    EXPECT_EQ(translator.kernel(), ProcessorRuns(GetParam()) ? GetParam() : TranslateKernel::Scalar);
}

// Every byte value, at every alignment and every length up to 100, and in place.
TEST_P(TranslatorKernel, TranslatesEveryByteAtEveryOffsetAndLength) {
    const Translator translator(CodeTable, GetParam());
    // The furthest run starts at 31 and is 256 long, so it ends at 287, well inside the 512. The
    // kOverrun bytes on top leave room beyond a run, and the checks below look at the bytes before
    // and within the run, not at those after it.
    std::vector<std::uint8_t> source(512 + Translator::kOverrun);
    for (std::size_t i = 0; i < source.size(); ++i) {
        source[i] = static_cast<std::uint8_t>(i * 167 + 13); // 167 is odd: any 256 in a row hold every value
    }
    constexpr std::uint8_t kUntouched = 0x5A;
    // Offsets 0 to 31 put the start at each position within a 32-byte block, the width of an AVX2
    // register.
    for (std::size_t offset = 0; offset < 32; ++offset) {
        for (std::size_t step = 0; step <= 101; ++step) {
            // Steps 0 to 100 are lengths themselves, the empty run included; step 101 stands for
            // 256, the length at which a run holds each byte value.
            const std::size_t length = step <= 100 ? step : 256;
            std::vector<std::uint8_t> out(offset + length + Translator::kOverrun, kUntouched);
            translator.Copy(out.data() + offset, source.data() + offset, length);
            // A fresh copy each time, because translating in place overwrites its input; source
            // stays unchanged for working out the expected bytes.
            std::vector<std::uint8_t> inPlace(source);
            translator.Copy(inPlace.data() + offset, inPlace.data() + offset, length);
            for (std::size_t i = 0; i < offset; ++i) {
                ASSERT_EQ(out[i], kUntouched)
                    << "wrote before the run; offset " << offset << ", length " << length;
            }
            for (std::size_t i = offset; i < offset + length; ++i) {
                // Expected bytes come from the chart's ranges, not from CodeTable, so a wrong
                // table entry fails too. CodeTable must be built by now: from an empty one 0x80
                // would stay 0x80 where 0xC0 is expected.
                const std::uint8_t expected = test::ExpectedTranslation(source[i]);
                ASSERT_EQ(out[i], expected)
                    << "byte " << int{source[i]} << "; offset " << offset << ", length " << length;
                ASSERT_EQ(inPlace[i], expected) << "in place; offset " << offset << ", length " << length;
            }
        }
    }
}

TEST_P(TranslatorKernel, TranslatesLongRandomRuns) {
    const Translator translator(CodeTable, GetParam());
    // Fixed seeds make a failure repeatable; Scalar and Sse2 get the same bytes, Avx2 a different
    // sequence.
    std::mt19937_64 random(GetParam() == TranslateKernel::Avx2 ? 2 : 1);
    // Divided into 32-byte blocks, these lengths leave 31, 0 and 3 bytes over, so long runs end
    // both on a block boundary and off it.
    for (const std::size_t length : {std::size_t{4095}, std::size_t{65536}, std::size_t{1000003}}) {
        std::vector<std::uint8_t> source(length + Translator::kOverrun);
        for (auto& byte : source) {
            byte = static_cast<std::uint8_t>(random());
        }
        std::vector<std::uint8_t> out(length + Translator::kOverrun);
        translator.Copy(out.data(), source.data(), length);
        for (std::size_t i = 0; i < length; ++i) {
            ASSERT_EQ(out[i], test::ExpectedTranslation(source[i])) << "at " << i << " of " << length;
        }
    }
}

// The translator takes any table: one with many scattered entries, and one that changes nothing.
TEST_P(TranslatorKernel, TranslatesThroughOtherTables) {
    std::mt19937_64 random(7);
    CodeTableArray scattered{};
    for (unsigned c = 1; c < 256; c += 3) {
        // A zero entry means that the byte stays as it is; setting the lowest bit keeps each of
        // the 85 chosen entries (1, 4, up to 253) nonzero, so that it really is a translation.
        scattered[c] = static_cast<std::uint8_t>(random() | 1);
    }
    const CodeTableArray empty{};
    for (const CodeTableArray* table : std::array<const CodeTableArray*, 2>{&scattered, &empty}) {
        const Translator translator(*table, GetParam());
        std::vector<std::uint8_t> source(5000 + Translator::kOverrun);
        for (auto& byte : source) {
            byte = static_cast<std::uint8_t>(random());
        }
        std::vector<std::uint8_t> out(source.size());
        translator.Copy(out.data(), source.data(), 5000);
        for (std::size_t i = 0; i < 5000; ++i) {
            // These tables have no chart to compare with, so the single-byte TranslateByte gives
            // the expected value.
            ASSERT_EQ(out[i], TranslateByte(*table, source[i])) << "at " << i;
        }
    }
}

// GoogleTest accepts only letters, digits and underscores in these suffixes, so a kernel added
// here needs its own case in Name; the "?" it falls back to would be refused.
INSTANTIATE_TEST_SUITE_P(Kernels, TranslatorKernel,
                         ::testing::Values(TranslateKernel::Scalar, TranslateKernel::Sse2,
                                           TranslateKernel::Avx2),
                         [](const ::testing::TestParamInfo<TranslateKernel>& p) { return Name(p.param); });

} // namespace
} // namespace kirlet::detail
