/*
 * Checks the command line parser, the choice of the message language and the quoting of file
 * names, each by a table of inputs and expected results. Parse turns a row's arguments into the
 * argc and argv that a program's main receives. For accepted rows the parsed result and an
 * expected one, built from a default CommandLine, are both flattened by Summary and compared as
 * text; for refused rows the error text is searched for the expected message. The language and
 * quoting tests call their functions directly and need none of these helpers.
 */
#include "command_line.h"
#include "language.h"
#include "quoted_name.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace kirlet::cli {
namespace {

using ::testing::HasSubstr;

// A fixed language keeps the expected messages independent of the locale the tests run in.
const Messages kEnglish(Language::English);

// The arguments are taken by value because argv needs pointers to writable characters, and these
// copies live until the parser returns. The result must therefore be complete in itself once Parse
// is left.
ParseResult Parse(std::vector<std::string> arguments) {
    // The program's name goes in before any pointer is taken: an insertion afterwards could move
    // the strings and leave argv pointing at freed or shifted text.
    arguments.insert(arguments.begin(), "kirlet-recode");
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    // C promises a null pointer at argv[argc]. It is not counted: for {"-q"} the parser gets a
    // count of 2 and three pointers, which is why the count below comes from arguments and not
    // from argv.
    argv.push_back(nullptr);
    return ParseCommandLine(static_cast<int>(arguments.size()), argv.data(), kEnglish);
}

// Every field, so that a row's expectation covers what it does not mention too.
std::string Summary(const CommandLine& c) {
    // Comparing one string instead of many fields makes a failure print both sides in full, with
    // each value beside its name. A field added to CommandLine has to be added here too, or a
    // difference in it goes unnoticed.
    std::ostringstream out;
    out << "action=" << static_cast<int>(c.action) << " quiet=" << c.quiet << " v=" << c.verbose
        << " progress=" << static_cast<int>(c.progress) << " noClobber=" << c.noClobber << " utf8=" << c.utf8
        << " lf=" << (c.lineEnd == LineEnd::Lf) << " auto=" << c.from.automatic
        << " from=" << EncodingName(c.from.encoding) << " k=" << c.keepDate << " p=" << c.preserve
        << " noKeepDate=" << c.noKeepDate << " n=" << c.dryRun << " i=" << c.inPlace << " r=" << c.recursive
        << " L=" << c.dereferenceDirs << " masks=";
    // The brackets keep the borders between entries visible: {"a b"} gives [a b], while {"a", "b"}
    // gives [a][b]. Order counts as well, and an empty list prints nothing.
    for (const std::string& mask : c.masks) {
        out << '[' << mask << ']';
    }
    // An option that was not given prints as (none), which tells it from one that was given an
    // empty value.
    out << " d=" << c.directory.value_or("(none)") << " o=" << c.output.value_or("(none)") << " j=" << c.jobs
        << " files=";
    for (const std::string& file : c.files) {
        out << '[' << file << ']';
    }
    return out.str();
}

using Action = CommandLine::Action;

// One command line the parser must take, with the way its result departs from the defaults.
struct Accepted {
    // Without the program's name, which Parse puts in front.
    std::vector<std::string> arguments;
    // Called on a freshly made CommandLine, so whatever it does not set is expected to keep its
    // default value.
    std::function<void(CommandLine&)> expect; // what differs from a plain conversion of standard input
};

// All in one test: the parser must also give the right answer when it has run before.
TEST(ParseCommandLine, AcceptsWhatTheUsageDescribes) {
    using C = CommandLine;
    // Shorthand for rows where nothing but the file list departs from the defaults. The inner
    // lambda holds its own copy of the names, since the parameter is gone by the time the row's
    // expectation is called.
    const auto files = [](std::vector<std::string> names) { return [names](C& c) { c.files = names; }; };
    // clang-format off
    const Accepted cases[] = {
        {{}, files({"-"})},
        {{"-"}, files({"-"})},
        {{"a.txt"}, files({"a.txt"})},
        {{"a.txt", "-", "b.txt"}, files({"a.txt", "-", "b.txt"})},
        {{"-q"}, [](C& c) { c.quiet = true; c.files = {"-"}; }},
        {{"--quiet", "a.txt"}, [](C& c) { c.quiet = true; c.files = {"a.txt"}; }},
        {{"-d", "out", "a.txt", "b.txt"}, [](C& c) { c.directory = "out"; c.files = {"a.txt", "b.txt"}; }},
        {{"-dout", "a.txt"}, [](C& c) { c.directory = "out"; c.files = {"a.txt"}; }},
        {{"--directory=out", "a.txt"}, [](C& c) { c.directory = "out"; c.files = {"a.txt"}; }},
        {{"--directory", "out", "a.txt"}, [](C& c) { c.directory = "out"; c.files = {"a.txt"}; }},
        {{"--dir=out", "a.txt"}, [](C& c) { c.directory = "out"; c.files = {"a.txt"}; }},
        {{"-q", "-d", "out", "a.txt"}, [](C& c) { c.quiet = true; c.directory = "out"; c.files = {"a.txt"}; }},
        {{"a.txt", "-d", "out"}, [](C& c) { c.directory = "out"; c.files = {"a.txt"}; }},
        {{"--", "-q"}, files({"-q"})},
        {{"-u", "-k", "-n"}, [](C& c) { c.utf8 = true; c.keepDate = true; c.dryRun = true; c.files = {"-"}; }},
        {{"-i", "a.txt", "b.txt"}, [](C& c) { c.inPlace = true; c.files = {"a.txt", "b.txt"}; }},
        {{"--in-place", "--no-keep-date", "a.txt"}, [](C& c) { c.inPlace = true; c.noKeepDate = true; c.files = {"a.txt"}; }},
        {{"-o", "out.txt", "a.txt"}, [](C& c) { c.output = "out.txt"; c.files = {"a.txt"}; }},
        {{"--output=out.txt"}, [](C& c) { c.output = "out.txt"; c.files = {"-"}; }},
        {{"-rL", "-d", "out", "src"}, [](C& c) { c.recursive = true; c.dereferenceDirs = true; c.directory = "out"; c.files = {"src"}; }},
        {{"--recursive", "--mask=*.DOC", "-i", "src"}, [](C& c) { c.recursive = true; c.masks = {"*.DOC"}; c.inPlace = true; c.files = {"src"}; }},
        {{"-r", "--mask=*.doc", "--mask", "*.ASC", "-d", "o", "s"}, [](C& c) { c.recursive = true; c.masks = {"*.doc", "*.ASC"}; c.directory = "o"; c.files = {"s"}; }},
        {{"-o", "-", "a.txt"}, files({"a.txt"})},
        {{"--output=-"}, files({"-"})},
        {{"-v", "a.txt"}, [](C& c) { c.verbose = true; c.files = {"a.txt"}; }},
        {{"--verbose", "-q", "--progress"}, [](C& c) { c.verbose = true; c.quiet = true; c.progress = C::Progress::On; c.files = {"-"}; }},
        {{"--progress", "--no-progress"}, [](C& c) { c.progress = C::Progress::Off; c.files = {"-"}; }},
        {{"--no-clobber", "-d", "o", "a"}, [](C& c) { c.noClobber = true; c.directory = "o"; c.files = {"a"}; }},
        {{"--from=windows1251"}, [](C& c) { c.from.encoding = Encoding::Windows1251; c.files = {"-"}; }},
        {{"--from=CSKOI8R"}, [](C& c) { c.from.encoding = Encoding::Koi8R; c.files = {"-"}; }},
        {{"--from=ISO_8859-5"}, [](C& c) { c.from.encoding = Encoding::Iso8859_5; c.files = {"-"}; }},
        {{"--from=cyrillic"}, [](C& c) { c.from.encoding = Encoding::Iso8859_5; c.files = {"-"}; }},
        {{"--dereference-dirs", "-r", "-d", "o", "s"}, [](C& c) { c.recursive = true; c.dereferenceDirs = true; c.directory = "o"; c.files = {"s"}; }},
        {{"--eol=lf", "a.txt"}, [](C& c) { c.lineEnd = LineEnd::Lf; c.files = {"a.txt"}; }},
        {{"--eol=LF", "--eol=crlf"}, files({"-"})},
        {{"-p", "-d", "o", "a"}, [](C& c) { c.preserve = true; c.directory = "o"; c.files = {"a"}; }},
        {{"--preserve", "--keep-date", "-d", "o", "a"}, [](C& c) { c.preserve = true; c.keepDate = true; c.directory = "o"; c.files = {"a"}; }},
        {{"--from=auto"}, [](C& c) { c.from.automatic = true; c.files = {"-"}; }},
        {{"--from=wp42"}, files({"-"})},
        {{"--from=KOI8-R"}, [](C& c) { c.from.encoding = Encoding::Koi8R; c.files = {"-"}; }},
        {{"--from", "cp866"}, [](C& c) { c.from.encoding = Encoding::Cp866; c.files = {"-"}; }},
        {{"--from=windows-1251"}, [](C& c) { c.from.encoding = Encoding::Windows1251; c.files = {"-"}; }},
        {{"--detect", "a.txt"}, [](C& c) { c.action = Action::Detect; c.files = {"a.txt"}; }},
        {{"--detect"}, [](C& c) { c.action = Action::Detect; c.files = {"-"}; }},
        {{"-j", "4", "-d", "o", "a"}, [](C& c) { c.jobs = 4; c.directory = "o"; c.files = {"a"}; }},
        {{"-j1"}, [](C& c) { c.jobs = 1; c.files = {"-"}; }},
        {{"--jobs=1024"}, [](C& c) { c.jobs = 1024; c.files = {"-"}; }},
        {{"-h"}, [](C& c) { c.action = Action::Help; }},
        {{"--help"}, [](C& c) { c.action = Action::Help; }},
        {{"--version"}, [](C& c) { c.action = Action::Version; }},
        {{"-l"}, [](C& c) { c.action = Action::List; }},
        {{"--list", "a.txt"}, [](C& c) { c.action = Action::List; }},
        {{"--vers"}, [](C& c) { c.action = Action::Version; }},
    };
    // clang-format on
    for (const Accepted& c : cases) {
        // Adds the row's arguments to any failure below, which would otherwise point to the same
        // source line for every row.
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const ParseResult result = Parse(c.arguments);
        // An assertion that ends the test, not an expectation: the lines below dereference the
        // optional, which must not be done when it is empty. The parser's own message is printed
        // with the failure.
        ASSERT_TRUE(result.commandLine.has_value()) << result.error;
        // The defaults are the baseline, so a row also checks that options cancel out: after
        // --eol=LF and --eol=crlf only the file "-" may differ, which means that the later --eol
        // wins.
        CommandLine expected;
        c.expect(expected);
        // For these three the action alone is compared. Their rows promise nothing about the other
        // fields: the one for --list with a.txt sets no file in its expectation, so a full
        // comparison would demand more than the row says.
        if (expected.action == Action::Help || expected.action == Action::Version ||
            expected.action == Action::List) {
            EXPECT_EQ(result.commandLine->action, expected.action);
        } else {
            EXPECT_EQ(Summary(*result.commandLine), Summary(expected));
        }
        // A refused command line in between must not leave the parser in a state of its own.
        EXPECT_FALSE(Parse({"-x"}).commandLine.has_value());
    }
}

// One command line the parser must turn down, with the reason it has to give.
struct Refused {
    std::vector<std::string> arguments;
    // A part of the error text is enough, so the parser may put more around it.
    std::string message; // what the message must say
};

// Covers unknown, ambiguous and repeated options, missing or bad values, and combinations that
// make no sense. Abbreviations are settled by the number of matches: --de fits two long options
// and is refused with both listed, while --dir in the table above fits one and is taken. Values
// with control characters must come out quoted: a, a line feed and b become 'a'$'\n''b', and the
// message sets its own quotes around that, hence the doubled ones at both ends.
TEST(ParseCommandLine, RefusesWhatTheUsageDoesNotDescribeAndSaysWhy) {
    // clang-format off
    const Refused cases[] = {
        {{"-x"}, "unknown option: -x"},
        {{"a.txt", "-x"}, "unknown option: -x"},
        {{"-qx"}, "unknown option: -x"},
        {{"--bogus"}, "unknown option: --bogus"},
        {{"--utf8=x"}, "option takes no argument: --utf8"},
        {{"--quiet=yes", "a.txt"}, "option takes no argument: --quiet"},
        {{"--d", "out", "a.txt"}, "ambiguous option: --d; possibilities: --directory, --dereference-dirs, --detect, --dry-run"},
        {{"--de", "out", "a.txt"}, "ambiguous option: --de; possibilities: --dereference-dirs, --detect"},
        {{"--no", "a.txt"}, "ambiguous option: --no; possibilities: --no-keep-date, --no-clobber, --no-progress"},
        {{"-d"}, "option requires an argument: -d"},
        {{"a.txt", "--directory"}, "option requires an argument: --directory"},
        {{"--eol"}, "option requires an argument: --eol"},
        {{"-d", "", "a.txt"}, "empty directory name: -d"},
        {{"--directory=", "a.txt"}, "empty directory name: --directory="},
        {{"--directory", "", "a.txt"}, "empty directory name: --directory"},
        {{"-d", "one", "-d", "two", "a.txt"}, "option -d given twice"},
        {{"-d", "out", "--directory=out", "a.txt"}, "option -d given twice"},
        {{"-o", "", "a.txt"}, "empty file name: -o"},
        {{"-o", "x", "-o", "y", "a.txt"}, "option -o given twice"},
        {{"-d", "out"}, "-d needs at least one FILE"},
        {{"-d", "out", "-"}, "-d does not read standard input"},
        {{"-d", "out", "a.txt", "-"}, "-d does not read standard input"},
        {{"-i"}, "-i needs at least one FILE"},
        {{"-i", "-"}, "-i does not read standard input"},
        {{"-o", "x", "a.txt", "b.txt"}, "-o converts one FILE"},
        {{"-d", "out", "-i", "a.txt"}, "options -d and -i cannot be combined"},
        {{"-i", "-o", "x", "a.txt"}, "options -i and -o cannot be combined"},
        {{"-d", "out", "-o", "x", "a.txt"}, "options -d and -o cannot be combined"},
        {{"-r", "src"}, "-r needs -d or -i"},
        {{"-r", "-o", "x", "src"}, "-r needs -d or -i"},
        {{"-L", "-d", "out", "src"}, "-L works only with -r"},
        {{"--mask=*.doc", "-d", "out", "a"}, "--mask works only with -r"},
        {{"-r", "--mask=", "-d", "out", "a"}, "--mask: an empty pattern matches no file name"},
        {{"-r", "--mask=*.txt", "--mask", "", "-d", "out", "a"}, "--mask: an empty pattern matches no file name"},
        {{"-r", "--mask=sub/*.txt", "-d", "out", "a"}, "--mask: a pattern is matched against a file's name, which has no '/': 'sub/*.txt'"},
        {{"--no-clobber", "a.txt"}, "--no-clobber works only with -d"},
        {{"--no-clobber", "-i", "a.txt"}, "--no-clobber works only with -d"},
        {{"--eol=a\nb"}, "--eol: expected crlf or lf, not ''a'$'\\n''b''"},
        {{"--from=x\x1b[2J"}, "--from: unknown encoding ''x'$'\\033''[2J'' (known: wp42, auto, cp866, windows-1251, koi8-r, iso-8859-5, mac-cyrillic, utf-8; their other names: kirlet-recode -l)"},
        {{"-j", "1\n"}, "-j: expected a number from 1 to 1024, not ''1'$'\\n''"},
        {{"--bogus\nkirlet-recode: fake"}, "unknown option: '--bogus'$'\\n''kirlet-recode: fake'"},
        {{"--no-keep-date", "-d", "out", "a"}, "--no-keep-date works only with -i"},
        {{"--eol=dos"}, "--eol: expected crlf or lf, not 'dos'"},
        {{"--from=klingon"}, "--from: unknown encoding 'klingon'"},
        {{"--from=ascii"}, "--from: ASCII is not an encoding to convert from"},
        {{"--from=binary"}, "--from: BINARY is not an encoding to convert from"},
        {{"-j", "0"}, "-j: expected a number from 1 to 1024, not '0'"},
        {{"--jobs=many"}, "-j: expected a number from 1 to 1024, not 'many'"},
        {{"-j", "1025"}, "-j: expected a number from 1 to 1024, not '1025'"},
        {{"-j", "4x"}, "-j: expected a number from 1 to 1024, not '4x'"},
        {{"--detect", "-d", "out", "a"}, "options --detect and -d cannot be combined"},
        {{"--detect", "-n", "a"}, "options --detect and -n cannot be combined"},
    };
    // clang-format on
    for (const Refused& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const ParseResult result = Parse(c.arguments);
        // Nothing below needs this to hold, so the test goes on and the message is checked as
        // well.
        EXPECT_FALSE(result.commandLine.has_value());
        EXPECT_THAT(result.error, HasSubstr(c.message));
    }
}

// Builds its own argv because Parse is tied to the English messages. The same arguments stand in
// the table of refusals, so the two tests differ in language alone.
TEST(ParseCommandLine, SpeaksRussianToo) {
    const Messages russian(Language::Russian);
    std::vector<std::string> arguments = {"kirlet-recode", "--utf8=x"};
    std::vector<char*> argv = {arguments[0].data(), arguments[1].data(), nullptr};
    const ParseResult result = ParseCommandLine(2, argv.data(), russian);
    // Compared whole, so here nothing may stand before or after the message.
    EXPECT_EQ(result.error, "ключ не принимает аргумента: --utf8");
}

// The four locale settings of one environment and the language they must lead to; an empty string
// stands for a setting that is absent.
struct LocaleCase {
    // Outranks the next two: C.UTF-8 here gives English although lang is Russian.
    const char* lcAll;
    // Outranks lang, but gives way to lcAll.
    const char* lcMessages;
    const char* lang;
    // A list of languages separated by colons, in order of preference.
    const char* language;
    Language expected;
};

// The first setting that is not empty among lcAll, lcMessages and lang names the locale, and
// language may then override it. With fr_FR.UTF-8 and de:ru:en, German is passed over for lack of
// messages and Russian is taken. Only the language part of a locale's name matters, so ru_UA and a
// bare ru are Russian too.
TEST(LanguageOf, IsRussianInARussianLocaleAndEnglishInAnyOther) {
    // clang-format off
    const LocaleCase cases[] = {
        {"", "", "", "", Language::English}, // no locale at all is the POSIX one
        {"", "", "ru_RU.UTF-8", "", Language::Russian},
        {"", "", "C", "", Language::English},
        {"", "", "POSIX", "", Language::English},
        {"C.UTF-8", "", "ru_RU.UTF-8", "", Language::English},
        {"", "", "en_US.UTF-8", "", Language::English},
        {"", "", "en", "", Language::English},
        {"", "en_GB.UTF-8", "ru_RU.UTF-8", "", Language::English},
        {"ru_RU.KOI8-R", "en_GB.UTF-8", "", "", Language::Russian},
        {"", "", "de_DE.UTF-8", "", Language::English},
        {"fr_FR.UTF-8", "", "", "", Language::English},
        {"", "", "ru_UA.UTF-8", "", Language::Russian},
        {"", "", "ru", "", Language::Russian},
        {"", "", "fr_FR.UTF-8", "de:ru:en", Language::Russian}, // the first language there are messages in
        {"", "", "ru_RU.UTF-8", "de", Language::Russian},        // none: the locale's
        {"", "", "ru_RU.UTF-8", "en:ru", Language::English},
        {"", "", "en_US.UTF-8", "ru", Language::Russian},
        {"", "", "C", "ru", Language::English},  // LANGUAGE does not count in the C locale
        {"", "", "", "ru", Language::English},   // nor when no locale is set
    };
    // clang-format on
    for (const LocaleCase& c : cases) {
        // The first operand is made a std::string because two plain character pointers cannot be
        // added. The order is that of the fields, so a failing row is easy to find in the table.
        SCOPED_TRACE(std::string(c.lcAll) + "|" + c.lcMessages + "|" + c.lang + "|" + c.language);
        EXPECT_EQ(LanguageOf(c.lcAll, c.lcMessages, c.lang, c.language), c.expected);
    }
}

// A name is left bare as long as it is printable UTF-8, even with spaces, a leading dash or an
// apostrophe. One control character or malformed byte anywhere changes the form of the whole name:
// printable runs go into '...', the others into $'...' with \n, \t or octal escapes.
TEST(QuotedName, LeavesPrintableNamesAndQuotesTheOthersAsTheShellWould) {
    // Each pair is a raw name and its shown form. An apostrophe is escaped only once quoting is
    // needed: it's.txt stays, but with a line feed at the end it's becomes 'it'\''s'. The bytes CF
    // F0 E8 are not UTF-8 and turn into \317\360\350. C2 85 and E2 80 AE are well formed, yet they
    // encode a control character and the right-to-left override, which could make a name look like
    // another, so they are escaped as well.
    const std::pair<std::string, std::string> cases[] = {
        {"a.txt", "a.txt"},
        {"dir/with space.txt", "dir/with space.txt"},
        {"-leading-dash.txt", "-leading-dash.txt"},
        {"Привет.txt", "Привет.txt"},
        {"it's.txt", "it's.txt"},
        {"a\nb.txt", "'a'$'\\n''b.txt'"},
        {"\nb", "$'\\n''b'"},
        {"tab\t", "'tab'$'\\t'"},
        {"it's\n", "'it'\\''s'$'\\n'"},
        {"esc\x1b[31m", "'esc'$'\\033''[31m'"},
        {"cp1251-\xCF\xF0\xE8.txt", "'cp1251-'$'\\317\\360\\350''.txt'"},
        {"del\x7f", "'del'$'\\177'"},
        {"c1-\xC2\x85", "'c1-'$'\\302\\205'"},
        {"rtl-\xE2\x80\xAE"
         "txt.exe",
         "'rtl-'$'\\342\\200\\256''txt.exe'"},
        {"overlong-\xC0\xAF", "'overlong-'$'\\300\\257'"},
        {"cut-\xD0", "'cut-'$'\\320'"},
    };
    for (const auto& [name, shown] : cases) {
        // The name is printed in escaped form, so that its control characters do not act on the
        // terminal showing the failure.
        EXPECT_EQ(QuotedName(name), shown) << ::testing::PrintToString(name);
    }
}

} // namespace
} // namespace kirlet::cli
