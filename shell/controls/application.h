#pragma once
// The application-wide part of the controls: the title, the closing-during-a-run state, processing
// pending events, and the guard that turns an error escaping a handler into the error display.

#include <QString>

#include <chrono>
#include <functional>

namespace kirlet::controls {

// The title names the application in its error display. It is kept here, not in
// QGuiApplication::applicationDisplayName, which Qt would append to every window caption on X11.
void SetApplicationTitle(const QString& title);

// The title set last; while none (or an empty one) is set, the executable's name.
QString ApplicationTitle();

// The executable's file name without its directory ("kirlet").
QString ExecutableName();

// Set once the user has asked to close the main window while a command runs: from then on every
// message box closes at once by itself.
void SetTerminating(bool terminating);
bool Terminating();

// Lets the application handle the events that are waiting, then returns.
void ProcessMessages();

// Runs handler; an error escaping it is shown in the error display and the program goes on.
// Answers whether the handler ran to its end. Every event handler that can raise an error goes
// through here, so that no exception reaches Qt's event loop.
bool RunGuarded(const std::function<void()>& handler);

// Lets the windows repaint and react during long work without letting that work wait on them: Pump()
// may be called as often as the work likes (after every piece of a file, after every file) and
// handles the waiting events only when the interval has passed since it last did. Before it does, it
// calls beforeEvents, so that what the windows are about to show (the file being converted, the
// progress) is brought up to date only when it is going to be seen.
class MessagePump {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kInterval{20};

    explicit MessagePump(std::function<void()> beforeEvents = {}, Clock::duration interval = kInterval);

    // Handles the waiting events if the interval has passed; otherwise costs one look at the clock.
    // Answers whether it handled them.
    bool Pump();

    // Handles them now, whatever the time.
    void PumpNow();

private:
    std::function<void()> beforeEvents_;
    Clock::duration interval_;
    Clock::time_point lastPumped_;
};

} // namespace kirlet::controls
