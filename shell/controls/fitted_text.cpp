/*
 * Measures the text at ever narrower stretches, 5 points at a time, and returns the first font
 * that fits, or elides the text at the narrowest.
 */
#include "fitted_text.h"

#include <QFontMetrics>

namespace kirlet::controls {

namespace {

constexpr int kStretchStep = 5;

QFont Stretched(const QFont& font, int stretch) {
    QFont stretched = font;
    stretched.setStretch(stretch);
    return stretched;
}

} // namespace

FittedText FitText(const QString& text, const QFont& font, int width) {
    // AnyStretch is 0, which would end the loop before its first pass; counting from 100 tries
    // 100, 95 and so on down to 75.
    const int normal = font.stretch() == QFont::AnyStretch ? QFont::Unstretched : font.stretch();
    for (int stretch = normal; stretch >= kNarrowestStretch; stretch -= kStretchStep) {
        const QFont candidate = stretch == normal ? font : Stretched(font, stretch);
        if (QFontMetrics(candidate).horizontalAdvance(text) <= width) {
            return {text, candidate};
        }
    }
    const QFont narrowest = Stretched(font, kNarrowestStretch);
    return {QFontMetrics(narrowest).elidedText(text, Qt::ElideMiddle, width), narrowest};
}

} // namespace kirlet::controls
