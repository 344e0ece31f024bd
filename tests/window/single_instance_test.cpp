// Refusing a second start: only a live instance counts, whatever a lock file left behind holds.
#include "single_instance.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <unistd.h>

class SingleInstanceTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void leftoverLockFileStopsNobody_data();
    void leftoverLockFileStopsNobody();
    void secondStartWhileTheFirstRunsIsRefused();
    void lockHeldByAnotherProcessIsFreedWhenItEnds();

private:
    QString lockPath_;
};

void SingleInstanceTest::init() {
    lockPath_ = QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation))
                    .filePath(QStringLiteral("kirlet.lock"));
    QFile::remove(lockPath_);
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

QTEST_MAIN(SingleInstanceTest)
#include "single_instance_test.moc"
