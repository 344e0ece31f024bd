#include "command_line.h"

#include "texts.h"

#include <getopt.h>

namespace kirlet::cli {

namespace {

enum LongOnly { kVersionOption = 1000 };

ParseResult Refuse(std::string why) { return ParseResult{std::nullopt, std::move(why)}; }

// The option getopt stopped at, as the user typed it: a long one by its name, a short one on its own
// even when it came in a group such as -qd.
std::string OffendingOption(char** argv) {
    const std::string typed = argv[optind - 1];
    if (typed.starts_with("--") || optopt == 0) {
        return typed.substr(0, typed.find('='));
    }
    return std::string("-") + static_cast<char>(optopt);
}

} // namespace

ParseResult ParseCommandLine(int argc, char** argv) {
    static const option kOptions[] = {
        {"directory", required_argument, nullptr, 'd'},
        {"quiet", no_argument, nullptr, 'q'},
        {"utf8", no_argument, nullptr, 'u'},
        {"keep-date", no_argument, nullptr, 'k'},
        {"dry-run", no_argument, nullptr, 'n'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, kVersionOption},
        {nullptr, 0, nullptr, 0},
    };
    CommandLine result;
    opterr = 0;
    optind = 0; // also resets getopt's state, so the parser can run more than once
    for (;;) {
        const int option = ::getopt_long(argc, argv, ":d:quknh", kOptions, nullptr);
        if (option == -1) {
            break;
        }
        switch (option) {
        case 'd':
            result.directory = optarg;
            break;
        case 'q':
            result.quiet = true;
            break;
        case 'u':
            result.utf8 = true;
            break;
        case 'k':
            result.keepDate = true;
            break;
        case 'n':
            result.dryRun = true;
            break;
        case 'h':
            result.action = CommandLine::Action::Help;
            break;
        case kVersionOption:
            result.action = CommandLine::Action::Version;
            break;
        case ':':
            return Refuse(std::string(texts::kMissingArgument) + ": " + OffendingOption(argv));
        default:
            return Refuse(std::string(texts::kUnknownOption) + ": " + OffendingOption(argv));
        }
    }
    result.files.assign(argv + optind, argv + argc);
    if (result.action != CommandLine::Action::Convert) {
        return ParseResult{result, {}};
    }
    if (result.directory) {
        if (result.files.empty()) {
            return Refuse(texts::kDirectoryNeedsFiles);
        }
        for (const std::string& file : result.files) {
            if (file == "-") {
                return Refuse(texts::kDirectoryAndStdin);
            }
        }
    } else if (result.files.empty()) {
        result.files.push_back("-");
    }
    return ParseResult{result, {}};
}

} // namespace kirlet::cli
