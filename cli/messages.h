#pragma once
// Everything kirlet-recode says to its user, in Russian and in English, looked up by what it says.
// A "{}" in a text stands for an argument of Format, in order. The messages of I/O errors come from
// IoError and stay English, as in the window.

#include "language.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace kirlet::cli {

enum class Message {
    // Arguments
    SeeHelp,
    UnknownOption,
    MissingArgument,
    NoArgumentAllowed,
    AmbiguousOption,
    EmptyDirectoryName,
    EmptyFileName,
    OptionTwice,
    NeedsFiles,
    NoStandardInput,
    OutputTakesOneFile,
    OptionsConflict,
    RecursiveNeedsTarget,
    OnlyWith,
    BadLineEnd,
    UnknownEncoding,
    NotASourceEncoding,
    BadJobs,
    BadBackupSuffix,
    // Before the run
    SameDirectories,
    DestinationInsideSource,
    DirectoryMissing,
    NotADirectory,
    OutputIsTheSource,
    // A file or directory of the run
    CannotOpen,
    NotARegularFile,
    LinkSkipped,
    CannotReadDirectory,
    CannotCreateDirectory,
    DirectoryLoop,
    WillNotOverwriteJustCreated,
    AlreadyConverted,
    DanglingLink,
    DestinationIsTheSource,
    DestinationIsAnotherSource,
    ReadOnlyNotConverted,
    OwnerNotKept,
    AttributeNotKept,
    DirectoryAttributeNotKept,
    AnotherNameConverted,
    AnotherNameNotConverted,
    BackupWouldReplace,
    FileError,
    CharacterNotInWindows1251,
    InvalidInSource,
    CharactersLeftOut,
    CharactersRedrawn,
    CutLines,
    LooksForeign,
    NotRussian,
    BinaryNotConverted,
    ForeignNotConvertedInPlace,
    NotRussianNotConverted,
    CopiedUnchanged,
    CannotRead,
    Detected,
    // Whole run
    StandardOutputFailed,
    StandardInputClosed,
    OutOfMemory,
    UnexpectedError,
    // Names
    StandardInput,
    StandardOutput,
    BinaryData,
    // -n
    WouldWrite,
    WouldCut,
    // Progress line
    Progress,
    // --help and --version
    UsageTitle,
    UsageLines,
    Description,
    OptionsTitle,
    AfterOptions,
    VersionNotice,
    kCount
};

class Messages {
public:
    explicit Messages(Language language) : language_(language) {}

    Language language() const { return language_; }
    std::string_view operator()(Message message) const;
    // The text with each "{}" replaced by the next argument.
    std::string Format(Message message, std::initializer_list<std::string_view> arguments) const;

private:
    Language language_;
};

// pattern with each "{}" replaced by the next argument; extra "{}" stay, extra arguments are dropped.
std::string Format(std::string_view pattern, std::initializer_list<std::string_view> arguments);

} // namespace kirlet::cli
