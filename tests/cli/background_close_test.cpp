// Closing replaced files on threads of their own: every file given is closed, soon, and none is left
// open when the closer goes, however many are given at once and from whichever thread.
#include "background_close.h"

#include <gtest/gtest.h>

#include <array>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kirlet::cli {
namespace {

// A pipe whose write end is given away: its read end tells when that has been closed.
struct Watched {
    UniqueFd readEnd;
    UniqueFd writeEnd;

    Watched() {
        std::array<int, 2> ends{};
        EXPECT_EQ(::pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK), 0);
        readEnd.reset(ends[0]);
        writeEnd.reset(ends[1]);
    }
    // Waits up to timeout for the write end to be closed.
    bool Closed(int timeoutMs = 0) const {
        pollfd ready{readEnd.get(), POLLIN, 0};
        if (::poll(&ready, 1, timeoutMs) != 1) {
            return false;
        }
        char byte = 0;
        return ::read(readEnd.get(), &byte, 1) == 0; // end of file: no writer left
    }
};

TEST(BackgroundClose, WithoutClosersClosesAtOnce) {
    Watched file;
    BackgroundClose closer(0);
    closer.Close(std::move(file.writeEnd));
    EXPECT_TRUE(file.Closed());
}

TEST(BackgroundClose, ClosesWhileTheRunGoesOn) {
    Watched file;
    BackgroundClose closer(2);
    closer.Close(std::move(file.writeEnd));
    EXPECT_TRUE(file.Closed(10000));
}

TEST(BackgroundClose, LeavesNoFileOpenFromAnyThread) {
    constexpr int kThreads = 4;
    constexpr int kFilesEach = 60; // more in all than may wait at once
    std::vector<std::vector<Watched>> files(kThreads);
    for (std::vector<Watched>& each : files) {
        each.resize(kFilesEach);
    }
    {
        BackgroundClose closer(3);
        std::vector<std::thread> givers;
        for (std::vector<Watched>& each : files) {
            givers.emplace_back([&closer, &each] {
                for (Watched& file : each) {
                    closer.Close(std::move(file.writeEnd));
                }
            });
        }
        for (std::thread& giver : givers) {
            giver.join();
        }
    }
    for (std::size_t thread = 0; thread < files.size(); ++thread) {
        for (std::size_t i = 0; i < files[thread].size(); ++i) {
            EXPECT_TRUE(files[thread][i].Closed()) << "file " << i << " of thread " << thread;
        }
    }
}

} // namespace
} // namespace kirlet::cli
