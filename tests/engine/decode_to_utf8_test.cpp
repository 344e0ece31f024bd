/*
 * Checks decoding to UTF-8 from each supported encoding, and that bytes which are no text in the
 * given encoding yield no value instead of a partial result. Known text is encoded by a test
 * helper and read back; hand-written bytes cover the rest.
 */
#include "kirlet/detect.h"

#include <gtest/gtest.h>

#include <string>

#include "encoded_text.h"

namespace kirlet {
namespace {

using namespace std::string_literals;
using test::Encoded;

const std::string kText = "Ёлки в Сокольниках, 31 декабря. Съешь же ещё этих мягких французских булок!\r\n";

TEST(DecodeToUtf8, ReadsEachEncodingBack) {
    for (const Encoding encoding : {Encoding::Wp42, Encoding::Cp866, Encoding::Windows1251, Encoding::Koi8R,
                                    Encoding::Iso8859_5, Encoding::MacCyrillic, Encoding::Utf8}) {
        EXPECT_EQ(DecodeToUtf8(Encoded(kText, encoding), encoding), kText) << EncodingName(encoding);
    }
    EXPECT_EQ(DecodeToUtf8("plain text\r\n", Encoding::Ascii), "plain text\r\n");
    EXPECT_EQ(DecodeToUtf8("", Encoding::Koi8R), "");
}

// The 1988 encoding reads as the program writes it: its letters by the table, every other byte as
// that byte is in Windows-1251.
TEST(DecodeToUtf8, Wp42AsTheProgramWritesIt) {
    EXPECT_EQ(DecodeToUtf8("\x80\x86\x87\xA0\xA1\xA7\xA8\xE0\xF8", Encoding::Wp42), "АЁЖЯаёжзя");
    // 0xC0 is outside the table and stays the Windows-1251 А, the same letter 0x80 gives, so two
    // source bytes can decode alike.
    EXPECT_EQ(DecodeToUtf8("\xC0\xB9\xFF", Encoding::Wp42), "А№я");
}

TEST(DecodeToUtf8, NothingForBytesThatAreNoText) {
    EXPECT_EQ(DecodeToUtf8("caf\xC3", Encoding::Utf8), std::nullopt) << "cut sequence";
    // The second 0xD0 is another lead byte where a continuation byte is due.
    EXPECT_EQ(DecodeToUtf8("\xD0\xD0", Encoding::Utf8), std::nullopt);
    EXPECT_EQ(DecodeToUtf8("abc\x98", Encoding::Windows1251), std::nullopt) << "0x98 is no character";
    EXPECT_EQ(DecodeToUtf8("abc\xE9", Encoding::Ascii), std::nullopt);
    EXPECT_EQ(DecodeToUtf8("anything", Encoding::Binary), std::nullopt);
}

TEST(DecodeToUtf8, EveryByteOfTheSingleByteEncodings) {
    std::string all;
    for (unsigned b = 1; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    // Windows-1251 is left out because its 0x98 is no character; in Wp42 that byte is a letter.
    for (const Encoding encoding :
         {Encoding::Wp42, Encoding::Cp866, Encoding::Koi8R, Encoding::Iso8859_5, Encoding::MacCyrillic}) {
        const std::optional<std::string> text = DecodeToUtf8(all, encoding);
        ASSERT_TRUE(text) << EncodingName(encoding);
        // Decoding the result again proves it is well-formed UTF-8, not that each character is the
        // right one.
        EXPECT_EQ(DecodeToUtf8(*text, Encoding::Utf8), *text) << EncodingName(encoding);
    }
    // The s suffix keeps the NUL as a one-byte string.
    EXPECT_EQ(DecodeToUtf8("\0"s, Encoding::Cp866), "\0"s);
}

} // namespace
} // namespace kirlet
