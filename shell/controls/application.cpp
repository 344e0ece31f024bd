#include "application.h"

#include "message_boxes.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "kirlet/io_error.h"

#include <chrono>
#include <exception>

namespace kirlet::controls {

namespace {

QString& TitleStore() {
    static QString title;
    return title;
}

bool& TerminatingStore() {
    static bool terminating = false;
    return terminating;
}

class MessagePump {
public:
    void operator()() {
        if (--callsUntilClockCheck_ != 0) {
            return;
        }
        callsUntilClockCheck_ = kCallsBetweenClockChecks;
        const auto now = std::chrono::steady_clock::now();
        if (now - lastProcessed_ < kInterval) {
            return;
        }
        ProcessMessages();
        lastProcessed_ = std::chrono::steady_clock::now();
    }

private:
    static constexpr unsigned kCallsBetweenClockChecks = 256;
    static constexpr std::chrono::milliseconds kInterval{15};

    unsigned callsUntilClockCheck_ = kCallsBetweenClockChecks;
    std::chrono::steady_clock::time_point lastProcessed_ = std::chrono::steady_clock::now();
};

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

void ProcessMessages() {
    QCoreApplication::processEvents();
}

bool RunGuarded(const std::function<void()>& handler) {
    try {
        handler();
        return true;
    } catch (const kirlet::IoError& error) {
        ShowErrorDisplay(error);
    } catch (const std::exception& error) {
        ShowErrorDisplay(error);
    }
    return false;
}

std::function<void()> MakeMessagePump() {
    return MessagePump{};
}

} // namespace kirlet::controls
