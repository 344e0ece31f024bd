#pragma once
// Applies the code table to runs of bytes, with SIMD where the processor has it.

#include "kirlet/code_table.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace kirlet::detail {

enum class TranslateKernel { Scalar, Sse2, Avx2 };

// The fastest kernel this processor runs.
TranslateKernel BestTranslateKernel();

// A run of source bytes lo..lo+span that all move by the same delta (mod 256).
struct DeltaRun {
    std::uint8_t lo = 0;
    std::uint8_t span = 0;
    std::uint8_t delta = 0;
};

class Translator {
public:
    // The vector kernels may read and write up to this many bytes past the end of a run;
    // buffers handed to Copy() must have that much room after their data.
    static constexpr std::size_t kOverrun = 32;
    static constexpr std::size_t kMaxRuns = 8;

    // Takes a snapshot of table. A table with more than kMaxRuns delta runs cannot use the SSE2 kernel.
    explicit Translator(const CodeTableArray& table, TranslateKernel kernel = BestTranslateKernel());

    // dst[i] = translation of src[i] for i < n. dst and src may be the same buffer, not overlap otherwise.
    void Copy(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) const {
        if (n < kVectorMinimum || kernel_ == TranslateKernel::Scalar) {
            CopyBytewise(map_.data(), dst, src, n);
        } else {
            CopyVector(dst, src, n);
        }
    }

    // Runs shorter than this are cheaper byte by byte than through a vector.
    static constexpr std::size_t kVectorMinimum = 12;

    static void CopyBytewise(const std::uint8_t* map, std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            dst[i] = map[src[i]];
        }
    }
    // Only for kernels other than Scalar.
    void CopyVector(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) const;
    std::uint8_t Translate(std::uint8_t c) const { return map_[c]; }

    TranslateKernel kernel() const { return kernel_; }

    const DeltaRun* runs() const { return runs_.data(); }
    std::size_t runCount() const { return runCount_; }

    // The runs' bounds and deltas, each byte repeated across a 16-byte vector, for the SSE2 kernel.
    struct alignas(16) Broadcast {
        std::uint8_t lo[16];
        std::uint8_t span[16];
        std::uint8_t delta[16];
    };
    const Broadcast* broadcast() const { return broadcast_.data(); }

    // For the AVX2 kernel. A row is the 16 bytes sharing a high nibble. Rows whose bytes all move by the
    // same delta take it from uniformDelta (indexed by the high nibble, 0 for other rows); every other
    // row that changes bytes is a Row with the delta of each of its 16 bytes. Both are repeated for
    // the two 128-bit lanes.
    struct alignas(32) Row {
        std::uint8_t highNibble[32];
        std::uint8_t delta[32];
    };
    const Row* rows() const { return rows_.data(); }
    std::size_t rowCount() const { return rowCount_; }
    const std::uint8_t* uniformDelta() const { return uniformDelta_; }
    // True when every run starts at 0x80 or above, so a block of ASCII bytes needs no work.
    bool asciiUnchanged() const { return asciiUnchanged_; }

private:

    std::array<std::uint8_t, 256> map_{};
    std::array<DeltaRun, kMaxRuns> runs_{};
    std::array<Broadcast, kMaxRuns> broadcast_{};
    std::array<Row, 16> rows_{};
    std::size_t rowCount_ = 0;
    alignas(32) std::uint8_t uniformDelta_[32] = {};
    std::size_t runCount_ = 0;
    bool asciiUnchanged_ = true;
    TranslateKernel kernel_ = TranslateKernel::Scalar;
};

// Vector kernels, defined where the processor has them. n may be any length; they overrun as above.
// TranslateAvx2 exists only where KIRLET_HAVE_AVX2 is set.
void TranslateSse2(const Translator& t, std::uint8_t* dst, const std::uint8_t* src, std::size_t n);
void TranslateAvx2(const Translator& t, std::uint8_t* dst, const std::uint8_t* src, std::size_t n);

} // namespace kirlet::detail
