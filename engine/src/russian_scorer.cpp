#include "russian_scorer.h"

#include <algorithm>
#include <cmath>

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

// The symbols after which a sentence may be starting: those that start one, and those it goes on
// over.
inline constexpr std::array<int, 5> kSentenceSymbols = {kStop, kSpace, kPunct, kQuote, kDash};

// Contexts: each symbol (a letter: in a word of small letters); a letter in a word of one capital; a
// letter in a word of capitals; each of kSentenceSymbols while a sentence is starting.
inline constexpr int kOneCapitalContexts = kSymbols;
inline constexpr int kCapitalsContexts = kOneCapitalContexts + kLetters;
inline constexpr int kSentenceContexts = kCapitalsContexts + kLetters;
inline constexpr int kContexts = kSentenceContexts + int{kSentenceSymbols.size()};

constexpr bool IsLetter(int symbol) {
    return symbol >= kFirstLetter && symbol < kFirstLetter + kLetters;
}

// Where symbol stands in kSentenceSymbols; -1 if it ends a sentence's start.
constexpr int SentenceIndex(int symbol) {
    for (std::size_t i = 0; i < kSentenceSymbols.size(); ++i) {
        if (kSentenceSymbols[i] == symbol) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

struct Context {
    int symbol;
    CaseState state; // for the next letter
};

constexpr Context FromContext(int context) {
    if (context >= kSentenceContexts) {
        return {kSentenceSymbols[static_cast<std::size_t>(context - kSentenceContexts)], kSentenceStart};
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
    const bool sentence = symbol == kStop || (from.state == kSentenceStart && SentenceIndex(symbol) >= 0);
    return sentence ? kSentenceContexts + SentenceIndex(symbol) : symbol;
}

// A step packs into one word its cost in each mode of the case model (mixed case, capitals) and the
// next context's row (context * kColumns), so that a step is one load and one add; the two costs
// are summed in their lanes of that word, which hold the sum over kMostScoredBytes of the dearest
// steps without carrying into each other.
using Step = std::uint64_t;

inline constexpr int kLaneBits = 25;
inline constexpr Step kLaneMask = (Step{1} << kLaneBits) - 1;
inline constexpr Step kCostMask = (Step{1} << (2 * kLaneBits)) - 1;
inline constexpr int kNextShift = 2 * kLaneBits;
inline constexpr int kDearestStep = 2 * 255;
static_assert((kMostScoredBytes + 1) * Step{kDearestStep} <= kLaneMask, "a lane would overflow");
static_assert(std::size_t{kContexts} * kColumns < (Step{1} << (64 - kNextShift)));

using StepTable = std::array<Step, std::size_t{kContexts} * kColumns>;

constexpr Step MakeStep(int mixed, int capitals, int nextContext) {
    return static_cast<Step>(mixed) | static_cast<Step>(capitals) << kLaneBits |
           static_cast<Step>(nextContext * kColumns) << kNextShift;
}

constexpr std::uint32_t Mixed(Step sum) {
    return static_cast<std::uint32_t>(sum & kLaneMask);
}
constexpr std::uint32_t Capitals(Step sum) {
    return static_cast<std::uint32_t>(sum >> kLaneBits & kLaneMask);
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

// The symbols of ASCII: what text in any language has between its letters.
constexpr bool IsAsciiSymbol(int symbol) {
    return symbol == kSpace || symbol == kPunct || symbol == kStop || symbol == kDigit || symbol == kLatin;
}

// kSteps with only the cost of the steps into or out of a symbol that is not ASCII's kept: how Russian
// the letters and signs of a reading are, whatever the text around them in ASCII costs.
constexpr StepTable BuildTellingSteps() {
    StepTable steps = kSteps;
    for (int context = 0; context < kContexts; ++context) {
        const bool fromAscii = IsAsciiSymbol(FromContext(context).symbol);
        for (int column = 0; column < kColumns; ++column) {
            Step& step = steps[static_cast<std::size_t>(context * kColumns + column)];
            if (fromAscii && column < kClasses && IsAsciiSymbol(column)) {
                step &= ~kCostMask;
            }
        }
    }
    return steps;
}

constexpr StepTable kTellingSteps = BuildTellingSteps();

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

// The readings still in the running, scored a block at a time. A reading that falls this far
// behind the best is dropped: it would take a text of another kind to win it back, and a
// confidence is sure long before (two readings 100 bits apart are taken as a sure decision). What
// it fell behind by stands as its margin.
inline constexpr std::size_t kBlock = 64;
inline constexpr std::uint32_t kDroppedBehind = 100 * kCostUnit;

class Readings {
public:
    Readings() {
        // A text starts as a sentence after a line end.
        row_.fill(static_cast<std::size_t>(kSentenceContexts + SentenceIndex(kSpace)) * kColumns);
        for (std::size_t k = 0; k < kScoredEncodings; ++k) {
            active_[k] = static_cast<std::uint8_t>(k);
        }
    }

    std::size_t count() const { return count_; }

    // Whether the readings in the running have read the text so far alike, and so stand alike.
    bool AllAlike() const {
        for (std::size_t i = 1; i < count_; ++i) {
            if (sum_[active_[i]] != sum_[active_[0]] || row_[active_[i]] != row_[active_[0]]) {
                return false;
            }
        }
        return true;
    }

    // Where in text the readings in the running first read a byte differently: text.size() if nowhere.
    std::size_t FirstTelling(std::span<const std::uint8_t> text) const {
        std::array<std::uint8_t, 256> telling{};
        for (unsigned b = 0x80; b < 0x100; ++b) {
            for (std::size_t i = 1; i < count_; ++i) {
                if (kByteClasses[active_[i]][b] != kByteClasses[active_[0]][b]) {
                    telling[b] = 1;
                }
            }
        }
        std::size_t at = 0;
        while (at < text.size() && telling[text[at]] == 0) {
            ++at;
        }
        return at;
    }

    // Readings that stand alike move alike over text that they read alike: one of them is scored.
    void ScoreAlike(std::span<const std::uint8_t> text) {
        if (text.empty()) {
            return;
        }
        const std::uint8_t first = active_[0]; // stands for them all
        const std::size_t count = count_;
        count_ = 1;
        Score(text);
        count_ = count;
        for (std::size_t i = 1; i < count_; ++i) {
            sum_[active_[i]] = sum_[first];
            row_[active_[i]] = row_[first];
        }
    }

    void Score(std::span<const std::uint8_t> block) {
        switch (count_) {
        case 6:
            ScoreEach<6>(block);
            break;
        case 5:
            ScoreEach<5>(block);
            break;
        case 4:
            ScoreEach<4>(block);
            break;
        case 3:
            ScoreEach<3>(block);
            break;
        case 2:
            ScoreEach<2>(block);
            break;
        default:
            ScoreEach<1>(block);
            break;
        }
        previous_ = block.back();
    }

    void DropTheHopeless() {
        const std::uint32_t best = BestCost();
        std::size_t kept = 0;
        for (std::size_t i = 0; i < count_; ++i) {
            const std::uint8_t k = active_[i];
            const std::uint32_t cost = CostOf(sum_[k]);
            if (cost > best + kDroppedBehind) {
                behind_[k] = cost - best;
            } else {
                active_[kept++] = k;
            }
        }
        count_ = kept;
    }

    EncodingCosts Costs() const {
        EncodingCosts costs{};
        for (std::size_t i = 0; i < count_; ++i) {
            const std::uint8_t k = active_[i];
            costs[k] =
                CostOf(sum_[k] + (kSteps[row_[k] + kSpace] & kCostMask)); // it ends as before a line end
        }
        std::uint32_t best = UINT32_MAX;
        for (std::size_t i = 0; i < count_; ++i) {
            best = std::min(best, costs[active_[i]]);
        }
        for (std::size_t k = 0; k < kScoredEncodings; ++k) {
            if (behind_[k] != 0) {
                costs[k] = best + behind_[k];
            }
        }
        return costs;
    }

private:
    static std::uint32_t CostOf(Step sum) { return std::min(Mixed(sum), Capitals(sum) + kCapitalsModeCost); }

    std::uint32_t BestCost() const {
        std::uint32_t best = UINT32_MAX;
        for (std::size_t i = 0; i < count_; ++i) {
            best = std::min(best, CostOf(sum_[active_[i]]));
        }
        return best;
    }

    // One automaton per reading, stepped together so that their lookups overlap.
    template <std::size_t N> void ScoreEach(std::span<const std::uint8_t> block) {
        std::array<Step, N> sum;
        std::array<std::size_t, N> row;
        std::array<const std::uint8_t*, N> classes;
        for (std::size_t i = 0; i < N; ++i) {
            sum[i] = sum_[active_[i]];
            row[i] = row_[active_[i]];
            classes[i] = kClassTables[active_[i]].data();
        }
        unsigned previous = previous_;
        for (const std::uint8_t b : block) {
            const unsigned index = b + (b == previous ? 256U : 0U);
            previous = b;
#pragma GCC unroll 8
            for (std::size_t i = 0; i < N; ++i) {
                const Step step = kSteps[row[i] + classes[i][index]];
                sum[i] += step & kCostMask;
                row[i] = static_cast<std::size_t>(step >> kNextShift);
            }
        }
        for (std::size_t i = 0; i < N; ++i) {
            sum_[active_[i]] = sum[i];
            row_[active_[i]] = row[i];
        }
    }

    std::array<Step, kScoredEncodings> sum_{};
    std::array<std::size_t, kScoredEncodings> row_{};
    std::array<std::uint32_t, kScoredEncodings> behind_{}; // of the dropped: by how much
    std::array<std::uint8_t, kScoredEncodings> active_{};
    std::size_t count_ = kScoredEncodings;
    unsigned previous_ = '\n';
};

} // namespace

// Scoring stops where nothing more can change: when one reading is left (the others are far behind
// already), or when those left stand alike and read the rest of the text alike.
EncodingCosts ScoreRussian(std::span<const std::uint8_t> text) {
    text = text.first(std::min(text.size(), kMostScoredBytes));
    Readings readings;
    std::size_t at = 0;
    while (at < text.size() && readings.count() > 1) {
        if (readings.AllAlike()) {
            const std::size_t telling = at + readings.FirstTelling(text.subspan(at));
            if (telling == text.size()) {
                break;
            }
            readings.ScoreAlike(text.subspan(at, telling - at));
            at = telling;
        }
        const std::span<const std::uint8_t> block = text.subspan(at, std::min(kBlock, text.size() - at));
        readings.Score(block);
        readings.DropTheHopeless();
        at += block.size();
    }
    return readings.Costs();
}

// How Russian the likeliest reading must be at least: the most bits that a byte above 0x7F may cost
// in it, on average, in a text of count such bytes. Measured on held-back prose in every encoding:
// Russian costs 4.4 to 5.8 bits a byte from 64 bytes on, up to 6.5 from 16 and up to 10 in a word or
// two; Bulgarian 4 to 8; Greek read as Cyrillic 8 to 11 from 16 bytes on (above this from 16 on, but
// for one text in 60); the accented letters of French, German or Polish read so 10 to 24, random bytes
// 10 to 18. Ukrainian, with its і, ї and є, is beyond it about once in fifty.
namespace {

double MostRussianBits(std::size_t count) {
    return count == 0 ? 0.0 : 7.0 + 8.0 / std::sqrt(double(count));
}

// Scoring stops once the reading is this far on either side, and has this many bytes above 0x7F: a
// verdict that sure does not turn.
constexpr double kSureBits = 64.0;
constexpr std::size_t kSureCount = 32;
constexpr std::size_t kTellingBlock = 256;

} // namespace

double NotRussianBits(std::span<const std::uint8_t> text, model::Candidate candidate) {
    text = text.first(std::min(text.size(), kMostScoredBytes));
    const std::uint8_t* classes = kClassTables[candidate].data();
    std::size_t row = static_cast<std::size_t>(kSentenceContexts + SentenceIndex(kSpace)) * kColumns;
    Step sum = 0;
    std::size_t high = 0;
    unsigned previous = '\n';
    const auto excess = [&](Step total) {
        const auto cost = std::min(Mixed(total), Capitals(total) + kCapitalsModeCost);
        return double(cost) / kCostUnit - MostRussianBits(high) * double(high);
    };
    for (std::size_t at = 0; at < text.size(); at += kTellingBlock) {
        for (const std::uint8_t b : text.subspan(at, std::min(kTellingBlock, text.size() - at))) {
            const Step step = kTellingSteps[row + classes[b + (b == previous ? 256U : 0U)]];
            sum += step & kCostMask;
            high += b >> 7;
            row = static_cast<std::size_t>(step >> kNextShift);
            previous = b;
        }
        if (high >= kSureCount && std::abs(excess(sum)) >= kSureBits) {
            return excess(sum);
        }
    }
    return excess(sum + (kTellingSteps[row + kSpace] & kCostMask)); // it ends as before a line end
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
