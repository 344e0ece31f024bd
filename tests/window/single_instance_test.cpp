// Refusing a second start: only a live instance counts, whatever a lock file left behind holds.
#include "single_instance.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

class SingleInstanceTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void leftoverLockFileStopsNobody_data();
    void leftoverLockFileStopsNobody();
    void secondStartWhileTheFirstRunsIsRefused();
    void lockHeldByAnotherProcessIsFreedWhenItEnds();
    void lockThatCannotBeOpenedStillStopsASecondStart_data();
    void lockThatCannotBeOpenedStillStopsASecondStart();
    void noLockAtAllRefusesToStart();

private:
    QString lockPath_;
};

void SingleInstanceTest::init() {
    lockPath_ = QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation))
                    .filePath(QStringLiteral("kirlet.lock"));
    for (const QString& path :
         {lockPath_, QFileInfo(lockPath_).dir().filePath(QStringLiteral("kirlet-fallback.lock"))}) {
        QFile::remove(path);
        QDir().rmdir(path);
    }
}

void SingleInstanceTest::leftoverLockFileStopsNobody_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("none") << false << QByteArray();
    QTest::newRow("empty") << true << QByteArray();
    QTest::newRow("garbage") << true << QByteArray("\x00\xff garbage\n\n\n", 12);
    QTest::newRow("names a process that is gone") << true << QByteArray("2147483646\nkirlet\nhost\n");
    // A number is no proof of life: process numbers are given out again.
    QTest::newRow("names a process that lives") << true << QByteArray::number(::getppid()) + "\nkirlet\n\n";
}

void SingleInstanceTest::leftoverLockFileStopsNobody() {
    QFETCH(bool, exists);
    QFETCH(QByteArray, content);
    if (exists) {
        QFile file(lockPath_);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const SingleInstance first;
    QVERIFY(!first.anotherIsRunning());
}

void SingleInstanceTest::secondStartWhileTheFirstRunsIsRefused() {
    {
        const SingleInstance first;
        QVERIFY(!first.anotherIsRunning());
        const SingleInstance second;
        QVERIFY(second.anotherIsRunning());
    }
    const SingleInstance afterwards;
    QVERIFY(!afterwards.anotherIsRunning());
}

void SingleInstanceTest::lockHeldByAnotherProcessIsFreedWhenItEnds() {
    const QString flock = QStandardPaths::findExecutable(QStringLiteral("flock"));
    if (flock.isEmpty()) {
        QSKIP("flock(1) is not installed");
    }
    // The shell holds the lock on its descriptor 9 and becomes sleep, which keeps it.
    QProcess holder;
    holder.start(QStringLiteral("sh"),
                 {QStringLiteral("-c"),
                  QStringLiteral("exec 9>>\"$0\" && \"$1\" -x 9 && echo held && exec sleep 60"), lockPath_,
                  flock});
    QVERIFY(holder.waitForReadyRead(10000));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));
    {
        const SingleInstance whileHeld;
        QVERIFY(whileHeld.anotherIsRunning());
    }
    holder.kill(); // no chance to tidy up, as after a crash
    QVERIFY(holder.waitForFinished());
    const SingleInstance afterTheCrash;
    QVERIFY(!afterTheCrash.anotherIsRunning());
}

namespace {

// Whether a second instance is refused while a first runs, with nothing wrong said.
bool SecondIsRefused() {
    const SingleInstance first;
    const SingleInstance second;
    return first.problem().isEmpty() && !first.anotherIsRunning() && second.anotherIsRunning();
}

// The same asked in a child that runs as the unprivileged user nobody, in a runtime directory of its
// own that holds the lock file of the given mode: root opens any file, so only a user meets the mode.
bool SecondIsRefusedAsAUser(mode_t mode) {
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) {
        return false;
    }
    const QTemporaryDir parent;
    const QString runtime = parent.filePath(QStringLiteral("runtime"));
    const QByteArray lock = QFile::encodeName(runtime + QStringLiteral("/kirlet.lock"));
    if (!QDir().mkpath(runtime) || ::chmod(QFile::encodeName(parent.path()).constData(), 0755) != 0 ||
        ::chown(QFile::encodeName(runtime).constData(), nobody->pw_uid, nobody->pw_gid) != 0 ||
        ::chmod(QFile::encodeName(runtime).constData(), 0700) != 0 ||
        !QFile(QString::fromLocal8Bit(lock)).open(QIODevice::WriteOnly) ||
        ::chown(lock.constData(), nobody->pw_uid, nobody->pw_gid) != 0 ||
        ::chmod(lock.constData(), mode) != 0) {
        return false;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        const bool refused = ::setgid(nobody->pw_gid) == 0 && ::setuid(nobody->pw_uid) == 0 &&
                             qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime)) && SecondIsRefused();
        ::_exit(refused ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

} // namespace

// Something in the lock file's place that cannot be opened (or locked) must not let two copies run.
void SingleInstanceTest::lockThatCannotBeOpenedStillStopsASecondStart_data() {
    QTest::addColumn<QString>("inThePlace");
    QTest::newRow("a directory") << QStringLiteral("directory");
    QTest::newRow("a dangling link") << QStringLiteral("dangling link");
    QTest::newRow("a file without permissions, for a user") << QStringLiteral("mode 000");
}

void SingleInstanceTest::lockThatCannotBeOpenedStillStopsASecondStart() {
    QFETCH(QString, inThePlace);
    if (inThePlace == QStringLiteral("directory")) {
        QVERIFY(QDir().mkdir(lockPath_));
    } else if (inThePlace == QStringLiteral("dangling link")) {
        QVERIFY(QFile::link(lockPath_ + QStringLiteral(".nowhere"), lockPath_));
    } else {
        if (::geteuid() != 0) {
            QFile file(lockPath_);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.setPermissions({}));
            QVERIFY(SecondIsRefused());
            return;
        }
        QVERIFY(SecondIsRefusedAsAUser(0));
        return;
    }
    QVERIFY(SecondIsRefused());
    QDir().rmdir(lockPath_);
    QFile::remove(lockPath_);
}

// Where no lock at all can be had, nobody can tell whether another copy runs: the start is refused.
void SingleInstanceTest::noLockAtAllRefusesToStart() {
    const QString fallback = QFileInfo(lockPath_).dir().filePath(QStringLiteral("kirlet-fallback.lock"));
    QVERIFY(QDir().mkdir(lockPath_));
    QVERIFY(QDir().mkdir(fallback));
    const SingleInstance instance;
    QVERIFY(!instance.anotherIsRunning());
    QVERIFY(instance.problem().contains(lockPath_));
    QVERIFY(instance.problem().contains(fallback));
    QDir().rmdir(lockPath_);
    QDir().rmdir(fallback);
}

QTEST_MAIN(SingleInstanceTest)
#include "single_instance_test.moc"
