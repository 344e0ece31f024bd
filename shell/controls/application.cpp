/*
 * Holds the application's title and terminating flag, and runs handlers and pending events on
 * behalf of the windows. Long work calls the pump repeatedly, and the pump limits how often events
 * are really processed.
 */
#include "application.h"

#include "message_boxes.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "kirlet/io_error.h"

#include <exception>
#include <utility>

namespace kirlet::controls {

namespace {

// A local static is built on first use, so the title can be set or read during static
// initialisation too.
QString& TitleStore() {
    static QString title;
    return title;
}

bool& TerminatingStore() {
    static bool terminating = false;
    return terminating;
}

} // namespace

void SetApplicationTitle(const QString& title) {
    TitleStore() = title;
}

QString ApplicationTitle() {
    return TitleStore().isEmpty() ? ExecutableName() : TitleStore();
}

QString ExecutableName() {
    const QString path = QCoreApplication::applicationFilePath();
    if (!path.isEmpty()) {
        return QFileInfo(path).fileName();
    }
    const QStringList arguments = QCoreApplication::arguments();
    return arguments.isEmpty() ? QStringLiteral("kirlet") : QFileInfo(arguments.first()).fileName();
}

void SetTerminating(bool terminating) {
    TerminatingStore() = terminating;
}

bool Terminating() {
    return TerminatingStore();
}

// Event handlers run inside this call, so state they touch may have changed when it returns.
void ProcessMessages() {
    QCoreApplication::processEvents();
}

bool RunGuarded(const std::function<void()>& handler) {
    try {
        handler();
        return true;
    } catch (const kirlet::IoError& error) {
        // IoError derives from std::exception, so this clause has to come first to be reached.
        ShowErrorDisplay(error);
    } catch (const std::exception& error) {
        ShowErrorDisplay(error);
    }
    return false;
}

MessagePump::MessagePump(std::function<void()> beforeEvents, Clock::duration interval)
    : beforeEvents_(std::move(beforeEvents)), interval_(interval), lastPumped_(Clock::now()) {}

bool MessagePump::Pump() {
    // With a 20 ms interval and the last pump ending at 100 ms, a call at 115 ms is refused and
    // one at 120 ms is served.
    if (Clock::now() - lastPumped_ < interval_) {
        return false;
    }
    PumpNow();
    return true;
}

void MessagePump::PumpNow() {
    if (beforeEvents_) {
        // Runs before the events so that the repaints they cause show the updated state.
        beforeEvents_();
    }
    ProcessMessages();
    // Counted from the end: time spent painting and in handlers does not eat into the work's share.
    lastPumped_ = Clock::now();
}

} // namespace kirlet::controls
