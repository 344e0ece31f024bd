// The fast scorer against a plain one written here from the model's rules: every reading scored over
// the whole text, one symbol at a time.
#include "russian_scorer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "encoded_text.h"

namespace kirlet::detail {
namespace {

using namespace model;
using test::Bytes;
using test::Encoded;

// Holds for small letters and for capitals already folded onto them, since PlainCost maps both to
// the same range of symbols.
bool IsLetter(int symbol) {
    return symbol >= kFirstLetter && symbol < kFirstLetter + kLetters;
}

// Keeps two totals over one pass: mixed for ordinary text and capitals for text in capitals. They
// share the bigram costs and differ only in the case costs. The cheaper one wins, after capitals
// has paid kCapitalsModeCost for being chosen.
std::uint32_t PlainCost(std::span<const std::uint8_t> text, Candidate candidate) {
    enum { kSentence, kWord, kOneCapital, kCapitals, kSmall };
    std::uint32_t mixed = 0;
    std::uint32_t capitals = 0;
    int previousSymbol = kSpace;
    int letterCase = kSmall; // after a letter: how its word stands
    bool sentence = true;
    unsigned previousByte = '\n';
    for (const std::uint8_t b : text) {
        const int byteClass = kByteClasses[candidate][b];
        const bool repeated = b == previousByte;
        previousByte = b;
        // A repeated graphic byte pays a flat cost and leaves the previous symbol and the sentence
        // state alone. A run of eight equal bytes of that class pays for one bigram and seven
        // repeats.
        if (byteClass == kGraphic && repeated) {
            mixed += kRepeatedGraphicCost;
            capitals += kRepeatedGraphicCost;
            continue;
        }
        const bool capital = byteClass >= kFirstCapital;
        // A capital is folded onto the symbol of its small letter, so the bigram table knows
        // nothing of case; case is charged separately below.
        const int symbol = capital ? byteClass - kFirstCapital + kFirstLetter : byteClass;
        const std::uint32_t bigram = kBigramCost[std::size_t(previousSymbol)][std::size_t(symbol)];
        mixed += bigram;
        capitals += bigram;
        if (IsLetter(symbol)) {
            // Inside a word the state comes from the letters before; a word's first letter is
            // judged by whether a sentence is starting.
            const int state = IsLetter(previousSymbol) ? letterCase : sentence ? kSentence : kWord;
            mixed += kCaseCost[0][std::size_t(state)][capital];
            capitals += kCaseCost[1][std::size_t(state)][capital];
            // In ПРИКАЗ the П leaves kOneCapital, the Р turns that into kCapitals, and the rest
            // stay there. A small letter resets the state to kSmall, so a capital after it counts
            // as a single one again.
            letterCase = !capital                                       ? kSmall
                         : (state == kOneCapital || state == kCapitals) ? kCapitals
                                                                        : kOneCapital;
            sentence = false;
        } else {
            const bool keeps = symbol == kSpace || symbol == kPunct || symbol == kQuote || symbol == kDash;
            // A stop opens a sentence. Spaces, punctuation, quotes and dashes keep it open but
            // cannot open one, so in `. "Из` the И still starts a sentence; other symbols that are
            // not letters close it.
            sentence = symbol == kStop || (sentence && keeps);
        }
        previousSymbol = symbol;
    }
    // The text is closed as if a space followed, just as it began as if after one.
    const std::uint32_t end = kBigramCost[std::size_t(previousSymbol)][kSpace];
    return std::min(mixed + end, capitals + end + kCapitalsModeCost);
}

// The fast scorer stops scoring readings that fall far behind: beyond that it must agree on which
// is best and on every margin.
void ExpectSameAsPlain(const std::string& bytes, const std::string& what) {
    const EncodingCosts fast = ScoreRussian(Bytes(bytes));
    EncodingCosts plain{};
    for (std::size_t k = 0; k < kScoredEncodings; ++k) {
        plain[k] = PlainCost(Bytes(bytes), static_cast<Candidate>(k));
    }
    const std::uint32_t fastBest = *std::min_element(fast.begin(), fast.end());
    const std::uint32_t plainBest = *std::min_element(plain.begin(), plain.end());
    // Margins are measured from each scorer's own best and clipped here, so readings 140 and 250
    // units behind both count as 100.
    constexpr std::uint32_t kFarBehind = 100 * kCostUnit;
    for (std::size_t k = 0; k < kScoredEncodings; ++k) {
        EXPECT_EQ(std::min(fast[k] - fastBest, kFarBehind), std::min(plain[k] - plainBest, kFarBehind))
            << what << ", reading " << k;
    }
    // min_element returns the first of equal costs, so a tie must also fall to the same reading in
    // both scorers.
    EXPECT_EQ(std::min_element(fast.begin(), fast.end()) - fast.begin(),
              std::min_element(plain.begin(), plain.end()) - plain.begin())
        << what;
}

// Tests below pick texts 3, 4 and 5 by index, so a new text belongs at the end.
const std::vector<std::string> kTexts = {
    "",
    "Да.",
    "ПРИКАЗ",
    "Вечером пошёл дождь, и все разошлись по домам.\r\n",
    "ТЕЛЕГРАММА. ВСТРЕЧАЙТЕ ПОЕЗД ДЕВЯТНАДЦАТЬ ВАГОН СЕМЬ. ЁЛКИ ПРИВЕЗУ САМ. ЦЕЛУЮ, ВАШ ДЯДЯ ЖОРА.\n",
    "Каждое утро он проверял почту, отвечал на письма, а потом садился за отчёт. В отчёте было "
    "сорок страниц таблиц и графиков, и никто, кроме него, не знал, откуда взялись эти цифры. "
    "Однажды начальник спросил его об этом, и он честно ответил: \"Из головы\".\n",
    "«Вот и всё», — сказал он.\n",
    "Part 2 of the manual: Ввод и вывод данных (input/output), 3 chapters, 120 pages.\n",
    "╔════════╗\n║ Итого  ║\n╚════════╝\n",
};

TEST(RussianScorer, AgreesWithThePlainScorer) {
    for (const std::string& text : kTexts) {
        for (const Encoding encoding : {Encoding::Wp42, Encoding::Cp866, Encoding::Windows1251,
                                        Encoding::Koi8R, Encoding::Iso8859_5, Encoding::MacCyrillic}) {
            // Texts with frames or angle quotes are tried only in the encodings listed for them
            // here; the other pairs are skipped.
            const bool frame = text.find("═") != std::string::npos;
            const bool quotes = text.find("«") != std::string::npos;
            if ((frame && encoding != Encoding::Cp866 && encoding != Encoding::Wp42) ||
                (quotes && encoding != Encoding::Windows1251 && encoding != Encoding::MacCyrillic)) {
                continue;
            }
            ExpectSameAsPlain(Encoded(text, encoding),
                              text.substr(0, 20) + " in " + std::string(EncodingName(encoding)));
        }
    }
}

// Long texts: readings drop out within the first blocks, and those that read the rest alike stop.
TEST(RussianScorer, AgreesOnLongTexts) {
    std::string text;
    while (text.size() < 70 * 1024) {
        text += kTexts[5];
    }
    for (const Encoding encoding :
         {Encoding::Wp42, Encoding::Cp866, Encoding::Koi8R, Encoding::MacCyrillic}) {
        // The plain scorer reads all it is given, while the fast one stops at kMostScoredBytes, so
        // the text is cut there for both to see the same bytes.
        ExpectSameAsPlain(Encoded(text, encoding).substr(0, kMostScoredBytes),
                          "long text in " + std::string(EncodingName(encoding)));
        ExpectSameAsPlain(Encoded(test::InCapitals(text), encoding).substr(0, kMostScoredBytes),
                          "long text in capitals in " + std::string(EncodingName(encoding)));
    }
}

// Only the first kMostScoredBytes count.
TEST(RussianScorer, ScoresABoundedPrefix) {
    std::string text;
    while (text.size() < kMostScoredBytes) {
        text += Encoded(kTexts[3], Encoding::Koi8R);
    }
    // Cut to exactly the limit, so everything appended on the next line lies beyond it and must
    // change no cost.
    text.resize(kMostScoredBytes);
    EXPECT_EQ(ScoreRussian(Bytes(text)), ScoreRussian(Bytes(text + Encoded(kTexts[4], Encoding::Cp866))));
}

} // namespace
} // namespace kirlet::detail
