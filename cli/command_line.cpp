/*
 * Turns argv into a CommandLine, or into one message that says why it is refused. GetoptTables
 * builds getopt_long's two tables from Options(), and ValueOf and OptionByValue lead from what
 * getopt returns back to the entry in that table. Parser::Parse works in two stages: Take records
 * each option in result_ and refuses bad arguments as it meets them; Check, once the file names
 * are known, judges the options together and settles the action. From both, an empty string means
 * no error, and the first message ends the parse.
 */
#include "command_line.h"

#include "options.h"
#include "quoted_name.h"

#include <charconv>
#include <getopt.h>
#include <strings.h>

namespace kirlet::cli {

namespace {

// Above any character code, so that an option without a short letter cannot be taken for a letter
// or for getopt's own ':' and '?'. An id numbered 3 gives 1003.
constexpr int kLongOnlyBase = 1000;

// The number getopt_long returns for an option. The long table carries the same number as the
// short letter, so both spellings of an option reach the same case in Take. It must differ for
// every option, since OptionByValue returns the first that matches.
int ValueOf(const OptionSpec& option) {
    return option.shortName != 0 ? option.shortName : kLongOnlyBase + static_cast<int>(option.id);
}

const OptionSpec* OptionByValue(int value) {
    for (const OptionSpec& option : Options()) {
        if (ValueOf(option) == value) {
            return &option;
        }
    }
    return nullptr;
}

// getopt_long's tables, made from the one table of options.
struct GetoptTables {
    GetoptTables() {
        shortOptions = ":"; // a missing argument is told apart from an unknown option
        for (const OptionSpec& option : Options()) {
            const int argument = !option.takesArgument()   ? no_argument
                                 : option.argumentOptional ? optional_argument
                                                           : required_argument;
            longOptions.push_back({option.longName, argument, nullptr, ValueOf(option)});
            if (option.shortName != 0) {
                shortOptions += option.shortName;
                // One colon for a required argument. An optional one gets no colon, so its short
                // form takes no argument and the letters after it are read as further options; a
                // value can only be given as --name=value.
                if (option.takesArgument() && !option.argumentOptional) {
                    shortOptions += ':';
                }
            }
        }
        // getopt_long finds the end of the table by this entry of zeros.
        longOptions.push_back({nullptr, 0, nullptr, 0});
    }
    std::string shortOptions;
    std::vector<option> longOptions;
};

// The long options that start with name ("--directory, --dereference-dirs"), and how many; an exact
// match, which getopt takes as it is, alone.
std::pair<std::size_t, std::string> LongOptionsStartingWith(std::string_view name) {
    std::size_t count = 0;
    std::string names;
    for (const OptionSpec& option : Options()) {
        const std::string_view longName = option.longName;
        // Returns at once and drops the names gathered so far: a full name is not ambiguous even
        // when longer options begin with it.
        if (longName == name) {
            return {1, "--" + std::string(longName)};
        }
        if (longName.starts_with(name)) {
            names += (count++ == 0 ? "--" : ", --") + std::string(longName);
        }
    }
    return {count, names};
}

// The values --from takes, as the option table lists them for the shell: "wp42, auto, cp866, ...".
std::string KnownEncodings() {
    for (const OptionSpec& option : Options()) {
        if (option.id == OptionId::From) {
            std::string names = option.values;
            // The search goes on at space + 2, past the ", " just written; from space + 1 it would
            // find the new space again and not end. With "a b" the space at 1 gives "a, b", and
            // the next search starts at 3, on the b.
            for (std::size_t space = names.find(' '); space != std::string::npos;
                 space = names.find(' ', space + 2)) {
                names.replace(space, 1, ", ");
            }
            return names;
        }
    }
    return {};
}

// Serves one parse: result_ and the flags are not reset, so a second Parse on the same object
// would start from the first one's options.
class Parser {
public:
    Parser(int argc, char** argv, const Messages& messages) : argc_(argc), argv_(argv), messages_(messages) {}

