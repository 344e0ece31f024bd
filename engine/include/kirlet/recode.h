#pragma once
// Converting WP 4.2 texts to Windows-1251 (or UTF-8), line by line, through CodeTable; and texts in
// the other Cyrillic encodings through the C library's iconv.

#include "kirlet/detect.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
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
    // Characters of a foreign source that the output encoding cannot hold, or bytes that are no
    // character of the source's encoding: left out (Unmappable::Drop) or written as look-alikes
    // (Unmappable::Transliterate).
    std::uint64_t dropped = 0;
    std::uint64_t redrawn = 0;
    // What the start of the source looks like; set when RecodeOptions::detect or from Auto asked.
    std::optional<Detection> detected;
    // What the text was read as: the encoding asked for, or with SourceEncoding::automatic the one
    // detected. Binary and Unknown sources (then) are copied byte for byte.
    Encoding convertedFrom = Encoding::Wp42;
    // A WP 4.2 text whose first 64 KiB have LFs and no CR (a Unix tool has made its CR LFs LFs): each
    // LF ended a line.
    bool lfLineEnds = false;
    // RecodeFile, when RecodeOptions::mayReplace is set: the file written (device and inode) and whether
    // a file of that name was there before.
    bool destinationExisted = false;
    std::uint64_t destinationDevice = 0;
    std::uint64_t destinationInode = 0;
    // RecodeFile: the destination's directory was found to ignore letter case (a FAT volume): a name
    // there stands for every name that differs from it in case only. Known where a named temporary
    // file was written (see namedTemporaryOnly); false elsewhere.
    bool destinationFoldsCase = false;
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
// 0x1A); but where the first 64 KiB of the text hold an LF and no CR, a Unix tool has made its line
// ends LFs, and an LF (as a CR LF, or a CR) ends a line. Every other encoding, and ASCII, follow the
// rules of today's files: a line ends at CR LF, LF or CR, no line is cut, the text ends at the first
// 0x1A all the same; trailing spaces go in all of them.
struct SourceEncoding {
    bool automatic = false;             // read it as whatever DetectEncoding finds
    Encoding encoding = Encoding::Wp42; // when not automatic; Ascii, Binary and Unknown are not allowed
};

// What a conversion leaves alone, by what the detector finds of the source (in windows spread over a
// large file): it throws SourceRefused then, before a byte is written.
struct SourceChecks {
    bool binary = false;         // Encoding::Binary: a program, a picture
    bool unknown = false;        // Encoding::Unknown: Russian in no Cyrillic encoding
    bool otherEncodings = false; // anything but the encoding read as (or ASCII): for conversions in place
    bool Any() const { return binary || unknown || otherEncodings; }
};

// Whether a conversion with checks, reading its source as from, leaves a source detected so alone.
bool Refuses(const SourceChecks& checks, const SourceEncoding& from, const Detection& detected);

// What becomes of a character of a foreign source that the output encoding cannot hold (CP866's frames
// in Windows-1251), and of bytes that are no character of the source's encoding (invalid UTF-8).
enum class Unmappable {
    Refuse,        // EncodingError; nothing is written
    Drop,          // left out, as iconv -c leaves them
    Transliterate, // written as a look-alike: frames as + - | =, shades as #, ≤ as <= ...; else '?'
};

struct RecodeOptions {
    // Filled in when the conversion ends normally.
    RecodeStats* stats = nullptr;
    OutputEncoding encoding = OutputEncoding::Windows1251;
    LineEnd lineEnd = LineEnd::CrLf;
    SourceEncoding from;
    // Fill RecodeStats::detected from the start of the source (the conversion itself is unchanged).
    bool detect = false;
    SourceChecks checks;
    Unmappable unmappable = Unmappable::Refuse;

