// Every kernel the processor runs does the same as the scalar one and as the byte-at-a-time model:
// classifying blocks, translating, widening to UTF-8, and converting lines in every output form.
#include "kernel_runs.h"
#include "model_forms.h"
#include "reference_recoder.h"
#include "text_generators.h"
#include "wp42_letters.h"

#include "kirlet/code_table.h"

#include <gtest/gtest.h>

#include <random>

namespace kirlet::detail {
namespace {

// Each test runs once for every kernel in the list given at the end of the file. wp42 is the
// translation most tests use; the tests with other tables build their own.
class Kernels : public ::testing::TestWithParam<const Kernel*> {
protected:
    const Kernel& kernel() const { return *GetParam(); }
    const Kernel& scalar() const { return kScalarKernel; }
    const Translation wp42{Wp42Letters()};
};

// The values go 13, 180, 91 and so on, wrapping at 256. The extra 2 * kOverrun bytes let a kernel
// read past the end of the run it is given.
std::vector<std::uint8_t> EveryByteValue(std::size_t size) {
    std::vector<std::uint8_t> bytes(size + 2 * kOverrun);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 167 + 13); // 167 is odd: any 256 in a row hold every value
    }
    return bytes;
}

TEST_P(Kernels, ClassifyFindsTheBytesThatShapeLines) {
    test::Random random(3);
    // The last three are CR, space and the end mark with the top bit set: 0x8D is 0x0D + 0x80. A
    // kernel that compared only the low seven bits would take them for the real ones.
    const std::uint8_t kShaping[] = {
        kCarriageReturn, kLineFeed, kSpace, kEndOfFileMark, 'a', 0x8D, 0xA0, 0x9A};
    std::vector<std::uint8_t> block(64);
    for (int n = 0; n < 20000; ++n) {
        for (auto& b : block) {
            // Even blocks are crowded with the shaping bytes and their lookalikes; odd ones take
            // any byte value.
            b = n % 2 == 0 ? kShaping[random() % std::size(kShaping)] : static_cast<std::uint8_t>(random());
        }
        // Built one byte at a time, with bit i standing for byte i: a line feed at index 3 alone
        // gives an lf mask of 8.
        BlockMasks expected;
        for (unsigned i = 0; i < 64; ++i) {
            const std::uint64_t bit = std::uint64_t{1} << i;
            expected.cr |= block[i] == 0x0D ? bit : 0;
            expected.lf |= block[i] == 0x0A ? bit : 0;
            expected.space |= block[i] == 0x20 ? bit : 0;
            expected.eof |= block[i] == 0x1A ? bit : 0;
        }
        ASSERT_EQ(kernel().classify(block.data()), expected) << "block " << n;
    }
}

// Every byte value, at every alignment and every length up to 100, and a long run.
TEST_P(Kernels, TranslatesEveryByteAtEveryOffsetAndLength) {
    const std::vector<std::uint8_t> source = EveryByteValue(4096);
    for (std::size_t offset = 0; offset < 64; ++offset) {
        for (std::size_t length = 0; length <= 101; ++length) {
            // The last round, 101, stands for the long run of 4000 bytes.
            const std::size_t n = length <= 100 ? length : 4000;
            // The filler shows whether anything before the run was touched. Behind the run there
            // is spare room that is not checked, since a kernel may write beyond n there.
            std::vector<std::uint8_t> out(offset + n + 2 * kOverrun, 0x5A);
            kernel().translate(wp42, out.data() + offset, source.data() + offset, n);
            for (std::size_t i = 0; i < offset; ++i) {
                ASSERT_EQ(out[i], 0x5A) << "wrote before the run; offset " << offset << ", length " << n;
            }
            for (std::size_t i = offset; i < offset + n; ++i) {
                ASSERT_EQ(out[i], test::ExpectedTranslation(source[i]))
                    << "byte " << int{source[i]} << "; offset " << offset << ", length " << n;
            }
        }
    }
}

