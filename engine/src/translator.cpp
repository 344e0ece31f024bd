/*
 * Picks a translation kernel and prepares the tables it reads. The constructor takes the byte map
 * from the code table, collects delta runs in the same pass, repeats them across vectors for SSE2,
 * and sorts the sixteen high-nibble rows into uniform and listed ones for AVX2. The kernel is
 * settled last, because the number of runs can rule SSE2 out. CopyVector then only dispatches on
 * that choice.
 */
#include "translator.h"

namespace kirlet::detail {

namespace {

bool CanUse(TranslateKernel kernel) {
#if defined(__x86_64__) || defined(__i386__)
    switch (kernel) {
    case TranslateKernel::Avx2:
        // Both the build and the processor must have AVX2; the build flag alone says nothing about
        // the machine running the code.
        return KIRLET_HAVE_AVX2 && __builtin_cpu_supports("avx2");
    case TranslateKernel::Sse2:
        return __builtin_cpu_supports("sse2");
    case TranslateKernel::Scalar:
        return true;
    }
    return false;
#else
    return kernel == TranslateKernel::Scalar;
#endif
}

} // namespace

TranslateKernel BestTranslateKernel() {
    if (CanUse(TranslateKernel::Avx2)) {
        return TranslateKernel::Avx2;
    }
    if (CanUse(TranslateKernel::Sse2)) {
        return TranslateKernel::Sse2;
    }
    return TranslateKernel::Scalar;
}

Translator::Translator(const CodeTableArray& table, TranslateKernel kernel) {
    bool tooManyRuns = false;
    for (unsigned c = 0; c < 256; ++c) {
        const auto byte = static_cast<std::uint8_t>(c);
        map_[c] = TranslateByte(table, byte);
        // Wraps modulo 256: 0xF0 mapped to 0xA8 gives 0xB8, and adding that to 0xF0 in a byte
        // yields 0xA8 again.
        const auto delta = static_cast<std::uint8_t>(map_[c] - byte);
        if (delta == 0) {
            continue;
        }
        DeltaRun* last = runCount_ > 0 ? &runs_[runCount_ - 1] : nullptr;
        if (last != nullptr && last->delta == delta && last->lo + last->span + 1u == c) {
            ++last->span;
        } else if (runCount_ < kMaxRuns) {
            runs_[runCount_++] = DeltaRun{byte, 0, delta};
            // Testing the start is enough, as runs only grow upwards. A run that does not fit
            // cannot spoil the flag: if it lay below 0x80, the stored runs before it would have
            // cleared it already.
            asciiUnchanged_ = asciiUnchanged_ && byte >= 0x80;
        } else {
            tooManyRuns = true;
        }
    }
    for (std::size_t r = 0; r < runCount_; ++r) {
        for (std::size_t i = 0; i < 16; ++i) {
            broadcast_[r].lo[i] = runs_[r].lo;
            broadcast_[r].span[i] = runs_[r].span;
            broadcast_[r].delta[i] = runs_[r].delta;
        }
    }
    for (unsigned high = 0; high < 16; ++high) {
        Row row{};
        bool uniform = true;
        for (unsigned low = 0; low < 16; ++low) {
            const unsigned c = high * 16 + low;
            const auto delta = static_cast<std::uint8_t>(map_[c] - c);
            row.delta[low] = row.delta[low + 16] = delta;
            row.highNibble[low] = row.highNibble[low + 16] = static_cast<std::uint8_t>(high);
            uniform = uniform && delta == row.delta[0];
        }
        if (uniform) {
            uniformDelta_[high] = uniformDelta_[high + 16] = row.delta[0];
        } else {
            rows_[rowCount_++] = row;
        }
    }
    // AVX2 reads rows, not runs, so too many runs do not matter to it. A kernel that cannot be
    // used gives way to Scalar, not to the next best vector kernel.
    const bool usable = CanUse(kernel) && !(kernel == TranslateKernel::Sse2 && tooManyRuns);
    kernel_ = usable ? kernel : TranslateKernel::Scalar;
}

void Translator::CopyVector(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) const {
#if KIRLET_HAVE_AVX2
    if (kernel_ == TranslateKernel::Avx2) {
        TranslateAvx2(*this, dst, src, n);
        return;
    }
#endif
    TranslateSse2(*this, dst, src, n);
}

} // namespace kirlet::detail
