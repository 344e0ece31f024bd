#pragma once
// Converting one text, piece by piece, from an already opened input into an Output: by the old
// editor's line rules through the kernel, from a foreign encoding through iconv, or copied as it is.

#include "input_buffer.h"
#include "kernel.h"
#include "output.h"

#include "kirlet/recode.h"

#include <span>
#include <string>

namespace kirlet::detail {

struct TextSource {
    const std::string& name;
    std::span<const std::uint8_t> first; // the first piece, already read
    PieceSource& rest;
};

// The pieces after the first, read as they are asked for.
class PiecesAsked final : public PieceSource {
public:
    PiecesAsked(InputBuffer& input, int fd, const std::string& name) : input_(input), fd_(fd), name_(name) {}
    std::span<const std::uint8_t> Next() override { return input_.Read(fd_, name_); }

private:
    InputBuffer& input_;
    int fd_;
    const std::string& name_;
};

// Each fills in what it knows of stats (lines, cut lines, bytes read); the caller adds the rest.
void ConvertWp42(const Kernel& kernel, const Translation& translation, TextSource source, Output& output,
                 const RecodeOptions& options, RecodeStats& stats);
void ConvertForeign(Encoding from, TextSource source, Output& output, const RecodeOptions& options,
                    RecodeStats& stats);
void CopyUnchanged(TextSource source, Output& output, const RecodeOptions& options, RecodeStats& stats);

// Converts the text as from says it is: WP 4.2 through the kernel, binary data and text Russian in no
// encoding copied as they are, ASCII and the other encodings by the rules of today's files.
void ConvertText(Encoding from, const Kernel& kernel, const Translation& translation, TextSource source,
                 Output& output, const RecodeOptions& options, RecodeStats& stats);

// The line state a conversion with these options starts from.
LineState StartingLineState(const RecodeOptions& options);

// Whether a WP 4.2 text that starts with first (its first kDetectionPrefix bytes, or all of it) has had
// its line ends made LFs by a Unix tool: they hold an LF, and no CR, before any 0x1A.
bool ReadsLfAsLineEnd(std::span<const std::uint8_t> first);

} // namespace kirlet::detail
