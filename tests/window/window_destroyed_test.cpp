// A main window destroyed by another X client ends the program: nothing is left running unseen,
// holding the lock that keeps a second copy from starting.
#include "window_destroyed.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <xcb/xcb.h>

class WindowDestroyedTest : public QObject {
    Q_OBJECT

private slots:
    void endsTheProgramOnlyForItsOwnWindow_data();
    void endsTheProgramOnlyForItsOwnWindow();
};

void WindowDestroyedTest::endsTheProgramOnlyForItsOwnWindow_data() {
    QTest::addColumn<bool>("ownWindow");
    QTest::newRow("its own window") << true;
    QTest::newRow("another window") << false;
}

void WindowDestroyedTest::endsTheProgramOnlyForItsOwnWindow() {
    QFETCH(bool, ownWindow);
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    EndWhenWindowDestroyed ending(window);
    xcb_destroy_notify_event_t event{};
    event.response_type = XCB_DESTROY_NOTIFY;
    event.window = static_cast<xcb_window_t>(window.internalWinId()) + (ownWindow ? 0 : 1);
    QCOMPARE(DestroyedWindow(&event), event.window);
    QTimer::singleShot(0, &window, [&] {
        // As Qt's X connection hands every event to the filters.
        QVERIFY(!ending.nativeEventFilter("xcb_generic_event_t", &event, nullptr));
    });
    QTimer::singleShot(2000, &window, [] { QCoreApplication::exit(2); }); // nothing ended it
    QCOMPARE(QApplication::exec(), ownWindow ? 0 : 2);
    QCOMPARE(window.isVisible(), !ownWindow);
}

QTEST_MAIN(WindowDestroyedTest)
#include "window_destroyed_test.moc"
