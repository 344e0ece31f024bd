// The detector's generated tables against iconv(3) and the program's letter table, byte by byte.
#include "detector_model.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <string>

#include "kirlet/code_table.h"

namespace kirlet::detail::model {
namespace {

// The code point iconv reads byte as in encoding; none for a byte that is no character there.
std::optional<char32_t> CodePoint(std::uint8_t byte, const char* encoding) {
    const iconv_t cd = ::iconv_open("UTF-32LE", encoding);
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << encoding;
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char* source = in;
    char* target = out;
    std::size_t sourceLeft = 1;
    std::size_t targetLeft = sizeof out;
    const bool converted =
        ::iconv(cd, &source, &sourceLeft, &target, &targetLeft) != static_cast<std::size_t>(-1);
    ::iconv_close(cd);
    if (!converted || targetLeft != 4) {
        return std::nullopt;
    }
    return static_cast<char32_t>(static_cast<std::uint8_t>(out[0]) | static_cast<std::uint8_t>(out[1]) << 8 |
                                 static_cast<std::uint8_t>(out[2]) << 16);
}

// The class a character must have, written out plainly; none where the model may choose (the
// signs outside ASCII that are no letters).
std::optional<int> ExpectedClass(std::optional<char32_t> c) {
    if (!c) {
        return kRare;
    }
    const char32_t cp = *c;
    if (cp < 0x80) {
        if (cp <= ' ' || cp == 0x7F) {
            return kSpace;
        }
        if (cp >= '0' && cp <= '9') {
            return kDigit;
        }
        if ((cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z')) {
            return kLatin;
        }
        return cp == '.' || cp == '!' || cp == '?' ? kStop : kPunct;
    }
    // а б в г д е ё ж ... я: ё stands after е.
    const auto letter = [](char32_t small) {
        return small == U'ё' ? 6 : int(small - U'а') + (small > U'е' ? 1 : 0);
    };
    if (cp >= U'а' && cp <= U'я') {
        return kFirstLetter + letter(cp);
    }
    if (cp == U'ё') {
        return kFirstLetter + letter(U'ё');
    }
    if (cp >= U'А' && cp <= U'Я') {
        return kFirstCapital + letter(cp + 0x20);
    }
    if (cp == U'Ё') {
        return kFirstCapital + letter(U'ё');
    }
    if (cp == 0xA0) {
        return kSpace; // no-break
    }
    if (cp >= 0x2500 && cp <= 0x257F) {
        return kGraphic; // box drawing: frames are scored as runs
    }
    return std::nullopt;
}

bool IsLetterClass(int byteClass) {
    return byteClass >= kFirstLetter && byteClass < kFirstLetter + kLetters;
}

std::string Hex(unsigned b) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return std::string("0x") + kDigits[b >> 4] + kDigits[b & 15];
}

TEST(DetectorModel, EachByteOfEachEncodingHasItsClass) {
    struct Table {
        Candidate candidate;
        const char* iconvName;
    };
    const Table tables[] = {
        {kCp866, "CP866"},          {kWindows1251, "WINDOWS-1251"}, {kKoi8R, "KOI8-R"},
        {kIso8859_5, "ISO-8859-5"}, {kMacCyrillic, "MACCYRILLIC"},
    };
    for (const Table& table : tables) {
        for (unsigned b = 0; b < 256; ++b) {
            const int actual = kByteClasses[table.candidate][b];
            std::optional<int> expected =
                ExpectedClass(CodePoint(static_cast<std::uint8_t>(b), table.iconvName));
            // Mac Cyrillic's no-break space stands apart, so that it never reads a Windows-1251 К.
            if (table.candidate == kMacCyrillic && b == 0xCA) {
                expected = kDash;
            }
            if (expected) {
                EXPECT_EQ(actual, *expected) << table.iconvName << " " << Hex(b);
            } else {
                EXPECT_TRUE(actual < kFirstCapital && !IsLetterClass(actual) && actual >= kQuote)
                    << table.iconvName << " " << Hex(b) << " is no letter, but has class " << actual;
            }
        }
    }
}

// The 1988 encoding: its letters where the program's table puts them; the bytes the table keeps are
// the IBM PC's own signs and frames.
TEST(DetectorModel, Wp42ClassesFollowTheProgramsTable) {
    const CodeTableArray& letters = Wp42Letters();
    for (unsigned b = 0; b < 256; ++b) {
        const int actual = kByteClasses[kWp42][b];
        const std::optional<char32_t> c = letters[b] != 0 ? CodePoint(letters[b], "WINDOWS-1251")
                                                          : CodePoint(static_cast<std::uint8_t>(b), "IBM437");
        const std::optional<int> expected = ExpectedClass(c);
        if (expected) {
            EXPECT_EQ(actual, *expected) << "WP 4.2 " << Hex(b);
        } else {
            EXPECT_TRUE(actual >= kQuote && actual < kFirstCapital) << "WP 4.2 " << Hex(b);
        }
    }
}

TEST(DetectorModel, AsciiIsTheSameInEveryEncoding) {
    for (unsigned b = 0; b < 0x80; ++b) {
        for (int k = 1; k < kCandidates; ++k) {
            EXPECT_EQ(kByteClasses[static_cast<std::size_t>(k)][b], kByteClasses[kWp42][b]) << Hex(b);
        }
    }
}

} // namespace
} // namespace kirlet::detail::model
