// What users of cp, find and iconv reach for: several masks, -v, -l, --no-clobber.
#include "recode_process.h"
#include "scratch_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace kirlet {
namespace {

using test::ProcessResult;
using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One six-letter word with its line end, before and after conversion. The two differ in every
// letter, so comparing a file with either tells whether it was converted or left alone.
const std::string kText = "\x90\xE9\xE1\xA3\xA6\xEB\r\n";
const std::string kConverted = "\xCF\xF0\xE8\xE2\xE5\xF2\r\n";

class Habits : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdir makes one level at a time, so src has to come before src/sub.
        for (const char* directory : {"src", "src/sub", "plain", "out"}) {
            ASSERT_EQ(::mkdir((work / directory).c_str(), 0755), 0);
        }
        // D.DOC is in capitals and one level down, to try masks on both counts.
        for (const char* file :
             {"src/a.doc", "src/b.asc", "src/c.txt", "src/sub/D.DOC", "plain/notes.md", "a.txt", "b.txt"}) {
            WriteFile(work / file, kText);
        }
    }

    ProcessResult Run(const std::vector<std::string>& arguments) const {
        ProcessResult result = test::RunRecode(work.path(), arguments);
        EXPECT_FALSE(result.timedOut);
        return result;
    }

    // Every file below directory, as paths relative to it, sorted.
    std::vector<std::string> FilesBelow(const std::string& directory) const {
        // Calls itself for each directory and puts that directory's name before what comes back:
        // for out/src, the call for out/src/sub returns D.DOC, which becomes sub/D.DOC. An empty
        // directory adds nothing.
        std::vector<std::string> files;
        for (const std::string& name : test::ListDirectory(work / directory)) {
            // lstat does not follow links, so a loop of links cannot make this recurse without
            // end. The zeroed status makes an entry that lstat cannot read count as a file.
            struct stat status {};
            ::lstat((work / (directory + "/" + name)).c_str(), &status);
            if (S_ISDIR(status.st_mode)) {
                for (const std::string& below : FilesBelow(directory + "/" + name)) {
                    files.push_back(name + "/" + below);
                }
            } else {
                files.push_back(name);
            }
        }
        return files;
    }

    const ScratchDir work;
};

TEST_F(Habits, ConvertsTheFilesThatMatchAnyOfTheMasks) {
    // Gives a mask in both spellings, joined with = and as a word of its own. *.doc has to find
    // D.DOC and *.ASC b.asc, so case must not count; c.txt stays out, because masks replace the
    // default *.txt.
    const ProcessResult result = Run({"-r", "--mask=*.doc", "--mask", "*.ASC", "-d", "out", "src"});
    EXPECT_EQ(result.exitStatus, 0) << result.errors;
    EXPECT_EQ(result.errors, "");
    EXPECT_THAT(FilesBelow("out/src"), ElementsAre("a.doc", "b.asc", "sub/D.DOC"));
    EXPECT_EQ(ReadFile(work / "out/src/b.asc"), kConverted);
}

// A mask that can match no name is refused before anything is written, saying why.
TEST_F(Habits, RefusesAMaskThatCanMatchNothing) {
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    // The second row pairs a good mask with an empty one: a single bad mask refuses the whole run.
    const Case cases[] = {
        {{"-r", "--mask=", "-d", "out", "src"}, "--mask: an empty pattern matches no file name"},
        {{"-r", "--mask=*.doc", "--mask=", "-d", "out", "src"},
         "--mask: an empty pattern matches no file name"},
        {{"-r", "--mask=sub/*.DOC", "-d", "out", "src"},
         "--mask: a pattern is matched against a file's name, which has no '/': 'sub/*.DOC'"},
        {{"-r", "-i", "--mask", "*/", "src"},
         "--mask: a pattern is matched against a file's name, which has no '/': '*/'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const ProcessResult result = Run(c.arguments);
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.errors,
                  "kirlet-recode: " + c.error + "\nTry 'kirlet-recode --help' for more information.\n");
        EXPECT_THAT(test::ListDirectory(work / "out"), IsEmpty());
        EXPECT_EQ(ReadFile(work / "src/c.txt"), kText);
    }
}