// The kernels take any table that leaves the line-shaping bytes alone: a scattered one, and one that
// changes nothing.
TEST_P(Kernels, TranslatesThroughOtherTables) {
    std::mt19937_64 random(7);
    CodeTableArray scattered{};
    // Every third entry from 1 on, so changed and unchanged bytes lie mixed. The condition is
    // needed: 10 and 13, LF and CR, are both in that sequence.
    for (unsigned c = 1; c < 256; c += 3) {
        if (c != 0x0D && c != 0x0A && c != 0x20 && c != 0x1A) {
            // The lowest bit is set so that the entry is never 0, which would leave the byte
            // unchanged.
            scattered[c] = static_cast<std::uint8_t>(random() | 1);
        }
    }
    for (const CodeTableArray& table : {scattered, CodeTableArray{}}) {
        const Translation translation(table);
        const std::vector<std::uint8_t> source = EveryByteValue(5000);
        std::vector<std::uint8_t> out(source.size());
        kernel().translate(translation, out.data(), source.data(), 5000);
        for (std::size_t i = 0; i < 5000; ++i) {
            ASSERT_EQ(out[i], TranslateByte(table, source[i])) << "at " << i;
        }
    }
}

// Goes in two steps, first through the table to Windows-1251 and then to UTF-8, so the expected
// text does not depend on any kernel's widening.
std::string Utf8OfSource(const Translation& t, const std::uint8_t* src, std::size_t n) {
    std::string windows1251;
    for (std::size_t i = 0; i < n; ++i) {
        windows1251 += static_cast<char>(t.map[src[i]]);
    }
    return test::Windows1251ToUtf8(windows1251);
}

// Widening writes what iconv makes of the translated bytes: for every byte value at every offset and
// length, for runs of ASCII with a letter here and there, and for the one three-byte form (№).
TEST_P(Kernels, WidensToWhatIconvWrites) {
    const std::vector<std::uint8_t> everyValue = EveryByteValue(4096);
    test::Random random(9);
    std::vector<std::uint8_t> mostlyAscii(4096 + 2 * kOverrun);
    for (auto& b : mostlyAscii) {
        // About one byte in 16 comes from the upper half, so runs of ASCII of many lengths are
        // broken by single letters.
        b = random() % 16 == 0 ? static_cast<std::uint8_t>(0x80 + random() % 128)
                               : static_cast<std::uint8_t>('a');
    }
    const std::vector<std::uint8_t>* const sources[] = {&everyValue, &mostlyAscii};
    for (const std::vector<std::uint8_t>* source : sources) {
        for (std::size_t offset = 0; offset < 64; ++offset) {
            for (std::size_t length = 0; length <= 101; ++length) {
                const std::size_t n = length <= 100 ? length : 4000;
                // Room for three bytes from every source byte, the longest form, and for what a
                // kernel writes beyond its end.
                std::vector<std::uint8_t> out(3 * n + 2 * kOverrun);
                const std::uint8_t* end = kernel().widen(wp42, out.data(), source->data() + offset, n);
                // The length comes from the pointer widen returns, so a wrong end fails even when
                // the bytes before it are right.
                const std::string actual(reinterpret_cast<const char*>(out.data()),
                                         static_cast<std::size_t>(end - out.data()));
                ASSERT_EQ(actual, Utf8OfSource(wp42, source->data() + offset, n))
                    << "offset " << offset << ", length " << n;
            }
        }
    }
}

// A text with a bit of everything the line rules care about, and no 0x1A.
std::string EveryKindOfLine() {
    // The long lines lie on both sides of 255 bytes, with and without trailing spaces: 254 letters
    // and two spaces are 256 bytes before the spaces are dropped. There is also a line of nothing
    // but 270 spaces. The text ends in two spaces without a line end, so finishing the last line
    // is tested too.
    std::string text = "\x90\xE9\xE1\xA3\xA6\xEB\r\nplain\r\n\r\n  spaces   \r\nCR only\rCR CR LF\r\r\n";
    text += "LF after CR LF\r\n\nLF\ninside\r\n\xB9 \xB9\xB9\r\n";
    text += std::string(255, 'a') + "\r\n" + std::string(256, 'b') + "\r\n";
    text += std::string(300, 'c') + "\r\n\n" + std::string(254, 'd') + "  \r\n";
    text += std::string(250, 'e') + std::string(20, ' ') + "\r" + std::string(270, ' ') + "\r\n";
    text += "tab\t\r\n\r\rlast line without an end  ";
    return text;
}

