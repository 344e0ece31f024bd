#include "command_line.h"
#include "console.h"
#include "detect_command.h"
#include "encoding_list.h"
#include "help_text.h"
#include "last_resort.h"
#include "locale_charset.h"
#include "reasons.h"
#include "recode_command.h"
#include "standard_descriptors.h"

#include "kirlet/recode.h"

#include <clocale>
#include <exception>
#include <new>
#include <unistd.h>

namespace {

using namespace kirlet::cli;

// --help and --version: exit 1 when standard output cannot take the text, as coreutils do.
int Show(const std::string& text, const Messages& messages, Console& console) {
    console.Print(text);
    if (!console.Flush()) {
        console.Say(messages.Format(Message::StandardOutputFailed, {SystemReason(console.outputError())}));
        return kSomeSkipped;
    }
    return kAllConverted;
}

bool ReadsStandardInput(const CommandLine& commandLine) {
    for (const std::string& file : commandLine.files) {
        if (file == "-") {
            return true;
        }
    }
    return false;
}

int Main(int argc, char** argv, const Messages& messages, Console& console, bool inputClosed) {
    const ParseResult parsed = ParseCommandLine(argc, argv, messages);
    if (!parsed.commandLine) {
        console.Say(parsed.error);
        console.SayPlain(messages(Message::SeeHelp));
        return kFailed;
    }
    const CommandLine& commandLine = *parsed.commandLine;
    switch (commandLine.action) {
    case CommandLine::Action::Help:
        return Show(HelpText(messages), messages, console);
    case CommandLine::Action::Version:
        return Show(VersionText(messages, KIRLET_VERSION), messages, console);
    case CommandLine::Action::List:
        return Show(EncodingList(), messages, console);
    case CommandLine::Action::Detect:
    case CommandLine::Action::Convert:
        break;
    }
    if (inputClosed && ReadsStandardInput(commandLine)) {
        console.Say(messages(Message::StandardInputClosed));
        return kFailed;
    }
    if (commandLine.action == CommandLine::Action::Detect) {
        return RunDetection(commandLine, messages, console);
    }
    // Until the run ends, a signal that stops it removes the temporary files it leaves.
    kirlet::InterruptCleanup cleanup;
    return RunConversion(commandLine, messages, console, &cleanup);
}

} // namespace

int main(int argc, char** argv) {
    const ClosedStandardDescriptors closed = OccupyClosedStandardDescriptors();
    // The system's reasons (strerror) in the user's language and character set.
    std::setlocale(LC_ALL, "");
    const Messages messages(LanguageFromEnvironment(), MessageCharset());
    EndQuietlyOnTerminate(messages(Message::OutOfMemory)); // the one cause of it outside a bug
    Console console(STDOUT_FILENO, STDERR_FILENO);
    try {
        return Main(argc, argv, messages, console, closed.input);
    } catch (const std::bad_alloc&) {
        console.Say(messages(Message::OutOfMemory));
    } catch (const std::exception& error) {
        console.Say(error.what()); // such as the engine's word on a KIRLET_KERNEL it cannot use
    } catch (...) {
        console.Say(messages.Format(Message::UnexpectedError, {"?"}));
    }
    return kFailed;
}
