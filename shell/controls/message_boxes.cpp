/*
 * Sends every box through Show, which records the request together with whether the program is
 * terminating. A set interceptor gets the request first; without one, a terminating program
 * answers at once and otherwise a modal dialog asks the user. The interceptor is shared by the
 * whole process and stays until it is replaced.
 */
#include "message_boxes.h"

#include "application.h"
#include "message_dialog.h"

#include "kirlet/io_error.h"

namespace kirlet::controls {

namespace {

constexpr qsizetype kErrorDisplayCaptionLength = 63;

BoxInterceptor& InterceptorStore() {
    static BoxInterceptor interceptor;
    return interceptor;
}

// What a box answers when it closes by itself: nothing is confirmed.
bool AnswerWhenClosedAtOnce(BoxKind kind) {
    // Only ConfirmOk passes its answer on, so closing must not count as consent there; the other
    // kinds return true, the answer of their single button.
    return kind != BoxKind::Confirmation;
}

// In each design the 0 is the index of the default button and the last value is the answer for
// Esc, false only where there is something to refuse.
DialogDesign DesignFor(const BoxRequest& request) {
    const DialogButton ok{QStringLiteral("&OK"), true};
    switch (request.kind) {
    case BoxKind::Plain:
        return {request.caption, request.text, DialogIcon::None, {ok}, 0, true};
    case BoxKind::Confirmation:
        return {request.caption,
                request.text,
                DialogIcon::Question,
                {ok, {QStringLiteral("&Cancel"), false}},
                0,
                false};
    case BoxKind::Error:
        return {request.caption, request.text, DialogIcon::Stop, {ok}, 0, true};
    case BoxKind::ErrorDisplay:
        break;
    }
    return {request.caption, request.text, DialogIcon::Stop, {{QStringLiteral("OK"), true}}, 0, true};
}

bool Show(BoxKind kind, const QString& caption, const QString& text) {
    // Terminating() is read once, so the interceptor and the choice of answer below see the same
    // state.
    const BoxRequest request{kind, caption, text, Terminating()};
    if (const BoxInterceptor& interceptor = InterceptorStore()) {
        const bool answer = interceptor(request);
        // The interceptor is called even when the box closes at once, so it still sees the
        // request, but its answer is then discarded.
        return request.closedAtOnce ? AnswerWhenClosedAtOnce(kind) : answer;
    }
    if (request.closedAtOnce) {
        return AnswerWhenClosedAtOnce(kind);
    }
    MessageDialog dialog(DesignFor(request));
    return dialog.ask();
}

} // namespace

void SetBoxInterceptor(BoxInterceptor interceptor) {
    InterceptorStore() = std::move(interceptor);
}

void ShowMessage(const QString& text) {
    Show(BoxKind::Plain, ExecutableName(), text);
}

bool ConfirmOk(const QString& text) {
    return Show(BoxKind::Confirmation, QStringLiteral("Confirm"), text);
}

void ShowErrorBox(const QString& text) {
    Show(BoxKind::Error, QStringLiteral("Error"), text);
}

void ShowErrorDisplay(const kirlet::IoError& error) {
    // The cast selects the std::exception overload; without it this function would call itself
    // without end.
    ShowErrorDisplay(static_cast<const std::exception&>(error));
}

void ShowErrorDisplay(const std::exception& error) {
    ShowErrorDisplayText(QString::fromUtf8(error.what()) + u'.');
}

void ShowErrorDisplayText(const QString& text) {
    // left() returns a shorter title unchanged; a title of 80 UTF-16 units keeps its first 63.
    Show(BoxKind::ErrorDisplay, ApplicationTitle().left(kErrorDisplayCaptionLength), text);
}

} // namespace kirlet::controls