// One way of writing the output: UTF-8 or Windows-1251, and LF or CR LF.
struct Form {
    bool utf8;
    bool lf;
};
constexpr Form kForms[] = {{false, false}, {true, false}, {false, true}, {true, true}};

::testing::AssertionResult AsTheModelSays(std::string_view text, const test::KernelRun& run, Form form) {
    // The model works on the whole text at once and gives one form; InForm turns its output into
    // the form the kernel was asked for.
    const test::ReferenceResult model = test::ReferenceRecode(text, test::LineEndRule::CrOnly);
    const std::string expected = test::InForm(model.output, form.utf8, form.lf);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> cuts;
    // Turned into pairs of line and length, the shape in which the model keeps its cuts, so that
    // the two lists compare directly.
    for (const CutLine& cut : run.cuts) {
        cuts.emplace_back(cut.line, cut.length);
    }
    const char* name =
        form.utf8 ? (form.lf ? "UTF-8, LF" : "UTF-8, CR LF") : (form.lf ? "1251, LF" : "1251, CR LF");
    if (run.output != expected) {
        std::size_t at = 0;
        // Stops at the first difference, or at the end of the shorter text when one is the
        // beginning of the other.
        while (at < expected.size() && at < run.output.size() && expected[at] == run.output[at]) {
            ++at;
        }
        return ::testing::AssertionFailure() << name << ": texts of " << run.output.size() << " and "
                                             << expected.size() << " bytes (model) part at byte " << at;
    }
    // Reached only with equal texts: the counts can still be wrong when the output is right.
    if (run.lines != model.lines || run.cutLines != model.cutLines ||
        run.firstCutLine != model.firstCutLine || cuts != model.cuts) {
        return ::testing::AssertionFailure()
               << name << ": lines " << run.lines << "/" << model.lines << ", cut " << run.cutLines << "/"
               << model.cutLines << ", first cut " << run.firstCutLine << "/" << model.firstCutLine;
    }
    return ::testing::AssertionSuccess();
}

TEST_P(Kernels, ConvertLinesGivesTheSameTextForEveryCutIntoTwoPieces) {
    const std::string text = EveryKindOfLine();
    for (const Form form : kForms) {
        // Both ends are included, so the first or the second piece is also tried empty. Every pair
        // of neighbouring bytes, such as a CR and its LF, is parted once.
        for (std::size_t cut = 0; cut <= text.size(); ++cut) {
            ASSERT_TRUE(
                AsTheModelSays(text, test::RunKernel(kernel(), wp42, text, {cut}, form.utf8, form.lf), form))
                << "cut at " << cut;
        }
    }
}

TEST_P(Kernels, ConvertLinesGivesTheSameTextFedByteByByte) {
    const std::string text = EveryKindOfLine();
    std::vector<std::size_t> cuts;
    // With a cut after each byte but the last, every piece is one byte long, and whatever a kernel
    // has to remember must pass through LineState.
    for (std::size_t cut = 1; cut < text.size(); ++cut) {
        cuts.push_back(cut);
    }
    for (const Form form : kForms) {
        EXPECT_TRUE(
            AsTheModelSays(text, test::RunKernel(kernel(), wp42, text, cuts, form.utf8, form.lf), form));
    }
}

