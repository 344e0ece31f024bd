#include "single_instance.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>

SingleInstance::SingleInstance() {
    // The runtime directory belongs to the user's session, so other users do not count.
    const QString directory = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (directory.isEmpty()) {
        problem_ = QStringLiteral("нет каталога времени выполнения (XDG_RUNTIME_DIR)");
        return;
    }
    int error = 0;
    for (const QString& name : {QStringLiteral("kirlet.lock"), QStringLiteral("kirlet-fallback.lock")}) {
        const QString path = QDir(directory).filePath(name);
        if (TryLock(path, &error)) {
            return;
        }
        if (!problem_.isEmpty()) {
            problem_ += QStringLiteral("; ");
        }
        problem_ += QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
    }
}

// Whether the lock at path could be asked for; false, with the reason in *error, when it could not
// even be asked (the file cannot be opened, or takes no lock).
bool SingleInstance::TryLock(const QString& path, int* error) {
    lock_.reset(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock_) {
        *error = errno;
        return false;
    }
    int locked = 0;
    do {
        locked = ::flock(lock_.get(), LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked == 0) {
        problem_.clear();
        return true;
    }
    *error = errno;
    lock_.reset();
    if (*error == EWOULDBLOCK) {
        anotherIsRunning_ = true;
        problem_.clear();
        return true;
    }
    return false;
}
