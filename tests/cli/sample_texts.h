#pragma once
// Small texts of the tests that replace files, and running a shell command for its status.

#include <cstdlib>
#include <string>

namespace kirlet::test {

inline const std::string kPrivetWp42 = "\x90\xE9\xE1\xA3\xA6\xEB  \r\n"; // "Привет" and two spaces
inline const std::string kPrivetConverted = "\xCF\xF0\xE8\xE2\xE5\xF2\r\n";
// "Ёлка, ёжик и заря": Yo both ways, and the last letters.
inline const std::string kYozhWp42 = "\x86\xE4\xE3\xA1, \xA7\xA8\xE1\xE3 \xE1 \xE0\xA1\xE9\xF8\r\n";
inline const std::string kYozhConverted = "\xA8\xEB\xEA\xE0, \xB8\xE6\xE8\xEA \xE8 \xE7\xE0\xF0\xFF\r\n";

// Whether command (run by sh, its output thrown away) succeeds.
inline bool Shell(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace kirlet::test
