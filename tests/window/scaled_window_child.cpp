// The program's window made as the program makes it on its screen, for the test of the scale at
// which it fits: prints "SCALE WIDTH HEIGHT AVAILABLE_WIDTH AVAILABLE_HEIGHT", the window's and the
// screen's free area in the screen's own pixels, and the same for the About box.
#include "about_box.h"
#include "screen_fit.h"
#include "tform1.h"
#include "window_placement.h"

#include <QApplication>
#include <QScreen>

#include <cstdio>

namespace {

void Print(const char* what, const QWidget& window) {
    const QScreen* screen = window.screen();
    const double scale = window.devicePixelRatioF();
    const QSize available = screen->availableGeometry().size() * screen->devicePixelRatio();
    std::printf("%s %.4f %d %d %d %d\n", what, scale, qRound(window.width() * scale),
                qRound(window.height() * scale), available.width(), available.height());
}

} // namespace

int main(int argc, char** argv) {
    const std::unique_ptr<QApplication> application = MakeFittingApplication(argc, argv, kDesignedWindowSize);
    TForm1 form;
    TAboutBox about(&form);
    form.show();
    about.show();
    QApplication::processEvents();
    Print("window", form);
    Print("about", about);
    return 0;
}
