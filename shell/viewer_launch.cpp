/*
 * Opens a file with xdg-open and reduces the outcome to one number, 32 and above meaning success.
 * RunCommand ends the command line with a zero byte and passes it to Launch, which strips the
 * prefix and leaves the path to OpenDocument. That starts the opener as a child process and waits
 * for it up to two seconds; the number then goes back to RunCommand, which decides whether the
 * user hears of a failure.
 */
#include "viewer_launch.h"

#include "message_boxes.h"

#include <QApplication>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <cstring>
#include <sys/stat.h>

namespace {

constexpr char kStart[] = "START ";
constexpr int kOpenerPatienceMs = 2000;

// xdg-open's exit statuses.
constexpr int kOpenerFileMissing = 2;
constexpr int kOpenerNoTool = 3;

bool IsFile(const QByteArray& path) {
    struct stat status {};
    return !path.isEmpty() && ::stat(path.constData(), &status) == 0;
}

QString OpenerArgument(const QByteArray& path) {
    // Malformed bytes decode to U+FFFD, so the round trip exposes them: a lone 0xCF comes back as
    // EF BF BD, and the URL with %CF is passed on.
    const QString decoded = QString::fromUtf8(path);
    // A QString cannot carry bytes that are not UTF-8; a URL made of them can.
    return decoded.toUtf8() == path ? decoded : QString::fromLatin1(FileUrl(path));
}

int ResultOfExit(int status) {
    switch (status) {
    case 0:
        return kLaunchStarted;
    case kOpenerFileMissing:
        return kLaunchFileNotFound;
    case kOpenerNoTool:
        return kLaunchNoAssociation;
    default:
        return kLaunchOpenerFailed;
    }
}

// Waits for the opener a moment, repainting but taking no input meanwhile.
bool FinishesSoon(QProcess& opener) {
    QEventLoop loop;
    QObject::connect(&opener, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(kOpenerPatienceMs, &loop, &QEventLoop::quit);
    // An opener that has already ended will not signal again, and the loop would sit out the whole
    // timeout.
    if (opener.state() != QProcess::NotRunning) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return opener.state() == QProcess::NotRunning;
}

int OpenDocument(const QByteArray& path) {
    if (!IsFile(path)) {
        return kLaunchFileNotFound;
    }
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        return kLaunchNoAssociation;
    }
    auto* process = new QProcess(qApp);
    process->setProgram(opener);
    process->setArguments({OpenerArgument(path)});
    process->setStandardInputFile(QProcess::nullDevice());
    // Parented to the application, the process may outlive this call, so its own end has to delete
    // it.
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->start();
    if (!process->waitForStarted()) {
        // A process that never started emits no finished signal, so the connection above would not
        // delete it.
        process->deleteLater();
        return kLaunchOpenerFailed;
    }
    if (!FinishesSoon(*process)) {
        return kLaunchStarted; // an opener that stays with its viewer; it is deleted when it ends
    }
    return process->exitStatus() == QProcess::NormalExit ? ResultOfExit(process->exitCode())
                                                         : kLaunchOpenerFailed;
}

} // namespace

std::vector<char> CopyToCString(const QByteArray& text) {
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    return buffer;
}

QByteArray FileUrl(const QByteArray& path) {
    return "file://" + path.toPercentEncoding("/");
}

int Launch(const char* commandLine, int /*showMode*/) {
    // sizeof counts the terminating zero: 7 - 1 = 6 characters are compared, and the path begins
    // at offset 6.
    if (std::strncmp(commandLine, kStart, sizeof kStart - 1) != 0) {
        return kLaunchFileNotFound;
    }
    return OpenDocument(QByteArray(commandLine + sizeof kStart - 1));
}

bool RunCommand(bool reportFailure, const QByteArray& commandLine, int showMode) {
    return RunCommand(reportFailure, commandLine, showMode, {});
}

bool RunCommand(bool reportFailure, const QByteArray& commandLine, int showMode,
                const std::function<bool(int result)>& instead) {
    const std::vector<char> command = CopyToCString(commandLine);
    const int result = Launch(command.data(), showMode);
    if (result >= 32) {
        return true;
    }
    // Asked even when reportFailure is false; a handled failure still answers false, as the launch
    // itself did not succeed.
    if (instead && instead(result)) {
        return false;
    }
    if (reportFailure) {
        QApplication::beep();
        kirlet::controls::ShowErrorBox(QStringLiteral("ОШИБКА ЗАПУСКА : ") + QString::fromUtf8(commandLine) +
                                       QStringLiteral("  (КодОшибки=") + QString::number(result) + u')');
    }
    return false;
}
