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

// Far more calls than the pump lets pass between two looks at the clock.
constexpr int kEnoughCalls = 100000;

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
    void pumpHandlesEventsOnlyNowAndThen();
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

// The pump handles waiting events once enough time has passed, and right after that lets many calls
// pass without handling more.
void ApplicationTest::pumpHandlesEventsOnlyNowAndThen() {
    const std::function<void()> pump = MakeMessagePump();
    EventCounter counter;
    PostTo(counter);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    for (int call = 0; call < kEnoughCalls && counter.handled == 0; ++call) {
        pump();
    }
    QCOMPARE(counter.handled, 1);
    PostTo(counter);
    for (int call = 0; call < 100; ++call) {
        pump();
    }
    QCOMPARE(counter.handled, 1);
}

QTEST_MAIN(ApplicationTest)
#include "application_test.moc"
