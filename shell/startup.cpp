#include "startup.h"

#include "about_box.h"
#include "application.h"
#include "message_boxes.h"
#include "program_arguments.h"
#include "screen_fit.h"
#include "single_instance.h"
#include "tform1.h"
#include "window_destroyed.h"
#include "window_placement.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

const char* const kAlreadyRunning = "Программа уже запущена";
const char* const kCannotTell = "Не удаётся узнать, не запущена ли программа уже: ";

// Qt aborts when it finds no display; say it in one line instead.
bool HasDisplay() {
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

} // namespace

int RunKirlet(int argc, char** argv) {
    if (const std::optional<int> answered = AnswerHelpOrVersion(argc, argv)) {
        return *answered;
    }
    if (!HasDisplay()) {
        std::fputs("kirlet: нет графического дисплея (не заданы DISPLAY и WAYLAND_DISPLAY)\n", stderr);
        return 1;
    }
    const std::unique_ptr<QApplication> application = MakeFittingApplication(argc, argv, kDesignedWindowSize);
    if (const std::optional<int> refused = RefuseOtherArguments(argc, argv)) {
        return *refused;
    }
    const SingleInstance instance;
    if (instance.anotherIsRunning()) {
        kirlet::controls::ShowMessage(QString::fromUtf8(kAlreadyRunning));
        return 0;
    }
    if (!instance.problem().isEmpty()) {
        // Two copies converting into one directory at once must not be: without a lock, none runs.
        kirlet::controls::ShowMessage(QString::fromUtf8(kCannotTell) + instance.problem());
        return 1;
    }
    kirlet::controls::SetApplicationTitle(QStringLiteral("Kirlet"));
    QApplication::setApplicationName(QStringLiteral("Kirlet"));
    // The desktop entry's name, so that the desktop finds the window's icon and identity (Wayland too).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.kirlet.Kirlet"));
    TForm1 form;
    Form1 = &form;
    TAboutBox about(&form);
    AboutBox = &about;
    const EndWhenWindowDestroyed ending(form);
    form.show();
    QApplication::exec();
    AboutBox = nullptr;
    Form1 = nullptr;
    return 0;
}
