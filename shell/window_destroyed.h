#pragma once
// A window destroyed by another X client (XDestroyWindow) leaves its program without a way to be
// closed, still holding the single-instance lock: the program closes its main window then and ends.

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWidget>

#include <cstdint>

// While it lives, the main window's destruction by somebody else closes it, which ends the program
// (a conversion under way runs to its end first, as on any close).
class EndWhenWindowDestroyed : public QAbstractNativeEventFilter {
public:
    explicit EndWhenWindowDestroyed(QWidget& window);
    ~EndWhenWindowDestroyed() override;
    EndWhenWindowDestroyed(const EndWhenWindowDestroyed&) = delete;
    EndWhenWindowDestroyed& operator=(const EndWhenWindowDestroyed&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    QPointer<QWidget> window_;
};

// The X window that an xcb event tells the destruction of; 0 for any other event.
std::uint32_t DestroyedWindow(const void* xcbEvent);
