#pragma once
// Knowing whether the program already runs in this user's session.

#include "kirlet/unique_fd.h"

#include <QString>

class SingleInstance {
public:
    // Takes the lock of kirlet.lock in the user's runtime directory. The kernel releases it when its
    // holder ends, however it ends, so only a live instance counts: whatever the file holds (left by
    // a crash, empty, garbage) stops nobody. Where that file cannot be opened or locked (a directory
    // or a dangling link in its place, no permission), every instance takes the lock of
    // kirlet-fallback.lock instead, so that two still cannot run; where neither can be had, no
    // instance can tell, and problem() says why.
    SingleInstance();

    // True when another instance holds the lock.
    bool anotherIsRunning() const { return anotherIsRunning_; }

    // Not empty when no lock could be had: whether another instance runs is not known.
    const QString& problem() const { return problem_; }

private:
    bool TryLock(const QString& path, int* error);

    kirlet::UniqueFd lock_;
    bool anotherIsRunning_ = false;
    QString problem_;
};
