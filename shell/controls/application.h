#pragma once
// The application-wide part of the controls: the title, the closing-during-a-run state, processing
// pending events, and the guard that turns an error escaping a handler into the error display.

#include <QString>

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

// A callback to call after every line of a conversion. It looks at the clock only every few hundred
// calls and processes events at most every 15 ms, so millions of calls cost next to nothing while
// the windows still repaint and react.
std::function<void()> MakeMessagePump();

} // namespace kirlet::controls
