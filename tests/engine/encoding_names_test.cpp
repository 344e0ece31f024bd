/*
 * Checks the mapping between encodings and their names in both directions: the fixed name and
 * title of each, reading names back in any case, other accepted spellings, and the listed aliases.
 * What must not be read is checked too, and gives nullopt rather than Encoding::Unknown. The tests
 * are independent of each other, but two of them walk the same list of encodings, so an encoding
 * left out of it would go untested there.
 */
#include "kirlet/detect.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kirlet {
namespace {

// Has to name every encoding once. EveryNameReadsBackInAnyCase compares the number of distinct
// names with kEncodingCount, so a new encoding that is not added here fails that test.
const Encoding kAll[] = {
    Encoding::Wp42,        Encoding::Cp866, Encoding::Windows1251, Encoding::Koi8R,  Encoding::Iso8859_5,
    Encoding::MacCyrillic, Encoding::Utf8,  Encoding::Ascii,       Encoding::Binary, Encoding::Unknown,
};

TEST(EncodingNames, NameAndTitleOfEach) {
    struct Expected {
        Encoding encoding;
        const char* name;
        const char* title;
    };
    const Expected expected[] = {
        {Encoding::Wp42, "WP42-1988", "WP 4.2"},
        {Encoding::Cp866, "CP866", "CP866"},
        {Encoding::Windows1251, "WINDOWS-1251", "Windows-1251"},
        {Encoding::Koi8R, "KOI8-R", "KOI8-R"},
        {Encoding::Iso8859_5, "ISO-8859-5", "ISO-8859-5"},
        {Encoding::MacCyrillic, "MAC-CYRILLIC", "Mac Cyrillic"},
        {Encoding::Utf8, "UTF-8", "UTF-8"},
        {Encoding::Ascii, "ASCII", "ASCII"},
        {Encoding::Binary, "BINARY", "двоичные данные"},
        {Encoding::Unknown, "UNKNOWN", "неизвестная кодировка"},
    };
    // A new encoding stops the build here until its row is added, so no name or title goes
    // unchecked.
    static_assert(std::size(expected) == kEncodingCount);
    for (const Expected& e : expected) {
        EXPECT_EQ(EncodingName(e.encoding), e.name);
        EXPECT_EQ(EncodingTitle(e.encoding), e.title);
    }
}

// Unknown is in the list as well, so "UNKNOWN" is itself a name that must read back.
TEST(EncodingNames, EveryNameReadsBackInAnyCase) {
    std::set<std::string_view> names;
    for (const Encoding encoding : kAll) {
        const std::string name(EncodingName(encoding));
        // The set holds views, so it is given the function's own result; a view of the local name
        // would dangle after this turn of the loop.
        names.insert(EncodingName(encoding));
        EXPECT_EQ(EncodingFromName(name), encoding) << name;
        std::string lower = name;
        for (char& c : lower) {
            // tolower is undefined for negative values other than EOF, hence the cast to unsigned
            // char first.
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        EXPECT_EQ(EncodingFromName(lower), encoding) << lower;
    }
    EXPECT_EQ(names.size(), kEncodingCount) << "two encodings share a name";
}

TEST(EncodingNames, UsualSpellings) {
    struct Spelling {
        const char* name;
        Encoding encoding;
    };
    const Spelling spellings[] = {
        {"wp42", Encoding::Wp42},
        {"WP42-1988", Encoding::Wp42},
        {"1988", Encoding::Wp42},
        {"cp866", Encoding::Cp866},
        {"IBM866", Encoding::Cp866},
        {"866", Encoding::Cp866},
        {"Windows-1251", Encoding::Windows1251},
        {"CP1251", Encoding::Windows1251},
        {"1251", Encoding::Windows1251},
        {"koi8-r", Encoding::Koi8R},
        {"KOI8R", Encoding::Koi8R},
        {"iso-8859-5", Encoding::Iso8859_5},
        {"ISO8859-5", Encoding::Iso8859_5},
        {"Mac-Cyrillic", Encoding::MacCyrillic},
        {"MacCyrillic", Encoding::MacCyrillic},
        {"mac", Encoding::MacCyrillic},
        {"utf-8", Encoding::Utf8},
        {"UTF8", Encoding::Utf8},
        {"ascii", Encoding::Ascii},
        {"US-ASCII", Encoding::Ascii},
        {"Binary", Encoding::Binary},
        // iconv's aliases and the spellings without the '-' or with '_' instead
        {"windows1251", Encoding::Windows1251},
        {"WINDOWS_1251", Encoding::Windows1251},
        {"MS-CYRL", Encoding::Windows1251},
        {"CSKOI8R", Encoding::Koi8R},
        {"koi8_r", Encoding::Koi8R},
        {"ISO_8859-5", Encoding::Iso8859_5},
        {"ISO_8859-5:1988", Encoding::Iso8859_5},
        {"ISO88595", Encoding::Iso8859_5},
        {"ISO-IR-144", Encoding::Iso8859_5},
        {"cyrillic", Encoding::Iso8859_5},
        {"csISOLatinCyrillic", Encoding::Iso8859_5},
        {"csIBM866", Encoding::Cp866},
        {"IBM-866", Encoding::Cp866},
        {"x-mac-cyrillic", Encoding::MacCyrillic},
        {"MAC_CYRILLIC", Encoding::MacCyrillic},
        {"CP10007", Encoding::MacCyrillic},
        {"utf_8", Encoding::Utf8},
    };
    for (const Spelling& spelling : spellings) {
        EXPECT_EQ(EncodingFromName(spelling.name), spelling.encoding) << spelling.name;
    }
}

// Mostly near misses: a name cut short, one with a character too many, a space at either end,
// separators with nothing between them, and related encodings such as koi8-u. "wp 4.2" shows that
// a title need not read back as a name, even though "WP 4.2" is what EncodingTitle gives.
TEST(EncodingNames, UnknownNames) {
    for (const char* name : {"", "-", "_-", "auto", "cp1252", "utf", "koi8", "koi8-u", "latin1", "iso-8859-1",
                             "wp 4.2", "1251 ", " cp866", "windows-12510", "ма"}) {
        EXPECT_EQ(EncodingFromName(name), std::nullopt) << '"' << name << '"';
    }
}

// What kirlet-recode -l lists: each encoding's other names, each read back as that encoding.
TEST(EncodingNames, AliasesReadBackAsTheirEncoding) {
    // Shared by all encodings, so an alias listed under two of them is caught as well as one
    // listed twice under the same one.
    std::set<std::string_view> seen;
    for (const Encoding encoding : kAll) {
        for (const std::string_view alias : EncodingAliases(encoding)) {
            EXPECT_EQ(EncodingFromName(alias), encoding) << alias;
            EXPECT_NE(EncodingFromName(alias), std::nullopt);
            EXPECT_TRUE(seen.insert(alias).second) << alias << " listed twice";
            EXPECT_NE(alias, EncodingName(encoding));
        }
    }
    // The list is shorter than what is accepted: "koi8_r" and "KOI8R" read back as KOI8-R too, but
    // are not listed as aliases.
    EXPECT_EQ(EncodingAliases(Encoding::Koi8R), std::vector<std::string_view>{"cskoi8r"});
    const std::vector<std::string_view> wp42 = EncodingAliases(Encoding::Wp42);
    // The extra parentheses keep the macro from taking the comma inside the braces as the start of
    // another argument. The order of the aliases is part of the check.
    EXPECT_EQ(wp42, (std::vector<std::string_view>{"wp42", "1988"}));
}

} // namespace
} // namespace kirlet