// Generated texts of every kind, cut into random pieces, against the model and the scalar kernel.
TEST_P(Kernels, ConvertLinesMatchesTheModelOnGeneratedTexts) {
    // A fixed seed, so a failing text number means the same text on the next run.
    test::Random random(11);
    for (int n = 0; n < 120; ++n) {
        std::string text;
        // The remainder picks the kind of text here and the form further down, so text 2 is random
        // bytes written as Windows-1251 with LF. Within the first kind, texts 0, 8, 16 and so on
        // have short lines and the others lines of up to 300.
        switch (n % 4) {
        case 0:
            text = test::Lines(random, 600, 0, n % 8 == 0 ? 40 : 300);
            break;
        case 1:
            text = test::LineEndHeavyMix(random, 6000, n % 3 == 0);
            break;
        case 2:
            text = test::RandomBytes(random, 6000);
            break;
        default:
            text = test::Lines(random, 3000, 0, 3);
            break;
        }
        std::vector<std::size_t> cuts;
        // Each step is at least 1, which keeps the cuts ascending as RunKernel needs, and at most
        // 3000, so the pieces stay well below its largest size.
        for (std::size_t at = random() % 3000; at < text.size(); at += 1 + random() % 3000) {
            cuts.push_back(at);
        }
        const Form form = kForms[n % 4];
        const test::KernelRun run = test::RunKernel(kernel(), wp42, text, cuts, form.utf8, form.lf);
        ASSERT_TRUE(AsTheModelSays(text, run, form)) << "text " << n;
        // The scalar kernel gets the text without cuts, so equal outputs also show that the places
        // of the cuts do not matter.
        const test::KernelRun reference = test::RunKernel(scalar(), wp42, text, {}, form.utf8, form.lf);
        ASSERT_EQ(run.output, reference.output) << "text " << n;
    }
}

// A table that changes ASCII letters into Cyrillic takes the kernels off their ASCII shortcuts: the
// lines they make of it, in every form, are the scalar kernel's. (Its entry for NUL is ignored, as
// every table's is: the widening pads with NULs.)
TEST_P(Kernels, ConvertLinesThroughATableThatChangesAscii) {
    // The 26 small letters become 0xE0 to 0xF9; 'c', for one, becomes 0xE2. Entries left at 0
    // change nothing.
    CodeTableArray table{};
    table[0x00] = 0xC0;
    for (unsigned c = 'a'; c <= 'z'; ++c) {
        table[c] = static_cast<std::uint8_t>(0xE0 + (c - 'a'));
    }
    const Translation changed(table);
    test::Random random(13);
    for (int n = 0; n < 40; ++n) {
        // Mostly ASCII letters, with spaces, line ends of every kind and a letter of the upper half.
        std::string text;
        while (text.size() < 6000) {
            // Of 100 picks, 85 give a letter, 7 one to three spaces, 4 a CR LF, 2 a lone CR and 2
            // a byte of the upper half.
            const auto pick = static_cast<unsigned>(random() % 100);
            text += pick < 85   ? std::string(1, static_cast<char>('a' + random() % 26))
                    : pick < 92 ? std::string(1 + random() % 3, ' ')
                    : pick < 96 ? std::string("\r\n")
                    : pick < 98 ? std::string("\r")
                                : std::string(1, static_cast<char>(0x80 + random() % 128));
        }
        const Form form = kForms[n % 4];
        std::vector<std::size_t> cuts;
        for (std::size_t at = random() % 3000; at < text.size(); at += 1 + random() % 3000) {
            cuts.push_back(at);
        }
        const test::KernelRun run = test::RunKernel(kernel(), changed, text, cuts, form.utf8, form.lf);
        // ReferenceRecode takes no table, so here the scalar kernel, fed without cuts, is what the
        // others are measured against.
        const test::KernelRun reference = test::RunKernel(scalar(), changed, text, {}, form.utf8, form.lf);
        ASSERT_EQ(run.output, reference.output) << "text " << n;
    }
}

// The list is drawn up when the tests run, so the number of cases depends on the processor. Each
// case bears its kernel's name.
INSTANTIATE_TEST_SUITE_P(Supported, Kernels, ::testing::ValuesIn(test::SupportedKernelList()),
                         [](const ::testing::TestParamInfo<const Kernel*>& p) {
                             return std::string(p.param->name);
                         });

} // namespace
} // namespace kirlet::detail
