/*
 * Keeps the usage text and the message parts as plain constants without format placeholders, so
 * file names and numbers have to come from the code that prints them. Limits and exit codes appear
 * here only as words, and a change in behaviour has to be carried into these strings by hand.
 */
#pragma once
// What kirlet-recode says to its user. Messages of I/O errors stay in English, as in the window.

namespace kirlet::cli::texts {

inline constexpr const char* kProgram = "kirlet-recode";

// Adjacent literals join into one string, so each line carries its own \n, the last one included;
// the shorter messages below have none. The option column is aligned by counting characters, not
// bytes, since a Cyrillic letter takes two bytes in UTF-8.
inline constexpr const char* kUsage =
    "Использование:\n"
    "  kirlet-recode [-q] [ФАЙЛ...]\n"
    "  kirlet-recode [-q] -d КАТАЛОГ ФАЙЛ...\n"
    "\n"
    "Перекодирует текстовые файлы, набранные в WP 4.2 (кодировка кириллицы фирмы\n"
    "Турбофонтс, 1988 года), в кодировку Windows-1251.\n"
    "\n"
    "Без -d каждый ФАЙЛ выводится перекодированным на стандартный вывод; без ФАЙЛА\n"
    "или вместо ФАЙЛА «-» читается стандартный ввод.\n"
    "С -d каждый ФАЙЛ записывается в КАТАЛОГ под тем же именем; прежний файл\n"
    "с этим именем заменяется, только когда новый записан целиком.\n"
    "\n"
    "Строка кончается байтом CR (LF сразу после CR относится к концу строки),\n"
    "от строки сохраняются первые 255 байт, текст кончается концом файла или первым\n"
    "байтом 1A. Пробелы в конце строк удаляются, каждая строка пишется с CR LF.\n"
    "\n"
    "  -d, --directory=КАТАЛОГ  записать файлы в КАТАЛОГ\n"
    "  -u, --utf8               писать в UTF-8, а не в Windows-1251\n"
    "  -k, --keep-date          с -d: оставить новым файлам время изменения исходных\n"
    "  -n, --dry-run            только сказать, что было бы записано и какие строки\n"
    "                           укорочены; ничего не писать\n"
    "  -q, --quiet              не предупреждать об укороченных строках\n"
    "  -h, --help               показать эту справку и выйти\n"
    "      --version            показать версию и выйти\n"
    "\n"
    "Когда стандартный поток ошибок - терминал, а работа идёт дольше секунды,\n"
    "в нём показывается, сколько сделано.\n"
    "\n"
    "Код завершения: 0 - всё перекодировано; 1 - некоторые файлы не удалось открыть,\n"
    "они пропущены; 2 - ошибка ввода-вывода или неверные аргументы.\n";

// Spells the program name out again, as kUsage does, so changing kProgram alone leaves the old
// name in both.
inline constexpr const char* kSeeHelp = "Подробнее: kirlet-recode --help";
inline constexpr const char* kUnknownOption = "неизвестный ключ";
inline constexpr const char* kMissingArgument = "ключу нужен аргумент";
inline constexpr const char* kDirectoryNeedsFiles = "с ключом -d нужно назвать хотя бы один ФАЙЛ";
inline constexpr const char* kDirectoryAndStdin = "с ключом -d стандартный ввод («-») не читается";
inline constexpr const char* kSameDirectories = "Fig Vam.  Каталоги должны быть разные";
// Tells the user that the file is skipped, the case kUsage gives exit code 1, so it suits only a
// failure after which the run goes on.
inline constexpr const char* kCannotOpen = "не удалось открыть, файл пропущен";
inline constexpr const char* kStandardInput = "стандартный ввод";
inline constexpr const char* kStandardOutput = "стандартный вывод";

// -n: "<file> -> <destination>", then "  строка <N>: <M> байт, будет укорочена до 255".
inline constexpr const char* kWouldWrite = " -> ";
inline constexpr const char* kLine = "  строка";
inline constexpr const char* kBytesWouldBeCut = "байт, будет укорочена до 255";

// The progress line: "файл 3 из 200, 612.0 МиБ, 801.5 МиБ/с".
inline constexpr const char* kFile = "файл";
inline constexpr const char* kOf = "из";
// One МиБ is 1048576 bytes, so 612.0 stands for 641728512 bytes.
inline constexpr const char* kMebibytes = "МиБ";
inline constexpr const char* kPerSecond = "МиБ/с";

// "<N> строк длиннее 255 байт укорочено, первая - строка <M>"
inline constexpr const char* kCutLines = "строк длиннее 255 байт, укорочено до 255:";
// The number of the line goes after this part, which has no trailing space of its own.
inline constexpr const char* kFirstCutLine = "первая - строка";

} // namespace kirlet::cli::texts
