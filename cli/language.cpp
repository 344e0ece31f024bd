#include "language.h"

#include <cstdlib>
#include <optional>

namespace kirlet::cli {

namespace {

bool IsCLocale(std::string_view locale) {
    return locale.empty() || locale == "C" || locale == "POSIX" || locale.starts_with("C.");
}

// "en_GB.UTF-8", "en", "ru_RU.KOI8-R": the language is what comes before '_', '.' or '@'. Empty for a
// language there are no messages in.
std::optional<Language> OfLanguageCode(std::string_view locale) {
    const std::string_view code = locale.substr(0, locale.find_first_of("_.@"));
    if (code == "ru") {
        return Language::Russian;
    }
    if (code == "en") {
        return Language::English;
    }
    return std::nullopt;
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
    // "de:ru:en": the first language of the list that there are messages in.
    while (!language.empty()) {
        const std::size_t colon = language.find(':');
        if (const std::optional<Language> preferred = OfLanguageCode(language.substr(0, colon))) {
            return *preferred;
        }
        language = colon == std::string_view::npos ? std::string_view() : language.substr(colon + 1);
    }
    return OfLanguageCode(locale).value_or(Language::English);
}

Language LanguageFromEnvironment() {
    return LanguageOf(Variable("LC_ALL"), Variable("LC_MESSAGES"), Variable("LANG"), Variable("LANGUAGE"));
}

} // namespace kirlet::cli
