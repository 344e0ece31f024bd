// The one table of options against what is written out from it or beside it: --help, the two manual
// pages, the README and the bash completion.
#include "options.h"
#include "recode_process.h"
#include "scratch_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>

namespace kirlet::cli {
namespace {

// Checks the option table that Options() returns against texts and a shell script that repeat it.
// One group of tests gathers two manual pages, a README section and the --help output in two
// locales as plain strings, and searches them with Mentions() for the spellings of the options.
// The other has a real bash source the completion file through Completions() and compares the
// words offered as sets, so their order and repeats do not count.
const std::string kPackaging = KIRLET_PACKAGING_DIR;
const std::string kReadme = KIRLET_README;

// The README's section on the command line, up to the next section.
std::string ReadmeSection(const std::string& title) {
    const std::string text = test::ReadFile(kReadme);
    // The newline in front keeps a deeper heading such as "### title" from matching, and the one
    // behind asks for the whole title. A missing section gives an empty string, which the caller's
    // ASSERT_FALSE(text.empty()) reports.
    const std::size_t start = text.find("\n## " + title + "\n");
    if (start == std::string::npos) {
        return {};
    }
    // The search starts one past start, where this section's own heading would be found again. For
    // the last section find() gives npos, and the length is still at least what is left, so
    // substr() runs to the end.
    return text.substr(start, text.find("\n## ", start + 1) - start);
}

// A manual page as it reads: groff's escaped hyphens as hyphens, no font changes.
std::string ManualText(const std::string& path) {
    const std::string source = test::ReadFile(path);
    std::string text;
    for (std::size_t i = 0; i < source.size(); ++i) {
        if (source.compare(i, 2, "\\-") == 0) {
            text += '-';
            ++i;
        } else if (source.compare(i, 2, "\\f") == 0 && i + 2 < source.size()) {
            // Font names are taken as one letter: two characters are skipped here and one by the
            // loop, so "\fB\-d\fR" becomes "-d". A "B" left in front of the hyphen would make
            // Mentions() reject the option.
            i += 2;
        } else {
            text += source[i];
        }
    }
    return text;
}

bool IsOptionCharacter(char c) {
    return c == '-' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Whether text has option as one of its own: "-d" not as the start of "-dx" nor inside "--d".
bool Mentions(const std::string& text, const std::string& option) {
    // A rejected hit moves the search on by one character only. In "--d -d" the option "-d" is
    // first found at 1, behind a hyphen, and refused; the hit at 4 has a space before it and the
    // end after it, and counts.
    for (std::size_t at = text.find(option); at != std::string::npos; at = text.find(option, at + 1)) {
        const bool startsAlone = at == 0 || !IsOptionCharacter(text[at - 1]);
        const std::size_t end = at + option.size();
        const bool endsAlone = end == text.size() || !IsOptionCharacter(text[end]);
        if (startsAlone && endsAlone) {
            return true;
        }
    }
    return false;
}

std::string Help(const std::string& locale) {
    const test::ScratchDir work;
    test::Redirects redirects;
    redirects.locale = locale;
    const test::ProcessResult result = test::RunRecode(work.path(), {"--help"}, redirects);
    EXPECT_EQ(result.exitStatus, 0);
    return result.output;
}

TEST(OptionsTable, EveryOptionIsInBothManualPagesTheReadmeAndTheHelpInBothLanguages) {
    const std::pair<std::string, std::string> documents[] = {
        {"man/kirlet-recode.1", ManualText(kPackaging + "/man/kirlet-recode.1")},
        {"man/ru/kirlet-recode.1", ManualText(kPackaging + "/man/ru/kirlet-recode.1")},
        {"README.md", ReadmeSection("kirlet-recode")},
        {"--help (C)", Help("C")},
        {"--help (ru_RU.UTF-8)", Help("ru_RU.UTF-8")},
    };
    for (const auto& [name, text] : documents) {
        SCOPED_TRACE(name);
        // A page that could not be read or a section not found stops the test here, rather than
        // failing once for each option.
        ASSERT_FALSE(text.empty());
        for (const OptionSpec& option : Options()) {
            EXPECT_TRUE(Mentions(text, std::string("--") + option.longName)) << option.longName;
            if (option.shortName != 0) {
                EXPECT_TRUE(Mentions(text, std::string("-") + option.shortName)) << option.shortName;
            }
        }
    }
}

// The usage lines are the help's lines up to the first empty one.
TEST(OptionsTable, UsageLinesListEveryOption) {
    for (const char* locale : {"C", "ru_RU.UTF-8"}) {
        SCOPED_TRACE(locale);
        const std::string help = Help(locale);
        const std::string usage = help.substr(0, help.find("\n\n"));
        for (const OptionSpec& option : Options()) {
            const std::string longForm = std::string("--") + option.longName;
            const std::string shortForm =
                option.shortName != 0 ? std::string("-") + option.shortName : longForm;
            // One spelling is enough in the usage lines. An option without a short name has
            // shortForm equal to longForm, so for it the long one must be there.
            EXPECT_TRUE(Mentions(usage, longForm) || Mentions(usage, shortForm))
                << longForm << " is not in the usage lines:\n"
                << usage;
        }
    }
}

// What bash offers, the completion file loaded as bash-completion loads it, for the words typed.
std::set<std::string> Completions(const std::vector<std::string>& words, const std::string& directory = "/") {
    const test::ScratchDir scratch;
    // Each setup step has its own exit status, 3 for the directory, 4 for loading the file and 5
    // for the registration, so a failed pclose() check tells which one broke.
    std::string script =
        "cd '" + directory + "' || exit 3\nsource '" + kPackaging +
        "/bash-completion/kirlet-recode' || exit 4\n"
        "[[ $(complete -p kirlet-recode) == 'complete -F _kirlet_recode kirlet-recode' ]] || exit 5\n"
        "COMP_WORDS=(";
    // Single quotes carry empty words, "=" and spaces into COMP_WORDS as they are; a word or
    // directory must therefore hold no single quote itself.
    for (const std::string& word : words) {
        script += "'" + word + "' ";
    }
    // The last word is the one being completed, so words must not be empty: size() - 1 would wrap.
    // With nothing to offer printf still prints one blank line, which is dropped when the lines
    // are read back.
    script += ")\nCOMP_CWORD=" + std::to_string(words.size() - 1) +
              "\n_kirlet_recode\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
    test::WriteFile(scratch / "complete.bash", script);
    // The startup files are left out so that the user's own settings cannot change the result.
    // Error messages join the output and so show up as words nobody expected.
    const std::string command = "bash --norc --noprofile '" + (scratch / "complete.bash") + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        output.append(buffer, got);
    }
    EXPECT_EQ(::pclose(pipe), 0) << output;
    std::set<std::string> offered;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) {
            offered.insert(line);
        }
    }
    return offered;
}

