/*
 * Turns a file name into text that stays on one line, whatever bytes the name holds.
 * PrintableLength judges one character at a time and both passes rest on it: NeedsQuoting stops at
 * the first character it rejects, and only then does QuotedName walk the name again to build the
 * quoted form. A rejected byte is escaped alone and the walk resumes at the next byte, so a broken
 * sequence cannot hide a good character behind it.
 */
#include "quoted_name.h"

#include <cstdint>

namespace kirlet::cli {

namespace {

// The length of the printable UTF-8 character at the start of text, or 0 when it is not one.
std::size_t PrintableLength(std::string_view text) {
    // text must not be empty; both callers loop only while bytes are left.
    const auto lead = static_cast<std::uint8_t>(text[0]);
    if (lead < 0x80) {
        return (lead >= 0x20 && lead != 0x7F) ? 1 : 0;
    }
    std::size_t length = 0;
    char32_t code = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (text.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<std::uint8_t>(text[i]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (next & 0x3Fu);
    }
    // The smallest code each length may encode, indexed by length, which rejects overlong forms:
    // C0 AF decodes to 0x2F, below the 0x80 that two bytes need.
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool wellFormed = code >= kSmallest[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    const bool control = code >= 0x80 && code <= 0x9F;
    // Line and paragraph separators break lines; the bidirectional controls reorder what follows.
    const bool layout = code == 0x2028 || code == 0x2029 || (code >= 0x202A && code <= 0x202E) ||
                        (code >= 0x2066 && code <= 0x2069);
    return (wellFormed && !control && !layout) ? length : 0;
}

void AppendEscaped(std::string& out, std::uint8_t byte) {
    switch (byte) {
    case '\a':
        out += "\\a";
        return;
    case '\b':
        out += "\\b";
        return;
    case '\t':
        out += "\\t";
        return;
    case '\n':
        out += "\\n";
        return;
    case '\v':
        out += "\\v";
        return;
    case '\f':
        out += "\\f";
        return;
    case '\r':
        out += "\\r";
        return;
    default:
        // Always three octal digits, so 0x1B becomes \033.
        out += '\\';
        out += static_cast<char>('0' + (byte >> 6));
        out += static_cast<char>('0' + ((byte >> 3) & 7));
        out += static_cast<char>('0' + (byte & 7));
    }
}

bool NeedsQuoting(std::string_view name) {
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t length = PrintableLength(name.substr(i));
        if (length == 0) {
            return true;
        }
        i += length;
    }
    return false;
}

} // namespace

std::string QuotedName(std::string_view name) {
    if (!NeedsQuoting(name)) {
        return std::string(name);
    }
    std::string out;
    enum class Run { None, Plain, Escaped } run = Run::None;
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t length = PrintableLength(name.substr(i));
        if (length > 0) {
            if (run != Run::Plain) {
                // Coming from an escaped run, the first quote closes it and the second opens the
                // plain one.
                out += run == Run::Escaped ? "''" : "'";
                run = Run::Plain;
            }
            if (name[i] == '\'') {
                // A single quote cannot stand inside single quotes: close, add an escaped one,
                // reopen. The run stays plain.
                out += "'\\''";
            } else {
                out.append(name.substr(i, length));
            }
            i += length;
        } else {
            if (run != Run::Escaped) {
                out += run == Run::Plain ? "'$'" : "$'";
                run = Run::Escaped;
            }
            AppendEscaped(out, static_cast<std::uint8_t>(name[i]));
            ++i;
        }
    }
    // Some character needed quoting, so a run of either kind is open here and one quote closes it.
    out += '\'';
    return out;
}

} // namespace kirlet::cli
