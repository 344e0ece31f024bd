// The window's parts that need no window: where it asks to be put, the progress line's words and the
// final report's sections.
#include "conversion_progress.h"
#include "final_report.h"
#include "window_placement.h"

#include <QtTest>

// Compares placement, progress text and final report with literal expected values. The placement
// and progress tests are driven by tables: the method ending in _data fills the rows and the one
// without the suffix runs once for each. Times are passed to ConversionProgress as time points, so
// speed and time left are checked without waiting. Texts are compared in full or cut into lines
// first, so a change of wording, spacing or rounding in the tested functions has to be repeated
// here.
class WindowPartsTest : public QObject {
    Q_OBJECT

private slots:
    void windowKeepsOnScreen_data();
    void windowKeepsOnScreen();
    void progressSaysShareSpeedAndTimeLeft_data();
    void progressSaysShareSpeedAndTimeLeft();
    void oneLargeFileShowsItsOwnShare();
    void reportNamesEachKindOfFile();
    void reportCountsWhatItDoesNotName();
};

void WindowPartsTest::windowKeepsOnScreen_data() {
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("placed");
    // The frame size is the same in all rows; only the free area of the screen changes.
    const QSize window(527, 440);
    QTest::newRow("room enough: as asked") << window << QRect(0, 0, 1024, 768) << QPoint(207, 101);
    // The free area starts at 120, below the wanted 101, so the window moves down to its top edge.
    QTest::newRow("a panel above the free area") << window << QRect(0, 120, 1024, 648) << QPoint(207, 120);
    // The right edge would be at 207 + 527 = 734, past 640, so x becomes 640 - 527 = 113.
    QTest::newRow("narrow screen: moved left") << window << QRect(0, 0, 640, 768) << QPoint(113, 101);
    // The bottom edge would be at 101 + 440 = 541, past 480, so y becomes 480 - 440 = 40.
    QTest::newRow("low screen: moved up") << window << QRect(0, 0, 1024, 480) << QPoint(207, 40);
    // Fitting the right edge would need x = 400 - 527 = -127. The left and top limits win over the
    // right and bottom ones, which gives 0, 0.
    QTest::newRow("smaller than the window: its corner, title bar in reach")
        << window << QRect(0, 0, 400, 300) << QPoint(0, 0);
    // x rises from 207 to the area's left edge at 1024, and y drops to 500 - 440 = 60, so both
    // axes are limited independently.
    QTest::newRow("second screen to the right") << window << QRect(1024, 0, 600, 500) << QPoint(1024, 60);
}

void WindowPartsTest::windowKeepsOnScreen() {
    QFETCH(QSize, frame);
    QFETCH(QRect, available);
    QFETCH(QPoint, placed);
    QCOMPARE(KeepOnScreen(kDesignedWindowPosition, frame, available), placed);
}

void WindowPartsTest::progressSaysShareSpeedAndTimeLeft_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<int>("index");
    QTest::addColumn<qint64>("totalBytes");
    QTest::addColumn<qint64>("bytesRead");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    constexpr qint64 kMiB = 1 << 20;
    QTest::newRow("at the start") << russian << 0 << 10 * kMiB << qint64{0} << 0
                                  << QStringLiteral("файл 1 из 200, 0,0 из 10,0 МиБ (0%), 0,0 МиБ/с");
    // With no time elapsed there is no speed to divide by: it is shown as 0,0 and the time left is
    // omitted.
    QTest::newRow("too early to tell the time left")
        << russian << 1 << 10 * kMiB << qint64{1} * kMiB / 2 << 0
        << QStringLiteral("файл 2 из 200, 0,5 из 10,0 МиБ (5%), 0,0 МиБ/с");
    // 3.5 MiB in 2 s is 1.75 MiB/s, shown as 1,8. The remaining 6.5 MiB take about 3.7 s, shown as
    // 4.
    QTest::newRow("seconds left") << russian << 1 << 10 * kMiB << 7 * kMiB / 2 << 2
                                  << QStringLiteral(
                                         "файл 2 из 200, 3,5 из 10,0 МиБ (35%), 1,8 МиБ/с, осталось 4 с");
    QTest::newRow("a decimal point where the locale has one")
        << QLocale::c() << 1 << 10 * kMiB << 7 * kMiB / 2 << 2
        << QStringLiteral("файл 2 из 200, 3.5 из 10.0 МиБ (35%), 1.8 МиБ/с, осталось 4 с");
    // 2900 MiB remain at 10 MiB/s, which is 290 s or 4 min 50 s. The share of 3.33% is shown as
    // 3%.
    QTest::newRow("minutes left, no group separators")
        << russian << 99 << 3000 * kMiB << 100 * kMiB << 10
        << QStringLiteral("файл 100 из 200, 100,0 из 3000,0 МиБ (3%), 10,0 МиБ/с, осталось 4 мин 50 с");
    // 39990 MiB at 10 MiB/s take 3999 s, which is 1 h 6 min 39 s; from an hour up the seconds are
    // dropped.
    QTest::newRow("hours left")
        << russian << 0 << 40000 * kMiB << 10 * kMiB << 1
        << QStringLiteral("файл 1 из 200, 10,0 из 40000,0 МиБ (0%), 10,0 МиБ/с, осталось 1 ч 6 мин");
    // 12 MiB were read of an expected 10, so the total shown rises to 12 and the share stops at
    // 100%. Nothing remains, so no time left is given.
    QTest::newRow("a file that grew: never past the whole")
        << russian << 199 << 10 * kMiB << 12 * kMiB << 4
        << QStringLiteral("файл 200 из 200, 12,0 из 12,0 МиБ (100%), 3,0 МиБ/с");
    // With a total of zero bytes the share comes from the file index instead: 50 of 200 is 25%.
    QTest::newRow("empty files: the share of the files")
        << russian << 50 << qint64{0} << qint64{0} << 1
        << QStringLiteral("файл 51 из 200, 0,0 из 0,0 МиБ (25%), 0,0 МиБ/с");
}

