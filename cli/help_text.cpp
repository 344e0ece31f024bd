/*
 * Puts together the --help and --version texts from the message catalogue, the options' help and
 * the version passed in.
 */
#include "help_text.h"

#include "options.h"

namespace kirlet::cli {

std::string HelpText(const Messages& messages) {
    std::string text;
    text += messages(Message::UsageTitle);
    text += '\n';
    text += messages(Message::UsageLines);
    text += '\n';
    text += messages(Message::Description);
    text += '\n';
    text += messages(Message::OptionsTitle);
    text += '\n';
    // The options' help and the name in VersionText do not come from the catalogue, so they go
    // through Localized here.
    text += messages.Localized(OptionsHelp(messages.language()));
    text += '\n';
    text += messages(Message::AfterOptions);
    return text;
}

std::string VersionText(const Messages& messages, const std::string& version) {
    return messages.Localized("kirlet-recode (Кирлет) ") + version + "\n" +
           std::string(messages(Message::VersionNotice));
}

} // namespace kirlet::cli
