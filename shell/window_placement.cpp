/*
 * Fits a window's corner to the screen, one axis at a time.
 */
#include "window_placement.h"

#include <algorithm>

QPoint KeepOnScreen(QPoint asked, QSize frameSize, const QRect& available) {
    // Negative offsets are possible: 500 free pixels from x = 0 and a 525 wide frame give -25,
    // which the outer max turns into 0.
    const int rightmost = available.x() + available.width() - frameSize.width();
    const int lowest = available.y() + available.height() - frameSize.height();
    return {std::max(std::min(asked.x(), rightmost), available.x()),
            std::max(std::min(asked.y(), lowest), available.y())};
}
