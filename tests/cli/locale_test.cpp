// kirlet-recode speaks the locale's language (Russian or, for every other, English), gives the
// system's reason in the locale's language, and writes in the locale's character set.
#include "recode_process.h"
#include "scratch_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iconv.h>
#include <sys/stat.h>

namespace kirlet {
namespace {

using test::ProcessResult;
using test::ScratchDir;

struct LocaleCase {
    const char* name;
    const char* locale;
    const char* charset; // of what the program writes
    // What it says (in UTF-8) of: a missing source; -o into a missing directory; -d over a read-only
    // file; -o onto a full disk; a wrong argument.
    std::string missingSource;
    std::string missingDirectory;
    std::string readOnly;
    std::string diskFull;
    std::string wrongArgument;
};

void PrintTo(const LocaleCase& c, std::ostream* os) {
    *os << c.name;
}

// bytes in charset, as UTF-8.
std::string ToUtf8(const std::string& bytes, const char* charset) {
    if (std::string_view(charset) == "UTF-8") {
        return bytes;
    }
    const iconv_t conversion = ::iconv_open("UTF-8", charset);
    EXPECT_NE(conversion, reinterpret_cast<iconv_t>(-1));
    std::string out(bytes.size() * 4, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t left = bytes.size();
    char* next = out.data();
    std::size_t room = out.size();
    EXPECT_NE(::iconv(conversion, &in, &left, &next, &room), static_cast<std::size_t>(-1))
        << "not " << charset;
    ::iconv_close(conversion);
    out.resize(out.size() - room);
    return out;
}

class Locales : public ::testing::TestWithParam<LocaleCase> {
protected:
    void SetUp() override {
        if (!test::LocaleAvailable(GetParam().locale)) {
            GTEST_SKIP() << GetParam().locale << " could not be made here (Debian's package locales)";
        }
        test::WriteFile(work / "a.txt", "\x90\r\n");
        ASSERT_EQ(::mkdir((work / "out").c_str(), 0755), 0);
        test::WriteFile(work / "out/a.txt", "old\r\n");
        ASSERT_EQ(::chmod((work / "out/a.txt").c_str(), 0444), 0);
    }

    // What the run says, as UTF-8; its exit status must be exitStatus.
    std::string Said(const std::vector<std::string>& arguments, int exitStatus) const {
        test::Redirects redirects;
        redirects.locale = GetParam().locale;
        const ProcessResult result = test::RunRecode(work.path(), arguments, redirects);
        EXPECT_EQ(result.exitStatus, exitStatus) << ::testing::PrintToString(arguments);
        return ToUtf8(result.errors, GetParam().charset);
    }

    const ScratchDir work;
};

TEST_P(Locales, GiveTheMessageAndTheSystemsReasonInTheLocalesLanguageAndCharacterSet) {
    const LocaleCase& c = GetParam();
    EXPECT_EQ(Said({"missing.txt"}, 1), "kirlet-recode: missing.txt: " + c.missingSource + "\n");
    EXPECT_EQ(Said({"-o", "nowhere/x.txt", "a.txt"}, 2),
              "kirlet-recode: nowhere/x.txt: " + c.missingDirectory + "\n");
    EXPECT_EQ(Said({"-d", "out", "a.txt"}, 2), "kirlet-recode: out/a.txt: " + c.readOnly + "\n");
    EXPECT_EQ(Said({"-o", "/dev/full", "a.txt"}, 2), "kirlet-recode: /dev/full: " + c.diskFull + "\n");
    EXPECT_EQ(Said({"--eol=dos"}, 2), "kirlet-recode: " + c.wrongArgument + "\n");
}

const std::string kEnglishHint = "\nTry 'kirlet-recode --help' for more information.";
const std::string kRussianHint = "\nПодробнее: kirlet-recode --help";

// clang-format off
const LocaleCase kLocaleCases[] = {
    {"C", "C", "UTF-8",
     "cannot open (No such file or directory), file skipped",
     "Path not found (No such file or directory)",
     "File access denied (Permission denied)",
     "Disk full (No space left on device)",
     "--eol: expected crlf or lf, not 'dos'" + kEnglishHint},
    {"English", "en_US.UTF-8", "UTF-8",
     "cannot open (No such file or directory), file skipped",
     "Path not found (No such file or directory)",
     "File access denied (Permission denied)",
     "Disk full (No space left on device)",
     "--eol: expected crlf or lf, not 'dos'" + kEnglishHint},
    // No messages in German: English ones, as GNU programs fall back, with the system's German reason.
    {"German", "de_DE.UTF-8", "UTF-8",
     "cannot open (Datei oder Verzeichnis nicht gefunden), file skipped",
     "Path not found (Datei oder Verzeichnis nicht gefunden)",
     "File access denied (Keine Berechtigung)",
     "Disk full (Auf dem Gerät ist kein Speicherplatz mehr verfügbar)",
     "--eol: expected crlf or lf, not 'dos'" + kEnglishHint},
    {"Russian", "ru_RU.UTF-8", "UTF-8",
     "не удалось открыть (Нет такого файла или каталога), файл пропущен",
     "Путь не найден (Нет такого файла или каталога)",
     "Доступ к файлу запрещён (Отказано в доступе)",
     "Диск переполнен (На устройстве не осталось свободного места)",
     "--eol: нужно crlf или lf, а не «dos»" + kRussianHint},
    // KOI8-R has no guillemets: they are spelt as the C library spells them there.
    {"RussianInKoi8R", "ru_RU.KOI8-R", "KOI8-R",
     "не удалось открыть (Нет такого файла или каталога), файл пропущен",
     "Путь не найден (Нет такого файла или каталога)",
     "Доступ к файлу запрещён (Отказано в доступе)",
     "Диск переполнен (На устройстве не осталось свободного места)",
     "--eol: нужно crlf или lf, а не <<dos>>" + kRussianHint},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Runs, Locales, ::testing::ValuesIn(kLocaleCases),
                         [](const ::testing::TestParamInfo<LocaleCase>& p) { return p.param.name; });

// The help too, and the option list the program builds from its table.
TEST(LocaleHelp, IsInTheLocalesCharacterSet) {
    if (!test::LocaleAvailable("ru_RU.KOI8-R")) {
        GTEST_SKIP() << "ru_RU.KOI8-R could not be made here (Debian's package locales)";
    }
    const ScratchDir work;
    test::Redirects redirects;
    redirects.locale = "ru_RU.KOI8-R";
    const ProcessResult help = test::RunRecode(work.path(), {"--help"}, redirects);
    EXPECT_EQ(help.exitStatus, 0);
    const std::string text = ToUtf8(help.output, "KOI8-R");
    EXPECT_THAT(text, ::testing::StartsWith("Использование:\n"));
    EXPECT_THAT(text, ::testing::HasSubstr("  -d, --directory=КАТАЛОГ    записать файлы в КАТАЛОГ\n"));
    const ProcessResult version = test::RunRecode(work.path(), {"--version"}, redirects);
    EXPECT_THAT(ToUtf8(version.output, "KOI8-R"), ::testing::StartsWith("kirlet-recode (Кирлет) "));
}

} // namespace
} // namespace kirlet
