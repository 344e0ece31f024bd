/*
 * Answers the command line's help and version requests and refuses arguments the program does not
 * take. Both checks return an optional exit status: a value means that the program should end with
 * it, nothing means that it goes on. AnswerHelpOrVersion looks through the whole of argv and
 * passes over what it does not know, while RefuseOtherArguments takes anything after the program's
 * name as an error, so it must run once Qt has removed its own options.
 */
#include "program_arguments.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int kExitUsage = 2;

// The whole argument must match: "--hel" is not taken for "--help".
bool Is(const char* argument, const char* name) {
    return std::strcmp(argument, name) == 0;
}

int Print(const std::string& text) {
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    // fwrite may only have filled the buffer, so a full disk or a closed output can show up as
    // late as the flush; without it the status could be 0 for text that was never written.
    return written && std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace

std::string HelpText() {
    return "Использование: kirlet [--help | --version]\n"
           "\n"
           "Кирлет перекодирует текстовые файлы, набранные в WP 4.2 (кодировка кириллицы\n"
           "фирмы Турбофонтс, 1988 года), в кодировку Windows-1251 или в UTF-8. В окне\n"
           "слева выбирается каталог, откуда взять файлы *.txt, справа - куда направить.\n"
           "\n"
           "Клавиши окна:\n"
           "  F9              перекодировать весь каталог\n"
           "  Esc             остановить перекодировку (записываемый файл либо допишется,\n"
           "                  либо останется, как был)\n"
           "  F3              просмотр выбранного файла во встроенной программе просмотра\n"
           "                  (там Ctrl+F - поиск, Ctrl+A и Ctrl+C - копирование,\n"
           "                  Esc - закрыть)\n"
           "  Enter           открыть выбранный файл в программе просмотра рабочего стола,\n"
           "                  как двойной щелчок\n"
           "  F5              перечитать обе панели\n"
           "  Backspace       в списке каталогов: каталог выше\n"
           "  Shift+F10, Menu меню списка файлов (в нём \"Писать в UTF-8\")\n"
           "  F1              о программе\n"
           "  Tab             к следующему элементу окна\n"
           "  Ctrl+C          в окне сообщения: скопировать его текст\n"
           "\n"
           "Программа помнит, писать ли в UTF-8, и каталоги последней перекодировки\n"
           "(в ~/.config/kirlet/kirlet.conf).\n"
           "\n"
           "  -h, --help      показать эту справку и выйти\n"
           "      --version   показать версию и выйти\n"
           "\n"
           "Та же перекодировка для сценариев и конвейеров: kirlet-recode(1).\n"
           "Подробнее: man kirlet.\n";
}

std::string VersionText() {
    // KIRLET_VERSION is joined to its neighbours by the compiler, so the build must define it as a
    // quoted string.
    return "kirlet (Кирлет) " KIRLET_VERSION "\n"
           "Copyright (C) 2026 Команда Кирлет (The Kirlet team).\n"
           "License MIT: <https://opensource.org/licenses/MIT>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

std::optional<int> AnswerHelpOrVersion(int argc, char** argv) {
    // Starts past the program's name, and the first match wins: "--version --help" prints the
    // version only.
    for (int i = 1; i < argc; ++i) {
        if (Is(argv[i], "--help") || Is(argv[i], "-h")) {
            return Print(HelpText());
        }
        if (Is(argv[i], "--version")) {
            return Print(VersionText());
        }
    }
    return std::nullopt;
}

std::optional<int> RefuseOtherArguments(int argc, char** argv) {
    if (argc <= 1) {
        return std::nullopt;
    }
    // Only the first argument left is named, however many there are.
    std::fprintf(stderr, "kirlet: лишний аргумент \"%s\": программа принимает только --help и --version\n",
                 argv[1]);
    return kExitUsage;
}
