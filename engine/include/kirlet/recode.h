#pragma once
// Converting WP 4.2 texts to Windows-1251 (or UTF-8), line by line, through CodeTable; and texts in
// the other Cyrillic encodings through the C library's iconv.

#include "kirlet/detect.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kirlet {

class InterruptCleanup;

struct RecodeStats {
    std::uint64_t lines = 0;        // lines written
    std::uint64_t cutLines = 0;     // lines longer than 255 bytes, of which only 255 were kept
    std::uint64_t firstCutLine = 0; // 1-based number of the first cut line; 0 when none was cut
    std::uint64_t bytesRead = 0;
    std::uint64_t bytesWritten = 0;
    // What the start of the source looks like; set when RecodeOptions::detect or from Auto asked.
    std::optional<Detection> detected;
    // What the text was read as: the encoding asked for, or with SourceEncoding::Auto the one
    // detected. Ascii and Binary sources (with Auto) are copied byte for byte.
    Encoding convertedFrom = Encoding::Wp42;
    // RecodeFile, when RecodeOptions::mayReplace is set: the file written (device and inode) and whether
    // a file of that name was there before.
    bool destinationExisted = false;
    std::uint64_t destinationDevice = 0;
    std::uint64_t destinationInode = 0;
};

enum class OutputEncoding {
    Windows1251,
    Utf8, // the same text, each Windows-1251 character written as UTF-8
};

enum class LineEnd {
    CrLf, // as DOS and Windows programs read them
    Lf,   // as Linux programs read them
};

// What a source is read as. Wp42 follows the rules of the old editor's files (a line ends at CR, an LF
// after it belongs to the line end, at most 255 bytes of a line are kept, the text ends at the first
// 0x1A). Every other encoding follows those of today's files: a line ends at CR LF, LF or CR, no line
// is cut, the text ends at the first 0x1A all the same; trailing spaces go in both.
struct SourceEncoding {
    bool automatic = false;             // read it as whatever DetectEncoding finds
    Encoding encoding = Encoding::Wp42; // when not automatic; Ascii and Binary are not allowed
};

struct RecodeOptions {
    // Filled in when the conversion ends normally.
    RecodeStats* stats = nullptr;
    OutputEncoding encoding = OutputEncoding::Windows1251;
    LineEnd lineEnd = LineEnd::CrLf;
    SourceEncoding from;
    // Fill RecodeStats::detected from the start of the source (the conversion itself is unchanged).
    bool detect = false;

    // RecodeFile: the destination gets the source's modification time, access time, and permission
    // bits (without the umask; a new destination otherwise gets the source's bits less the umask, an
    // existing one keeps its own).
    bool keepModificationTime = false;
    bool keepAccessTime = false;
    bool keepMode = false;
    // RecodeFile: the destination may be the source itself, which is then replaced as any existing
    // destination is (owner, group and mode kept); otherwise that is refused as "File access denied".
    bool inPlace = false;
    // RecodeFile: refuse a destination that exists already (Refusal::Exists), checked again as the new
    // file takes its name.
    bool noClobber = false;
    // RecodeFile: asked about an existing destination, by its device and inode; false refuses it as
    // Refusal::Exists. The command line keeps so what it has written in the same run, under any alias.
    std::function<bool(std::uint64_t device, std::uint64_t inode)> mayReplace;
    // RecodeFile: where the named temporary files are registered for removal if a signal ends the
    // process; may be null. Unneeded where the file system gives unnamed ones (O_TMPFILE).
    InterruptCleanup* cleanup = nullptr;
    // RecodeFile: never write unnamed temporary files (O_TMPFILE), as on file systems that refuse them.
    bool namedTemporaryOnly = false;
    // RecodeFile: a source that is not a regular file (a FIFO, a device) counts as one that cannot be
    // opened, and is never waited on. The window wants this; the command line reads what it is named.
    bool regularSourcesOnly = false;

    // A source of more than a few MiB that can be read at any offset is converted by up to this many
    // threads in pieces cut at line ends, written in order: as many as pay for themselves where the
    // output goes (two or three into a file or a pipe, four into /dev/null); not into a socket, and
    // not with cutLine.
    unsigned threads = 1;

