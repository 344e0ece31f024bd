/*
 * Keeps the program's texts in one constexpr table, two languages to a row, and turns them into
 * what the user reads. The row's position is the lookup key, so a compile-time check ties the
 * table to the enumeration and a lookup is plain indexing. The constructor either leaves the table
 * as the source of the texts or fills converted_ with a copy in the locale's character set, at the
 * same indexes. Calling the object picks the text from whichever of the two is in use, and Format
 * then puts the arguments into it.
 */
#include "messages.h"

#include "locale_charset.h"

#include <array>

namespace kirlet::cli {

namespace {

// One message in both languages. The initializers are positional, so the Russian text comes before
// the English one; both are const char*, and the compiler cannot notice a swap. Arguments are
// filled in from left to right, so the two texts of a row need the same number of "{}" and must
// mean the same argument by each: in "options {} and {} cannot be combined" a translation cannot
// turn the two names round.
struct Row {
    // Read only by RowsInOrder. A lookup goes by the row's position and does not search for the
    // id.
    Message id;
    // UTF-8 with static lifetime, which lets operator() hand out views of it without copying.
    const char* russian;
    const char* english;
};

// clang-format off
constexpr Row kRows[] = {
    {Message::SeeHelp, "Подробнее: kirlet-recode --help", "Try 'kirlet-recode --help' for more information."},
    {Message::UnknownOption, "неизвестный ключ: {}", "unknown option: {}"},
    {Message::MissingArgument, "ключу нужен аргумент: {}", "option requires an argument: {}"},
    {Message::NoArgumentAllowed, "ключ не принимает аргумента: {}", "option takes no argument: {}"},
    {Message::AmbiguousOption, "неоднозначный ключ: {}; возможно: {}", "ambiguous option: {}; possibilities: {}"},
    {Message::EmptyDirectoryName, "пустое имя каталога: {}", "empty directory name: {}"},
    {Message::EmptyFileName, "пустое имя файла: {}", "empty file name: {}"},
    {Message::OptionTwice, "ключ {} дан дважды", "option {} given twice"},
    {Message::NeedsFiles, "с ключом {} нужно назвать хотя бы один ФАЙЛ", "{} needs at least one FILE"},
    {Message::NoStandardInput, "с ключом {} стандартный ввод («-») не читается",
     "{} does not read standard input ('-')"},
    {Message::OutputTakesOneFile, "с ключом -o перекодируется один ФАЙЛ", "-o converts one FILE"},
    {Message::OptionsConflict, "ключи {} и {} несовместимы", "options {} and {} cannot be combined"},
    {Message::RecursiveNeedsTarget, "ключу -r нужен -d или -i", "-r needs -d or -i"},
    {Message::OnlyWith, "ключ {} действует только с {}", "{} works only with {}"},
    {Message::BadLineEnd, "--eol: нужно crlf или lf, а не «{}»", "--eol: expected crlf or lf, not '{}'"},
    {Message::UnknownEncoding, "--from: неизвестная кодировка «{}» (известны: {}; их другие имена: kirlet-recode -l)",
     "--from: unknown encoding '{}' (known: {}; their other names: kirlet-recode -l)"},
    {Message::NotASourceEncoding, "--from: {} перекодировать не из чего", "--from: {} is not an encoding to convert from"},
    {Message::BadJobs, "-j: нужно число от 1 до {}, а не «{}»", "-j: expected a number from 1 to {}, not '{}'"},
    {Message::BadBackupSuffix, "--backup: суффикс не может быть пустым или содержать «/»: «{}»",
     "--backup: the suffix can be neither empty nor hold a '/': '{}'"},
    {Message::EmptyMask, "--mask: пустой шаблон не подходит ни к одному имени файла",
     "--mask: an empty pattern matches no file name"},
    {Message::MaskWithSlash, "--mask: шаблон сравнивается с именем файла, а в имени нет «/»: «{}»",
     "--mask: a pattern is matched against a file's name, which has no '/': '{}'"},

    {Message::SameDirectories, "{}: каталоги должны быть разные: место назначения - тот же каталог; пропущен",
     "{}: the directories must differ: the destination is the same directory; skipped"},
    {Message::DestinationInsideSource, "{}: каталог назначения лежит внутри перекодируемого каталога {}",
     "{}: the destination directory lies inside the directory being converted, {}"},
    {Message::DirectoryMissing, "{}: каталог не существует", "{}: directory does not exist"},
    {Message::NotADirectory, "{}: это не каталог", "{}: not a directory"},
    {Message::OutputIsTheSource, "{}: -o называет сам исходный файл; на месте перекодирует -i",
     "{}: -o names the source itself; -i converts in place"},
    {Message::InputIsOutput, "{}: входной файл совпадает с выходным", "{}: input file is output file"},

    {Message::CannotOpen, "{}: не удалось открыть ({}), файл пропущен", "{}: cannot open ({}), file skipped"},
    {Message::DirectoryNeedsRecursive, "{}: это каталог, пропущен; файлы в нём перекодирует -r",
     "{}: is a directory, skipped; -r converts the files in it"},
    {Message::NoFileMatches, "{}: ни один файл не подходит к шаблону {}", "{}: no file matches {}"},
    {Message::NotARegularFile, "{}: не обычный файл, пропущен", "{}: not a regular file, skipped"},
    {Message::LinkSkipped, "{}: символьная ссылка, пропущена", "{}: symbolic link, skipped"},
    {Message::CannotReadDirectory, "{}: не удалось прочитать каталог ({}), пропущен",
     "{}: cannot read directory ({}), skipped"},
    {Message::CannotCreateDirectory, "{}: не удалось создать каталог ({})", "{}: cannot create directory ({})"},
    {Message::DirectoryLoop, "{}: ссылка ведёт в каталог, который уже обходится, пропущена",
     "{}: link leads back into a directory being walked, skipped"},
    {Message::WillNotOverwriteJustCreated, "{}: не перезаписываю только что созданный {}",
     "{}: will not overwrite just-created {}"},
    {Message::AlreadyConverted, "{}: этот файл уже перекодирован в этом запуске, пропущен",
     "{}: this file was already converted in this run, skipped"},
    {Message::DanglingLink, "{}: не пишу через висячую символьную ссылку", "{}: not writing through a dangling symbolic link"},
    {Message::DestinationIsTheSource, "{}: это сам исходный файл, не записан; на месте перекодирует -i",
     "{}: is the source itself, not written; -i converts in place"},
    {Message::DestinationIsAnotherSource, "{}: ведёт к {}, другому исходному файлу этого запуска; не записан",
     "{}: leads to {}, another source of this run; not written"},
    {Message::ReadOnlyNotConverted, "{}: файл только для чтения, не перекодирован (перекодирует --force)",
     "{}: read-only file, not converted (--force converts it)"},
    {Message::OwnerNotKept,
     "{}: владелец или группа файла не могут остаться прежними ({}): перекодированный стал бы вашим; "
     "не перекодирован (перекодирует --allow-chown)",
     "{}: its owner or group cannot be kept ({}): the converted file would be yours; not converted "
     "(--allow-chown converts it)"},
    {Message::AttributeNotKept, "{}: не удаётся сохранить его расширенный атрибут {} ({}); файл оставлен как был",
     "{}: its extended attribute {} cannot be kept ({}); the file is left as it was"},
    {Message::DirectoryAttributeNotKept, "{}: не удалось дать каталогу атрибут {} исходного ({})",
     "{}: cannot give the directory its source's attribute {} ({})"},
    {Message::AnotherNameConverted,
     "{}: другое имя файла {}, который только что перекодирован; под этим именем остался прежний текст",
     "{}: another name of {}, which was just converted; that name keeps the old text"},
    {Message::AnotherNameNotConverted, "{}: другое имя файла {}, который не перекодирован; пропущен",
     "{}: another name of {}, which was not converted; skipped"},
    {Message::BackupWouldReplace, "{}: его копия {} заменила бы другой файл этого запуска; не перекодирован",
     "{}: its backup {} would replace another file of this run; not converted"},
    {Message::FileError, "{}: {}", "{}: {}"},
    {Message::IoFileNotFound, "Файл не найден", "File not found"},
    {Message::IoPathNotFound, "Путь не найден", "Path not found"},
    {Message::IoInvalidFilename, "Неверное имя файла", "Invalid filename"},
    {Message::IoTooManyOpenFiles, "Слишком много открытых файлов", "Too many open files"},
    {Message::IoAccessDenied, "Доступ к файлу запрещён", "File access denied"},
    {Message::IoInvalidDrive, "Диск недоступен", "Invalid drive"},
    {Message::IoReadBeyondEndOfFile, "Чтение за концом файла", "Read beyond end of file"},
    {Message::IoDiskFull, "Диск переполнен", "Disk full"},
    {Message::IoInvalidNumericInput, "Неверный числовой ввод", "Invalid numeric input"},
    {Message::IoOther, "Ошибка ввода-вывода", "I/O error"},
    {Message::CharacterNotInWindows1251,
     "{}: строка {}, столбец {}: символ, которого нет в Windows-1251; файл не записан "
     "(-c пропускает такие символы, --translit заменяет похожими)",
     "{}: line {}, column {}: a character that Windows-1251 cannot hold; file not written "
     "(-c leaves such characters out, --translit writes look-alikes)"},
    {Message::InvalidInSource,
     "{}: недопустимый {} в позиции {} (строка {}, столбец {}); файл не записан "
     "(-c пропускает такие байты, --translit пишет вместо них ?)",
     "{}: invalid {} at position {} (line {}, column {}); file not written "
     "(-c leaves such bytes out, --translit writes ? for them)"},
    {Message::CharactersLeftOut, "{}: пропущено символов, которые нельзя перекодировать: {}",
     "{}: characters that cannot be converted left out: {}"},
    {Message::CharactersRedrawn, "{}: символов, которые нельзя перекодировать, заменено похожими: {}",
     "{}: characters that cannot be converted written as look-alikes: {}"},
    {Message::CutLines, "{}: строк длиннее 255 байт, укорочено до 255: {}, первая - строка {}",
     "{}: lines longer than 255 bytes, cut to 255: {}, the first is line {}"},
    {Message::LooksForeign, "{}: похоже на {}, а не на WP 4.2; перекодирован как WP 4.2",
     "{}: looks like {}, not WP 4.2; converted as WP 4.2"},
    {Message::NotRussian, "{}: не похоже на русский текст ни в одной кодировке; перекодирован как WP 4.2",
     "{}: reads as Russian in no encoding; converted as WP 4.2"},
    {Message::BinaryNotConverted, "{}: двоичные данные, не перекодирован (перекодирует --force)",
     "{}: binary data, not converted (--force converts it)"},
    {Message::ForeignNotConvertedInPlace,
     "{}: похоже на {}, а не на WP 4.2; на месте не перекодирован (перекодирует --from=wp42 или --force)",
     "{}: looks like {}, not WP 4.2; not converted in place (--from=wp42 or --force converts it)"},
    {Message::NotRussianNotConverted,
     "{}: не похоже на русский текст ни в одной кодировке; не перекодирован "
     "(перекодирует --from=КОДИРОВКА или --force)",
     "{}: reads as Russian in no encoding; not converted (--from=ENCODING or --force converts it)"},
    {Message::CopiedUnchanged, "{}: {}, скопирован без изменений", "{}: {}, copied unchanged"},
    {Message::CannotRead, "{}: не удалось прочитать ({})", "{}: cannot read ({})"},
    {Message::Detected, "{}: {} ({}%)", "{}: {} ({}%)"},

    {Message::StandardOutputFailed, "стандартный вывод: {}", "standard output: {}"},
    {Message::StandardInputClosed, "стандартный ввод закрыт: читать нечего, ничего не записано",
     "standard input is closed: nothing to read, nothing written"},
    {Message::OutOfMemory, "недостаточно памяти", "out of memory"},
    {Message::UnexpectedError, "непредвиденная ошибка: {}", "unexpected error: {}"},

    {Message::StandardInput, "стандартный ввод", "standard input"},
    {Message::StandardOutput, "стандартный вывод", "standard output"},
    {Message::BinaryData, "двоичные данные", "binary data"},

    {Message::WouldWrite, "{} -> {}", "{} -> {}"},
    {Message::WouldCut, "  строка {}: {} байт, будет укорочена до 255", "  line {}: {} bytes, would be cut to 255"},

    {Message::Converted, "{} -> {}", "{} -> {}"},
    {Message::KeptExisting, "{}: {} уже есть, не перезаписан", "{}: {} exists, not overwritten"},

    {Message::Progress, "файл {} из {}, {} МиБ, {} МиБ/с", "file {} of {}, {} MiB, {} MiB/s"},

    {Message::UsageTitle, "Использование:", "Usage:"},
    {Message::UsageLines,
     "  kirlet-recode [ОБЩИЕ] [ФАЙЛ...]\n"
     "  kirlet-recode [ОБЩИЕ] [-k|-p] [--no-clobber] -d КАТАЛОГ ФАЙЛ...\n"
     "  kirlet-recode [ОБЩИЕ] [-k|-p] [--no-clobber] -d КАТАЛОГ -r [-L]\n"
     "                [--mask=ШАБЛОН]... ФАЙЛ...\n"
     "  kirlet-recode [ОБЩИЕ] [--no-keep-date] [--allow-chown] [-b|--backup[=СУФФИКС]]\n"
     "                -i [-r [-L] [--mask=ШАБЛОН]...] ФАЙЛ...\n"
     "  kirlet-recode [ОБЩИЕ] [-k|-p] -o РЕЗУЛЬТАТ|- [ФАЙЛ]\n"
     "  kirlet-recode --detect [ФАЙЛ...]\n"
     "  kirlet-recode -l | -h | --help | --version\n"
     "ОБЩИЕ: [-q] [-v] [-n] [-u] [--eol=crlf|lf] [--from=КОДИРОВКА] [-c|--translit]\n"
     "       [--force] [-j N] [--progress|--no-progress]\n",
     "  kirlet-recode [COMMON] [FILE...]\n"
     "  kirlet-recode [COMMON] [-k|-p] [--no-clobber] -d DIR FILE...\n"
     "  kirlet-recode [COMMON] [-k|-p] [--no-clobber] -d DIR -r [-L]\n"
     "                [--mask=PATTERN]... FILE...\n"
     "  kirlet-recode [COMMON] [--no-keep-date] [--allow-chown] [-b|--backup[=SUFFIX]]\n"
     "                -i [-r [-L] [--mask=PATTERN]...] FILE...\n"
     "  kirlet-recode [COMMON] [-k|-p] -o RESULT|- [FILE]\n"
     "  kirlet-recode --detect [FILE...]\n"
     "  kirlet-recode -l | -h | --help | --version\n"
     "COMMON: [-q] [-v] [-n] [-u] [--eol=crlf|lf] [--from=ENCODING] [-c|--translit]\n"
     "        [--force] [-j N] [--progress|--no-progress]\n"},
    {Message::Description,
     "Перекодирует текстовые файлы, набранные в WP 4.2 (кодировка кириллицы фирмы\n"
     "Турбофонтс, 1988 года), в кодировку Windows-1251.\n"
     "\n"
     "Без -d, -i и -o (или с -o -) каждый ФАЙЛ выводится перекодированным на\n"
     "стандартный вывод; без ФАЙЛА или вместо ФАЙЛА «-» читается стандартный ввод.\n"
     "С -d каждый ФАЙЛ записывается в КАТАЛОГ под тем же именем, с -i - на своё\n"
     "место, с -o - в файл РЕЗУЛЬТАТ; прежний файл заменяется, только когда новый\n"
     "записан целиком.\n"
     "\n"
     "Строка кончается байтом CR (LF сразу после CR относится к концу строки),\n"
     "от строки сохраняются первые 255 байт, текст кончается концом файла или первым\n"
     "байтом 1A. Пробелы в конце строк удаляются, каждая строка пишется с CR LF.\n"
     "Если в первых 64 КиБ текста есть LF, но нет CR (концы строк заменила\n"
     "программа Unix), строку кончает и LF.\n"
     "\n"
     "Двоичные файлы не перекодируются; с -i перекодируется только то, что похоже\n"
     "на WP 4.2 (или ASCII): перекодированный уже файл второй запуск не испортит.\n",
     "Converts text files typed in WP 4.2 (the Cyrillic encoding of the firm\n"
     "Turbofonts, 1988) into Windows-1251.\n"
     "\n"
     "Without -d, -i and -o (or with -o -) each FILE is written converted to\n"
     "standard output; with no FILE, or for a FILE named '-', standard input is read.\n"
     "With -d each FILE is written into DIR under its own name, with -i onto\n"
     "itself, with -o into the file RESULT; an earlier file is replaced only once\n"
     "the new one has been written completely.\n"
     "\n"
     "A line ends at CR (an LF right after the CR belongs to the line end), the\n"
     "first 255 bytes of a line are kept, the text ends at the end of the file or\n"
     "at the first byte 1A. Trailing spaces are removed, every line is written\n"
     "with CR LF. Where the first 64 KiB of a text hold an LF and no CR (a Unix\n"
     "tool has changed its line ends), an LF ends a line too.\n"
     "\n"
     "Binary files are not converted; -i converts only what looks like WP 4.2 (or\n"
     "ASCII), so that a second run leaves a converted file as it is.\n"},
    {Message::OptionsTitle, "Ключи:", "Options:"},
    {Message::AfterOptions,
     "Когда стандартный поток ошибок - терминал, а работа идёт дольше секунды,\n"
     "в нём показывается, сколько сделано (но не с -q и --no-progress).\n"
     "\n"
     "Ошибка с одним файлом не останавливает работу: файл назван на стандартном\n"
     "потоке ошибок, остальные перекодируются, код завершения - худший из всех.\n"
     "Код завершения: 0 - всё перекодировано; 1 - некоторые файлы пропущены (не\n"
     "открылись, двоичные, не в WP 4.2 для -i, не на русском для --from=auto, не\n"
     "перекодируются в Windows-1251, повторяют имя уже записанного, место\n"
     "назначения - висячая ссылка, сам исходный файл или его же каталог);\n"
     "2 - ошибка ввода-вывода, неверные аргументы или нехватка памяти.\n",
     "When standard error is a terminal and the run takes longer than a second,\n"
     "a progress line there shows how far it has got (not with -q, --no-progress).\n"
     "\n"
     "A failing file does not stop the run: it is named on standard error, the\n"
     "others are converted, and the exit status is the worst of them all.\n"
     "Exit status: 0 - everything converted; 1 - some files were skipped (could\n"
     "not be opened, are binary, not WP 4.2 for -i, not Russian for --from=auto,\n"
     "cannot be held in Windows-1251, repeat the name of one already written, or\n"
     "their destination is a dangling link, the source itself or its own\n"
     "directory); 2 - an I/O error, wrong arguments or no memory left.\n"},
    {Message::VersionNotice,
     "Copyright (C) 2026 Команда Кирлет.\n"
     "Лицензия MIT: <https://opensource.org/licenses/MIT>.\n"
     "Это свободная программа: её можно изменять и распространять.\n"
     "Никаких гарантий, насколько это допускает закон.\n",
     "Copyright (C) 2026 Команда Кирлет (The Kirlet team).\n"
     "License MIT: <https://opensource.org/licenses/MIT>.\n"
     "This is free software: you are free to change and redistribute it.\n"
     "There is NO WARRANTY, to the extent permitted by law.\n"},
};
// clang-format on

constexpr bool RowsInOrder() {
    // The size has to be compared as well as the ids. Were the last row left out, each remaining
    // row would still match its index, yet looking up VersionNotice would read past the end of the
    // table. This relies on kCount staying the last enumerator and on the enumerators having no
    // values of their own, so that kCount equals their number.
    if (std::size(kRows) != static_cast<std::size_t>(Message::kCount)) {
        return false;
    }
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        // Catches a row that is misplaced or repeated. With the first two rows exchanged,
        // kRows[0].id would be UnknownOption, which is 1 and not 0, and the check would fail at
        // once.
        if (static_cast<std::size_t>(kRows[i].id) != i) {
            return false;
        }
    }
    return true;
}
// A new message therefore needs its enumerator and its row at the same place in both lists, or the
// build stops here. Without this a misplaced row would compile and show the user the text of
// another message.
static_assert(RowsInOrder(), "one row per message, in the order of the enumeration");

// The one place where a row's language is chosen, shared by the constructor and operator(), so
// that converted and unconverted texts come out in the same language. A value other than English
// gives Russian.
const char* TextOf(const Row& row, Language language) {
    return language == Language::English ? row.english : row.russian;
}

} // namespace