    ParseResult Parse() {
        const GetoptTables tables;
        // Keeps getopt from printing messages of its own; the caller gets ours to show.
        opterr = 0;
        optind = 0; // also resets getopt's state, so the parser can run more than once
        for (;;) {
            const int value =
                ::getopt_long(argc_, argv_, tables.shortOptions.c_str(), tables.longOptions.data(), nullptr);
            if (value == -1) {
                break;
            }
            if (value == ':') {
                return Refuse(messages_.Format(Message::MissingArgument, {QuotedName(Typed())}));
            }
            const OptionSpec* option = value == '?' ? nullptr : OptionByValue(value);
            if (option == nullptr) {
                return Refuse(Unrecognised());
            }
            // An option without an argument and one with an empty argument both reach Take as "";
            // where the difference matters, Take looks at optarg itself.
            if (std::string error = Take(*option, optarg != nullptr ? optarg : ""); !error.empty()) {
                return Refuse(error);
            }
        }
        // Unless POSIXLY_CORRECT is set, GNU getopt_long has by now moved the operands behind the
        // options: "-q a.txt -r" has become "-q -r a.txt", with optind at a.txt. This must come
        // before Check, which counts the files.
        result_.files.assign(argv_ + optind, argv_ + argc_);
        if (std::string error = Check(); !error.empty()) {
            return Refuse(error);
        }
        return ParseResult{result_, {}};
    }

private:
    static ParseResult Refuse(std::string why) { return ParseResult{std::nullopt, std::move(why)}; }

    // The option getopt stopped at, as the user typed it: a long one by its name, a short one on its
    // own even when it came in a group such as -qd.
    std::string Typed() const {
        const std::string typed = argv_[optind - 1];
        if (typed.starts_with("--") || optopt == 0) {
            return typed.substr(0, typed.find('='));
        }
        return std::string("-") + static_cast<char>(optopt);
    }

    // getopt says '?' for an unknown option, an ambiguous abbreviation and an argument given to a
    // long option that takes none; the message tells which.
    std::string Unrecognised() const {
        const std::string typed = argv_[optind - 1];
        const std::string shown = QuotedName(Typed());
        if (!typed.starts_with("--")) {
            return messages_.Format(Message::UnknownOption, {shown});
        }
        // For "--dir=x" the '=' is at 5, so three characters are taken: "dir". Without '=' the
        // length is huge and substr stops at the end of the word.
        const std::string name = typed.substr(2, typed.find('=') - 2);
        // getopt_long leaves the option's value in optopt when a known long option was given an
        // argument it does not take, and 0 when the name is unknown or ambiguous.
        if (optopt != 0 && typed.find('=') != std::string::npos) {
            return messages_.Format(Message::NoArgumentAllowed, {shown});
        }
        const auto [count, candidates] = LongOptionsStartingWith(name);
        if (count > 1) {
            return messages_.Format(Message::AmbiguousOption, {shown, candidates});
        }
        return messages_.Format(Message::UnknownOption, {shown});
    }

    // Records one option and checks only its own argument, apart from the repeats of -d and -o and
    // the clash of -c with --translit, which later values would hide. Other combinations are left
    // to Check, because the options it needs may still follow.
    std::string Take(const OptionSpec& option, const std::string& argument) {
        switch (option.id) {
        case OptionId::Directory:
            if (result_.directory) {
                return messages_.Format(Message::OptionTwice, {"-d"});
            }
            if (argument.empty()) {
                return messages_.Format(Message::EmptyDirectoryName, {TypedWithArgument(option)});
            }
            result_.directory = argument;
            return {};
        case OptionId::Output:
            if (result_.output) {
                return messages_.Format(Message::OptionTwice, {"-o"});
            }
            if (argument.empty()) {
                return messages_.Format(Message::EmptyFileName, {TypedWithArgument(option)});
            }
            result_.output = argument;
            return {};
        case OptionId::Recursive:
            result_.recursive = true;
            return {};
        case OptionId::DereferenceDirs:
            result_.dereferenceDirs = true;
            return {};
        case OptionId::Mask:
            return TakeMask(argument);
        case OptionId::InPlace:
            result_.inPlace = true;
            return {};
        case OptionId::LineEnds:
            return TakeLineEnd(argument);
        case OptionId::Utf8:
            result_.utf8 = true;
            return {};
        case OptionId::From:
            result_.fromGiven = true;
            return TakeEncoding(argument);
        case OptionId::OmitInvalid:
        case OptionId::Translit:
            return TakeUnmappable(option.id == OptionId::OmitInvalid ? Unmappable::Drop
                                                                     : Unmappable::Transliterate);
        case OptionId::KeepDate:
            result_.keepDate = true;
            return {};
        case OptionId::NoKeepDate:
            result_.noKeepDate = true;
            return {};
        case OptionId::Preserve:
            result_.preserve = true;
            return {};
        case OptionId::Force:
            result_.force = true;
            return {};
        case OptionId::AllowChown:
            result_.allowChown = true;
            return {};
        case OptionId::Backup:
            // optarg tells no suffix at all, which means "~", from an empty one, which is refused;
            // argument is "" in both cases.
            return TakeBackup(argument, optarg != nullptr);
        case OptionId::Detect:
            detect_ = true;
            return {};
        case OptionId::Jobs:
            return TakeJobs(argument);
        case OptionId::DryRun:
            result_.dryRun = true;
            return {};
        case OptionId::Quiet:
            result_.quiet = true;
            return {};
        case OptionId::Verbose:
            result_.verbose = true;
            return {};
        case OptionId::Progress:
            result_.progress = CommandLine::Progress::On;
            return {};
        case OptionId::NoProgress:
            result_.progress = CommandLine::Progress::Off;
            return {};
        case OptionId::List:
            list_ = true;
            return {};
        case OptionId::NoClobber:
            result_.noClobber = true;
            return {};
        case OptionId::Help:
            help_ = true;
            return {};
        case OptionId::Version:
            version_ = true;
            return {};
        }
        return {};
    }

