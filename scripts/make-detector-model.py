#!/usr/bin/env python3
"""Writes the encoding detector's model of Russian text as a C++ header:

    python3 scripts/make-detector-model.py > engine/src/detector_model.h

It learns from the training part of the Debian package fortunes-ru (see detector_corpus.py; the
held-back part is left for bench/detect_accuracy.sh) and needs nothing but Python 3 and that package.
The same input always gives the same file.

The model reads text as a sequence of symbols: a space, ASCII punctuation, a full stop (. ! ?),
a digit, a Latin letter, one of the 33 Russian letters (case folded), a typographic sign that
touches words (« » “ ” …) or stands apart from them (— № °), a frame graphic, or a rare sign
(anything else). It holds
  - the cost of each symbol after each other one (a bigram model: word starts are the letters after
    a space, word ends the spaces after a letter; the signs the prose lacks are costed by hand);
  - the cost of a letter's case given what came before it (a sentence's start, a word's start, one
    capital, capitals, small letters) in two modes: text of mixed case and text in capitals, since
    old documents have whole pages of them;
and for each 8-bit encoding the class of every byte: the symbol it reads as, and the letter's case.
Costs are -log2 of a probability in eighths of a bit, so that a score is a sum of small integers.
"""

import argparse
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import detector_corpus as corpus  # noqa: E402

# Symbols.
SPACE, PUNCT, STOP, DIGIT, LATIN = 0, 1, 2, 3, 4
FIRST_LETTER = 5
LETTERS = corpus.RUSSIAN_LOWER
QUOTE = FIRST_LETTER + len(LETTERS)
DASH = QUOTE + 1
GRAPHIC = DASH + 1
RARE = GRAPHIC + 1
SYMBOLS = RARE + 1
SYMBOL_NAMES = ["space", "punct", "stop", "digit", "latin"] + list(LETTERS) + ["quote", "dash", "graphic", "rare"]
HAND_COSTED = (QUOTE, DASH, GRAPHIC, RARE)
STOPS = ".!?"

# Byte classes: the symbols, then the capital letters.
FIRST_CAPITAL = SYMBOLS
CLASSES = SYMBOLS + len(LETTERS)

# What comes before a letter, for its case: a sentence's start (the text's start or a full stop, !
# or ?, and then nothing but spaces, punctuation and typographic signs), another word's start, or the
# word so far: one capital, capitals, small letters.
STATES = ["sentence", "word", "capital", "capitals", "small"]
KEEPS_SENTENCE_START = (SPACE, PUNCT, QUOTE, DASH)

# Typographic signs: those that touch words (quotes, the ellipsis, the soft hyphen) and those that
# stand apart from them (dashes, the number sign ...). A no-break space is a space.
QUOTES = set("\u00ad«»„“”‘’‚‹›…")
DASHES = set("–—№§°·•±©®™")
GRAPHICS = set("∙√≈≤≥⌠⌡÷²ⁿ")

UNIT = 8  # costs in eighths of a bit
# A text is scored twice, once in each mode of the case model: as text of mixed case (learned from
# the prose, with a share of it also counted in capitals) and as text in capitals (learned from the
# prose in capitals, with a small share of it as it is), and takes the likelier.
CAPITALS_SHARE = 0.25
SMALL_IN_CAPITALS_SHARE = 0.002
CAPITALS_MODE_BITS = 2.0  # the cost of choosing the mode of capitals
SMOOTHING = 40.0  # weight of the symbol frequencies in each bigram row

