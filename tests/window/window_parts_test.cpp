// The window's parts that need no window: where it asks to be put, the progress line's words and the
// final report's sections.
#include "conversion_progress.h"
#include "final_report.h"
#include "window_placement.h"

#include <QtTest>

class WindowPartsTest : public QObject {
    Q_OBJECT

private slots:
    void windowKeepsOnScreen_data();
    void windowKeepsOnScreen();
    void progressSaysFileBytesAndSpeed();
    void reportNamesEachKindOfFile();
    void reportCountsWhatItDoesNotName();
};

void WindowPartsTest::windowKeepsOnScreen_data() {
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("placed");
    const QSize window(527, 440);
    QTest::newRow("room enough: as asked") << window << QRect(0, 0, 1024, 768) << QPoint(207, 101);
    QTest::newRow("a panel above the free area") << window << QRect(0, 120, 1024, 648) << QPoint(207, 120);
    QTest::newRow("narrow screen: moved left") << window << QRect(0, 0, 640, 768) << QPoint(113, 101);
    QTest::newRow("low screen: moved up") << window << QRect(0, 0, 1024, 480) << QPoint(207, 40);
    QTest::newRow("smaller than the window: its corner, title bar in reach")
        << window << QRect(0, 0, 400, 300) << QPoint(0, 0);
    QTest::newRow("second screen to the right") << window << QRect(1024, 0, 600, 500) << QPoint(1024, 60);
}

void WindowPartsTest::windowKeepsOnScreen() {
    QFETCH(QSize, frame);
    QFETCH(QRect, available);
    QFETCH(QPoint, placed);
    QCOMPARE(KeepOnScreen(kDesignedWindowPosition, frame, available), placed);
}

void WindowPartsTest::progressSaysFileBytesAndSpeed() {
    const ConversionProgress::Clock::time_point start{};
    ConversionProgress progress(200, start);
    progress.StartFile(0);
    QCOMPARE(progress.Text(start), QStringLiteral("файл 1 из 200, 0.0 МиБ, 0.0 МиБ/с"));
    progress.Read(3 << 20);
    progress.FileDone();
    progress.StartFile(1);
    progress.Read(1 << 19);
    QCOMPARE(progress.Text(start + std::chrono::seconds(2)),
             QStringLiteral("файл 2 из 200, 3.5 МиБ, 1.8 МиБ/с"));
    progress.SetFiles(199); // a file went away meanwhile
    QCOMPARE(progress.Text(start + std::chrono::seconds(7)),
             QStringLiteral("файл 2 из 199, 3.5 МиБ, 0.5 МиБ/с"));
}

void WindowPartsTest::reportNamesEachKindOfFile() {
    RunOutcome outcome;
    outcome.notOpened = QStringList{"gone.txt"};
    outcome.notRegular = QStringList{"pipe.txt"};
    outcome.binary = QStringList{"true.txt"};
    outcome.foreign = QStringList{"old.txt (Windows-1251)", "mail.txt (KOI8-R)"};
    QCOMPARE(FinalReport(outcome).split(u'\n'),
             (QStringList{"Ok", "", "Не удалось открыть, файлы пропущены:", "gone.txt", "",
                          "Не обычные файлы (канал, устройство), пропущены:", "pipe.txt", "",
                          "Двоичные данные, не текст, файлы пропущены:", "true.txt", "",
                          "Похоже, не в кодировке WP 4.2 (2), перекодированы как WP 4.2 - проверьте:",
                          "old.txt (Windows-1251)", "mail.txt (KOI8-R)"}));
    QCOMPARE(FinalReport(RunOutcome{}), QStringLiteral("Ok"));
}

void WindowPartsTest::reportCountsWhatItDoesNotName() {
    RunOutcome outcome;
    for (int i = 1; i <= 12; ++i) {
        outcome.foreign.append(QStringLiteral("f%1.txt (CP866)").arg(i));
    }
    const QStringList lines = FinalReport(outcome).split(u'\n');
    QCOMPARE(lines.mid(0, 3),
             (QStringList{"Ok", "",
                          "Похоже, не в кодировке WP 4.2 (12), перекодированы как WP 4.2 - проверьте:"}));
    QCOMPARE(lines.mid(3, 10), outcome.foreign.mid(0, 10));
    QCOMPARE(lines.last(), QStringLiteral("... и ещё 2"));
    QCOMPARE(lines.size(), 14);
}

QTEST_MAIN(WindowPartsTest)
#include "window_parts_test.moc"
