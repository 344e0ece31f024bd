#include "russian_scorer.h"

#include <algorithm>

namespace kirlet::detail {

namespace {

using namespace model;

// The scorer is a small automaton run over each candidate's reading of the text. Its state (the
// context) is the previous symbol and what the case model needs to know of what came before: for a
// letter the case of the word so far (one capital, capitals, small letters), otherwise whether a
// sentence is starting. One step looks up the context and the byte's class and gives the cost of the
// class there and the next context; the table is built here at compile time from the model.
// A graphic after the same byte has a class of its own: frames are runs of one sign.
inline constexpr int kRepeatedGraphic = kClasses;
inline constexpr int kColumns = kClasses + 1;

// The model's states of the case of a letter, in the order of kCaseCost's rows.
enum CaseState { kSentenceStart, kWordStart, kOneCapital, kCapitals, kSmall };

// Contexts: each symbol (a letter: in a word of small letters); a letter in a word of one capital; a
// letter in a word of capitals; each symbol while a sentence is starting (used for the others only).
inline constexpr int kOneCapitalContexts = kSymbols;
inline constexpr int kCapitalsContexts = kOneCapitalContexts + kLetters;
inline constexpr int kSentenceContexts = kCapitalsContexts + kLetters;
inline constexpr int kContexts = kSentenceContexts + kSymbols;

constexpr bool IsLetter(int symbol) {
    return symbol >= kFirstLetter && symbol < kFirstLetter + kLetters;
}

struct Context {
    int symbol;
    CaseState state; // for the next letter
};

constexpr Context FromContext(int context) {
    if (context >= kSentenceContexts) {
        return {context - kSentenceContexts, kSentenceStart};
    }
    if (context >= kCapitalsContexts) {
        return {kFirstLetter + context - kCapitalsContexts, kCapitals};
    }
    if (context >= kOneCapitalContexts) {
        return {kFirstLetter + context - kOneCapitalContexts, kOneCapital};
    }
    return {context, IsLetter(context) ? kSmall : kWordStart};
}

constexpr int NextContext(Context from, int symbol, bool capital) {
    if (IsLetter(symbol)) {
        const bool wordOfCapitals = from.state == kOneCapital || from.state == kCapitals;
        if (!capital) {
            return symbol;
        }
        // A capital after small letters starts over, as at a word's start.
        return (wordOfCapitals ? kCapitalsContexts : kOneCapitalContexts) + symbol - kFirstLetter;
    }
    const bool keepsSentenceStart =
        symbol == kSpace || symbol == kPunct || symbol == kQuote || symbol == kDash;
    const bool sentence = symbol == kStop || (from.state == kSentenceStart && keepsSentenceStart);
    return sentence ? kSentenceContexts + symbol : symbol;
}

// A step's cost in each mode of the case model: mixed case and capitals.
struct Step {
    std::uint16_t mixed;
    std::uint16_t capitals;
    std::uint16_t next; // the next context's row: context * kColumns
};

using StepTable = std::array<Step, std::size_t{kContexts} * kColumns>;

constexpr Step MakeStep(int mixed, int capitals, int nextContext) {
    return {static_cast<std::uint16_t>(mixed), static_cast<std::uint16_t>(capitals),
            static_cast<std::uint16_t>(nextContext * kColumns)};
}

constexpr StepTable BuildSteps() {
    StepTable steps{};
    for (int context = 0; context < kContexts; ++context) {
        const Context from = FromContext(context);
        const auto row = static_cast<std::size_t>(context * kColumns);
        for (int byteClass = 0; byteClass < kClasses; ++byteClass) {
            const bool capital = byteClass >= kFirstCapital;
            const int symbol = capital ? kFirstLetter + byteClass - kFirstCapital : byteClass;
            const int cost =
                kBigramCost[static_cast<std::size_t>(from.symbol)][static_cast<std::size_t>(symbol)];
            const int mixed = IsLetter(symbol) ? kCaseCost[0][from.state][capital ? 1 : 0] : 0;
            const int capitals = IsLetter(symbol) ? kCaseCost[1][from.state][capital ? 1 : 0] : 0;
            steps[row + static_cast<std::size_t>(byteClass)] =
                MakeStep(cost + mixed, cost + capitals, NextContext(from, symbol, capital));
        }
        steps[row + kRepeatedGraphic] = MakeStep(kRepeatedGraphicCost, kRepeatedGraphicCost, context);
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
    row.fill((kSentenceContexts + kSpace) * kColumns); // a text starts as a sentence after a line end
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
        const Step end = kSteps[row[k] + kSpace]; // and ends as before a line end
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
