#pragma once
// The hidden names that files being written have before they take their real ones, and the removal
// of those that a process ended without tidying up (kill -9, a crash, a power cut) left behind.

#include <random>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace kirlet::detail {

// directory/.kirlet-<the process's number>-<ten letters and digits>.tmp
std::string HiddenName(const std::string& directory, std::minstd_rand& names);

// Whether name (no directory) is one of those; *pid is then the number in it.
bool IsHiddenName(std::string_view name, pid_t* pid);

// Removes from directory the hidden files of this user (any, for root) that nobody is writing: a
// writer holds an flock(2) on its file while the file has a hidden name, so a file nobody holds is
// left over, unless its process still lives and the file is only seconds old (being made right now,
// its lock not yet taken). Process numbers are given out again, so a live one proves nothing alone.
void SweepLeftovers(const std::string& directory);

} // namespace kirlet::detail
