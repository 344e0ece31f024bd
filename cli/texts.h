#pragma once
// What kirlet-recode says to its user. Messages of I/O errors stay in English, as in the window.

namespace kirlet::cli::texts {

inline constexpr const char* kProgram = "kirlet-recode";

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
    "  -q, --quiet              не предупреждать об укороченных строках\n"
    "  -h, --help               показать эту справку и выйти\n"
    "      --version            показать версию и выйти\n"
    "\n"
    "Код завершения: 0 - всё перекодировано; 1 - некоторые файлы не удалось открыть,\n"
    "они пропущены; 2 - ошибка ввода-вывода или неверные аргументы.\n";

inline constexpr const char* kSeeHelp = "Подробнее: kirlet-recode --help";
inline constexpr const char* kUnknownOption = "неизвестный ключ";
inline constexpr const char* kMissingArgument = "ключу нужен аргумент";
inline constexpr const char* kDirectoryNeedsFiles = "с ключом -d нужно назвать хотя бы один ФАЙЛ";
inline constexpr const char* kDirectoryAndStdin = "с ключом -d стандартный ввод («-») не читается";
inline constexpr const char* kSameDirectories = "Fig Vam.  Каталоги должны быть разные";
inline constexpr const char* kCannotOpen = "не удалось открыть, файл пропущен";
inline constexpr const char* kStandardInput = "стандартный ввод";

// "<N> строк длиннее 255 байт укорочено, первая - строка <M>"
inline constexpr const char* kCutLines = "строк длиннее 255 байт, укорочено до 255:";
inline constexpr const char* kFirstCutLine = "первая - строка";

} // namespace kirlet::cli::texts