    // RecodeFile: the destination gets the source's modification time, access time, and permission
    // bits (without the umask; a new destination otherwise gets the source's bits less the umask, an
    // existing one keeps its own).
    bool keepModificationTime = false;
    bool keepAccessTime = false;
    bool keepMode = false;
    // RecodeFile, with keepMode: the destination gets the source's ACL too, and its owner and group
    // where the process may give them (as root), as cp -p does.
    bool keepOwner = false;
    // RecodeFile: a destination that exists is replaced by a new file, which gets the old one's owner,
    // group, mode, ACL and the extended attributes the process may set; one that cannot be carried over
    // refuses the replacement (AttributeError). With refuseOwnerChange, so does an owner or group that
    // cannot be given (Refusal::OwnerNotKept), instead of the file becoming this user's.
    bool refuseOwnerChange = false;
    // RecodeFile: a destination without write permission is replaced all the same, instead of being
    // refused as Refusal::ReadOnly.
    bool replaceReadOnly = false;
    // RecodeFile: when not empty, a destination that exists is kept beside its replacement under its
    // name followed by backupSuffix (a hard link where the file system allows, else a copy), made just
    // before it is replaced; an older file of that name is replaced.
    std::string backupSuffix;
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

// A character of a foreign source that the output encoding cannot hold, or bytes that are no character
// of the source's encoding (invalid UTF-8), where RecodeOptions::unmappable refuses them. The
// destination is left as it was.
class EncodingError : public std::runtime_error {
public:
    enum class Kind {
        Unmappable, // a character the output encoding cannot hold
        Invalid,    // bytes that are no character of the source's encoding
    };
    EncodingError(std::string path, Kind kind, Encoding from, std::uint64_t line, std::uint64_t column,
                  std::uint64_t offset);
    const std::string& path() const noexcept { return path_; }
    Kind kind() const noexcept { return kind_; }
    Encoding from() const noexcept { return from_; }          // what the source was read as
    std::uint64_t line() const noexcept { return line_; }     // 1-based
    std::uint64_t column() const noexcept { return column_; } // 1-based, in characters
    std::uint64_t offset() const noexcept { return offset_; } // of its first byte in the source

private:
    std::string path_;
    Kind kind_;
    Encoding from_;
    std::uint64_t line_;
    std::uint64_t column_;
    std::uint64_t offset_;
};

// A source that RecodeOptions::checks leave alone. Nothing was written; an existing destination is as it
// was.
class SourceRefused : public std::runtime_error {
public:
    SourceRefused(std::string path, const Detection& detected);
    const std::string& path() const noexcept { return path_; }
    const Detection& detected() const noexcept { return detected_; }

private:
    std::string path_;
    Detection detected_;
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
    // no lines. Any other failure throws IoError (or EncodingError, SourceRefused), after which an existing
    // destination is as it was. The destination is replaced only when it has been completely written,
    // and no named temporary file is left behind.
    bool RecodeFile(const std::string& source, const std::string& destination,
                    const RecodeOptions& options = {});

    // As RecodeFile, but from inputFd (standard input, say), read from where it stands to its end, and
    // named inputName in errors.
    void RecodeFileFrom(int inputFd, const std::string& inputName, const std::string& destination,
                        const RecodeOptions& options = {});

    // Converts what can be read from inputFd into outputFd. The names name the two ends in error
    // messages. Throws IoError (or EncodingError, SourceRefused).
    RecodeStats RecodeStream(int inputFd, int outputFd, const std::string& inputName,
                             const std::string& outputName, const RecodeOptions& options = {});

    // Throws the IoError that RecodeFile would throw for destination before writing a byte of it, and
    // creates nothing: for runs that only say what they would do. source as for RecodeFile; one that
    // cannot be opened is not looked at.
    void CheckDestination(const std::string& source, const std::string& destination,
                          const RecodeOptions& options = {});
    // The same for a source that is open already.
    void CheckDestinationFrom(int inputFd, const std::string& destination, const RecodeOptions& options = {});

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
// conversions that have it in their options, on whatever thread they are being written, then end the
// process as the signal would have (status 128 + the signal's number). It also removes, once in each
// directory its conversions write, the hidden files that earlier runs ended by kill -9 left there. At
// most one at a time in a process.
class InterruptCleanup {
public:
    InterruptCleanup();
    ~InterruptCleanup();
    InterruptCleanup(const InterruptCleanup&) = delete;
    InterruptCleanup& operator=(const InterruptCleanup&) = delete;

    // For the engine, on any thread: a slot holds one path, registered before its file is made and
    // told Made once the making is done (or has failed), until it is released. -1 when no cleanup is
    // active or the path is too long. Never returns while a signal is ending the process.
    int Register(const std::string& path);
    void Made(int slot);
    void Release(int slot);

    // For the engine: the first time it is asked about directory, removes the files there that other
    // runs left with a hidden name (see the README), checked by the lock their writers hold.
    void SweepOnce(const std::string& directory);

private:
    std::mutex sweptMutex_;
    std::set<std::string> swept_;
};

} // namespace kirlet
