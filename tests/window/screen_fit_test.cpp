// On a screen too small for the window at the scale asked for, the whole program is drawn smaller,
// at the largest scale at which the window and its frame fit; where it fits, the scale is left alone.
#include "screen_fit.h"
#include "window_placement.h"

#include <QProcess>
#include <QtTest>

// Checks the fitting scale in two ways: scaleIsTheLargestThatFits calls FittingScale directly with
// screen sizes from a table, while programFitsItsScreen starts KIRLET_SCALED_WINDOW_CHILD and
// reads the sizes it prints. Each _data slot supplies the rows of the test it is named after, and
// the names in QFETCH must match its columns. A new process per row is needed because Qt takes
// QT_SCALE_FACTOR from the environment when the application starts.
class ScreenFitTest : public QObject {
    Q_OBJECT

private slots:
    void scaleIsTheLargestThatFits_data();
    void scaleIsTheLargestThatFits();
    void programFitsItsScreen_data();
    void programFitsItsScreen();
};

void ScreenFitTest::scaleIsTheLargestThatFits_data() {
    QTest::addColumn<QSize>("available");
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("fitting");
    const QSize frame = kFrameAllowance;
    QTest::newRow("room enough: as asked") << QSize(1920, 1080) << 1.0 << 1.0;
    QTest::newRow("room enough at twice") << QSize(3840, 2160) << 2.0 << 2.0;
    // Before the frame is taken off, 570 / 418 is about 1.36 and 1024 / 525 about 1.95; the
    // smaller quotient is the one that fits both ways.
    QTest::newRow("twice on 1024x600: by the height")
        << QSize(1024, 600 - 30) << 2.0 << double(600 - 30 - frame.height()) / 418;
    QTest::newRow("narrow: by the width") << QSize(800, 1200) << 2.0 << double(800 - frame.width()) / 525;
    // 525 * 1.5 is 787.5, which QSize rounds to 788, so the area is 788x627 plus the frame:
    // touching the edge still counts as fitting.
    QTest::newRow("exactly fitting") << kDesignedWindowSize * 1.5 + frame << 1.5 << 1.5;
    QTest::newRow("never below the designed size") << QSize(400, 300) << 2.0 << 1.0;
    QTest::newRow("too small at the designed size: left as it is") << QSize(400, 300) << 1.0 << 1.0;
    QTest::newRow("smaller than designed, as asked: left as it is") << QSize(400, 300) << 0.8 << 0.8;
}

void ScreenFitTest::scaleIsTheLargestThatFits() {
    QFETCH(QSize, available);
    QFETCH(double, scale);
    QFETCH(double, fitting);
    QCOMPARE(FittingScale(kDesignedWindowSize, available, scale), fitting);
}

void ScreenFitTest::programFitsItsScreen_data() {
    QTest::addColumn<QByteArray>("scaleFactor");
    QTest::addColumn<bool>("scaledDown");
    // The offscreen screen is 800x800.
    QTest::newRow("twice: too large, scaled down") << QByteArray("2") << true;
    // 525 * 1.6 is 840, wider than 800, while the height of about 669 is not what stands in the
    // way.
    QTest::newRow("1.6: too wide, scaled down") << QByteArray("1.6") << true;
    QTest::newRow("as designed: fits") << QByteArray("1") << false;
    QTest::newRow("one and a half: fits") << QByteArray("1.5") << false;
}

void ScreenFitTest::programFitsItsScreen() {
    QFETCH(QByteArray, scaleFactor);
    QFETCH(bool, scaledDown);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(scaleFactor));
    child.setProcessEnvironment(environment);
    // Standard output is parsed line by line below, so the child's messages go to the test's own
    // error stream instead of mixing with it.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(KIRLET_SCALED_WINDOW_CHILD),
                {QStringLiteral("-platform"), QStringLiteral("offscreen")});
    QVERIFY(child.waitForFinished(20000));
    QCOMPARE(child.exitCode(), 0);
    const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    for (const QByteArray& line : lines) {
        const QList<QByteArray> words = line.split(' ');
        QCOMPARE(words.size(), 6);
        const double scale = words[1].toDouble();
        const QSize shown(words[2].toInt(), words[3].toInt());
        const QSize available(words[4].toInt(), words[5].toInt());
        const QString seen = QString::fromLatin1(line);
        if (scaledDown) {
            QVERIFY2(scale < scaleFactor.toDouble(), qPrintable(seen));
        } else {
            // The child prints four decimals, which hold 1 and 1.5 exactly, so rounding cannot
            // upset this comparison.
            QVERIFY2(qFuzzyCompare(scale, scaleFactor.toDouble()), qPrintable(seen));
        }
        QVERIFY2(shown.width() + kFrameAllowance.width() <= available.width(), qPrintable(seen));
        QVERIFY2(shown.height() + kFrameAllowance.height() <= available.height(), qPrintable(seen));
    }
    // The main window is drawn whole, at the scale: its layout is the designed one.
    const QList<QByteArray> window = lines.first().split(' ');
    // The child prints the main window first. At 1.5 both sides round 787.5 to 788.
    QCOMPARE(window[2].toInt(), qRound(525 * window[1].toDouble()));
}

QTEST_MAIN(ScreenFitTest)
#include "screen_fit_test.moc"