# Signs the prose (nearly) never has, costed by hand, in bits. Frame graphics come in runs of one
# sign (a line of ═) or in frames beside spaces; inside words or beside punctuation they mean a
# wrong reading of letters.
QUOTE_BITS = 9.0
DASH_AFTER_LETTER_BITS = 14.0
DASH_AFTER_OTHER_BITS = 9.0
LETTER_AFTER_DASH_EXTRA_BITS = 5.0
GRAPHIC_AFTER_LETTER_BITS = 14.0
GRAPHIC_AFTER_PUNCTUATION_BITS = 13.0
GRAPHIC_AFTER_OTHER_BITS = 10.0
GRAPHIC_AFTER_GRAPHIC_BITS = 6.0  # another graphic; the same one again is cheap:
REPEATED_GRAPHIC_BITS = 0.5
LETTER_AFTER_GRAPHIC_EXTRA_BITS = 6.0
PUNCTUATION_AFTER_GRAPHIC_EXTRA_BITS = 4.0
RARE_BITS = 14.0


def symbol(ch):
    low = ch.lower()
    if low in LETTERS and len(low) == 1:
        return FIRST_LETTER + LETTERS.index(low)
    code = ord(ch)
    if code < 0x80:
        if ch.isspace() or code < 0x20 or code == 0x7F:
            return SPACE
        if ch.isdigit():
            return DIGIT
        if ch.isalpha():
            return LATIN
        return STOP if ch in STOPS else PUNCT
    if ch == "\u00a0":
        return SPACE
    if ch in QUOTES:
        return QUOTE
    if ch in DASHES:
        return DASH
    if ch in GRAPHICS or 0x2500 <= code <= 0x25FF:
        return GRAPHIC
    return RARE


def is_letter(s):
    return FIRST_LETTER <= s < FIRST_LETTER + len(LETTERS)


def byte_class(ch):
    """The class of a character: its symbol, or for a capital Russian letter its capital class."""
    if ch is None:
        return RARE
    s = symbol(ch)
    if is_letter(s) and ch != ch.lower():
        return FIRST_CAPITAL + (s - FIRST_LETTER)
    return s


def bits(p):
    return -math.log2(p)


def cost(b):
    return max(0, min(255, round(b * UNIT)))


def count_bigrams(texts):
    counts = [[0] * SYMBOLS for _ in range(SYMBOLS)]
    for text in texts:
        prev = SPACE
        for ch in text:
            s = symbol(ch)
            counts[prev][s] += 1
            prev = s
    return counts


def bigram_costs(counts):
    totals = [sum(counts[a][b] for a in range(SYMBOLS)) + 1 for b in range(SYMBOLS)]
    learned = [b for b in range(SYMBOLS) if b not in HAND_COSTED]
    everything = sum(totals[b] for b in learned)
    unigram = {b: totals[b] / everything for b in learned}

    def learned_row(a):
        row_total = sum(counts[a][b] for b in learned)
        return {b: (counts[a][b] + SMOOTHING * unigram[b]) / (row_total + SMOOTHING) for b in learned}

    rows = []
    for a in range(SYMBOLS):
        # After a sign the prose lacks, what follows is what follows a space; but after a graphic or a
        # dash a letter is less likely.
        probs = learned_row(SPACE if a in HAND_COSTED else a)
        extra = {GRAPHIC: LETTER_AFTER_GRAPHIC_EXTRA_BITS, DASH: LETTER_AFTER_DASH_EXTRA_BITS}.get(a)
        if extra:
            for b in probs:
                if is_letter(b) or b == LATIN:
                    probs[b] *= 2**-extra
                elif a == GRAPHIC and b in (PUNCT, STOP):
                    probs[b] *= 2**-PUNCTUATION_AFTER_GRAPHIC_EXTRA_BITS
            total = sum(probs.values())
            probs = {b: p / total for b, p in probs.items()}
        after_letter = is_letter(a) or a == LATIN
        if after_letter:
            graphic = GRAPHIC_AFTER_LETTER_BITS
        elif a == GRAPHIC:
            graphic = GRAPHIC_AFTER_GRAPHIC_BITS
        elif a in (PUNCT, STOP):
            graphic = GRAPHIC_AFTER_PUNCTUATION_BITS
        else:
            graphic = GRAPHIC_AFTER_OTHER_BITS
        dash = DASH_AFTER_LETTER_BITS if after_letter else DASH_AFTER_OTHER_BITS
        special = {QUOTE: 2**-QUOTE_BITS, DASH: 2**-dash, GRAPHIC: 2**-graphic, RARE: 2**-RARE_BITS}
        scale = 1.0 - sum(special.values())
        row = [0.0] * SYMBOLS
        for b, p in probs.items():
            row[b] = p * scale
        for b, p in special.items():
            row[b] = p
        rows.append([cost(bits(p)) for p in row])
    return rows


