/*
 * Holds the table of command-line options and lays it out as the option list of the help.
 * OptionsHelp goes through the table in order, has OptionSynopsis write the left-hand part of each
 * entry, and sets the help text beside it, line by line, from a fixed column. Options gives other
 * code the same table to read. All texts are in UTF-8, so alignment goes by characters and not by
 * bytes.
 */
#include "options.h"

#include <algorithm>

namespace kirlet::cli {

namespace {

// Stands in the argument column of an option that takes none: takesArgument() tests the Russian
// pointer for null. Its In() gives a null pointer, so it must not be made into a string without
// that test.
constexpr Localized kNone{nullptr, nullptr};

// clang-format off
constexpr OptionSpec kOptions[] = {
    {OptionId::Directory, 'd', "directory", {"КАТАЛОГ", "DIR"},
     {"записать файлы в КАТАЛОГ", "write the files into DIR"}, Completes::Directory},
    {OptionId::Recursive, 'r', "recursive", kNone,
     {"с -d или -i: обойти названные каталоги;\n"
      "с -d их дерево повторяется в КАТАЛОГЕ",
      "with -d or -i: walk the directories named;\n"
      "with -d their tree is repeated under DIR"}},
    {OptionId::DereferenceDirs, 'L', "dereference-dirs", kNone,
     {"с -r: входить и в каталоги, на которые\n"
      "указывают символьные ссылки",
      "with -r: also enter the directories that\n"
      "symbolic links point to"}},
    {OptionId::Mask, 0, "mask", {"ШАБЛОН", "PATTERN"},
     {"с -r: перекодировать файлы с именами по\n"
      "ШАБЛОНУ, большие и малые буквы не различая\n"
      "(по умолчанию *.txt; данный не раз - по любому)",
      "with -r: convert the files whose names match\n"
      "PATTERN, letter case ignored (default *.txt;\n"
      "given more than once: any of them)"}},
    {OptionId::InPlace, 'i', "in-place", kNone,
     {"перекодировать каждый ФАЙЛ на его же место;\n"
      "права, владелец и времена остаются прежними",
      "convert each FILE onto itself, keeping its\n"
      "mode, owner and times"}},
    {OptionId::Output, 'o', "output", {"РЕЗУЛЬТАТ", "RESULT"},
     {"записать один ФАЙЛ в файл РЕЗУЛЬТАТ\n"
      "(«-» - на стандартный вывод)",
      "write the one FILE into the file RESULT\n"
      "('-': to standard output)"}, Completes::File},
    {OptionId::LineEnds, 0, "eol", {"crlf|lf", "crlf|lf"},
     {"концы строк: CR LF (по умолчанию) или LF",
      "line ends: CR LF (default) or LF"}, Completes::Values, "crlf lf"},
    {OptionId::Utf8, 'u', "utf8", kNone,
     {"писать в UTF-8, а не в Windows-1251", "write UTF-8 instead of Windows-1251"}},
    {OptionId::From, 0, "from", {"КОДИРОВКА", "ENCODING"},
     {"кодировка исходных файлов: wp42 (по умолчанию),\n"
      "auto (своя у каждого файла, как её находит\n"
      "--detect) или одно из имён, что даёт --detect",
      "encoding of the sources: wp42 (default), auto\n"
      "(each file's own, as --detect finds it) or one\n"
      "of the names --detect prints"},
     Completes::Values, "wp42 auto cp866 windows-1251 koi8-r iso-8859-5 mac-cyrillic utf-8"},
    {OptionId::OmitInvalid, 'c', "omit-invalid", kNone,
     {"пропускать символы, которых нет в Windows-1251,\n"
      "и байты, что не символы кодировки источника",
      "leave out characters that Windows-1251 cannot\n"
      "hold and bytes that are no character of the\n"
      "source's encoding"}},
    {OptionId::Translit, 0, "translit", kNone,
     {"такие символы заменять похожими: рамки -\n"
      "знаками + - | =, прочие - знаком ?",
      "write such characters as look-alikes: frames\n"
      "as + - | =, others as ?"}},
    {OptionId::List, 'l', "list", kNone,
     {"перечислить кодировки, которые берёт --from,\n"
      "с их другими именами, и выйти",
      "list the encodings --from takes, with their\n"
      "other names, and exit"}},
    {OptionId::KeepDate, 'k', "keep-date", kNone,
     {"новым файлам - время изменения исходных",
      "new files get their sources' modification time"}},
    {OptionId::NoKeepDate, 0, "no-keep-date", kNone,
     {"с -i: дать файлам время перекодировки",
      "with -i: give the files the time of conversion"}},
    {OptionId::Preserve, 'p', "preserve", kNone,
     {"новым файлам - права и времена исходных,\n"
      "как у cp -p",
      "new files get their sources' mode and times,\n"
      "as with cp -p"}},
    {OptionId::Force, 0, "force", kNone,
     {"перекодировать и то, что проверки оставили бы:\n"
      "двоичные файлы, с --from=auto - текст не на\n"
      "русском, с -i - текст не в WP 4.2 и файлы\n"
      "только для чтения",
      "convert what the safety checks would leave\n"
      "alone: binary files, with --from=auto text that\n"
      "is not Russian, with -i text that is not WP 4.2\n"
      "and read-only files"}},
    {OptionId::AllowChown, 0, "allow-chown", kNone,
     {"с -i: перекодировать и чужой файл, который\n"
      "станет тогда вашим",
      "with -i: convert a file of another owner too,\n"
      "which then becomes yours"}},
    {OptionId::Backup, 'b', "backup", {"СУФФИКС", "SUFFIX"},
     {"с -i: сохранить прежний файл рядом как ФАЙЛ~\n"
      "(или ФАЙЛ и СУФФИКС)",
      "with -i: keep the old file beside the new one\n"
      "as FILE~ (or FILE followed by SUFFIX)"},
     Completes::Nothing, nullptr, true},
    {OptionId::NoClobber, 0, "no-clobber", kNone,
     {"с -d: не перезаписывать файлы, что уже есть",
      "with -d: do not overwrite files that exist"}},
    {OptionId::Detect, 0, "detect", kNone,
     {"не перекодировать, а назвать кодировку\n"
      "каждого ФАЙЛА",
      "convert nothing; name the encoding of each FILE"}},
    {OptionId::Jobs, 'j', "jobs", {"N", "N"},
     {"перекодировать N файлов сразу, большой файл -\n"
      "N частями (по умолчанию по числу процессоров,\n"
      "но не больше 8 файлов сразу)",
      "convert N files at once, a large file in N\n"
      "pieces (default: the number of processors,\n"
      "at most 8 files at once)"}, Completes::Number},
    {OptionId::DryRun, 'n', "dry-run", kNone,
     {"только сказать, что было бы записано, какие\n"
      "строки укорочены и что не удалось бы записать;\n"
      "ничего не писать",
      "only say what would be written, which lines\n"
      "cut and what could not be written; write\n"
      "nothing"}},
    {OptionId::Quiet, 'q', "quiet", kNone,
     {"не предупреждать об укороченных строках\n"
      "и чужих кодировках, не показывать ход работы",
      "do not warn about cut lines and foreign\n"
      "encodings; no progress line"}},
    {OptionId::Verbose, 'v', "verbose", kNone,
     {"называть каждый файл, когда он перекодирован:\n"
      "ИСХОДНЫЙ -> РЕЗУЛЬТАТ",
      "name each file as it is converted:\n"
      "SOURCE -> DESTINATION"}},
    {OptionId::Progress, 0, "progress", kNone,
     {"показывать ход работы, даже не на терминале",
      "show the progress line, even off a terminal"}},
    {OptionId::NoProgress, 0, "no-progress", kNone,
     {"не показывать ход работы", "do not show the progress line"}},
    {OptionId::Help, 'h', "help", kNone, {"показать эту справку и выйти", "show this help and exit"}},
    {OptionId::Version, 0, "version", kNone, {"показать версию и выйти", "show the version and exit"}},
};
// clang-format on

constexpr std::size_t kHelpColumn = 29;

// Columns a text takes on a terminal: one per UTF-8 character.
std::size_t Width(const std::string& text) {
    // Counts the bytes that are not of the form 10xxxxxx, that is, the first byte of each
    // character. "КАТАЛОГ" has 14 bytes and counts as 7; its size() would pull the help text 7
    // columns to the left. Combining or double-width characters would be miscounted, so the
    // synopses should keep to plain letters.
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

} // namespace

// The span looks at a constant array with static lifetime, so it may be kept for as long as the
// program runs. The order of the rows is the order of the help.
std::span<const OptionSpec> Options() {
    return kOptions;
}

std::string OptionSynopsis(const OptionSpec& option, Language language) {
    // The four spaces are as wide as "-d, ", which keeps the long names under one another. The
    // explicit std::string makes the additions join text; a bare "-" plus a char would be pointer
    // arithmetic.
    std::string text = option.shortName != 0 ? std::string("-") + option.shortName + ", " : "    ";
    text += std::string("--") + option.longName;
    // Must come before In() is used below, because the null name of kNone cannot be appended to a
    // string. Only the Russian name is tested, so a row that has one needs the English one too.
    if (option.takesArgument()) {
        const std::string argument = std::string("=") + option.argument.In(language);
        // The "=" goes inside the brackets, since it is left out together with the argument:
        // "--backup[=SUFFIX]", but "--directory=DIR".
        text += option.argumentOptional ? "[" + argument + "]" : argument;
    }
    return text;
}

// For each option the synopsis is written first, then the lines of its help, each padded to
// kHelpColumn. In English "  -d, --directory=DIR" takes 21 columns, so 8 spaces follow it and the
// text starts after column 29; its further lines, if it had any, would get 29 spaces.
std::string OptionsHelp(Language language) {
    std::string help;
    for (const OptionSpec& option : kOptions) {
        const std::string synopsis = "  " + OptionSynopsis(option, language);
        help += synopsis;
        std::size_t column = Width(synopsis);
        // Asks for at least two spaces between synopsis and help: 27 columns still fit, 28 send
        // the help to a line of its own. It also keeps column from exceeding kHelpColumn, where
        // the unsigned subtraction below would wrap round to a huge count of spaces.
        if (column + 2 > kHelpColumn) {
            help += '\n';
            column = 0;
        }
        const std::string text = option.help.In(language);
        std::size_t start = 0;
        // One round per line of help. The exit is in the middle because the last line has no '\n'
        // after it and still has to be written. A help text that did end in '\n' would add a line
        // of nothing but padding.
        for (;;) {
            help.append(kHelpColumn - column, ' ');
            const std::size_t end = text.find('\n', start);
            // With no further '\n' the count is npos, which append takes as everything up to the
            // end of the text.
            help.append(text, start, end == std::string::npos ? std::string::npos : end - start);
            help += '\n';
            if (end == std::string::npos) {
                break;
            }
            start = end + 1;
            // Only the first line shares its row with the synopsis; the following ones start at
            // the left edge and need the full padding.
            column = 0;
        }
    }
    return help;
}

} // namespace kirlet::cli
