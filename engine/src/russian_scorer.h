#pragma once
// How likely a text is Russian as each 8-bit Cyrillic encoding would read it, by the model that
// scripts/make-detector-model.py learns from Russian prose.

#include <array>
#include <cstdint>
#include <span>

#include "detector_model.h"

namespace kirlet::detail {

inline constexpr std::size_t kScoredEncodings = model::kCandidates;

// The most bytes of a text that are scored.
inline constexpr std::size_t kMostScoredBytes = 64 * 1024;

// Which byte values a text has. (One flag a byte: setting one does not wait for the last.)
class ByteSet {
public:
    void Add(std::uint8_t b) { seen_[b] = 1; }
    bool Has(std::uint8_t b) const { return seen_[b] != 0; }

private:
    std::array<std::uint8_t, 256> seen_{};
};

// The cost of the text (-log2 of its likelihood, in model::kCostUnit) as each candidate of
// model::Candidate reads it: the lower, the likelier. Only the first kMostScoredBytes count.
using EncodingCosts = std::array<std::uint32_t, kScoredEncodings>;

EncodingCosts ScoreRussian(std::span<const std::uint8_t> text);

// How far the text read as candidate is from Russian, in bits: the cost of the steps into and out of
// each of its symbols that is not ASCII's (a letter, a sign, a graphic) beyond what Russian costs at
// most for that many bytes above 0x7F. Positive for text that is no Russian: Latin-1 French, Greek,
// random bytes. Scored only as far as the verdict is sure; only the first kMostScoredBytes count.
double NotRussianBits(std::span<const std::uint8_t> text, model::Candidate candidate);

// Whether candidates a and b read each of the bytes as the same letter (or the same kind of sign).
bool ReadAlike(model::Candidate a, model::Candidate b, const ByteSet& bytes);

} // namespace kirlet::detail
