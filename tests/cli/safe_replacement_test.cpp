// Nothing destroyed by where kirlet-recode writes: a destination that leads to another source, a
// closed standard input, the ACL, attributes and owner of a file replaced, read-only files and hard
// links under -i, backups. The real program, in a scratch directory.
#include "recode_process.h"
#include "sample_texts.h"
#include "scratch_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace kirlet {
namespace {

using test::ProcessResult;
using test::ReadFile;
using test::ScratchDir;
using test::Shell;
using test::WriteFile;
using ::testing::HasSubstr;

// kNew is kOld converted, and kOtherNew is kOther converted. Two different texts let a check see
// not only whether a file was converted but also which source its content came from.
const std::string& kOld = test::kPrivetWp42;
const std::string& kNew = test::kPrivetConverted;
const std::string& kOther = test::kYozhWp42;
const std::string& kOtherNew = test::kYozhConverted;

// What a shell command prints, or nullopt when it fails.
std::optional<std::string> Output(const std::string& command) {
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) {
        return std::nullopt;
    }
    std::string text;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        text.append(buffer, got);
    }
    // pclose waits for the command and returns its status, so text printed by a command that then
    // failed is dropped.
    return ::pclose(pipe) == 0 ? std::optional(text) : std::nullopt;
}

// The ACL and every extended attribute of path, as getfacl and getfattr print them.
std::string Attributes(const std::string& path) {
    // The comment header with owner and group is left out by -c, so results for files of different
    // owners can be compared. The name pattern passes over the system attributes, where Linux
    // keeps the ACL that getfacl has already printed, and tail drops the line naming the file. A
    // tool that fails puts its own words into the result, which then matches no expected text.
    return Output("getfacl -cp '" + path + "'").value_or("getfacl failed") +
           Output("getfattr -d -m '^(user|security|trusted)\\.' --absolute-names '" + path + "' | tail -n +2")
               .value_or("getfattr failed");
}

struct FileFacts {
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
};

FileFacts FactsOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    // The mask drops the file type and keeps the permission, set-id and sticky bits: a regular
    // file of mode 640 has st_mode 0100640 and gives 0640.
    return {status.st_mode & 07777, status.st_uid, status.st_gid};
}

struct Case {
    const char* name;
    // Makes the files; false skips the case (a tool or a right the machine lacks), with why.
    std::function<std::optional<std::string>(const ScratchDir&)> setUp;
    std::vector<std::string> arguments;
    int exitStatus;
    std::string errors; // all of standard error
    std::function<void(const ScratchDir&)> check;
    bool closedInput = false;
    bool asUser = false; // as an unprivileged user (nobody), who owns the scratch directory
};

// GoogleTest finds this by argument type and uses it for the parameter in its messages; without it
// a case would be shown as raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class SafeReplacement : public ::testing::TestWithParam<Case> {};

// Each case goes through the same steps: choose the user, make the files, run the program, compare
// status and the whole of standard error, then look at the files. The user comes before setUp
// because some cases rely on an unprivileged user being there.
TEST_P(SafeReplacement, DestroysNothing) {
    const Case& c = GetParam();
    const ScratchDir work;
    test::Redirects redirects;
    // Standard error is compared word for word, system messages included, so the language must not
    // depend on the machine.
    redirects.locale = "C";
    redirects.closeInput = c.closedInput;
    if (c.asUser) {
        redirects.user = test::UnprivilegedUser();
        // Skipping here is what allows the setUp and check of an asUser case to use
        // UnprivilegedUser() without testing it for a value.
        if (!redirects.user) {
            GTEST_SKIP() << "needs root to run the program as an unprivileged user";
        }
        // The directory still belongs to the user running the test. The open mode is what lets the
        // other user create and rename files in it.
        ASSERT_EQ(::chmod(work.path().c_str(), 0777), 0);
    }
    // A returned text is the reason to skip; nullopt means that the files are ready.
    if (std::optional<std::string> skip = c.setUp(work)) {
        GTEST_SKIP() << *skip;
    }
    const ProcessResult result = test::RunRecode(work.path(), c.arguments, redirects);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, c.exitStatus) << result.errors;
    EXPECT_EQ(result.errors, c.errors);
    c.check(work);
    // Holds for refused and failed runs as well as good ones: no file with this prefix may remain
    // in the scratch directory.
    for (const std::string& name : test::ListDirectory(work.path())) {
        EXPECT_FALSE(name.starts_with(".kirlet-")) << "left behind: " << name;
    }
}