    // The option whose argument was just taken, as the user wrote it: "-d", "--directory" (the name
    // in the next word) or "--directory=".
    std::string TypedWithArgument(const OptionSpec& option) const {
        const std::string word = argv_[optind - 1];
        const std::string longName = std::string("--") + option.longName;
        if (word.starts_with("--")) {
            return longName + "=";
        }
        // An empty argument in a word of its own is the last word taken, so the option stands one
        // before it: "--directory" for the long form, "-d" for the short. The test of optind keeps
        // the index from going below 0.
        const bool separate = optind >= 2 && word.empty();
        return separate && std::string_view(argv_[optind - 2]).starts_with("--")
                   ? longName
                   : std::string("-") + option.shortName;
    }

    std::string TakeLineEnd(const std::string& argument) {
        if (::strcasecmp(argument.c_str(), "crlf") == 0) {
            result_.lineEnd = LineEnd::CrLf;
        } else if (::strcasecmp(argument.c_str(), "lf") == 0) {
            result_.lineEnd = LineEnd::Lf;
        } else {
            return messages_.Format(Message::BadLineEnd, {QuotedName(argument)});
        }
        return {};
    }

    std::string TakeEncoding(const std::string& argument) {
        if (::strcasecmp(argument.c_str(), "auto") == 0) {
            result_.from = SourceEncoding{true, Encoding::Wp42};
            return {};
        }
        const std::optional<Encoding> encoding = EncodingFromName(argument);
        if (!encoding) {
            return messages_.Format(Message::UnknownEncoding, {QuotedName(argument), KnownEncodings()});
        }
        // A known encoding that cannot be read from gets a message of its own, since the list of
        // accepted values would not tell why the name was refused.
        if (!IsSourceEncoding(*encoding)) {
            return messages_.Format(Message::NotASourceEncoding, {EncodingName(*encoding)});
        }
        result_.from = SourceEncoding{false, *encoding};
        return {};
    }

    std::string TakeUnmappable(Unmappable unmappable) {
        // The same option twice passes; the two different ones are refused in either order.
        if (result_.unmappable != Unmappable::Refuse && result_.unmappable != unmappable) {
            return messages_.Format(Message::OptionsConflict, {"-c", "--translit"});
        }
        result_.unmappable = unmappable;
        return {};
    }

    // A suffix makes a name beside the file: never another directory.
    std::string TakeBackup(const std::string& suffix, bool given) {
        if (given && (suffix.empty() || suffix.find('/') != std::string::npos)) {
            return messages_.Format(Message::BadBackupSuffix, {suffix});
        }
        result_.backup = given ? suffix : "~";
        return {};
    }

    std::string TakeJobs(const std::string& argument) {
        unsigned jobs = 0;
        const char* end = argument.data() + argument.size();
        const auto [stop, error] = std::from_chars(argument.data(), end, jobs);
        // The whole word must be a number from 1 to kMaxJobs. For "4x" from_chars reads 4 and
        // stops at the x, short of end; "-1" and "+4" fail at the first character, and a number
        // too large for unsigned comes back as an error.
        if (argument.empty() || error != std::errc() || stop != end || jobs < 1 || jobs > kMaxJobs) {
            return messages_.Format(Message::BadJobs, {std::to_string(kMaxJobs), QuotedName(argument)});
        }
        result_.jobs = jobs;
        return {};
    }

