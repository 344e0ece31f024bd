/*
 * Watches the native event stream for the end of the main window's X window, then closes the
 * widget and quits from a fresh turn of the event loop. The filter is installed for exactly the
 * object's lifetime, and it lets every event through to Qt.
 */
#include "window_destroyed.h"

#include <QCoreApplication>
#include <QTimer>

#include <xcb/xcb.h>

EndWhenWindowDestroyed::EndWhenWindowDestroyed(QWidget& window) : window_(&window) {
    QCoreApplication::instance()->installNativeEventFilter(this);
}

EndWhenWindowDestroyed::~EndWhenWindowDestroyed() {
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->removeNativeEventFilter(this);
    }
}

bool EndWhenWindowDestroyed::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || !window_ || message == nullptr) {
        return false;
    }
    const std::uint32_t destroyed = DestroyedWindow(message);
    // internalWinId only reads the id, where winId could create a native window.
    if (destroyed == 0 || destroyed != window_->internalWinId()) {
        return false;
    }
    // Not from inside the event's own handling: Qt goes on to handle the event after the filter.
    QTimer::singleShot(0, window_, [window = window_] {
        // A refused close leaves the program running, so quit depends on its answer.
        if (window && window->close()) {
            QCoreApplication::quit();
        }
    });
    return false;
}

std::uint32_t DestroyedWindow(const void* xcbEvent) {
    const auto* event = static_cast<const xcb_generic_event_t*>(xcbEvent);
    // The top bit marks events sent by a client and is no part of the type.
    if ((event->response_type & ~0x80) != XCB_DESTROY_NOTIFY) {
        return 0;
    }
    return static_cast<const xcb_destroy_notify_event_t*>(xcbEvent)->window;
}