std::optional<std::string> TwoSources(const ScratchDir& work) {
    WriteFile(work / "a.txt", kOld);
    WriteFile(work / "b.txt", kOther);
    EXPECT_EQ(::mkdir((work / "conv").c_str(), 0755), 0);
    // The link is read relative to conv, so conv/a.txt leads to the b.txt beside a.txt. Writing
    // a.txt's result through it would replace the second source.
    EXPECT_EQ(::symlink("../b.txt", (work / "conv/a.txt").c_str()), 0);
    return std::nullopt;
}

// A file of mode 640 that the daemon user may also write, with a comment of its owner's.
std::optional<std::string> FileWithAnAcl(const ScratchDir& work, const std::string& name) {
    WriteFile(work / name, kOld);
    // The mode has to be set before the ACL: on a file that already has one, chmod changes the
    // mask where the group bits would be.
    EXPECT_EQ(::chmod((work / name).c_str(), 0640), 0);
    if (!Shell("setfacl -m u:daemon:rw '" + (work / name) + "'") ||
        !Shell("setfattr -n user.comment -v 'from 1988' '" + (work / name) + "'")) {
        return "setfacl or setfattr missing, or no ACLs and user attributes on " + work.path();
    }
    return std::nullopt;
}

std::string AclAndAttributes(const std::string& mode) {
    // With an ACL, the group digit of the mode shows the mask and not the group's own entry.
    // setfacl makes the mask the union of group r-- and daemon rw-, which is rw-, so the file
    // created as 640 reports 660 although its group still has only r--.
    return "user::rw-\nuser:daemon:rw-\ngroup::r--\nmask::rw-\nother::---\n\nuser.comment=\"from 1988\"\n\n" +
           mode;
}

std::string Mode(const std::string& path) {
    char text[8];
    // Four octal digits at most, as FactsOf masks with 07777, so the text and its terminator fit
    // into 8 bytes.
    std::snprintf(text, sizeof text, "%o", static_cast<unsigned>(FactsOf(path).mode));
    return text;
}

