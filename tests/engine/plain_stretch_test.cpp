// The vector converters of plain stretches agree with the scalar one.
#include "case_names.h"
#include "kirlet/code_table.h"
#include "plain_lines.h"
#include "text_generators.h"
#include "translator.h"
#include "wp42_letters.h"

#include <gtest/gtest.h>

#include <vector>

namespace kirlet::detail {
namespace {

constexpr std::size_t kReadSlack = 64;

struct StretchResult {
    std::size_t bytes = 0;
    std::uint64_t lines = 0;
    std::vector<std::uint8_t> out;
};

// The text sits in a buffer of its own, followed by bytes that would make a false line end if
// they were taken for text: a LF right after the end, then CRs and spaces.
StretchResult Convert(ConvertPlainStretchFn convert, const Translator& translator, const std::string& text) {
    std::vector<std::uint8_t> input(text.begin(), text.end());
    input.push_back('\n');
    for (std::size_t i = 1; i < kReadSlack; ++i) {
        input.push_back(i % 2 == 0 ? '\r' : ' ');
    }
    StretchResult result;
    result.out.assign(kStretchRoom + 64, 0);
    const PlainStretch stretch =
        convert(translator, input.data(), input.data() + text.size(), result.out.data());
    result.bytes = static_cast<std::size_t>(stretch.end - input.data());
    result.lines = stretch.lines;
    result.out.resize(result.bytes);
    return result;
}

struct Converter {
    const char* name;
    TranslateKernel kernel;
    ConvertPlainStretchFn convert;
    bool (*available)();
};

bool Always() {
    return true;
}

#if defined(__x86_64__) || defined(__i386__)
bool HasAvx2() {
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
}

const Converter kVectorConverters[] = {
    {"Sse2", TranslateKernel::Sse2, ConvertPlainStretchSse2, Always},
    {"Avx2", TranslateKernel::Avx2, ConvertPlainStretchAvx2, HasAvx2},
};
#else
const Converter kVectorConverters[] = {
    {"Sse2", TranslateKernel::Sse2, ConvertPlainStretchSse2, Always},
};
#endif

void PrintTo(const Converter& c, std::ostream* os) {
    *os << c.name;
}

class PlainStretchConverter : public ::testing::TestWithParam<Converter> {};

TEST_P(PlainStretchConverter, AgreesWithTheScalarOne) {
    if (!GetParam().available()) {
        GTEST_SKIP() << "this processor lacks " << GetParam().name;
    }
    const Translator scalar(CodeTable, TranslateKernel::Scalar);
    const Translator vector(CodeTable, GetParam().kernel);
    test::Random random(5);
    for (int n = 0; n < 3000; ++n) {
        // Mostly plain lines, around the lengths where vectors and the 255-byte limit split them.
        const std::size_t longest = std::size_t{1} << (2 + n % 8);
        std::string text = test::Lines(random, 1 + random() % 40, 0, std::min<std::size_t>(longest, 300));
        text.resize(random() % (text.size() + 1));
        SCOPED_TRACE("text " + std::to_string(n) + " of " + std::to_string(text.size()) + " bytes");

        const StretchResult expected = Convert(ConvertPlainStretchScalar, scalar, text);
        const StretchResult actual = Convert(GetParam().convert, vector, text);
        ASSERT_EQ(actual.bytes, expected.bytes);
        ASSERT_EQ(actual.lines, expected.lines);
        ASSERT_EQ(actual.out, expected.out);
        for (std::size_t i = 0; i < expected.bytes; ++i) {
            ASSERT_EQ(expected.out[i], test::ExpectedTranslation(static_cast<std::uint8_t>(text[i])))
                << "at " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, PlainStretchConverter, ::testing::ValuesIn(kVectorConverters),
                         test::ByCaseName());

} // namespace
} // namespace kirlet::detail
