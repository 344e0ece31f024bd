#include "screen_fit.h"

#include <QApplication>
#include <QScreen>

#include <algorithm>
#include <vector>

namespace {

// QT_SCALE_FACTOR multiplies whatever scale the screen has of its own.
double ScaleFactorAsked() {
    bool ok = false;
    const double asked = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
    return ok && asked > 0 ? asked : 1.0;
}

} // namespace

double FittingScale(QSize window, QSize available, double scale, QSize frame) {
    const double across = double(available.width() - frame.width()) / window.width();
    const double down = double(available.height() - frame.height()) / window.height();
    const double fitting = std::min(across, down);
    if (fitting >= scale || scale <= 1.0) {
        return scale;
    }
    return std::max(fitting, 1.0);
}

std::unique_ptr<QApplication> MakeFittingApplication(int& argc, char** argv, QSize window) {
    // Qt takes its own options out of argv, moving the pointers that follow them up; a second
    // application must be given them again.
    const std::vector<char*> given(argv, argv + argc);
    auto application = std::make_unique<QApplication>(argc, argv);
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        return application;
    }
    const double scale = screen->devicePixelRatio();
    const QSize available = screen->availableGeometry().size() * scale;
    const double fitting = FittingScale(window, available, scale);
    if (fitting >= scale) {
        return application;
    }
    // The scale is read when the application is made: the first one goes, a second comes at the
    // scale that fits, before any window exists.
    const double factor = ScaleFactorAsked() * fitting / scale;
    application.reset();
    qputenv("QT_SCALE_FACTOR", QByteArray::number(factor, 'f', 4));
    argc = static_cast<int>(given.size());
    std::copy(given.begin(), given.end(), argv);
    return std::make_unique<QApplication>(argc, argv);
}
