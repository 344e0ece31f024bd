/*
 * Checks when a detected encoding is different enough from the expected one to warn about. Sample
 * text or fixed bytes go through Detect, and LooksForeign then judges the result against an
 * expected encoding. The answer must be no for plain ASCII, for an empty text and wherever the
 * expected encoding reads the bytes equally well. The last test fills in a Detection by hand, so
 * that it controls the percentages itself.
 */
#include "kirlet/detect.h"

#include <gtest/gtest.h>

#include <string>

#include "encoded_text.h"

namespace kirlet {
namespace {

using namespace std::string_literals;
using test::Bytes;
using test::Encoded;

const std::string kLetter =
    "Уважаемый Иван Петрович!\r\nНаправляем Вам отчёт о проделанной работе за май.\r\n";

Detection Detect(const std::string& bytes) {
    return DetectEncoding(Bytes(bytes));
}

TEST(LooksForeign, OtherEncodingsOfText) {
    for (const Encoding encoding : {Encoding::Cp866, Encoding::Windows1251, Encoding::Koi8R,
                                    Encoding::Iso8859_5, Encoding::MacCyrillic, Encoding::Utf8}) {
        EXPECT_TRUE(LooksForeign(Detect(Encoded(kLetter, encoding)), Encoding::Wp42))
            << EncodingName(encoding);
        EXPECT_FALSE(LooksForeign(Detect(Encoded(kLetter, encoding)), encoding)) << EncodingName(encoding);
    }
    // The other way round: a WP 4.2 text where Windows-1251 was expected.
    EXPECT_TRUE(LooksForeign(Detect(Encoded(kLetter, Encoding::Wp42)), Encoding::Windows1251));
}

// Short WP 4.2 files, and ones in capitals, are where a wrong warning would come from.
TEST(LooksForeign, NeverWp42ToItself) {
    for (const char* text :
         {"Акт", "ИТОГО", "Приказ № 5", "ОБЩИЕ ПОЛОЖЕНИЯ", "т.е.", "Ель", "ёж", "Я", "ЖУРНАЛ УЧЁТА",
          "КРИК: А, А-А-А, А-А-А-А-А-А, А-А-А-А-А-А-А-А, Х-Х-Х, И-И-И-И-И!",
          "СПРАВКА ДАНА ГР. ИВАНОВУ В ТОМ, ЧТО ОН РАБОТАЕТ В НАШЕЙ ОРГАНИЗАЦИИ"}) {
        const Detection detection = Detect(Encoded(text, Encoding::Wp42));
        // Only the warning is ruled out. The detector may still name another encoding for so short
        // a text, which is why the message prints its guess.
        EXPECT_FALSE(LooksForeign(detection, Encoding::Wp42))
            << text << ": taken for " << EncodingName(detection.encoding) << " ("
            << detection.ConfidenceNotIn(Encoding::Wp42) << "% not WP 4.2)";
    }
}

TEST(LooksForeign, NeverAscii) {
    for (const Encoding expected : {Encoding::Wp42, Encoding::Cp866, Encoding::Utf8, Encoding::Binary}) {
        EXPECT_FALSE(LooksForeign(Detect("Invoice 17, 3 items\r\n"), expected)) << EncodingName(expected);
        EXPECT_FALSE(LooksForeign(Detect(""), expected)) << EncodingName(expected);
    }
}

TEST(LooksForeign, BinaryToText) {
    // The s suffix keeps all eight bytes; without it the string would end at the first NUL, after
    // three.
    EXPECT_TRUE(LooksForeign(Detect("MZ\x90\0\x03\0\0\0"s), Encoding::Wp42));
    EXPECT_FALSE(LooksForeign(Detect("MZ\x90\0\x03\0\0\0"s), Encoding::Binary));
}

// Capitals read the same in CP866 and Mac Cyrillic: such a text is foreign to neither.
TEST(LooksForeign, NotToAnEncodingThatReadsTheSame) {
    const std::string capitals =
        Encoded("ПРОТОКОЛ ОБЩЕГО СОБРАНИЯ ТРУДОВОГО КОЛЛЕКТИВА\r\n", Encoding::Cp866);
    // The premise of the test: capitals are 0x80 to 0x9F in both encodings, so the bytes decode to
    // the same text.
    ASSERT_EQ(DecodeToUtf8(capitals, Encoding::Cp866), DecodeToUtf8(capitals, Encoding::MacCyrillic));
    const Detection detection = Detect(capitals);
    EXPECT_FALSE(LooksForeign(detection, Encoding::Cp866));
    EXPECT_FALSE(LooksForeign(detection, Encoding::MacCyrillic));
    EXPECT_TRUE(LooksForeign(detection, Encoding::Wp42));
    EXPECT_TRUE(LooksForeign(detection, Encoding::Koi8R));
}

// A guess from a few letters is no ground for a warning.
TEST(LooksForeign, NotOnAWeakGuess) {
    const Detection guess{Encoding::Windows1251, 40, {}};
    EXPECT_FALSE(LooksForeign(guess, Encoding::Wp42));
    Detection sure = guess;
    // Only this entry changes and the guess itself stays at 40, so the answer turns on how surely
    // the expected encoding is ruled out.
    sure.notIn[static_cast<std::size_t>(Encoding::Wp42)] = 99;
    EXPECT_TRUE(LooksForeign(sure, Encoding::Wp42));
}

} // namespace
} // namespace kirlet