def count_cases(texts):
    """counts[state][0 small, 1 capital] over the letters of texts."""
    counts = [[0, 0] for _ in STATES]
    for text in texts:
        state, sentence = None, True
        for ch in text:
            s = symbol(ch)
            if is_letter(s):
                capital = ch != ch.lower()
                if state is None:
                    state = STATES.index("sentence" if sentence else "word")
                counts[state][capital] += 1
                if STATES[state] in ("capital", "capitals"):
                    state = STATES.index("capitals" if capital else "small")
                else:  # a capital after small letters starts over
                    state = STATES.index("capital" if capital else "small")
                sentence = False
            else:
                state = None
                sentence = s == STOP or (sentence and s in KEEPS_SENTENCE_START)
    return counts


def case_costs(texts):
    """[mode][state][capital]: for text of mixed case (with a share in capitals) and for capitals."""
    plain = count_cases(texts)
    capitals = count_cases([t.upper() for t in texts])
    modes = []
    for plain_share, capitals_share in ((1.0, CAPITALS_SHARE), (SMALL_IN_CAPITALS_SHARE, 1.0)):
        rows = []
        for state in range(len(STATES)):
            small = plain_share * plain[state][0] + capitals_share * capitals[state][0] + 1
            capital = plain_share * plain[state][1] + capitals_share * capitals[state][1] + 1
            total = small + capital
            rows.append([cost(bits(small / total)), cost(bits(capital / total))])
        modes.append(rows)
    return modes


def class_tables():
    wp42 = corpus.wp42_decoder()
    decoders = {"WP42-1988": lambda b: wp42[b]}
    for name, codec in corpus.CODECS.items():
        decoders[name] = lambda b, name=name: corpus.decode(bytes([b]), name)
    tables = {name: [byte_class(decode(b)) for b in range(256)] for name, decode in decoders.items()}
    # DOS editors typed 0xFF as a hard space, and CP866 and the 1988 encoding read it so; but a Mac
    # Cyrillic text hardly has its no-break space 0xCA, and taking it for a space would let that
    # reading turn every Windows-1251 К into one. There it stands apart, as a dash does.
    tables["MAC-CYRILLIC"][0xCA] = DASH
    return tables


def class_name(c):
    if c >= FIRST_CAPITAL:
        return LETTERS[c - FIRST_CAPITAL].upper()
    return SYMBOL_NAMES[c]


