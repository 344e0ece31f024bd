#include "single_instance.h"

#include <QDir>
#include <QStandardPaths>

SingleInstance::SingleInstance() {
    // The runtime directory belongs to the user's session, so other users do not count.
    const QString directory = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    lock_ = std::make_unique<QLockFile>(QDir(directory).filePath(QStringLiteral("kirlet.lock")));
    // Only a live holder counts; however old, the lock of a process that is gone is taken over.
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0)) {
        // A lock that cannot even be written (no runtime directory) stops nobody from working.
        anotherIsRunning_ = lock_->error() == QLockFile::LockFailedError;
    }
}
