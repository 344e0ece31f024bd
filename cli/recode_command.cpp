#include "recode_command.h"

#include "kirlet/code_table.h"
#include "kirlet/io_error.h"
#include "kirlet/path_parts.h"
#include "kirlet/recode.h"
#include "kirlet/source_file.h"
#include "texts.h"

#include <sys/stat.h>
#include <unistd.h>

namespace kirlet::cli {

namespace {

std::string DisplayName(const std::string& file) {
    return file == "-" ? texts::kStandardInput : file;
}

class Run {
public:
    Run(const CommandLine& commandLine, std::ostream& errors, std::ostream& output, ProgressLine& progress)
        : commandLine_(commandLine), errors_(errors), output_(output), progress_(progress) {}

    ExitStatus Execute() {
        if (commandLine_.directory && TargetsOwnDirectory()) {
            Say() << texts::kSameDirectories << '\n';
            return kStopped;
        }
        try {
            for (const std::string& file : commandLine_.files) {
                Convert(file);
            }
        } catch (const IoError& error) {
            Say() << error.path() << ": " << error.what() << '\n';
            return kStopped;
        }
        return anyNotOpened_ ? kSomeNotOpened : kAllConverted;
    }

private:
    // Where messages go; the progress line makes way for them.
    std::ostream& Say() {
        progress_.Wipe();
        return errors_ << texts::kProgram << ": ";
    }

    bool TargetsOwnDirectory() const {
        for (const std::string& file : commandLine_.files) {
            if (SameFile(*commandLine_.directory, DirectoryOf(file))) {
                return true;
            }
        }
        return false;
    }

    RecodeOptions Options(RecodeStats* stats) {
        RecodeOptions options;
        options.stats = stats;
        options.encoding = commandLine_.utf8 ? OutputEncoding::Utf8 : OutputEncoding::Windows1251;
        options.keepModificationTime = commandLine_.keepDate;
        options.progress = [this](std::uint64_t bytes) { progress_.Update(bytes); };
        if (commandLine_.dryRun) {
            options.cutLine = [this](std::uint64_t line, std::uint64_t length) {
                progress_.Wipe();
                output_ << texts::kLine << ' ' << line << ": " << length << ' ' << texts::kBytesWouldBeCut
                        << '\n';
            };
        }
        return options;
    }

    void Convert(const std::string& file) {
        RecodeStats stats;
        const RecodeOptions options = Options(&stats);
        // An empty name names no file (the engine would take it for no input at all).
        const bool opened =
            !file.empty() && (commandLine_.dryRun      ? Inspect(file, options, stats)
                              : commandLine_.directory ? RecodeFile(file, DestinationFor(file), options)
                                                       : ToOutput(file, options, stats));
        if (!opened) {
            anyNotOpened_ = true;
            Say() << file << ": " << texts::kCannotOpen << '\n';
            return;
        }
        progress_.FileDone(stats.bytesRead);
        if (stats.cutLines > 0 && !commandLine_.quiet && !commandLine_.dryRun) {
            Say() << DisplayName(file) << ": " << texts::kCutLines << ' ' << stats.cutLines << ", "
                  << texts::kFirstCutLine << ' ' << stats.firstCutLine << '\n';
        }
    }

    bool ToOutput(const std::string& file, const RecodeOptions& options, RecodeStats& stats) {
        return WithSource(file, [&](int fd) {
            stats = RecodeStream(fd, STDOUT_FILENO, DisplayName(file), "stdout", options);
        });
    }

    bool Inspect(const std::string& file, const RecodeOptions& options, RecodeStats& stats) {
        return WithSource(file, [&](int fd) {
            progress_.Wipe();
            output_ << DisplayName(file) << texts::kWouldWrite
                    << (commandLine_.directory ? DestinationFor(file) : texts::kStandardOutput) << '\n';
            stats = InspectStream(fd, DisplayName(file), options);
        });
    }

    // Runs use with the source open for reading; false when it cannot be opened.
    template <typename Use> static bool WithSource(const std::string& file, Use use) {
        if (file == "-") {
            use(STDIN_FILENO);
            return true;
        }
        struct stat status {};
        const UniqueFd input = OpenSource(file, &status);
        if (input) {
            use(input.get());
        }
        return static_cast<bool>(input);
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
    std::ostream& output_;
    ProgressLine& progress_;
    bool anyNotOpened_ = false;
};

} // namespace

ExitStatus RunConversion(const CommandLine& commandLine, std::ostream& errors, std::ostream& output,
                         ProgressLine& progress) {
    BuildCodeTable();
    return Run(commandLine, errors, output, progress).Execute();
}

} // namespace kirlet::cli
