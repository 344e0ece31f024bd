#include "language.h"

#include <cstdlib>

namespace kirlet::cli {

namespace {

bool IsCLocale(std::string_view locale) {
    return locale == "C" || locale == "POSIX" || locale.starts_with("C.");
}

// "en_GB.UTF-8", "en", "ru_RU.KOI8-R": the language is what comes before '_', '.' or '@'.
Language OfLanguageCode(std::string_view locale) {
    const std::string_view code = locale.substr(0, locale.find_first_of("_.@"));
    return code == "en" ? Language::English : Language::Russian;
}

std::string_view Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

} // namespace

Language LanguageOf(std::string_view lcAll, std::string_view lcMessages, std::string_view lang,
                    std::string_view language) {
    const std::string_view locale = !lcAll.empty() ? lcAll : !lcMessages.empty() ? lcMessages : lang;
    if (IsCLocale(locale)) {
        return Language::English;
    }
    if (!language.empty() && !locale.empty()) {
        return OfLanguageCode(language.substr(0, language.find(':')));
    }
    return locale.empty() ? Language::Russian : OfLanguageCode(locale);
}

Language LanguageFromEnvironment() {
    return LanguageOf(Variable("LC_ALL"), Variable("LC_MESSAGES"), Variable("LANG"), Variable("LANGUAGE"));
}

} // namespace kirlet::cli
