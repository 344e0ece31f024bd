#pragma once
// Where the main window asks to be put: at 207,101 of the screen, as it was designed, but never
// partly off a screen too small for that.

#include <QPoint>
#include <QRect>
#include <QSize>

inline constexpr QPoint kDesignedWindowPosition{207, 101};
// Its client area, as resources/tform1.ui has it.
inline constexpr QSize kDesignedWindowSize{525, 418};

// The top-left corner for a window whose frame is frameSize, asked to be at asked, on a screen whose
// free area is available: moved left and up as far as needed to keep the frame on it, and never
// beyond its top-left corner, so that the title bar stays within reach where the window is the larger.
QPoint KeepOnScreen(QPoint asked, QSize frameSize, const QRect& available);
