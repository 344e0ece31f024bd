/*
 * Builds the text shown for a failed file out of the exception that ended the run. The error's
 * dynamic type decides what can be told: an IoError gives a path and a system, refusal or
 * disk-full reason, an EncodingError a path and a line number, and any other exception neither. An
 * empty string means "nothing to tell" throughout, and FailureDetails leaves out the line for it.
 */
#include "failure_report.h"

#include "name_text.h"

#include "kirlet/io_error.h"
#include "kirlet/recode.h"

#include <QByteArray>

#include <cstring>

namespace {

QString SystemReason(int errnoValue) {
    char buffer[256];
    // The GNU function may return a string of its own and leave buffer untouched, so its return
    // value is what is read. QString copies it before buffer goes away.
    return QString::fromLocal8Bit(::strerror_r(errnoValue, buffer, sizeof buffer)); // the GNU one
}

QString RefusalReason(kirlet::Refusal refusal) {
    switch (refusal) {
    case kirlet::Refusal::SameFile:
        return QStringLiteral("файл назначения - это сам исходный файл");
    case kirlet::Refusal::DanglingLink:
        return QStringLiteral("файл назначения - символьная ссылка, которая никуда не ведёт");
    case kirlet::Refusal::Exists:
        return QStringLiteral("файл назначения уже записан в этом прогоне");
    default:
        return QStringLiteral("программа отказалась писать этот файл");
    }
}

// The file the error concerns, as the lists show names.
QString FailedFile(const std::exception& error) {
    if (const auto* io = dynamic_cast<const kirlet::IoError*>(&error)) {
        return kirlet::controls::DisplayName(QByteArray::fromStdString(io->path()));
    }
    if (const auto* encoding = dynamic_cast<const kirlet::EncodingError*>(&error)) {
        return kirlet::controls::DisplayName(QByteArray::fromStdString(encoding->path()));
    }
    return {};
}

} // namespace

QString FailureReason(const std::exception& error) {
    if (const auto* io = dynamic_cast<const kirlet::IoError*>(&error)) {
        // The most exact source comes first: the system error itself, then an errno carried in the
        // code as an offset (kUnmappedErrnoBase + 5 gives errno 5), then a refusal.
        if (io->systemError() != 0) {
            return SystemReason(io->systemError());
        }
        if (io->code() > kirlet::kUnmappedErrnoBase) {
            return SystemReason(io->code() - kirlet::kUnmappedErrnoBase);
        }
        if (io->refusal() != kirlet::Refusal::None) {
            return RefusalReason(io->refusal());
        }
        return io->code() == kirlet::kDiskFull ? QStringLiteral("на диске не осталось места") : QString();
    }
    if (const auto* encoding = dynamic_cast<const kirlet::EncodingError*>(&error)) {
        return QStringLiteral("в строке %1 символ, которого нет в кодировке").arg(encoding->line());
    }
    return {};
}

QString FailureDetails(const std::exception& error) {
    QString details;
    if (const QString file = FailedFile(error); !file.isEmpty()) {
        details += QStringLiteral("\nФайл: ") + file;
    }
    if (const QString reason = FailureReason(error); !reason.isEmpty()) {
        details += QStringLiteral("\nПричина: ") + reason;
    }
    return details;
}

QString FailureReport(const std::exception& error, int converted, int files) {
    // Each later part begins with its own line end, so a blank line follows the message with or
    // without details.
    return QString::fromUtf8(error.what()) + QStringLiteral(".\n") + FailureDetails(error) +
           QStringLiteral("\nДо ошибки перекодировано файлов: %1 из %2.").arg(converted).arg(files);
}
