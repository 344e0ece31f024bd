#pragma once
// Which language kirlet-recode speaks: Russian, its own, unless the locale asks for English.

#include <string_view>

namespace kirlet::cli {

enum class Language { Russian, English };

// The locale variables as the C library reads them: LC_ALL, then LC_MESSAGES, then LANG (the first one
// set); LANGUAGE, GNU's list of preferred languages, outranks them unless the locale is C. English for
// C, POSIX, C.UTF-8 and en_*; Russian when nothing is set and for every other language.
Language LanguageOf(std::string_view lcAll, std::string_view lcMessages, std::string_view lang,
                    std::string_view language);

// LanguageOf the process's environment.
Language LanguageFromEnvironment();

} // namespace kirlet::cli
