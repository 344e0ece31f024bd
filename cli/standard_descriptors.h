#pragma once

namespace kirlet::cli {

// A standard descriptor (0, 1, 2) that the program was started without gets /dev/null opened the
// wrong way round in its place: writing to it still fails as on a closed descriptor (EBADF), and no
// file the program opens can take its number and receive text meant for standard output.
void OccupyClosedStandardDescriptors();

} // namespace kirlet::cli