// Fixes the language and the character set for the object's life. With a charset given, the whole
// table is converted here, once; after that operator() and Format only read converted_, so they
// need no lock between threads as long as nobody assigns to the object meanwhile.
Messages::Messages(Language language, std::string charset)
    : language_(language), charset_(std::move(charset)) {
    // Tests the member and not the parameter, which has just been moved from. Returning here
    // leaves converted_ empty, and that emptiness is what tells operator() to use the table
    // itself, so nothing may be put into converted_ in this case.
    if (charset_.empty()) {
        return;
    }
    // All at once: the workers format messages too, and one iconv may not serve two threads.
    converted_.reserve(std::size(kRows));
    // Goes through the table in order and appends one string per row, so that converted_[i] is the
    // text of kRows[i]. Skipping a row here, for instance one that needs no conversion, would
    // shift the later messages by one.
    for (const Row& row : kRows) {
        // Only the chosen language is converted. The patterns are converted with their "{}" still
        // in them, so Format depends on the character set keeping the two braces as the same
        // single bytes they are in ASCII.
        converted_.push_back(FromUtf8(TextOf(row, language_), charset_));
    }
}

// Gives the pattern of a message, with any "{}" still unfilled. The message must be a real one:
// kCount is one past the last row, and the index is not checked. The view may point into
// converted_, so it must not be kept longer than this object; a caller that needs the text for
// longer has to copy it.
std::string_view Messages::operator()(Message message) const {
    const auto index = static_cast<std::size_t>(message);
    // Both branches give a view and neither copies the text: the first looks at a literal of the
    // table, the second at a string owned by converted_. The table has rows, so converted_ is
    // empty only when the constructor returned early, and one test is enough to tell the two cases
    // apart.
    return converted_.empty() ? std::string_view(TextOf(kRows[index], language_)) : converted_[index];
}

