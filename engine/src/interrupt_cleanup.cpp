// The signal handler can only reach its object through a global pointer; the object itself, and
// what it guards, belong to whoever made it.
//
// Several threads make files while a signal may come on any of them. A slot is filled before its
// file is made and marked made afterwards; the handler first stops any new slot being filled, then
// waits for the files being made on the other threads, so that every file that can come to exist
// is in a slot when it removes them.
#include "leftovers.h"

#include "kirlet/recode.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <memory>
#include <pthread.h>
#include <stdexcept>
#include <unistd.h>

namespace kirlet {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
// Each thread that writes has one or two named files at a time; kMaxJobs threads at most.
constexpr int kSlots = 4096;
// How long the handler waits for another thread to finish making a file (a slow network volume).
constexpr long kMostWaitNanoseconds = 2'000'000'000;

enum SlotState : int {
    kFree = 0,
    kFilling = 1, // its path is being written; no file yet
    kMaking = 2,  // the file may come to exist at any moment
    kMade = 3,    // the file exists (or its making failed)
};

struct Slot {
    std::atomic<int> state{kFree};
    std::atomic<pthread_t> owner{};
    // Given once, the first time the slot is filled, and kept: the handler may read it at any time.
    std::atomic<char*> path{nullptr};
};

struct Guarded {
    Slot slots[kSlots];
    struct sigaction previous[3];
    std::atomic<bool> dying{false};
    ~Guarded() {
        for (Slot& slot : slots) {
            delete[] slot.path.load();
        }
    }
};

std::atomic<Guarded*> active{nullptr};

// A thread that would make a file while the process is being ended by a signal never makes it.
[[noreturn]] void WaitForTheEnd() {
    for (;;) {
        ::pause();
    }
}

// Only async-signal-safe calls here: nanosleep, unlink, sigaction, raise.
void RemoveTemporariesAndDie(int signal) {
    if (Guarded* guarded = active.load()) {
        guarded->dying.store(true);
        const pthread_t self = ::pthread_self();
        const timespec pause{0, 1'000'000};
        for (long waited = 0; waited < kMostWaitNanoseconds; waited += pause.tv_nsec) {
            bool busy = false;
            for (Slot& slot : guarded->slots) {
                const int state = slot.state.load();
                busy = busy || ((state == kFilling || state == kMaking) && slot.owner.load() != self);
            }
            if (!busy) {
                break;
            }
            ::nanosleep(&pause, nullptr);
        }
        for (Slot& slot : guarded->slots) {
            const int state = slot.state.load();
            if (state == kMaking || state == kMade) {
                ::unlink(slot.path.load());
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
    auto guarded = std::make_unique<Guarded>();
    Guarded* expected = nullptr;
    if (!active.compare_exchange_strong(expected, guarded.get())) {
        throw std::logic_error("only one InterruptCleanup may live at a time");
    }
    Guarded* installed = guarded.release();
    struct sigaction action {};
    action.sa_handler = RemoveTemporariesAndDie;
    ::sigemptyset(&action.sa_mask);
    for (const int signal : kSignals) {
        ::sigaddset(&action.sa_mask, signal);
    }
    for (int i = 0; i < 3; ++i) {
        ::sigaction(kSignals[i], nullptr, &installed->previous[i]);
        // A signal the process was told to ignore (nohup) stays ignored.
        if (installed->previous[i].sa_handler != SIG_IGN) {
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

int InterruptCleanup::Register(const std::string& path) {
    Guarded* guarded = active.load();
    if (guarded == nullptr || path.size() >= PATH_MAX) {
        return -1;
    }
    for (;;) {
        for (int i = 0; i < kSlots; ++i) {
            Slot& slot = guarded->slots[i];
            int expected = kFree;
            if (guarded->dying.load()) {
                WaitForTheEnd();
            }
            if (!slot.state.compare_exchange_strong(expected, kFilling)) {
                continue;
            }
            slot.owner.store(::pthread_self());
            if (slot.path.load() == nullptr) {
                slot.path.store(new char[PATH_MAX]);
            }
            std::memcpy(slot.path.load(), path.c_str(), path.size() + 1);
            slot.state.store(kMaking);
            if (guarded->dying.load()) { // the handler may have looked before the path was whole
                slot.state.store(kFree);
                WaitForTheEnd();
            }
            return i;
        }
        // Every slot taken: they are freed within a file's conversion.
        const timespec pause{0, 1'000'000};
        ::nanosleep(&pause, nullptr);
    }
}

void InterruptCleanup::Made(int slot) {
    if (Guarded* guarded = active.load(); guarded != nullptr && slot >= 0 && slot < kSlots) {
        guarded->slots[slot].state.store(kMade);
    }
}

void InterruptCleanup::Release(int slot) {
    if (Guarded* guarded = active.load(); guarded != nullptr && slot >= 0 && slot < kSlots) {
        guarded->slots[slot].state.store(kFree);
    }
}

void InterruptCleanup::SweepOnce(const std::string& directory) {
    {
        const std::lock_guard lock(sweptMutex_);
        if (!swept_.insert(directory).second) {
            return;
        }
    }
    detail::SweepLeftovers(directory);
}

} // namespace kirlet