def write_header(out, bigrams, cases, tables, command):
    w = out.write
    w(f"// Generated by: {command}\n")
    w("// from the training part of the Debian package fortunes-ru. Edit the script, not this file.\n")
    w("// The encoding detector's model of Russian text; the script's comment says what each table is.\n")
    w("#pragma once\n\n#include <array>\n#include <cstdint>\n\nnamespace kirlet::detail::model {\n\n")
    w("// Symbols: a text as the model reads it. Letters are case folded.\n")
    w(f"inline constexpr int kSpace = {SPACE};\ninline constexpr int kPunct = {PUNCT};\n")
    w(f"inline constexpr int kStop = {STOP}; // {STOPS}\n")
    w(f"inline constexpr int kDigit = {DIGIT};\ninline constexpr int kLatin = {LATIN};\n")
    w(f"inline constexpr int kFirstLetter = {FIRST_LETTER}; // а, then б ... я in order with ё after е\n")
    w(f"inline constexpr int kLetters = {len(LETTERS)};\n")
    w("// Typographic signs that touch words (« » “ ” …) and those that stand apart (– — № °).\n")
    w(f"inline constexpr int kQuote = {QUOTE};\ninline constexpr int kDash = {DASH};\n")
    w(f"inline constexpr int kGraphic = {GRAPHIC};\ninline constexpr int kRare = {RARE};\n")
    w(f"inline constexpr int kSymbols = {SYMBOLS};\n\n")
    w("// Byte classes: a symbol, or kFirstCapital + n for the capital of letter n.\n")
    w(f"inline constexpr int kFirstCapital = {FIRST_CAPITAL};\ninline constexpr int kClasses = {CLASSES};\n\n")
    w(f"// Costs are -log2 of a probability, in 1/{UNIT} bit.\ninline constexpr int kCostUnit = {UNIT};\n\n")
    w("// The cost of a graphic after the same byte: frames are drawn with runs of one sign.\n")
    w(f"inline constexpr int kRepeatedGraphicCost = {cost(REPEATED_GRAPHIC_BITS)};\n\n")
    w("// kBigramCost[previous][next]: the cost of symbol next after symbol previous.\n")
    w("// clang-format off\n")
    w(f"inline constexpr std::array<std::array<std::uint8_t, {SYMBOLS}>, {SYMBOLS}> kBigramCost = {{{{\n")
    header = " ".join(f"{SYMBOL_NAMES[b][:3]:>3}" for b in range(SYMBOLS))
    w(f"    //       {header}\n")
    for a, row in enumerate(bigrams):
        w(f"    /* {SYMBOL_NAMES[a][:3]:>3} */ {{" + ",".join(f"{v:3}" for v in row) + "},\n")
    w("}};\n\n")
    w("// kCaseCost[mode][state][capital]: the cost of a small (0) or capital (1) letter after what comes\n")
    w("// before it (a sentence's start, a word's start, one capital, capitals, small letters) in text of\n")
    w("// mixed case (mode 0) and in text of capitals (mode 1). A text's cost is the lesser of its costs in\n")
    w("// the two modes, the second plus the cost of choosing it. A sentence starts at the text's start and\n")
    w("// after a stop, and goes on over spaces, punctuation and typographic signs (quotes and dashes).\n")
    w(f"inline constexpr int kCapitalsModeCost = {cost(CAPITALS_MODE_BITS)};\n")
    w(f"inline constexpr std::array<std::array<std::array<std::uint8_t, 2>, {len(STATES)}>, 2> kCaseCost = {{{{\n")
    for mode, rows in zip(("mixed case", "capitals"), cases):
        w(f"    {{{{ // {mode}\n")
        for state, row in zip(STATES, rows):
            w(f"        {{{row[0]:3}, {row[1]:3}}}, // {state}\n")
        w("    }},\n")
    w("}};\n\n")
    w("// kByteClasses[encoding][byte]: the class of each byte in each 8-bit encoding.\n")
    w("enum Candidate { kWp42, kCp866, kWindows1251, kKoi8R, kIso8859_5, kMacCyrillic, kCandidates };\n")
    w(f"inline constexpr std::array<std::array<std::uint8_t, 256>, kCandidates> kByteClasses = {{{{\n")
    for name, table in tables.items():
        w(f"    // {name}\n    {{\n")
        for row in range(16):
            values = table[row * 16 : row * 16 + 16]
            names = " ".join(f"{class_name(c)[:3]:>3}" for c in values)
            w(f"        /* 0x{row * 16:02X} */ " + ",".join(f"{v:2}" for v in values) + f", // {names}\n")
        w("    },\n")
    w("}};\n// clang-format on\n\n} // namespace kirlet::detail::model\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--fortunes", default=corpus.FORTUNES_DIR, help="where fortunes-ru keeps its files")
    args = parser.parse_args()
    texts = corpus.training_part(args.fortunes)
    command = "python3 scripts/make-detector-model.py > engine/src/detector_model.h"
    write_header(sys.stdout, bigram_costs(count_bigrams(texts)), case_costs(texts), class_tables(), command)


if __name__ == "__main__":
    main()