void WindowPartsTest::progressSaysShareSpeedAndTimeLeft() {
    QFETCH(QLocale, locale);
    QFETCH(int, index);
    QFETCH(qint64, totalBytes);
    QFETCH(qint64, bytesRead);
    QFETCH(int, seconds);
    QFETCH(QString, text);
    const ConversionProgress::Clock::time_point start{};
    // The count of 200 files is fixed for all rows. The index passed to Update starts at 0 and is
    // shown one higher.
    ConversionProgress progress(200, static_cast<std::uint64_t>(totalBytes), locale, start);
    progress.Update(index, static_cast<std::uint64_t>(bytesRead));
    QCOMPARE(progress.Text(start + std::chrono::seconds(seconds)), text);
}

// One file of a run is as much of it as its bytes are.
void WindowPartsTest::oneLargeFileShowsItsOwnShare() {
    const ConversionProgress::Clock::time_point start{};
    ConversionProgress progress(1, std::uint64_t{768} << 20, QLocale(QLocale::Russian), start);
    QStringList shares;
    for (const std::uint64_t read : {std::uint64_t{0}, std::uint64_t{192} << 20, std::uint64_t{576} << 20}) {
        progress.Update(0, read);
        // Cuts out what stands between the first pair of brackets, so "... (25%), ..." leaves
        // "25%".
        shares.append(progress.Text(start + std::chrono::seconds(3)).section(u'(', 1).section(u')', 0, 0));
    }
    QCOMPARE(shares, (QStringList{"0%", "25%", "75%"}));
}

void WindowPartsTest::reportNamesEachKindOfFile() {
    RunOutcome outcome;
    outcome.notOpened = QStringList{"gone.txt"};
    outcome.notRegular = QStringList{"pipe.txt"};
    outcome.binary = QStringList{"true.txt"};
    outcome.foreign = QStringList{"old.txt (Windows-1251)", "mail.txt (KOI8-R)"};
    // An empty line stands before each section. The section for foreign encodings alone carries a
    // count in its heading.
    QCOMPARE(FinalReport(outcome).split(u'\n'),
             (QStringList{"Ok", "", "Не удалось открыть, файлы пропущены:", "gone.txt", "",
                          "Не обычные файлы (канал, устройство), пропущены:", "pipe.txt", "",
                          "Двоичные данные, не текст, файлы пропущены:", "true.txt", "",
                          "Похоже, не в кодировке WP 4.2 (2), перекодированы как WP 4.2 - проверьте:",
                          "old.txt (Windows-1251)", "mail.txt (KOI8-R)"}));
    // A run with nothing to report gives the bare word, with no empty line after it.
    QCOMPARE(FinalReport(RunOutcome{}), QStringLiteral("Ok"));
}

void WindowPartsTest::reportCountsWhatItDoesNotName() {
    RunOutcome outcome;
    // Twelve is two more than the report names, so the rest has to be counted.
    for (int i = 1; i <= 12; ++i) {
        outcome.foreign.append(QStringLiteral("f%1.txt (CP866)").arg(i));
    }
    const QStringList lines = FinalReport(outcome).split(u'\n');
    QCOMPARE(lines.mid(0, 3),
             (QStringList{"Ok", "",
                          "Похоже, не в кодировке WP 4.2 (12), перекодированы как WP 4.2 - проверьте:"}));
    QCOMPARE(lines.mid(3, 10), outcome.foreign.mid(0, 10));
    QCOMPARE(lines.last(), QStringLiteral("... и ещё 2"));
    // Three opening lines, ten names and the line with the remainder make 14.
    QCOMPARE(lines.size(), 14);
}

QTEST_MAIN(WindowPartsTest)
#include "window_parts_test.moc"