TEST(OptionsTable, BashCompletesExactlyTheOptionsOfTheTable) {
    std::set<std::string> longOptions;
    std::set<std::string> allOptions;
    for (const OptionSpec& option : Options()) {
        // An optional argument is typed without the '=' as often as with it.
        const std::string longForm = std::string("--") + option.longName +
                                     (option.takesArgument() && !option.argumentOptional ? "=" : "");
        longOptions.insert(longForm);
        allOptions.insert(longForm);
        if (option.shortName != 0) {
            allOptions.insert(std::string("-") + option.shortName);
        }
    }
    EXPECT_EQ(Completions({"kirlet-recode", "--"}), longOptions);
    EXPECT_EQ(Completions({"kirlet-recode", "a.txt", "-"}), allOptions);
}

TEST(OptionsTable, BashCompletesTheValuesOfTheTable) {
    for (const OptionSpec& option : Options()) {
        if (option.completes != Completes::Values) {
            continue;
        }
        SCOPED_TRACE(option.longName);
        std::set<std::string> values;
        std::istringstream words(option.values);
        for (std::string word; words >> word;) {
            values.insert(word);
        }
        const std::string name = std::string("--") + option.longName;
        // Readline replaces only the word after the "=", so the bare value must be offered here;
        // when the "=" does not break the word, the option's name has to be repeated in front.
        EXPECT_EQ(Completions({"kirlet-recode", name, "=", ""}), values); // '=' breaking words
        std::set<std::string> withOption;
        for (const std::string& value : values) {
            withOption.insert(name + "=" + value);
        }
        EXPECT_EQ(Completions({"kirlet-recode", name + "="}), withOption); // '=' not breaking them
        EXPECT_EQ(Completions({"kirlet-recode", "-q", name, ""}), values); // the value a word of its own
    }
}

TEST(OptionsTable, BashCompletesDirectoriesAfterDirectoryOptionsAndFilesElsewhere) {
    const test::ScratchDir work;
    ASSERT_EQ(::mkdir((work / "outdir").c_str(), 0755), 0);
    // Both names start with "o", so completing "o" tells a directory option, which must leave
    // old.txt out, from one that offers any file.
    test::WriteFile(work / "old.txt", "x");
    for (const OptionSpec& option : Options()) {
        if (option.completes == Completes::Directory) {
            SCOPED_TRACE(option.longName);
            // The short form is used unchecked: a directory option in the table needs a short
            // name.
            EXPECT_EQ(Completions({"kirlet-recode", std::string("-") + option.shortName, "o"}, work.path()),
                      std::set<std::string>{"outdir"});
            const std::string name = std::string("--") + option.longName;
            EXPECT_EQ(Completions({"kirlet-recode", name, "=", "o"}, work.path()),
                      std::set<std::string>{"outdir"});
            EXPECT_EQ(Completions({"kirlet-recode", name + "=o"}, work.path()),
                      std::set<std::string>{name + "=outdir"});
        }
    }
    EXPECT_EQ(Completions({"kirlet-recode", "o"}, work.path()), (std::set<std::string>{"old.txt", "outdir"}));
    EXPECT_EQ(Completions({"kirlet-recode", "-o", "ol"}, work.path()), std::set<std::string>{"old.txt"});
}

} // namespace
} // namespace kirlet::cli
