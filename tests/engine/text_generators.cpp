/*
 * Builds random byte strings from a generator that the caller owns and each draw advances, so a
 * fixed seed repeats a text under one standard library. The functions that build texts take their
 * bytes through one bounded draw, and adding or reordering draws changes whatever the same
 * generator yields afterwards. Text bytes come from a weighted mix, and line ends from a table
 * that favours CR LF.
 */
#include "text_generators.h"

namespace kirlet::test {

namespace {

// bound must be at least 1: with 0, bound - 1 wraps round to the largest std::size_t.
std::size_t Below(Random& random, std::size_t bound) {
    return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random);
}

char Byte(unsigned value) {
    return static_cast<char>(static_cast<unsigned char>(value));
}

const char* LineEnd(Random& random) {
    // Repeated entries serve as weights: CR LF fills four of the eight places and so ends about
    // half the lines; the other four come up about one time in eight each.
    static const char* const kEnds[] = {"\r\n", "\r\n", "\r\n", "\r\n", "\r", "\r\r\n", "\r\n\n", "\n\r\n"};
    return kEnds[Below(random, std::size(kEnds))];
}

} // namespace

char TextByte(Random& random) {
    switch (Below(random, 4)) {
    case 0:
        return ' ';
    case 1:
        return Byte(0x20 + static_cast<unsigned>(Below(random, 0x5F))); // ASCII
    default: {
        const char c = Byte(static_cast<unsigned>(Below(random, 256)));
        // LF passes through, so a line made by Lines can hold a bare LF inside it.
        return (c == '\r' || c == '\x1A') ? 'x' : c;
    }
    }
}

std::string RandomBytes(Random& random, std::size_t size) {
    std::string text(size, '\0');
    for (char& c : text) {
        c = Byte(static_cast<unsigned>(Below(random, 256)));
    }
    return text;
}

std::string LineEndHeavyMix(Random& random, std::size_t size, bool withEofMarks) {
    std::string text;
    text.reserve(size);
    while (text.size() < size) {
        const std::size_t pick = Below(random, 1000);
        // The thresholds are cumulative, out of 1000: 2 for 0x1A, 148 for CR, 150 for LF, 250 for
        // spaces, 30 for tabs, and the remaining 420 go to TextByte. Without end marks, CR takes
        // the first 2 as well.
        if (withEofMarks && pick < 2) {
            text += '\x1A';
        } else if (pick < 150) {
            text += '\r';
        } else if (pick < 300) {
            text += '\n';
        } else if (pick < 550) {
            text += ' ';
        } else if (pick < 580) {
            text += '\t';
        } else {
            text += TextByte(random);
        }
    }
    return text;
}

std::string Lines(Random& random, std::size_t count, std::size_t shortest, std::size_t longest) {
    std::string text;
    for (std::size_t line = 0; line < count; ++line) {
        const std::size_t length = shortest + Below(random, longest - shortest + 1);
        const std::size_t spaces = Below(random, 3) == 0 ? Below(random, 4) + 1 : 0;
        for (std::size_t i = 0; i < length; ++i) {
            // With length 5 and spaces 2, positions 3 and 4 become spaces. Adding to i instead of
            // subtracting from length keeps the unsigned arithmetic from wrapping when spaces
            // exceeds length; such a line is all spaces.
            text += i + spaces >= length ? ' ' : TextByte(random);
        }
        text += LineEnd(random);
    }
    return text;
}

} // namespace kirlet::test
