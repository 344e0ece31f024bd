/*
 * Finds the character set for messages and converts UTF-8 text into it with iconv. An empty name
 * from MessageCharset means no conversion, and FromUtf8 then returns the text as it is. setlocale
 * must have been called before MessageCharset, which only queries the current locale.
 */
#include "locale_charset.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <iconv.h>
#include <langinfo.h>
#include <strings.h>

namespace kirlet::cli {

namespace {

bool IsUtf8(std::string_view charset) {
    const std::string name(charset);
    return ::strcasecmp(name.c_str(), "UTF-8") == 0 || ::strcasecmp(name.c_str(), "utf8") == 0;
}

bool IsCLocale(std::string_view locale) {
    return locale.empty() || locale == "C" || locale == "POSIX";
}

// "ru_RU.KOI8-R@euro" names the character set KOI8-R; "ru_RU" none.
std::string_view CharsetInName(std::string_view locale) {
    const std::size_t dot = locale.find('.');
    if (dot == std::string_view::npos) {
        return {};
    }
    const std::string_view rest = locale.substr(dot + 1);
    return rest.substr(0, rest.find('@'));
}

// The locale the environment asks for character types, as setlocale reads it.
std::string_view NamedLocale() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        // A variable set to nothing counts as unset, and the next is tried.
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return {};
}

} // namespace

std::string MessageCharset() {
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    if (current == nullptr || IsCLocale(current)) {
        // The locale stays "C" when setlocale could not load the one asked for, so with
        // LANG=ru_RU.KOI8-R missing from the system this still gives "KOI8-R".
        const std::string_view named = CharsetInName(NamedLocale());
        return named.empty() || IsUtf8(named) ? std::string() : std::string(named);
    }
    const std::string_view charset = ::nl_langinfo(CODESET);
    return IsUtf8(charset) ? std::string() : std::string(charset);
}

std::string FromUtf8(std::string_view text, const std::string& charset) {
    if (charset.empty()) {
        return std::string(text);
    }
    const iconv_t conversion = ::iconv_open((charset + "//TRANSLIT").c_str(), "UTF-8");
    if (conversion == reinterpret_cast<iconv_t>(-1)) {
        return std::string(text);
    }
    std::string out;
    char buffer[1024];
    char* in = const_cast<char*>(text.data());
    std::size_t left = text.size();
    while (left > 0) {
        char* next = buffer;
        std::size_t room = sizeof buffer;
        const std::size_t done = ::iconv(conversion, &in, &left, &next, &room);
        // Taken before the result is looked at: iconv may have converted part of the text before
        // stopping. E2BIG only means the buffer is full, and the loop goes on with it emptied.
        out.append(buffer, static_cast<std::size_t>(next - buffer));
        if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // A character with no spelling at all there, or a broken one of ours: one byte as '?'.
            out += '?';
            ++in;
            --left;
            // Skips the continuation bytes (10xxxxxx), so that E2 82 AC becomes one '?' and not
            // three.
            while (left > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80) {
                ++in;
                --left;
            }
        }
    }
    ::iconv_close(conversion);
    return out;
}

} // namespace kirlet::cli
