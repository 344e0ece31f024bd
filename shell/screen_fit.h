#pragma once
// Fitting the fixed-size window on a small screen: where the window, at the scale the desktop asks
// for (QT_SCALE_FACTOR, the screen's own factor), would not fit the screen's free area, the whole
// program is drawn at a smaller scale, the one at which it does, with the same layout.

#include <QSize>

#include <memory>

class QApplication;

// What the window manager's frame adds around a window, in the screen's own pixels (it is not scaled).
inline constexpr QSize kFrameAllowance{12, 36};

// The scale (device pixels per logical pixel) at which a window of logical size window and its frame
// fit in available (device pixels): scale itself where they do, else the largest that fits, but never
// below the designed size (Qt draws windows below a scale of 1 cut off): a screen too small for that
// keeps the window's title bar in reach instead (window_placement.h).
double FittingScale(QSize window, QSize available, double scale, QSize frame = kFrameAllowance);

// The application, made at the scale at which the main window fits its screen. argc and argv must
// outlive it, as for QApplication; they are taken as given, before Qt has removed its own options.
std::unique_ptr<QApplication> MakeFittingApplication(int& argc, char** argv, QSize window);