// For texts that have no row in the table and so could not be converted ahead of time. The
// conversion happens anew at each call, which means that the constructor's precaution for the
// worker threads does not cover this method. An empty charset_ is passed on to FromUtf8 as it is,
// with no shortcut here.
std::string Messages::Localized(std::string_view utf8) const {
    return FromUtf8(utf8, charset_);
}

// Looks the pattern up in the user's language and character set and leaves the filling in to the
// free function. Only the pattern has been converted: an argument in another character set would
// end up in the same line as bytes the terminal cannot show properly. The argument views need to
// live only until the call returns, since the result is a string of its own.
std::string Messages::Format(Message message, std::initializer_list<std::string_view> arguments) const {
    // The cli:: is needed: inside the class the plain name Format finds the member and hides the
    // free function of the same name.
    return cli::Format((*this)(message), arguments);
}

// Copies the pattern byte by byte and puts the next argument in wherever "{}" stands. For "{}: {}"
// with "a.txt" and "Disk full" the first pair gives "a.txt", the colon and the space are copied,
// and the second pair gives "Disk full", which makes "a.txt: Disk full". Going by bytes does no
// harm in UTF-8, where each byte of a character outside ASCII is 0x80 or above and cannot pass for
// a brace.
std::string Format(std::string_view pattern, std::initializer_list<std::string_view> arguments) {
    std::string text;
    // Room for the pattern and 64 bytes of arguments, to spare some reallocations. It is no limit:
    // longer paths simply make the string grow.
    text.reserve(pattern.size() + 64);
    // The argument that the next "{}" will take. With an empty list it equals end() from the
    // start, and the pattern comes back unchanged.
    const std::string_view* next = arguments.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // The bound is tested before pattern[i + 1] is read, since a pattern may end in a lone
        // '{'. The last condition guards the dereference below: once the arguments are used up, a
        // "{}" is no longer special.
        if (pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}' && next != arguments.end()) {
            // The argument goes straight into the result and is not scanned itself, so a file
            // named "{}.txt" is shown under that name and does not swallow the argument after it.
            text += *next++;
            // Steps over the '}'; the loop's own increment then moves on to the byte after the
            // pair. Without it the brace would be printed behind the argument.
            ++i;
        } else {
            // Ordinary bytes come here, and so do single braces. A "{}" without an argument passes
            // through in two rounds, '{' first and '}' next, which is how it stays visible in the
            // text.
            text += pattern[i];
        }
    }
    return text;
}

} // namespace kirlet::cli
