// A signal that ends the program in the middle of a conversion leaves nothing behind in the
// destination: not an unnamed temporary file (nothing to leave), nor a named one where the file
// system gives no unnamed ones.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qint64 kBigSource = qint64{4} << 30; // mostly sparse: read fast, never done before the signal

QStringList Entries(const QString& directory) {
    return QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Whether the process has a file open in directory: how a file written unnamed shows (its link in
// /proc reads "DIRECTORY/#INODE (deleted)").
bool WritesInto(qint64 pid, const QString& directory) {
    const QByteArray fds = QByteArray("/proc/") + QByteArray::number(pid) + "/fd";
    const QByteArray prefix = QFile::encodeName(directory) + '/';
    for (const QString& fd :
         QDir(QString::fromLatin1(fds)).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const ssize_t length = ::readlink((fds + '/' + fd.toLatin1()).constData(), target, sizeof target);
        if (length > 0 && QByteArray(target, static_cast<qsizetype>(length)).startsWith(prefix)) {
            return true;
        }
    }
    return false;
}

} // namespace

class InterruptTest : public QObject {
    Q_OBJECT

private slots:
    void signalLeavesNothingBehind_data();
    void signalLeavesNothingBehind();
};

void InterruptTest::signalLeavesNothingBehind_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("named");
    for (const bool named : {false, true}) {
        const char* road = named ? "named temporary" : "unnamed temporary";
        QTest::addRow("SIGINT, %s", road) << SIGINT << named;
        QTest::addRow("SIGTERM, %s", road) << SIGTERM << named;
        QTest::addRow("SIGHUP, %s", road) << SIGHUP << named;
    }
}

void InterruptTest::signalLeavesNothingBehind() {
    QFETCH(int, signal);
    QFETCH(bool, named);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString source = root.filePath(QStringLiteral("source"));
    const QString destination = QFileInfo(root.filePath(QStringLiteral("destination"))).absoluteFilePath();
    QVERIFY(QDir().mkpath(source));
    QVERIFY(QDir().mkpath(destination));
    QFile big(source + QStringLiteral("/big.txt"));
    QVERIFY(big.open(QIODevice::WriteOnly));
    QVERIFY(big.resize(kBigSource));
    // Text where the detector looks (the start, the end, and a third and two thirds of the way), so that
    // the file is converted and not left alone as binary; the holes between read fast.
    const QByteArray text = QByteArray("a line of text\r\n").repeated(1 << 16);
    for (const qint64 at : {qint64{0}, kBigSource / 3 - text.size() / 2, 2 * kBigSource / 3 - text.size() / 2,
                            kBigSource - text.size()}) {
        QVERIFY(big.seek(at));
        QCOMPARE(big.write(text), text.size());
    }
    big.close();

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments{source, destination};
    if (named) {
        arguments.append(QStringLiteral("named"));
    }
    child.start(QStringLiteral(KIRLET_CONVERSION_CHILD), arguments);
    QVERIFY(child.waitForStarted());
    const qint64 pid = child.processId();
    QTRY_VERIFY_WITH_TIMEOUT(!Entries(destination).isEmpty() || WritesInto(pid, destination), 20000);
    QVERIFY(::kill(static_cast<pid_t>(pid), signal) == 0);
    QVERIFY(child.waitForFinished(20000));
    // Ended as by the signal: killed by it, or exited with 128 and its number.
    const bool byTheSignal = child.exitStatus() == QProcess::CrashExit || child.exitCode() == 128 + signal;
    QVERIFY2(byTheSignal, qPrintable(QStringLiteral("exit code %1").arg(child.exitCode())));
    QVERIFY2(child.readAllStandardOutput().isEmpty(), "the conversion was not stopped");
    const QStringList left = Entries(destination);
    QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("left behind: ") + left.join(u' ')));
}

QTEST_MAIN(InterruptTest)
#include "interrupt_test.moc"
