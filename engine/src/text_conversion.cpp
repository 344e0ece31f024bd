/*
 * Routes one text to the converter for its encoding; only the WP 4.2 path uses the kernel and
 * translation.
 */
#include "text_conversion.h"

namespace kirlet::detail {

void ConvertText(Encoding from, const Kernel& kernel, const Translation& translation, TextSource source,
                 Output& output, const RecodeOptions& options, RecodeStats& stats) {
    switch (from) {
    case Encoding::Wp42:
        ConvertWp42(kernel, translation, source, output, options, stats);
        break;
    case Encoding::Binary:
    case Encoding::Unknown:
        CopyUnchanged(source, output, options, stats);
        break;
    // Any encoding without a case above lands here, so one added later goes to ConvertForeign
    // unless listed.
    default:
        ConvertForeign(from, source, output, options, stats);
        break;
    }
}

} // namespace kirlet::detail
