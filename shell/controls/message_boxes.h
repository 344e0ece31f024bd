#pragma once
// The four boxes through which the program talks to the user. All are modal over every window of the
// program and centred on the screen, their text wrapped at half the screen's width.

#include <QString>

#include <exception>
#include <functional>

namespace kirlet {
class IoError;
}

namespace kirlet::controls {

enum class BoxKind { Plain, Confirmation, Error, ErrorDisplay };

struct BoxRequest {
    BoxKind kind = BoxKind::Plain;
    QString caption;
    QString text;
    bool closedAtOnce = false; // the box closed by itself because the program is closing
};

// While an interceptor is set no box is shown: it is handed each request and answers it (true = OK).
// A box that closes at once still answers as it would by itself. An empty function shows real boxes again.
using BoxInterceptor = std::function<bool(const BoxRequest&)>;
void SetBoxInterceptor(BoxInterceptor interceptor);

// Caption the executable's name, no icon, one button "&OK" (default, also Esc).
void ShowMessage(const QString& text);

// Caption "Confirm", question-mark icon, "&OK" (focused, default) and "&Cancel". True only for "&OK";
// "&Cancel", Esc and closing the box answer false.
bool ConfirmOk(const QString& text);

// Caption "Error", stop icon, one button "&OK" that Enter and Esc press.
void ShowErrorBox(const QString& text);

// The application's display of an error that ended a command: caption the application title cut to
// 63 characters, stop icon, one "OK" button, text the error's message followed by a period.
void ShowErrorDisplay(const kirlet::IoError& error);
void ShowErrorDisplay(const std::exception& error);
// The same box with a text of its caller's: an error's message with its period first, and below it
// what the caller knows of the failure.
void ShowErrorDisplayText(const QString& text);

} // namespace kirlet::controls
