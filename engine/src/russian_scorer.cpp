#include "russian_scorer.h"

#include <algorithm>

namespace kirlet::detail {

namespace {

using namespace model;

// The scorer is a small automaton run over each candidate's reading of the text. Its state (the
// context) is the previous symbol, and for a letter also the case of the word so far: small letters,
// one capital, capitals. One step looks up the context and the byte's class and gives the cost of
// the class there and the next context; the table is built here at compile time from the model.
// A graphic after the same byte has a class of its own: frames are runs of one sign.
inline constexpr int kRepeatedGraphic = kClasses;
inline constexpr int kColumns = kClasses + 1;

enum WordCase { kNotInWord, kOneCapital, kCapitals, kSmall };

inline constexpr int kContexts = kSymbols + 2 * kLetters;

constexpr bool IsLetter(int symbol) {
    return symbol >= kFirstLetter && symbol < kFirstLetter + kLetters;
}

constexpr int ContextOf(int symbol, WordCase wordCase) {
    if (wordCase == kOneCapital) {
        return kSymbols + (symbol - kFirstLetter);
    }
    if (wordCase == kCapitals) {
        return kSymbols + kLetters + (symbol - kFirstLetter);
    }
    return symbol;
}

struct Context {
    int symbol;
    WordCase wordCase;
};

constexpr Context FromContext(int context) {
    if (context >= kSymbols + kLetters) {
        return {kFirstLetter + context - kSymbols - kLetters, kCapitals};
    }
    if (context >= kSymbols) {
        return {kFirstLetter + context - kSymbols, kOneCapital};
    }
    return {context, IsLetter(context) ? kSmall : kNotInWord};
}

constexpr WordCase NextCase(WordCase now, bool capital) {
    switch (now) {
    case kNotInWord:
        return capital ? kOneCapital : kSmall;
    case kOneCapital:
    case kCapitals:
        return capital ? kCapitals : kSmall;
    case kSmall:
        return capital ? kOneCapital : kSmall; // a capital inside a word starts over
    }
    return kSmall;
}

// A step's cost in each mode of the case model: mixed case and capitals.
struct Step {
    std::uint16_t mixed;
    std::uint16_t capitals;
    std::uint16_t next; // the next context's row: context * kColumns
};

using StepTable = std::array<Step, std::size_t{kContexts} * kColumns>;

constexpr StepTable BuildSteps() {
    StepTable steps{};
    for (int context = 0; context < kContexts; ++context) {
        const Context from = FromContext(context);
        for (int byteClass = 0; byteClass < kClasses; ++byteClass) {
            const bool capital = byteClass >= kFirstCapital;
            const int symbol = capital ? kFirstLetter + byteClass - kFirstCapital : byteClass;
            const int cost =
                kBigramCost[static_cast<std::size_t>(from.symbol)][static_cast<std::size_t>(symbol)];
            int mixed = cost;
            int capitals = cost;
            int next = symbol;
            if (IsLetter(symbol)) {
                mixed += kCaseCost[0][from.wordCase][capital ? 1 : 0];
                capitals += kCaseCost[1][from.wordCase][capital ? 1 : 0];
                next = ContextOf(symbol, NextCase(from.wordCase, capital));
            }
            steps[static_cast<std::size_t>(context * kColumns + byteClass)] = {
                static_cast<std::uint16_t>(mixed), static_cast<std::uint16_t>(capitals),
                static_cast<std::uint16_t>(next * kColumns)};
        }
        steps[static_cast<std::size_t>(context * kColumns + kRepeatedGraphic)] = {
            static_cast<std::uint16_t>(kRepeatedGraphicCost),
            static_cast<std::uint16_t>(kRepeatedGraphicCost), static_cast<std::uint16_t>(context * kColumns)};
    }
    return steps;
}

constexpr StepTable kSteps = BuildSteps();

// Each candidate's classes of a byte after another byte (the first 256) and after itself.
using ClassTables = std::array<std::array<std::uint8_t, 512>, kScoredEncodings>;

constexpr ClassTables BuildClassTables() {
    ClassTables tables{};
    for (std::size_t k = 0; k < kScoredEncodings; ++k) {
        for (std::size_t b = 0; b < 256; ++b) {
            const std::uint8_t byteClass = kByteClasses[k][b];
            tables[k][b] = byteClass;
            tables[k][256 + b] = byteClass == kGraphic ? std::uint8_t{kRepeatedGraphic} : byteClass;
        }
    }
    return tables;
}

constexpr ClassTables kClassTables = BuildClassTables();

} // namespace

EncodingCosts ScoreRussian(std::span<const std::uint8_t> text) {
    EncodingCosts mixed{};
    EncodingCosts capitals{};
    std::array<std::uint32_t, kScoredEncodings> row{};
    row.fill(kSpace * kColumns); // a text starts as after a line end
    unsigned previous = '\n';
    for (const std::uint8_t b : text) {
        const unsigned index = b + (b == previous ? 256U : 0U);
        previous = b;
        for (std::size_t k = 0; k < kScoredEncodings; ++k) {
            const Step step = kSteps[row[k] + kClassTables[k][index]];
            mixed[k] += step.mixed;
            capitals[k] += step.capitals;
            row[k] = step.next;
        }
    }
    EncodingCosts costs{};
    for (std::size_t k = 0; k < kScoredEncodings; ++k) {
        const Step end = kSteps[row[k] + kSpace]; // and ends as before one
        costs[k] = std::min(mixed[k] + end.mixed, capitals[k] + end.capitals + kCapitalsModeCost);
    }
    return costs;
}

bool ReadAlike(model::Candidate a, model::Candidate b, const ByteSet& bytes) {
    for (unsigned value = 0x80; value < 0x100; ++value) {
        const auto byte = static_cast<std::uint8_t>(value);
        if (bytes.Has(byte) && kByteClasses[a][byte] != kByteClasses[b][byte]) {
            return false;
        }
    }
    return true;
}

} // namespace kirlet::detail
