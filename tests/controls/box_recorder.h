#pragma once
// Answers every message box of one test without showing it, and keeps what was asked.

#include "message_boxes.h"

#include <QList>

class BoxRecorder {
public:
    explicit BoxRecorder(bool answer = true) : answer_(answer) {
        kirlet::controls::SetBoxInterceptor([this](const kirlet::controls::BoxRequest& request) {
            requests_.append(request);
            return answer_;
        });
    }
    ~BoxRecorder() { kirlet::controls::SetBoxInterceptor({}); }
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;

    const QList<kirlet::controls::BoxRequest>& requests() const { return requests_; }

private:
    bool answer_;
    QList<kirlet::controls::BoxRequest> requests_;
};