TEST_F(Habits, NamesATreeWhereNoFileMatches) {
    // With no mask given the default is *.txt. plain holds only notes.md, so it is named and the
    // status is 1, yet src is still converted.
    const ProcessResult result = Run({"-r", "-d", "out", "plain", "src"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.errors, "kirlet-recode: plain: no file matches *.txt\n");
    EXPECT_THAT(FilesBelow("out"), ElementsAre("src/c.txt")) << "the other tree is converted";

    const ProcessResult inPlace = Run({"-r", "-i", "--mask=*.rtf", "--mask=*.wri", "src"});
    EXPECT_EQ(inPlace.exitStatus, 1);
    EXPECT_EQ(inPlace.errors, "kirlet-recode: src: no file matches *.rtf, *.wri\n");
    EXPECT_EQ(ReadFile(work / "src/c.txt"), kText);
}

// -v as cp -v: each file as it is converted, on standard output unless the text itself goes there.
TEST_F(Habits, VerboseNamesEachFileAsItIsConverted) {
    // Sets up a destination that fails in the middle of the list, so the run must go on past it,
    // and past missing.txt, to reach src/c.txt.
    WriteFile(work / "out/b.txt", "read-only\r\n");
    ASSERT_EQ(::chmod((work / "out/b.txt").c_str(), 0444), 0);
    const ProcessResult intoDirectory =
        Run({"-v", "-d", "out", "a.txt", "missing.txt", "b.txt", "src/c.txt"});
    EXPECT_EQ(intoDirectory.exitStatus, 2);
    EXPECT_EQ(intoDirectory.output, "a.txt -> out/a.txt\nsrc/c.txt -> out/c.txt\n");
    EXPECT_EQ(intoDirectory.errors,
              "kirlet-recode: missing.txt: cannot open (No such file or directory), file skipped\n"
              "kirlet-recode: out/b.txt: File access denied (Permission denied)\n");

    const ProcessResult toOutput = Run({"--verbose", "a.txt", "src/c.txt"});
    EXPECT_EQ(toOutput.exitStatus, 0);
    // The two texts follow each other with nothing between, so the names have to go to standard
    // error to keep the output usable.
    EXPECT_EQ(toOutput.output, kConverted + kConverted);
    EXPECT_EQ(toOutput.errors, "a.txt -> standard output\nsrc/c.txt -> standard output\n");

    const ProcessResult tree = Run({"-v", "-r", "--mask=*.doc", "-i", "src"});
    EXPECT_EQ(tree.output, "src/a.doc -> src/a.doc\nsrc/sub/D.DOC -> src/sub/D.DOC\n");
}

// What -l lists is what --from takes.
TEST_F(Habits, ListsTheEncodingsFromTakesWithTheirOtherNames) {
    const ProcessResult list = Run({"-l"});
    EXPECT_EQ(list.exitStatus, 0);
    EXPECT_EQ(list.errors, "");
    EXPECT_THAT(list.output, ::testing::StartsWith("WP42-1988       wp42 1988\n"));
    EXPECT_THAT(list.output, ::testing::HasSubstr("\nKOI8-R          cskoi8r\n"));
    EXPECT_THAT(list.output, ::testing::EndsWith("\nauto\n"));
    std::istringstream lines(list.output);
    // Counted so that an empty or cut listing cannot pass by never entering the loop.
    std::size_t names = 0;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        for (std::string name; words >> name; ++names) {
            const ProcessResult taken = Run({"-q", "--from=" + name, "a.txt"});
            // Status 2 is a refused name. Status 1 is let through, because a.txt read in the wrong
            // encoding may hold bytes that cannot be converted.
            EXPECT_NE(taken.exitStatus, 2) << name << " refused: " << taken.errors;
        }
    }
    EXPECT_GE(names, 20u);
    // Plain ASCII reads the same in each of the encodings below, so status 0 can be asked for and
    // only the spelling is tried.
    WriteFile(work / "ascii.txt", "plain\r\n");
    for (const char* spelling :
         {"windows1251", "Windows_1251", "CSKOI8R", "iso_8859-5:1988", "ISO88595", "csIBM866"}) {
        EXPECT_EQ(Run({"-q", "--from", spelling, "ascii.txt"}).exitStatus, 0) << spelling;
    }
}

TEST_F(Habits, NoClobberKeepsTheFilesThatExist) {
    WriteFile(work / "out/a.txt", "old\r\n");
    // A link whose target does not exist. A check that follows links would take out/c.txt for a
    // free name; the link has to count as an existing file, and nothing may be made at its target.
    ASSERT_EQ(::symlink("nowhere/x.txt", (work / "out/c.txt").c_str()), 0);
    const ProcessResult result = Run({"--no-clobber", "-d", "out", "a.txt", "b.txt", "src/c.txt"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(ReadFile(work / "out/a.txt"), "old\r\n");
    EXPECT_EQ(ReadFile(work / "out/b.txt"), kConverted);
    EXPECT_TRUE(test::Exists(work / "out/c.txt"));
    EXPECT_FALSE(test::Exists(work / "nowhere"));

    const ProcessResult verbose = Run({"--no-clobber", "-v", "-d", "out", "a.txt", "src/a.doc"});
    EXPECT_EQ(verbose.exitStatus, 0);
    EXPECT_EQ(verbose.output, "a.txt: out/a.txt exists, not overwritten\nsrc/a.doc -> out/a.doc\n");

    const ProcessResult dryRun = Run({"-n", "--no-clobber", "-d", "out", "a.txt", "src/b.asc"});
    EXPECT_EQ(dryRun.exitStatus, 0);
    // The dry run leaves out a.txt, which it would keep, and lists b.asc, which it would write but
    // does not.
    EXPECT_EQ(dryRun.output, "src/b.asc -> out/b.asc\n");
    EXPECT_FALSE(test::Exists(work / "out/b.asc"));
}

} // namespace
} // namespace kirlet
