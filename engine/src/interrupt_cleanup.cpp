// The signal handler can only reach its object through a global pointer; the object itself, and
// what it guards, belong to whoever made it.
#include "kirlet/recode.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

namespace kirlet {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSlots = 64;

enum SlotState : int { kFree = 0, kFilling = 1, kArmed = 2 };

struct Slot {
    std::atomic<int> state{kFree};
    char path[PATH_MAX];
};

struct Guarded {
    Slot slots[kSlots];
    struct sigaction previous[3];
};

std::atomic<Guarded*> active{nullptr};

// Only async-signal-safe calls here: unlink, sigaction, raise.
void RemoveTemporariesAndDie(int signal) {
    if (Guarded* guarded = active.load()) {
        for (Slot& slot : guarded->slots) {
            if (slot.state.load() == kArmed) {
                ::unlink(slot.path);
            }
        }
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal); // ends the process as the signal would have: status 128 + signal
}

} // namespace

InterruptCleanup::InterruptCleanup() {
    auto* guarded = new Guarded;
    Guarded* expected = nullptr;
    if (!active.compare_exchange_strong(expected, guarded)) {
        delete guarded;
        throw std::logic_error("only one InterruptCleanup may live at a time");
    }
    struct sigaction action {};
    action.sa_handler = RemoveTemporariesAndDie;
    ::sigemptyset(&action.sa_mask);
    for (const int signal : kSignals) {
        ::sigaddset(&action.sa_mask, signal);
    }
    for (int i = 0; i < 3; ++i) {
        ::sigaction(kSignals[i], nullptr, &guarded->previous[i]);
        // A signal the process was told to ignore (nohup) stays ignored.
        if (guarded->previous[i].sa_handler != SIG_IGN) {
            ::sigaction(kSignals[i], &action, nullptr);
        }
    }
}

InterruptCleanup::~InterruptCleanup() {
    Guarded* guarded = active.load();
    for (int i = 0; i < 3; ++i) {
        ::sigaction(kSignals[i], &guarded->previous[i], nullptr);
    }
    active.store(nullptr);
    delete guarded;
}

bool InterruptCleanup::Register(const std::string& path, int* slot) {
    Guarded* guarded = active.load();
    if (guarded == nullptr || path.size() >= PATH_MAX) {
        return false;
    }
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (guarded->slots[i].state.compare_exchange_strong(expected, kFilling)) {
            std::memcpy(guarded->slots[i].path, path.c_str(), path.size() + 1);
            guarded->slots[i].state.store(kArmed);
            *slot = i;
            return true;
        }
    }
    return false;
}

void InterruptCleanup::Release(int slot) {
    if (Guarded* guarded = active.load(); guarded != nullptr && slot >= 0 && slot < kSlots) {
        guarded->slots[slot].state.store(kFree);
    }
}

} // namespace kirlet
