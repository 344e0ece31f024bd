#pragma once
// Knowing whether the program already runs in this user's session.

#include "kirlet/unique_fd.h"

class SingleInstance {
public:
    // Takes the lock of kirlet.lock in the user's runtime directory. The kernel releases it when its
    // holder ends, however it ends, so only a live instance counts: whatever the file holds (left by
    // a crash, empty, garbage) stops nobody.
    SingleInstance();

    // True when another instance holds the lock.
    bool anotherIsRunning() const { return anotherIsRunning_; }

private:
    kirlet::UniqueFd lock_;
    bool anotherIsRunning_ = false;
};
