/*
 * Translates between encodings and their names in both directions. One table of spellings serves
 * both to read a name that a user gives and to list an encoding's other names, and both go through
 * the same comparison, which ignores letter case and separators. Three switches go the other way
 * and give iconv's name, the program's own name and a title to show to people. The own name has to
 * match a row of the table, or it could not be read back and the list of aliases would not leave
 * it out.
 */
#include <algorithm>
#include <array>
#include <cctype>

#include "iconv_names.h"
#include "kirlet/detect.h"

namespace kirlet {

namespace {

// The name has to be in small letters: SameName lowers only the name it is compared with.
struct Spelling {
    std::string_view name;
    Encoding encoding;
};

// The names a user may give, in small letters, each encoding's own first; iconv's aliases of them
// among them ("cskoi8r", "cyrillic"). A '-' or '_' does not count, so "koi8r", "windows1251" and
// "iso_8859-5" need no row of their own.
constexpr std::array kSpellings = {
    Spelling{"wp42-1988", Encoding::Wp42},
    Spelling{"wp42", Encoding::Wp42},
    Spelling{"1988", Encoding::Wp42},
    Spelling{"cp866", Encoding::Cp866},
    Spelling{"ibm866", Encoding::Cp866},
    Spelling{"866", Encoding::Cp866},
    Spelling{"csibm866", Encoding::Cp866},
    Spelling{"windows-1251", Encoding::Windows1251},
    Spelling{"cp1251", Encoding::Windows1251},
    Spelling{"1251", Encoding::Windows1251},
    Spelling{"ms-cyrl", Encoding::Windows1251},
    Spelling{"koi8-r", Encoding::Koi8R},
    Spelling{"cskoi8r", Encoding::Koi8R},
    Spelling{"iso-8859-5", Encoding::Iso8859_5},
    Spelling{"iso-8859-5:1988", Encoding::Iso8859_5},
    Spelling{"iso-ir-144", Encoding::Iso8859_5},
    Spelling{"cyrillic", Encoding::Iso8859_5},
    Spelling{"csisolatincyrillic", Encoding::Iso8859_5},
    Spelling{"mac-cyrillic", Encoding::MacCyrillic},
    Spelling{"mac", Encoding::MacCyrillic},
    Spelling{"x-mac-cyrillic", Encoding::MacCyrillic},
    Spelling{"ms-mac-cyrillic", Encoding::MacCyrillic},
    Spelling{"cp10007", Encoding::MacCyrillic},
    Spelling{"utf-8", Encoding::Utf8},
    Spelling{"ascii", Encoding::Ascii},
    Spelling{"us-ascii", Encoding::Ascii},
    Spelling{"binary", Encoding::Binary},
    Spelling{"unknown", Encoding::Unknown},
};

bool IsSeparator(char c) {
    return c == '-' || c == '_';
}

// Whether given spells lower, letter case and separators aside.
bool SameName(std::string_view lower, std::string_view given) {
    // Walks lower while going through given. For "KOI8_R" against "koi8-r", the '_' is passed over
    // first, then the '-' once 'R' needs a partner.
    std::size_t at = 0;
    for (const char c : given) {
        if (IsSeparator(c)) {
            continue;
        }
        while (at < lower.size() && IsSeparator(lower[at])) {
            ++at;
        }
        // Running out of lower here means given is longer, as "8660" is than "866". The cast
        // matters because tolower is undefined for a negative char, which a byte above 0x7F may
        // be.
        if (at == lower.size() ||
            lower[at] != static_cast<char>(std::tolower(static_cast<unsigned char>(c)))) {
            return false;
        }
        ++at;
    }
    while (at < lower.size() && IsSeparator(lower[at])) {
        ++at;
    }
    // Something left over means given is only a beginning: "koi8" leaves the 'r' of "koi8-r". An
    // empty name, or one of separators alone, matches no row for the same reason.
    return at == lower.size();
}

} // namespace

// Null where there is no name to give to iconv, so a caller has to deal with those encodings
// first, as ForeignLines does by reading ASCII as WINDOWS-1251.
const char* detail::IconvName(Encoding encoding) {
    switch (encoding) {
    case Encoding::Cp866:
        return "CP866";
    case Encoding::Windows1251:
        return "WINDOWS-1251";
    case Encoding::Koi8R:
        return "KOI8-R";
    case Encoding::Iso8859_5:
        return "ISO-8859-5";
    case Encoding::MacCyrillic:
        return "MACCYRILLIC";
    // CharacterReader compares this very spelling to know UTF-8, so it cannot be changed here
    // alone.
    case Encoding::Utf8:
        return "UTF-8";
    case Encoding::Wp42:
    case Encoding::Ascii:
    case Encoding::Binary:
    case Encoding::Unknown:
        break;
    }
    return nullptr;
}

std::string_view EncodingName(Encoding encoding) {
    switch (encoding) {
    case Encoding::Wp42:
        return "WP42-1988";
    case Encoding::Cp866:
        return "CP866";
    case Encoding::Windows1251:
        return "WINDOWS-1251";
    case Encoding::Koi8R:
        return "KOI8-R";
    case Encoding::Iso8859_5:
        return "ISO-8859-5";
    case Encoding::MacCyrillic:
        return "MAC-CYRILLIC";
    case Encoding::Utf8:
        return "UTF-8";
    case Encoding::Ascii:
        return "ASCII";
    case Encoding::Binary:
        return "BINARY";
    case Encoding::Unknown:
        return "UNKNOWN";
    }
    return "BINARY";
}

std::optional<Encoding> EncodingFromName(std::string_view name) {
    for (const Spelling& spelling : kSpellings) {
        if (SameName(spelling.name, name)) {
            return spelling.encoding;
        }
    }
    return std::nullopt;
}

// The views point at string literals and stay valid after the call. KOI8-R gives just "cskoi8r";
// UTF-8, with its own name as its one row, gives an empty list.
std::vector<std::string_view> EncodingAliases(Encoding encoding) {
    std::vector<std::string_view> aliases;
    for (const Spelling& spelling : kSpellings) {
        if (spelling.encoding == encoding && !SameName(spelling.name, EncodingName(encoding))) {
            aliases.push_back(spelling.name);
        }
    }
    return aliases;
}

// Not meant for reading back: EncodingFromName does not know "WP 4.2" or "Mac Cyrillic", since a
// space or a dot is no separator.
std::string_view EncodingTitle(Encoding encoding) {
    switch (encoding) {
    case Encoding::Wp42:
        return "WP 4.2";
    case Encoding::Cp866:
        return "CP866";
    case Encoding::Windows1251:
        return "Windows-1251";
    case Encoding::Koi8R:
        return "KOI8-R";
    case Encoding::Iso8859_5:
        return "ISO-8859-5";
    case Encoding::MacCyrillic:
        return "Mac Cyrillic";
    case Encoding::Utf8:
        return "UTF-8";
    case Encoding::Ascii:
        return "ASCII";
    case Encoding::Binary:
        return "двоичные данные";
    case Encoding::Unknown:
        return "неизвестная кодировка";
    }
    return "двоичные данные";
}

} // namespace kirlet
