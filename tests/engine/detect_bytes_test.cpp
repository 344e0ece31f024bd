// What the detector decides by the bytes alone: no text, ASCII, UTF-8, binary; and that it reads
// only the start of a text.
#include "kirlet/detect.h"

#include <gtest/gtest.h>

#include <string>

#include "case_names.h"
#include "encoded_text.h"

namespace kirlet {
namespace {

using namespace std::string_literals;
using test::Bytes;
using test::Encoded;

struct ByBytes {
    std::string name;
    std::string bytes;
    Encoding expected;
};

void PrintTo(const ByBytes& c, std::ostream* os) {
    *os << c.name;
}

class DetectByBytes : public ::testing::TestWithParam<ByBytes> {};

TEST_P(DetectByBytes, Decides) {
    const Detection detection = DetectEncoding(Bytes(GetParam().bytes));
    EXPECT_EQ(EncodingName(detection.encoding), EncodingName(GetParam().expected))
        << detection.confidence << "%";
}

const std::string kRussian = "Отчёт о работе вычислительного центра за третий квартал.\r\n";

INSTANTIATE_TEST_SUITE_P(
    Texts, DetectByBytes,
    ::testing::Values(
        ByBytes{"Empty", "", Encoding::Ascii},
        ByBytes{"Ascii", "Report for the third quarter.\r\n", Encoding::Ascii},
        ByBytes{"AsciiWithDosControls",
                "\x1b@\x1b"
                "E Title\x1b"
                "F\r\n\tpage 1\f\r\nend\r\n\x1a",
                Encoding::Ascii},
        ByBytes{"Utf8", kRussian, Encoding::Utf8},
        ByBytes{"Utf8WithBom", "\xEF\xBB\xBF" + kRussian, Encoding::Utf8},
        ByBytes{"Utf8OneLetter", "caf\xC3\xA9", Encoding::Utf8},
        // A BOM decides even when what follows is not well formed.
        ByBytes{"BomBeforeWindows1251", "\xEF\xBB\xBF" + Encoded(kRussian, Encoding::Windows1251),
                Encoding::Utf8},
        ByBytes{"Windows1251IsNotUtf8", Encoded(kRussian, Encoding::Windows1251), Encoding::Windows1251},
        ByBytes{"Utf8CutByTheEndOfTheBytes", kRussian + "\xD0", Encoding::Utf8},
        // DOS texts: printer codes, form feeds, backspaces for underlining, the end mark, NUL padding.
        ByBytes{"Cp866WithPrinterCodes",
                "\x1b@\x1b"
                "E" +
                    Encoded(kRussian, Encoding::Cp866) +
                    "\x1b"
                    "F\f",
                Encoding::Cp866},
        ByBytes{"Wp42Underlined",
                Encoded("Итог", Encoding::Wp42) + "\b\b\b\b____ " + Encoded(kRussian, Encoding::Wp42),
                Encoding::Wp42},
        ByBytes{"Wp42WithEndMarkAndJunk", Encoded(kRussian, Encoding::Wp42) + "\x1a\x00\x07\xFF\x00junk"s,
                Encoding::Wp42},
        ByBytes{"Wp42PaddedWithNuls", Encoded(kRussian, Encoding::Wp42) + std::string(100, '\0'),
                Encoding::Wp42},
        // No text: NULs inside, a file of NULs, signatures, too many control bytes.
        ByBytes{"NulInside", "abc\0def"s, Encoding::Binary},
        ByBytes{"Nuls", std::string(4096, '\0'), Encoding::Binary},
        ByBytes{"Png", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10"s, Encoding::Binary},
        ByBytes{"Elf",
                "\x7f"
                "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x02\0>\0"s,
                Encoding::Binary},
        ByBytes{"Zip", "PK\x03\x04\x14\0\x08\0\x08\0"s, Encoding::Binary},
        ByBytes{"Controls", "\x01\x02\x03\x04\x05\x06\x10\x11\x12\x13\x14\x15\x16\x17", Encoding::Binary},
        ByBytes{"Utf16", "\xFF\xFE\x1f\x04\x40\x04\x38\x04"s, Encoding::Binary}),
    test::ByCaseName{});

// Names of files from DOS and Windows disks, as the window shows them when they are not UTF-8.
INSTANTIATE_TEST_SUITE_P(
    FileNames, DetectByBytes,
    ::testing::Values(
        ByBytes{"Cp866", "\x8f\xe0\xa8\xa2\xa5\xe2.txt", Encoding::Cp866},
        ByBytes{"Cp866Report", Encoded("Отчёт за 1998 год.doc", Encoding::Cp866), Encoding::Cp866},
        ByBytes{"Cp866Letter", Encoded("письмо директору.txt", Encoding::Cp866), Encoding::Cp866},
        ByBytes{"Windows1251", Encoded("Привет.txt", Encoding::Windows1251), Encoding::Windows1251},
        ByBytes{"Windows1251Report", Encoded("Отчёт за 1998 год.doc", Encoding::Windows1251),
                Encoding::Windows1251},
        ByBytes{"Koi8R", Encoded("отчёт за 1998 год.txt", Encoding::Koi8R), Encoding::Koi8R}),
    test::ByCaseName{});

// Overlong forms, surrogates, code points past U+10FFFF, lone continuation bytes and leads that
// no well-formed text has are not UTF-8; four-byte sequences are.
TEST(DetectEncoding, TellsWellFormedUtf8) {
    for (const std::string bytes : {"a\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "ab\x80",
                                    "\xF5\x80\x80\x80", "\xC2\xA9\xC2"}) {
        EXPECT_NE(DetectEncoding(Bytes(bytes + " \xC2\xA9")).encoding, Encoding::Utf8) << bytes;
        EXPECT_EQ(DecodeToUtf8(bytes, Encoding::Utf8), std::nullopt) << bytes;
    }
    for (const std::string bytes : {"\xF0\x9F\x98\x80", "\xE2\x80\x94", "\xEF\xBF\xBD", "\xF4\x8F\xBF\xBF"}) {
        EXPECT_EQ(DetectEncoding(Bytes(bytes)).encoding, Encoding::Utf8) << bytes;
        EXPECT_EQ(DecodeToUtf8(bytes, Encoding::Utf8), bytes);
    }
}

TEST(DetectEncoding, DecidesByBytesAloneForSure) {
    for (const std::string& bytes : {""s, "plain"s, "\xEF\xBB\xBF"s, "abc\0"s + "def"s, kRussian}) {
        const Detection detection = DetectEncoding(Bytes(bytes));
        EXPECT_EQ(detection.confidence, 100) << EncodingName(detection.encoding);
    }
}

// A few well-formed sequences could be chance in an 8-bit text: CP866's small letters р-я and а-п
// make three-byte ones.
TEST(DetectEncoding, IsLessSureOfUtf8FromFewSequences) {
    const std::string word = Encoded("цветов", Encoding::Cp866);
    const Detection few = DetectEncoding(Bytes(word));
    ASSERT_EQ(few.encoding, Encoding::Utf8);
    EXPECT_LT(few.confidence, 90);
    EXPECT_FALSE(LooksForeign(few, Encoding::Wp42));
    EXPECT_EQ(DetectEncoding(Bytes(kRussian)).confidence, 100);
}

TEST(DetectEncoding, ReadsOnlyThePrefix) {
    const std::string koi8 = Encoded(kRussian, Encoding::Koi8R);
    std::string start;
    while (start.size() < kDetectionPrefix) {
        start += koi8;
    }
    start.resize(kDetectionPrefix);
    // Behind the prefix: what would decide otherwise, were it read.
    const std::string behind[] = {std::string(10 << 20, '\0'), Encoded(kRussian, Encoding::Utf8)};
    const Detection alone = DetectEncoding(Bytes(start));
    ASSERT_EQ(alone.encoding, Encoding::Koi8R);
    for (const std::string& rest : behind) {
        const std::string text = start + rest;
        const Detection detection = DetectEncoding(Bytes(text));
        EXPECT_EQ(detection.encoding, alone.encoding);
        EXPECT_EQ(detection.confidence, alone.confidence);
        EXPECT_EQ(detection.notIn, alone.notIn);
    }
    std::string ascii(kDetectionPrefix, 'a');
    ascii += Encoded(kRussian, Encoding::Cp866);
    EXPECT_EQ(DetectEncoding(Bytes(ascii)).encoding, Encoding::Ascii);
}

// A UTF-8 sequence cut by the end of the prefix is still UTF-8.
TEST(DetectEncoding, TakesUtf8CutByThePrefix) {
    std::string text(kDetectionPrefix - 1, 'a');
    text += "Ж";
    ASSERT_EQ(text.size(), kDetectionPrefix + 1);
    text = "Ё" + text.substr(2);
    EXPECT_EQ(DetectEncoding(Bytes(text)).encoding, Encoding::Utf8);
}

} // namespace
} // namespace kirlet
