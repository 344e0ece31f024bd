#pragma once

namespace kirlet::cli {

struct ClosedStandardDescriptors {
    bool input = false;
    bool output = false;
    bool errors = false;
};

// A standard descriptor (0, 1, 2) that the program was started without gets /dev/null opened the
// wrong way round in its place: writing to it still fails as on a closed descriptor (EBADF), and no
// file the program opens can take its number and receive text meant for standard output. Answers
// which were closed: a closed standard input is no empty input, and is never reopened by a name.
ClosedStandardDescriptors OccupyClosedStandardDescriptors();

} // namespace kirlet::cli
