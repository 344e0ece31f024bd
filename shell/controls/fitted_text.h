#pragma once
// Fitting a line of text into a fixed width, as the volume selector shows a volume's long name in
// its narrow box: whole in the given font where it fits; else whole in the same font drawn narrower;
// only when even the narrowest is too wide, elided in the middle, so that both the start of a path
// and the volume's label at its end stay readable.

#include <QFont>
#include <QString>

namespace kirlet::controls {

struct FittedText {
    QString text;
    QFont font;
};

// The narrowest the text is drawn, in percent of its normal width.
inline constexpr int kNarrowestStretch = 75;

FittedText FitText(const QString& text, const QFont& font, int width);

} // namespace kirlet::controls
