#include "command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kirlet::cli {
namespace {

using ::testing::HasSubstr;

ParseResult Parse(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "kirlet-recode");
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    return ParseCommandLine(static_cast<int>(arguments.size()), argv.data());
}

using Action = CommandLine::Action;
using Files = std::vector<std::string>;

struct Accepted {
    std::vector<std::string> arguments;
    Action action;
    bool quiet;
    std::optional<std::string> directory;
    Files files;
};

// All in one test: the parser must also give the right answer when it has run before.
TEST(ParseCommandLine, AcceptsWhatTheUsageDescribes) {
    // clang-format off
    const Accepted cases[] = {
        {{}, Action::Convert, false, std::nullopt, {"-"}},
        {{"-"}, Action::Convert, false, std::nullopt, {"-"}},
        {{"a.txt"}, Action::Convert, false, std::nullopt, {"a.txt"}},
        {{"a.txt", "-", "b.txt"}, Action::Convert, false, std::nullopt, {"a.txt", "-", "b.txt"}},
        {{"-q"}, Action::Convert, true, std::nullopt, {"-"}},
        {{"--quiet", "a.txt"}, Action::Convert, true, std::nullopt, {"a.txt"}},
        {{"-d", "out", "a.txt", "b.txt"}, Action::Convert, false, "out", {"a.txt", "b.txt"}},
        {{"-dout", "a.txt"}, Action::Convert, false, "out", {"a.txt"}},
        {{"--directory=out", "a.txt"}, Action::Convert, false, "out", {"a.txt"}},
        {{"--directory", "out", "a.txt"}, Action::Convert, false, "out", {"a.txt"}},
        {{"-q", "-d", "out", "a.txt"}, Action::Convert, true, "out", {"a.txt"}},
        {{"a.txt", "-d", "out"}, Action::Convert, false, "out", {"a.txt"}},
        {{"--", "-q"}, Action::Convert, false, std::nullopt, {"-q"}},
        {{"-h"}, Action::Help, false, std::nullopt, {}},
        {{"--help"}, Action::Help, false, std::nullopt, {}},
        {{"--version"}, Action::Version, false, std::nullopt, {}},
    };
    // clang-format on
    for (const Accepted& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const ParseResult result = Parse(c.arguments);
        ASSERT_TRUE(result.commandLine.has_value()) << result.error;
        EXPECT_EQ(result.commandLine->action, c.action);
        EXPECT_EQ(result.commandLine->quiet, c.quiet);
        EXPECT_EQ(result.commandLine->directory, c.directory);
        if (c.action == Action::Convert) {
            EXPECT_EQ(result.commandLine->files, c.files);
        }
        // A refused command line in between must not leave the parser in a state of its own.
        EXPECT_FALSE(Parse({"-x"}).commandLine.has_value());
    }
}

struct Refused {
    std::vector<std::string> arguments;
    std::string named; // what the message must mention
};

TEST(ParseCommandLine, RefusesWhatTheUsageDoesNotDescribe) {
    // clang-format off
    const Refused cases[] = {
        {{"-x"}, "-x"},
        {{"a.txt", "-x"}, "-x"},
        {{"--bogus"}, "--bogus"},
        {{"-d"}, "-d"},
        {{"-d", "out"}, "-d"},
        {{"-d", "out", "-"}, "-"},
        {{"-d", "out", "a.txt", "-"}, "-"},
    };
    // clang-format on
    for (const Refused& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const ParseResult result = Parse(c.arguments);
        EXPECT_FALSE(result.commandLine.has_value());
        EXPECT_THAT(result.error, HasSubstr(c.named));
    }
}

// The message names the option the way the user wrote it, long or short.
TEST(ParseCommandLine, NamesALongOptionWithoutItsArgumentAsTyped) {
    const ParseResult result = Parse({"a.txt", "--directory"});
    EXPECT_FALSE(result.commandLine.has_value());
    EXPECT_THAT(result.error, HasSubstr("--directory"));
}

} // namespace
} // namespace kirlet::cli
