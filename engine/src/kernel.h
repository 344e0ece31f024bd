#pragma once
// The vector work of a conversion behind one interface, implemented once per instruction set: scalar
// (the reference, runs everywhere), SSE2, AVX2 and AVX-512. One is chosen when a Recoder is made.

#include "line_state.h"
#include "translation.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kirlet::detail {

// Where the bytes that shape lines are in a block of 64: bit i stands for byte i.
struct BlockMasks {
    std::uint64_t cr = 0;
    std::uint64_t lf = 0;
    std::uint64_t space = 0;
    std::uint64_t eof = 0; // 0x1A
    bool operator==(const BlockMasks&) const = default;
};

struct Kernel {
    std::string_view name;
    bool (*supported)();

    // The masks of the 64 bytes at p.
    BlockMasks (*classify)(const std::uint8_t* p);
    // dst[i] = t.map[src[i]] for i < n.
    void (*translate)(const Translation& t, std::uint8_t* dst, const std::uint8_t* src, std::size_t n);
    // The UTF-8 of source bytes src[0, n) at dst; answers the end of what it wrote.
    std::uint8_t* (*widen)(const Translation& t, std::uint8_t* dst, const std::uint8_t* src, std::size_t n);
    // Converts the piece [in, in + size) by the line rules, continuing from state, writing at out (which
    // has room for 3 * size + 2 * kOverrun bytes). Stops after the first 0x1A. See line_state.h.
    PieceResult (*convertLines)(const Translation& t, LineState& state, const std::uint8_t* in,
                                std::size_t size, std::uint8_t* out);
};

// The kernels built into this program, in the order of preference; the scalar one is always last.
std::span<const Kernel* const> AllKernels();

// The kernel of that name, or null when there is none of that name.
const Kernel* FindKernel(std::string_view name);

// Defined where the build has them.
extern const Kernel kScalarKernel;
extern const Kernel kSse2Kernel;
extern const Kernel kAvx2Kernel;
extern const Kernel kAvx512Kernel;

} // namespace kirlet::detail
