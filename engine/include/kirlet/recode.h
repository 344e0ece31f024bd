#pragma once
// Converting WP 4.2 texts to Windows-1251, line by line, through CodeTable.

#include <cstdint>
#include <functional>
#include <string>

namespace kirlet {

struct RecodeStats {
    std::uint64_t lines = 0;        // lines written, each ended by CR LF
    std::uint64_t cutLines = 0;     // lines longer than 255 bytes, of which only 255 were kept
    std::uint64_t firstCutLine = 0; // 1-based number of the first cut line; 0 when none was cut
    std::uint64_t bytesRead = 0;
    std::uint64_t bytesWritten = 0;
};

enum class OutputEncoding {
    Windows1251,
    Utf8, // the same text, each Windows-1251 character written as UTF-8
};

struct RecodeOptions {
    // Called after every line, so a window can repaint during a long file. Keep it cheap.
    std::function<void()> processMessages;
    // Filled in by RecodeFile when the conversion ends normally.
    RecodeStats* stats = nullptr;
    OutputEncoding encoding = OutputEncoding::Windows1251;
    // RecodeFile gives the destination the source's modification time.
    bool keepModificationTime = false;
    // Called for each line longer than 255 bytes: its 1-based number and its whole length.
    std::function<void(std::uint64_t line, std::uint64_t length)> cutLine;
    // Called after each piece of input with the bytes read so far.
    std::function<void(std::uint64_t bytesRead)> progress;
};

// Converts the file source into the file destination. Answers false, and touches nothing, when
// source cannot be opened (a directory counts as such); true otherwise. An empty source is converted
// as having no lines. Any other failure throws IoError, after which an existing destination is as it
// was. The destination is replaced only when it has been completely written.
bool RecodeFile(const std::string& source, const std::string& destination, const RecodeOptions& options = {});

// Converts what can be read from inputFd, up to its end or the first 0x1A, into outputFd.
// The names are the two ends' paths for error messages. Throws IoError.
RecodeStats RecodeStream(int inputFd, int outputFd, const std::string& inputName, const std::string& outputName,
                         const RecodeOptions& options = {});

// Converts what can be read from inputFd as RecodeStream does, but writes nothing: for the
// statistics and the callbacks. bytesWritten counts what would have been written.
RecodeStats InspectStream(int inputFd, const std::string& inputName, const RecodeOptions& options = {});

// Removes every trailing space (0x20); tabs and other bytes stay.
void TrimTrailingSpaces(std::string& text);

} // namespace kirlet
