#pragma once
// The piece of input being converted. Pieces are small enough to stay in the processor's cache while
// they are converted. (Reading ahead on a second thread was measured and gained nothing: the data then
// had to travel between the processors' caches, which cost what the overlap saved.)

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace kirlet::detail {

inline constexpr std::size_t kPieceSize = 64 * 1024;

// Where a conversion takes its pieces from after the first. Every piece has 2 * kOverrun readable bytes
// after its end.
class PieceSource {
public:
    // The next piece, empty at the end; valid until the next call. Throws IoError.
    virtual std::span<const std::uint8_t> Next() = 0;

protected:
    virtual ~PieceSource() = default;
};

class InputBuffer {
public:
    InputBuffer();

    // The next piece of fd, empty at its end; valid until the next call. Throws IoError naming name.
    std::span<const std::uint8_t> Read(int fd, const std::string& name);
    // The same, but reads until the piece is full or the input ends: what a pipe delivers in bits.
    std::span<const std::uint8_t> ReadFull(int fd, const std::string& name);

private:
    std::unique_ptr<std::uint8_t[]> bytes_;
};

} // namespace kirlet::detail
