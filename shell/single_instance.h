#pragma once
// Knowing whether the program already runs in this user's session.

#include <QLockFile>

#include <memory>

class SingleInstance {
public:
    // Takes the user's lock of the program. A lock left by an instance that crashed is not counted.
    SingleInstance();

    // True when another instance holds the lock.
    bool anotherIsRunning() const { return anotherIsRunning_; }

private:
    std::unique_ptr<QLockFile> lock_;
    bool anotherIsRunning_ = false;
};
