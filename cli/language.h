#pragma once
// Which language kirlet-recode speaks: Russian where the locale is Russian, English everywhere else.

#include <string_view>

namespace kirlet::cli {

enum class Language { Russian, English };

// The locale variables as the C library reads them: LC_ALL, then LC_MESSAGES, then LANG (the first one
// set); LANGUAGE, GNU's list of preferred languages, outranks them unless the locale is C, its first
// Russian or English entry deciding. Russian for ru_*; English for C, POSIX, no locale at all, en_* and
// every other language, for which there are no messages of their own (as GNU programs fall back).
Language LanguageOf(std::string_view lcAll, std::string_view lcMessages, std::string_view lang,
                    std::string_view language);

// LanguageOf the process's environment.
Language LanguageFromEnvironment();

} // namespace kirlet::cli
