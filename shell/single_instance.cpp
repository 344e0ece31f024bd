#include "single_instance.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

SingleInstance::SingleInstance() {
    // The runtime directory belongs to the user's session, so other users do not count.
    const QString directory = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (directory.isEmpty()) {
        return;
    }
    const QByteArray path = QFile::encodeName(QDir(directory).filePath(QStringLiteral("kirlet.lock")));
    lock_.reset(::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    // A lock that cannot even be opened (no runtime directory, something else in its place) stops
    // nobody from working.
    if (!lock_) {
        return;
    }
    int locked = 0;
    do {
        locked = ::flock(lock_.get(), LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        anotherIsRunning_ = errno == EWOULDBLOCK;
        lock_.reset();
    }
}
