// The application helpers: the guard that shows errors escaping a handler, and the message pump.

#include "application.h"
#include "box_recorder.h"

#include "kirlet/io_error.h"

#include <QCoreApplication>
#include <QEvent>
#include <QtTest>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>

using namespace kirlet::controls;

namespace {

// Counts the posted events it has been handed.
class EventCounter : public QObject {
public:
    int handled = 0;

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User) {
            ++handled;
            return true;
        }
        return QObject::event(event);
    }
};

void PostTo(EventCounter& counter) {
    QCoreApplication::postEvent(&counter, new QEvent(QEvent::User));
}

} // namespace

class ApplicationTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void titleDoesNotTouchTheDisplayName();
    void guardShowsTheErrorAndGoesOn_data();
    void guardShowsTheErrorAndGoesOn();
    void guardLetsAHandlerFinish();
    void guardCatchesErrorsInsideTheEventLoop();
    void processMessagesHandlesPostedEvents();
    void pumpHandlesEventsOnceTheIntervalHasPassed();
    void pumpLetsCallsWithinTheIntervalPass();
    void pumpBringsTheWindowsUpToDateJustBeforeHandlingEvents();
};

void ApplicationTest::cleanup() {
    SetApplicationTitle(QString());
}

// Qt would append a display name to the caption of every window.
void ApplicationTest::titleDoesNotTouchTheDisplayName() {
    const QString displayName = QGuiApplication::applicationDisplayName();
    SetApplicationTitle(QStringLiteral("Kirlet"));
    QCOMPARE(ApplicationTitle(), QStringLiteral("Kirlet"));
    QCOMPARE(QGuiApplication::applicationDisplayName(), displayName);
}

void ApplicationTest::guardShowsTheErrorAndGoesOn_data() {
    QTest::addColumn<int>("errnoValue");
    QTest::addColumn<QString>("text");
    QTest::newRow("no right") << EACCES << "File access denied.";
    QTest::newRow("missing directory") << ENOENT << "Invalid filename.";
    QTest::newRow("volume gone") << ENODEV << "Invalid drive.";
    QTest::newRow("disk full") << ENOSPC << "Disk full.";
}

void ApplicationTest::guardShowsTheErrorAndGoesOn() {
    QFETCH(int, errnoValue);
    QFETCH(QString, text);
    SetApplicationTitle(QStringLiteral("Kirlet"));
    const BoxRecorder boxes;
    bool reachedTheEnd = false;
    const bool finished = RunGuarded([&] {
        kirlet::ThrowIoError(errnoValue, "/dest/LETTER.TXT");
        reachedTheEnd = true;
    });
    QVERIFY(!finished);
    QVERIFY(!reachedTheEnd);
    QCOMPARE(boxes.requests().size(), 1);
    QCOMPARE(boxes.requests().first().kind, BoxKind::ErrorDisplay);
    QCOMPARE(boxes.requests().first().caption, QStringLiteral("Kirlet"));
    QCOMPARE(boxes.requests().first().text, text);
}

void ApplicationTest::guardLetsAHandlerFinish() {
    const BoxRecorder boxes;
    int runs = 0;
    QVERIFY(RunGuarded([&runs] { ++runs; }));
    QCOMPARE(runs, 1);
    QVERIFY(boxes.requests().isEmpty());
}

// A handler run from a timer throws; the guard keeps the exception out of Qt's event loop.
void ApplicationTest::guardCatchesErrorsInsideTheEventLoop() {
    const BoxRecorder boxes;
    QTimer::singleShot(0, this, [] { RunGuarded([] { throw std::runtime_error("Something broke"); }); });
    QTRY_COMPARE(boxes.requests().size(), 1);
    QCOMPARE(boxes.requests().first().text, QStringLiteral("Something broke."));
}

void ApplicationTest::processMessagesHandlesPostedEvents() {
    EventCounter counter;
    PostTo(counter);
    ProcessMessages();
    QCOMPARE(counter.handled, 1);
}

// Work tells the pump after every piece of a file, which may be seconds apart on a slow disk or a
// file without line ends: the first call after the interval must handle the waiting events.
void ApplicationTest::pumpHandlesEventsOnceTheIntervalHasPassed() {
    MessagePump pump({}, std::chrono::milliseconds(5));
    EventCounter counter;
    PostTo(counter);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    QVERIFY(pump.Pump());
    QCOMPARE(counter.handled, 1);
}

// Tens of thousands of small files call the pump as often: within the interval it handles nothing.
void ApplicationTest::pumpLetsCallsWithinTheIntervalPass() {
    MessagePump pump({}, std::chrono::hours(1));
    EventCounter counter;
    PostTo(counter);
    for (int call = 0; call < 100000; ++call) {
        QVERIFY(!pump.Pump());
    }
    QCOMPARE(counter.handled, 0);
    pump.PumpNow();
    QCOMPARE(counter.handled, 1);
}

void ApplicationTest::pumpBringsTheWindowsUpToDateJustBeforeHandlingEvents() {
    EventCounter counter;
    QList<int> handledWhenCalled;
    MessagePump pump([&] { handledWhenCalled.append(counter.handled); }, std::chrono::milliseconds(5));
    PostTo(counter);
    pump.Pump(); // too soon
    QVERIFY(handledWhenCalled.isEmpty());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    pump.Pump();
    QCOMPARE(handledWhenCalled, QList<int>{0});
    QCOMPARE(counter.handled, 1);
}

QTEST_MAIN(ApplicationTest)
#include "application_test.moc"