    // A file's name has no '/': a pattern with one would match nothing, in silence.
    std::string TakeMask(const std::string& argument) {
        if (argument.empty()) {
            return std::string(messages_(Message::EmptyMask));
        }
        if (argument.find('/') != std::string::npos) {
            return messages_.Format(Message::MaskWithSlash, {QuotedName(argument)});
        }
        if (!maskGiven_) {
            result_.masks.clear(); // the first one given takes the place of the default
        }
        maskGiven_ = true;
        result_.masks.push_back(argument);
        return {};
    }

    // What the options say together.
    std::string Check() {
        // Settled before the other checks, so that --help answers even beside options that
        // conflict. Help goes before version and version before list, whatever their order on the
        // command line; an error found by Take still comes first.
        if (help_ || version_ || list_) {
            result_.action = help_      ? CommandLine::Action::Help
                             : version_ ? CommandLine::Action::Version
                                        : CommandLine::Action::List;
            return {};
        }
        const std::pair<bool, const char*> targets[] = {{result_.directory.has_value(), "-d"},
                                                        {result_.inPlace, "-i"},
                                                        {result_.output.has_value(), "-o"}};
        const char* target = nullptr;
        // At most one target may be given. With -d and -o, target becomes "-d", stays so past -i,
        // and at -o the message names both. After the loop it holds the one given, or null.
        for (const auto& [given, name] : targets) {
            if (given && target != nullptr) {
                return messages_.Format(Message::OptionsConflict, {target, name});
            }
            target = given ? name : target;
        }
        if (detect_) {
            result_.action = CommandLine::Action::Detect;
            // The name is "" when no target was given, but then given is false and it is not used.
            // Detection does not return here: the checks below hold for it too.
            for (const auto& [given, name] :
                 {std::pair{target != nullptr, target != nullptr ? target : ""},
                  std::pair{result_.recursive, "-r"}, std::pair{result_.dryRun, "-n"}}) {
                if (given) {
                    return messages_.Format(Message::OptionsConflict, {"--detect", name});
                }
            }
        }
        if (result_.recursive && !result_.directory && !result_.inPlace) {
            return messages_(Message::RecursiveNeedsTarget).data();
        }
        // Asks maskGiven_ and not result_.masks, which may hold the default. With both options
        // given, the message names -L.
        if (!result_.recursive && (result_.dereferenceDirs || maskGiven_)) {
            return messages_.Format(Message::OnlyWith, {result_.dereferenceDirs ? "-L" : "--mask", "-r"});
        }
        for (const auto& [given, name] :
             {std::pair{result_.noKeepDate, "--no-keep-date"}, std::pair{result_.allowChown, "--allow-chown"},
              std::pair{result_.backup.has_value(), "-b"}}) {
            if (given && !result_.inPlace) {
                return messages_.Format(Message::OnlyWith, {name, "-i"});
            }
        }
        if (result_.noClobber && !result_.directory) {
            return messages_.Format(Message::OnlyWith, {"--no-clobber", "-d"});
        }
        // Looks at the operands as typed, before "-" is added below for an empty list.
        if (result_.output && result_.files.size() > 1) {
            return messages_(Message::OutputTakesOneFile).data();
        }
        // Dropped only now, so that "-o -" has still counted as a target above and conflicts with
        // -d and -i.
        if (result_.output == "-") {
            result_.output.reset(); // standard output, as iconv and uconv take it
        }
        // One of the two is set here, so target is not null in the messages below. Both need named
        // files: without any the command is refused, where other commands read standard input.
        if (result_.directory || result_.inPlace) {
            if (result_.files.empty()) {
                return messages_.Format(Message::NeedsFiles, {target});
            }
            for (const std::string& file : result_.files) {
                if (file == "-") {
                    return messages_.Format(Message::NoStandardInput, {target});
                }
            }
        } else if (result_.files.empty()) {
            result_.files.push_back("-");
        }
        return {};
    }

    int argc_;
    char** argv_;
    const Messages& messages_;
    CommandLine result_;
    bool maskGiven_ = false;
    // These four are kept out of result_ until Check turns them into its single action.
    bool detect_ = false;
    bool help_ = false;
    bool version_ = false;
    bool list_ = false;
};

} // namespace

// getopt_long may reorder the caller's argv, and its state is global to the process, so two
// threads must not parse at once.
ParseResult ParseCommandLine(int argc, char** argv, const Messages& messages) {
    return Parser(argc, argv, messages).Parse();
}

} // namespace kirlet::cli
