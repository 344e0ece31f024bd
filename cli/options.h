#pragma once
// The one table of kirlet-recode's options: getopt's table, the help text and the checks of the manual
// pages and the bash completion all come from it.

#include "language.h"

#include <span>
#include <string>

namespace kirlet::cli {

enum class OptionId {
    Directory,
    Recursive,
    DereferenceDirs,
    Mask,
    InPlace,
    Output,
    LineEnds,
    Utf8,
    From,
    OmitInvalid,
    Translit,
    List,
    KeepDate,
    NoKeepDate,
    Preserve,
    Force,
    AllowChown,
    Backup,
    NoClobber,
    Detect,
    Jobs,
    DryRun,
    Quiet,
    Verbose,
    Progress,
    NoProgress,
    Help,
    Version,
};

struct Localized {
    const char* russian;
    const char* english;
    const char* In(Language language) const { return language == Language::English ? english : russian; }
};

// What the shell completes after an option that takes an argument.
enum class Completes { Nothing, Directory, File, Values, Number };

struct OptionSpec {
    OptionId id;
    char shortName;       // 0 when it has only the long name
    const char* longName; // without the leading "--"
    Localized argument;   // its argument's name in the help ("КАТАЛОГ"); nullptrs when it takes none
    Localized help;       // one or more lines, '\n' between them
    Completes completes = Completes::Nothing;
    const char* values = nullptr;  // with Completes::Values: the values, separated by spaces
    bool argumentOptional = false; // the long name may come with "=argument" or without; the short never
    bool takesArgument() const { return argument.russian != nullptr; }
};

std::span<const OptionSpec> Options();

// "-d, --directory=КАТАЛОГ" or "    --version": the option as the help lists it.
std::string OptionSynopsis(const OptionSpec& option, Language language);

// The option list of --help, one entry per option, its help aligned in a column.
std::string OptionsHelp(Language language);

} // namespace kirlet::cli
