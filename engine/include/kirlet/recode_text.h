#pragma once
// Converting a text held in memory, for a program that shows what a conversion writes (a viewer)
// rather than writing it to a file.

#include "kirlet/recode.h"

#include <string>
#include <string_view>

namespace kirlet {

// What RecodeStream would write for a source holding text: by options.from (an automatic source as
// DetectEncoding finds it), the line rules of that encoding, options.encoding and options.lineEnd.
// Of the other options only stats is filled in; nothing is called back. Uses the code table as it is
// now and the default kernel. Throws EncodingError (naming name) for a character of a foreign text
// that the output encoding cannot hold or that its encoding does not have.
std::string RecodeText(std::string_view text, const RecodeOptions& options = {},
                       const std::string& name = {});

} // namespace kirlet