    // Called with the bytes of the source read so far, on the calling thread, after at most every
    // MiB of input and at the end: the window pumps its events from here, the command line shows
    // its progress. Keep it cheap.
    std::function<void(std::uint64_t bytesRead)> progress;
    // Called for each line longer than 255 bytes: its 1-based number and its whole length.
    std::function<void(std::uint64_t line, std::uint64_t length)> cutLine;
};

// A character of a foreign source that the output encoding cannot hold. The destination is left as it
// was.
class EncodingError : public std::runtime_error {
public:
    EncodingError(std::string path, std::uint64_t line);
    const std::string& path() const noexcept { return path_; }
    std::uint64_t line() const noexcept { return line_; }

private:
    std::string path_;
    std::uint64_t line_;
};

// The names of the instruction-set kernels this processor runs, in the order of preference (the first is
// the default); "scalar" is always last.
std::vector<std::string_view> SupportedKernels();

// The kernel conversions use unless told otherwise: the best one, or the one the environment variable
// KIRLET_KERNEL names (scalar, sse2, avx2, avx512). Chosen once. Throws std::invalid_argument, with a message
// that says why, when KIRLET_KERNEL names a kernel that is unknown or that this processor lacks.
std::string_view DefaultKernel();

// Converts files and streams. Owns the kernel, the translation of the code table as it was when the
// Recoder was made, and the buffers and the writer thread, which it keeps from one conversion to the
// next. One conversion at a time; not to be shared between threads.
class Recoder {
public:
    // Throws std::invalid_argument for a kernel that is unknown or unsupported here.
    explicit Recoder(std::string_view kernel = DefaultKernel());
    ~Recoder();
    Recoder(const Recoder&) = delete;
    Recoder& operator=(const Recoder&) = delete;

    std::string_view kernel() const;

    // Converts the file source into the file destination. Answers false, and touches nothing, when
    // source cannot be opened or is a directory; true otherwise. An empty source is converted as having
    // no lines. Any other failure throws IoError (or EncodingError), after which an existing
    // destination is as it was. The destination is replaced only when it has been completely written,
    // and no named temporary file is left behind.
    bool RecodeFile(const std::string& source, const std::string& destination,
                    const RecodeOptions& options = {});

    // Converts what can be read from inputFd into outputFd. The names name the two ends in error
    // messages. Throws IoError (or EncodingError).
    RecodeStats RecodeStream(int inputFd, int outputFd, const std::string& inputName,
                             const std::string& outputName, const RecodeOptions& options = {});

    // Throws the IoError that RecodeFile would throw for destination before writing a byte of it, and
    // creates nothing: for runs that only say what they would do. source as for RecodeFile; one that
    // cannot be opened is not looked at.
    void CheckDestination(const std::string& source, const std::string& destination,
                          const RecodeOptions& options = {});

    // Reads inputFd as RecodeStream does but writes nothing: for the statistics and the callbacks.
    // bytesWritten counts what would have been written.
    RecodeStats InspectStream(int inputFd, const std::string& inputName, const RecodeOptions& options = {});

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

// One conversion with a Recoder of its own (and the default kernel); see Recoder::RecodeFile.
bool RecodeFile(const std::string& source, const std::string& destination, const RecodeOptions& options = {});

// See Recoder::RecodeStream and Recoder::InspectStream.
RecodeStats RecodeStream(int inputFd, int outputFd, const std::string& inputName,
                         const std::string& outputName, const RecodeOptions& options = {});
RecodeStats InspectStream(int inputFd, const std::string& inputName, const RecodeOptions& options = {});

// Removes every trailing space (0x20); tabs and other bytes stay.
void TrimTrailingSpaces(std::string& text);

// While one lives, SIGINT, SIGTERM and SIGHUP first remove the named temporary files of the
// conversions that have it in their options, then end the process as the signal would have (status
// 128 + the signal's number). At most one at a time in a process.
class InterruptCleanup {
public:
    InterruptCleanup();
    ~InterruptCleanup();
    InterruptCleanup(const InterruptCleanup&) = delete;
    InterruptCleanup& operator=(const InterruptCleanup&) = delete;

    // For the engine: a slot holds one path until it is released; false when all slots are taken
    // (the file is then written anyway, unguarded).
    bool Register(const std::string& path, int* slot);
    void Release(int slot);
};

} // namespace kirlet
