#pragma once
// Generated source texts for comparing the engine with the reference model.

#include <cstddef>
#include <random>
#include <string>

namespace kirlet::test {

using Random = std::mt19937_64;

// Any bytes at all.
std::string RandomBytes(Random& random, std::size_t size);
// Mostly CR, LF, spaces and tabs between letters, with now and then a 0x1A when withEofMarks.
std::string LineEndHeavyMix(Random& random, std::size_t size, bool withEofMarks);
// count lines, each of a length drawn from [shortest, longest], with random letters, sometimes
// trailing spaces, and line ends of every kind (CR LF, CR, CR CR LF, CR LF LF); no 0x1A.
std::string Lines(Random& random, std::size_t count, std::size_t shortest, std::size_t longest);

// Bytes other than CR and 0x1A, drawn from the letters, ASCII and spaces.
char TextByte(Random& random);

} // namespace kirlet::test