// clang-format off
const Case kCases[] = {
    {"DestinationLinkedToAnotherSource", TwoSources, {"-d", "conv", "a.txt", "b.txt"},
     1, "kirlet-recode: conv/a.txt: leads to b.txt, another source of this run; not written\n",
     [](const ScratchDir& work) {
         EXPECT_EQ(ReadFile(work / "b.txt"), kOther) << "a source destroyed";
         // Refusing a.txt does not end the run: b.txt is still converted to its own destination,
         // and the status of 1 tells of the refusal.
         EXPECT_EQ(ReadFile(work / "conv/b.txt"), kOtherNew);
     }},
    {"DestinationLinkedToAnotherSourceInADryRun", TwoSources, {"-n", "-d", "conv", "a.txt", "b.txt"},
     1, "kirlet-recode: conv/a.txt: leads to b.txt, another source of this run; not written\n",
     [](const ScratchDir& work) {
         EXPECT_EQ(ReadFile(work / "b.txt"), kOther);
         // The dry run gives the same message and status as the real one but writes nothing, not
         // even the file that has no conflict.
         EXPECT_FALSE(test::Exists(work / "conv/b.txt"));
     }},
    {"OutputFileFromAClosedStandardInput",
     [](const ScratchDir& work) { WriteFile(work / "imp.txt", kOld); return std::optional<std::string>(); },
     {"-o", "imp.txt"},
     2, "kirlet-recode: standard input is closed: nothing to read, nothing written\n",
     [](const ScratchDir& work) { EXPECT_EQ(ReadFile(work / "imp.txt"), kOld) << "emptied"; }, true},
    {"StandardOutputFromAClosedStandardInput",
     [](const ScratchDir&) { return std::optional<std::string>(); }, {"-"},
     2, "kirlet-recode: standard input is closed: nothing to read, nothing written\n",
     [](const ScratchDir&) {}, true},
    {"InPlaceKeepsTheAclAndAttributes",
     [](const ScratchDir& work) { return FileWithAnAcl(work, "a.txt"); }, {"-i", "a.txt"},
     0, "",
     [](const ScratchDir& work) {
         EXPECT_EQ(ReadFile(work / "a.txt"), kNew);
         // The mode is compared together with the ACL, so a result that has the right entries but
         // other set-id or sticky bits also fails.
         EXPECT_EQ(Attributes(work / "a.txt") + Mode(work / "a.txt"), AclAndAttributes("660"));
     }},
    {"ReplacingADestinationKeepsItsAclAndAttributes",
     [](const ScratchDir& work) {
         WriteFile(work / "a.txt", kOld);
         EXPECT_EQ(::mkdir((work / "out").c_str(), 0755), 0);
         // Only the old destination gets an ACL and an attribute; the source is plain. The check
         // therefore shows that they come from the file replaced and not from the one converted.
         return FileWithAnAcl(work, "out/a.txt");
     },
     {"-d", "out", "a.txt"},
     0, "",
     [](const ScratchDir& work) {
         EXPECT_EQ(ReadFile(work / "out/a.txt"), kNew);
         EXPECT_EQ(Attributes(work / "out/a.txt") + Mode(work / "out/a.txt"), AclAndAttributes("660"));
     }},
    {"PreserveGivesANewFileTheSourcesAclAndOwner",
     [](const ScratchDir& work) -> std::optional<std::string> {
         if (::geteuid() != 0) {
             return "giving a file to another owner needs root";
         }
         EXPECT_EQ(::mkdir((work / "out").c_str(), 0755), 0);
         std::optional<std::string> skip = FileWithAnAcl(work, "a.txt");
         // The two numbers differ, so a swap of owner and group would show. chown takes plain
         // numbers, and no such account has to exist.
         EXPECT_EQ(::chown((work / "a.txt").c_str(), 1234, 5678), 0);
         return skip;
     },
     {"-p", "-d", "out", "a.txt"},
     0, "",
     [](const ScratchDir& work) {
         EXPECT_EQ(ReadFile(work / "out/a.txt"), kNew);
         EXPECT_EQ(Output("getfacl -cp '" + (work / "out/a.txt") + "'"),
                   Output("getfacl -cp '" + (work / "a.txt") + "'"));
         // Owner and group need checks of their own, because getfacl -c leaves them out.
         EXPECT_EQ(FactsOf(work / "out/a.txt").owner, 1234u);
         EXPECT_EQ(FactsOf(work / "out/a.txt").group, 5678u);
     }},
    {"PreserveGivesAMadeDirectoryTheSourcesAcls",
     [](const ScratchDir& work) -> std::optional<std::string> {
         EXPECT_EQ(::mkdir((work / "src").c_str(), 0755), 0);
         EXPECT_EQ(::mkdir((work / "src/sub").c_str(), 0750), 0);
         EXPECT_EQ(::mkdir((work / "out").c_str(), 0755), 0);
         WriteFile(work / "src/sub/a.txt", kOld);
         // Sets two kinds of entry: one for access to the directory itself, and with -d a default
         // one, which files made in it later inherit.
         if (!Shell("setfacl -m u:daemon:rx -d -m u:daemon:rw '" + (work / "src/sub") + "'")) {
             return "setfacl missing, or no ACLs on " + work.path();
         }
         return std::nullopt;
     },
     {"-p", "-r", "-d", "out", "src"},
     0, "",
     [](const ScratchDir& work) {
         EXPECT_EQ(ReadFile(work / "out/src/sub/a.txt"), kNew);
         const std::optional<std::string> made = Output("getfacl -cp '" + (work / "out/src/sub") + "'");
         EXPECT_EQ(made, Output("getfacl -cp '" + (work / "src/sub") + "'"));
         // Looks for the default entry by name, so the test cannot pass on two outputs that agree
         // only because both are missing.
         EXPECT_THAT(made.value_or(""), HasSubstr("default:user:daemon:rw-"));
     }},
    {"AnAttributeThatCannotBeKeptLeavesTheFile",
     [](const ScratchDir& work) -> std::optional<std::string> {
         WriteFile(work / "a.txt", kOld);
         const std::optional<uid_t> user = test::UnprivilegedUser();
         // The program's user owns the file, so ownership cannot be the reason for the refusal and
         // the attribute alone is tried.
         EXPECT_EQ(::chown((work / "a.txt").c_str(), *user, static_cast<gid_t>(*user)), 0);
         // Setting an attribute in the security namespace takes privilege. The test has it as
         // root, but the program, run as another user, cannot put the label on a new file.
         if (!Shell("setfattr -n security.kirlet -v label '" + (work / "a.txt") + "'")) {
             return "no security attributes here";
         }
         return std::nullopt;
     },
     {"-i", "a.txt"},
     1, "kirlet-recode: a.txt: its extended attribute security.kirlet cannot be kept (Operation not "
        "permitted); the file is left as it was\n",
     [](const ScratchDir& work) {
         EXPECT_EQ(ReadFile(work / "a.txt"), kOld);
         EXPECT_THAT(Attributes(work / "a.txt"), HasSubstr("security.kirlet=\"label\""));
     }, false, true},
    {"InPlaceLeavesAFileOfAnotherOwner",
     [](const ScratchDir& work) {
         WriteFile(work / "a.txt", kOld);
         // Anyone may write the file, so missing write permission cannot be what stops the
         // program; only the owner is in the way.
         EXPECT_EQ(::chmod((work / "a.txt").c_str(), 0666), 0);
         return std::optional<std::string>();
     },
     {"-i", "a.txt"},
     1, "kirlet-recode: a.txt: its owner or group cannot be kept (Operation not permitted): the converted "
        "file would be yours; not converted (--allow-chown converts it)\n",
     [](const ScratchDir& work) {
         EXPECT_EQ(ReadFile(work / "a.txt"), kOld);
         EXPECT_EQ(FactsOf(work / "a.txt").owner, ::geteuid());
     }, false, true},
    {"AllowChownConvertsAFileOfAnotherOwner",
     [](const ScratchDir& work) {
         WriteFile(work / "a.txt", kOld);
         EXPECT_EQ(::chmod((work / "a.txt").c_str(), 0666), 0);
         return std::optional<std::string>();
     },
     {"-i", "--allow-chown", "a.txt"},
     0, "",
     [](const ScratchDir& work) {
         EXPECT_EQ(ReadFile(work / "a.txt"), kNew);
         // The price of --allow-chown: the converted file belongs to the user who ran the program
         // and no longer to the one who made it.
         EXPECT_EQ(FactsOf(work / "a.txt").owner, *test::UnprivilegedUser());
     }, false, true},
    {"InPlaceTellsOfAnotherNameOfTheFile",
     [](const ScratchDir& work) {
         EXPECT_EQ(::mkdir((work / "d").c_str(), 0755), 0);
         EXPECT_EQ(::mkdir((work / "e").c_str(), 0755), 0);
         WriteFile(work / "d/h.txt", kOld);
         // Two names in different directories for one file. The program is given both, so the
         // second one meets a file it has already dealt with.
         EXPECT_EQ(::link((work / "d/h.txt").c_str(), (work / "e/h2.txt").c_str()), 0);
         return std::optional<std::string>();
     },
     {"-i", "d/h.txt", "e/h2.txt"},
     1, "kirlet-recode: e/h2.txt: another name of d/h.txt, which was just converted; that name keeps the old "
        "text\n",
     [](const ScratchDir& work) {
         EXPECT_EQ(ReadFile(work / "d/h.txt"), kNew);
         // The converted text is a new file under the name d/h.txt, while e/h2.txt still leads to
         // the old one. Hence the message and the status of 1.
         EXPECT_EQ(ReadFile(work / "e/h2.txt"), kOld);
     }},
    {"InPlaceLeavesAReadOnlyFile",
     [](const ScratchDir& work) {
         WriteFile(work / "ro.txt", kOld);
         // Replacing a file takes write permission on its directory and not on the file, so the
         // system would not stop -i here. The program has to look at the mode itself.
         EXPECT_EQ(::chmod((work / "ro.txt").c_str(), 0444), 0);
         return std::optional<std::string>();
     },
     {"-i", "ro.txt"},
     1, "kirlet-recode: ro.txt: read-only file, not converted (--force converts it)\n",
     [](const ScratchDir& work) { EXPECT_EQ(ReadFile(work / "ro.txt"), kOld); }},
    {"ForceConvertsAReadOnlyFile",
     [](const ScratchDir& work) {
         WriteFile(work / "ro.txt", kOld);
         EXPECT_EQ(::chmod((work / "ro.txt").c_str(), 0444), 0);
         return std::optional<std::string>();
     },
     {"-i", "--force", "ro.txt"},
     0, "",
     [](const ScratchDir& work) {
         EXPECT_EQ(ReadFile(work / "ro.txt"), kNew);
         // --force overrides the refusal but not the mode: the new file is read-only again.
         EXPECT_EQ(FactsOf(work / "ro.txt").mode, 0444u);
     }},
    {"BackupKeepsTheOldFile",
     [](const ScratchDir& work) {
         WriteFile(work / "a.txt", kOld);
         // A backup from an earlier time is already there. It gives way to the new one, so a.txt~
         // must end up with the text that a.txt had just before this run.
         WriteFile(work / "a.txt~", "an older backup\r\n");
         WriteFile(work / "b.txt", kOther);
         return std::optional<std::string>();
     },
     {"-i", "-b", "a.txt", "b.txt"},
     0, "",
     [](const ScratchDir& work) {
         EXPECT_EQ(ReadFile(work / "a.txt"), kNew);
         EXPECT_EQ(ReadFile(work / "a.txt~"), kOld);
         EXPECT_EQ(ReadFile(work / "b.txt"), kOtherNew);
         EXPECT_EQ(ReadFile(work / "b.txt~"), kOther);
     }},
    {"BackupWithASuffix",
     [](const ScratchDir& work) {
         WriteFile(work / "a.txt", kOld);
         return std::optional<std::string>();
     },
     {"-i", "--backup=.bak", "a.txt"},
     0, "",
     [](const ScratchDir& work) {
         EXPECT_EQ(ReadFile(work / "a.txt"), kNew);
         EXPECT_EQ(ReadFile(work / "a.txt.bak"), kOld);
         // The given suffix takes the place of ~ and does not add a second backup.
         EXPECT_FALSE(test::Exists(work / "a.txt~"));
     }},
    {"BackupOverAnotherSourceIsRefused",
     [](const ScratchDir& work) {
         WriteFile(work / "a.txt", kOld);
         // This name is both the backup of a.txt and a source in its own right, so backing up
         // a.txt would destroy text still to be converted.
         WriteFile(work / "a.txt~", kOther);
         return std::optional<std::string>();
     },
     {"-i", "-b", "a.txt", "a.txt~"},
     1, "kirlet-recode: a.txt: its backup a.txt~ would replace another file of this run; not converted\n",
     [](const ScratchDir& work) {
         EXPECT_EQ(ReadFile(work / "a.txt"), kOld);
         // Only a.txt is held back. The other source is converted as usual, which also shows that
         // a.txt's old text never landed here.
         EXPECT_EQ(ReadFile(work / "a.txt~"), kOtherNew);
     }},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Runs, SafeReplacement, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& p) { return p.param.name; });

} // namespace
} // namespace kirlet
