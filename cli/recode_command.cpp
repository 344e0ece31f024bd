#include "recode_command.h"

#include "code_table.h"
#include "io_error.h"
#include "recode.h"
#include "source_file.h"
#include "texts.h"

#include <sys/stat.h>
#include <unistd.h>

namespace kirlet::cli {

namespace {

std::string DirectoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool SameDirectory(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

std::string DisplayName(const std::string& file) { return file == "-" ? texts::kStandardInput : file; }

class Run {
public:
    Run(const CommandLine& commandLine, std::ostream& errors) : commandLine_(commandLine), errors_(errors) {}

    ExitStatus Execute() {
        if (commandLine_.directory && TargetsOwnDirectory()) {
            errors_ << texts::kProgram << ": " << texts::kSameDirectories << '\n';
            return kStopped;
        }
        try {
            for (const std::string& file : commandLine_.files) {
                Convert(file);
            }
        } catch (const IoError& error) {
            errors_ << texts::kProgram << ": " << error.path() << ": " << error.what() << '\n';
            return kStopped;
        }
        return anyNotOpened_ ? kSomeNotOpened : kAllConverted;
    }

private:
    bool TargetsOwnDirectory() const {
        for (const std::string& file : commandLine_.files) {
            if (SameDirectory(*commandLine_.directory, DirectoryOf(file))) {
                return true;
            }
        }
        return false;
    }

    void Convert(const std::string& file) {
        RecodeStats stats;
        bool opened = true;
        if (file.empty()) {
            opened = false; // an empty name names no file (the engine would take it for no input)
        } else if (commandLine_.directory) {
            opened = RecodeFile(file, DestinationFor(file), RecodeOptions{{}, &stats});
        } else if (file == "-") {
            stats = RecodeStream(STDIN_FILENO, STDOUT_FILENO, texts::kStandardInput, "stdout");
        } else {
            struct stat status {};
            detail::UniqueFd input = detail::OpenSource(file, &status);
            opened = static_cast<bool>(input);
            if (opened) {
                stats = RecodeStream(input.get(), STDOUT_FILENO, file, "stdout");
            }
        }
        if (!opened) {
            anyNotOpened_ = true;
            errors_ << texts::kProgram << ": " << file << ": " << texts::kCannotOpen << '\n';
        } else if (stats.cutLines > 0 && !commandLine_.quiet) {
            errors_ << texts::kProgram << ": " << DisplayName(file) << ": " << texts::kCutLines << ' '
                    << stats.cutLines << ", " << texts::kFirstCutLine << ' ' << stats.firstCutLine << '\n';
        }
    }

    std::string DestinationFor(const std::string& file) const {
        std::string destination = *commandLine_.directory;
        if (destination.empty() || destination.back() != '/') {
            destination += '/';
        }
        return destination + BaseName(file);
    }

    const CommandLine& commandLine_;
    std::ostream& errors_;
    bool anyNotOpened_ = false;
};

} // namespace

ExitStatus RunConversion(const CommandLine& commandLine, std::ostream& errors) {
    BuildCodeTable();
    return Run(commandLine, errors).Execute();
}

} // namespace kirlet::cli
