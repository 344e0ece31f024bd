#pragma once
// Everything kirlet-recode says to its user, in Russian and in English, looked up by what it says.
// A "{}" in a text stands for an argument of Format, in order. The texts are UTF-8; Messages gives them
// in the locale's character set.

#include "language.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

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
    EmptyMask,
    MaskWithSlash,
    // Before the run
    SameDirectories,
    DestinationInsideSource,
    DirectoryMissing,
    NotADirectory,
    OutputIsTheSource,
    InputIsOutput,
    // A file or directory of the run
    CannotOpen,
    DirectoryNeedsRecursive,
    NoFileMatches,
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
    // The words of an I/O error, by its code
    IoFileNotFound,
    IoPathNotFound,
    IoInvalidFilename,
    IoTooManyOpenFiles,
    IoAccessDenied,
    IoInvalidDrive,
    IoReadBeyondEndOfFile,
    IoDiskFull,
    IoInvalidNumericInput,
    IoOther,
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
    // -v
    Converted,
    KeptExisting,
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
    // charset: the character set to give the texts in; empty for UTF-8 (and the C locale's bytes).
    explicit Messages(Language language, std::string charset = {});

    Language language() const { return language_; }
    std::string_view operator()(Message message) const;
    // The text with each "{}" replaced by the next argument. The arguments are put in as they are:
    // file names as the system has them, the system's reasons already in the locale's character set.
    std::string Format(Message message, std::initializer_list<std::string_view> arguments) const;
    // A text of the program's own, in UTF-8, as the messages are given (the help's option list).
    std::string Localized(std::string_view utf8) const;

private:
    Language language_;
    std::string charset_;
    std::vector<std::string> converted_; // the texts in charset_, when it is not UTF-8
};

// pattern with each "{}" replaced by the next argument; extra "{}" stay, extra arguments are dropped.
std::string Format(std::string_view pattern, std::initializer_list<std::string_view> arguments);

} // namespace kirlet::cli
