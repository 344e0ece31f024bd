/*
 * Finds an ASCII spelling for one character by trying sources in order: the box drawing and block
 * ranges, a table of accented letters indexed by offset, then a binary search of the sorted signs.
 * A character that none of them knows becomes "?". The results view static storage, so they stay
 * valid for the whole run.
 */
#include "look_alikes.h"

#include <algorithm>
#include <array>

namespace kirlet::detail {

namespace {

struct Pair {
    char32_t character;
    std::string_view lookAlike;
};

// Sorted by character.
constexpr std::array kSigns = {
    Pair{U'¡', "!"},   Pair{U'¢', "c"},   Pair{U'£', "L"},  Pair{U'¥', "Y"},  Pair{U'ª', "a"},
    Pair{U'²', "2"},   Pair{U'³', "3"},   Pair{U'¹', "1"},  Pair{U'º', "o"},  Pair{U'¼', "1/4"},
    Pair{U'½', "1/2"}, Pair{U'¾', "3/4"}, Pair{U'¿', "?"},  Pair{U'Æ', "AE"}, Pair{U'ß', "ss"},
    Pair{U'æ', "ae"},  Pair{U'Œ', "OE"},  Pair{U'œ', "oe"}, Pair{U'ƒ', "f"},  Pair{U'ⁿ', "n"},
    Pair{U'←', "<-"},  Pair{U'↑', "^"},   Pair{U'→', "->"}, Pair{U'↓', "v"},  Pair{U'↔', "<->"},
    Pair{U'∆', "D"},   Pair{U'∙', "."},   Pair{U'√', "V"},  Pair{U'∞', "oo"}, Pair{U'≈', "~"},
    Pair{U'≠', "!="},  Pair{U'≡', "="},   Pair{U'≤', "<="}, Pair{U'≥', ">="}, Pair{U'⌂', "^"},
    Pair{U'⌐', "-"},   Pair{U'⌠', "|"},   Pair{U'⌡', "|"},  Pair{U'■', "#"},  Pair{U'□', "#"},
    Pair{U'▪', "#"},   Pair{U'▫', "#"},   Pair{U'▬', "#"},  Pair{U'▲', "^"},  Pair{U'►', ">"},
    Pair{U'▼', "v"},   Pair{U'◄', "<"},   Pair{U'○', "o"},  Pair{U'◘', "#"},  Pair{U'◙', "#"},
    Pair{U'☺', ":)"},  Pair{U'☻', ":)"},  Pair{U'☼', "*"},  Pair{U'♠', "*"},  Pair{U'♣', "*"},
    Pair{U'♥', "*"},   Pair{U'♦', "*"},   Pair{U'♪', "*"},  Pair{U'♫', "*"},
};

// Evaluated at compile time. The comparison is strict, so a duplicate character stops the build
// just as a misplaced one does.
constexpr bool Sorted() {
    for (std::size_t i = 1; i < kSigns.size(); ++i) {
        if (kSigns[i - 1].character >= kSigns[i].character) {
            return false;
        }
    }
    return true;
}
static_assert(Sorted(), "kSigns is looked up by binary search");

// The Latin-1 letters with accents, from U+00C0, as the letters without; Æ, Ø, ß ... are signs above.
constexpr std::string_view kUnaccented = "AAAAAA?CEEEEIIIIDNOOOOOxOUUUUYT?aaaaaa?ceeeeiiiidnooooo:ouuuuyty";

// Box drawing, U+2500 to U+257F: each piece as what it mostly is.
std::string_view BoxPiece(char32_t c) {
    // Half lines count as whole ones, while a double corner such as ╔ falls to the default. So
    // would a character outside the box range, which is why the caller tests the range first.
    switch (c) {
    case U'─':
    case U'━':
    case U'┄':
    case U'┅':
    case U'┈':
    case U'┉':
    case U'╌':
    case U'╍':
    case U'╴':
    case U'╶':
    case U'╸':
    case U'╺':
    case U'╼':
    case U'╾':
        return "-";
    case U'═':
        return "=";
    case U'│':
    case U'┃':
    case U'┆':
    case U'┇':
    case U'┊':
    case U'┋':
    case U'╎':
    case U'╏':
    case U'║':
    case U'╵':
    case U'╷':
    case U'╹':
    case U'╻':
    case U'╽':
    case U'╿':
        return "|";
    case U'╱':
        return "/";
    case U'╲':
        return "\\";
    case U'╳':
        return "X";
    default:
        return "+"; // corners, tees, crosses and arcs
    }
}

} // namespace

std::string_view LookAlike(char32_t character) {
    if (character >= 0x2500 && character <= 0x257F) {
        return BoxPiece(character);
    }
    if (character >= 0x2580 && character <= 0x259F) {
        return "#"; // blocks and shades
    }
    if (character >= 0xC0 && character <= 0xFF) {
        // A "?" in the table sends the character on to the signs: ß is at offset 31, holds "?",
        // and is found there as "ss". For é, offset 41 holds "e".
        if (const char unaccented = kUnaccented[character - 0xC0]; unaccented != '?') {
            // A view of one byte inside the table, with no terminator after it: use its length.
            return std::string_view(&kUnaccented[character - 0xC0], 1);
        }
    }
    const auto* found = std::lower_bound(kSigns.begin(), kSigns.end(), character,
                                         [](const Pair& pair, char32_t c) { return pair.character < c; });
    // The search gives the first entry not below the character, so equality must still be checked:
    // U+0100 lands on Œ and becomes "?". Past the last sign it gives end, which must not be read.
    if (found != kSigns.end() && found->character == character) {
        return found->lookAlike;
    }
    return "?";
}

} // namespace kirlet::detail
