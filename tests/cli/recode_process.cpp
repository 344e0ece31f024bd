/*
 * Starts kirlet-recode in a child process and returns its exit status and what it wrote. RunRecode
 * builds the argument and environment arrays before fork, so the child has only system calls left
 * to make: StartChild sets up streams, limits, user and directory, in that order, and then calls
 * exec. Meanwhile the parent polls in WaitFor until the child ends or its time is up, and only
 * then reads the captured text. The streams go to files and not to pipes, so a child that writes a
 * lot never blocks waiting for a reader.
 */
#include "recode_process.h"

#include "scratch_files.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdexcept>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kirlet::test {

namespace {

constexpr auto kTimeLimit = std::chrono::seconds(20);
constexpr rlim_t kFileSizeLimit = rlim_t{256} << 20;

// The pointers lead into the given strings, which must stay alive and unchanged until exec. execve
// finds the end of the array by the null pointer.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

void WaitFor(pid_t pid, ProcessResult& result) {
    const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        // After the kill, a blocking waitpid collects the child so that no zombie is left.
        // exitStatus keeps its initial -1.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            result.timedOut = true;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void StartChild(const std::string& workDirectory, const Redirects& redirects, const char* output,
                             const char* errors, char** argv, char** envp) {
    // Relative names are looked up from the test's own directory here, because chdir comes only
    // later.
    const int input = ::open(redirects.input.c_str(), O_RDONLY);
    const int out = ::open(output, O_WRONLY | O_CREAT | (redirects.appendOutput ? O_APPEND : O_TRUNC), 0644);
    const int err = ::open(errors, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (input < 0 || out < 0 || err < 0 || ::dup2(input, STDIN_FILENO) < 0 ||
        ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0) {
        ::_exit(126);
    }
    for (const int fd : {input, out, err}) {
        // When the test itself runs with a standard stream closed, open can return 0, 1 or 2.
        // Closing such a number would undo the dup2 above.
        if (fd > STDERR_FILENO) {
            ::close(fd);
        }
    }
    if (redirects.closeOutput) {
        ::close(STDOUT_FILENO);
    }
    if (redirects.closeInput) {
        ::close(STDIN_FILENO);
    }
    rlimit size{kFileSizeLimit, kFileSizeLimit};
    ::getrlimit(RLIMIT_FSIZE, &size);
    // Changes the soft limit alone and keeps it within the hard one: a hard limit of 100 MiB gives
    // 100 MiB, an unlimited one gives 256 MiB.
    size.rlim_cur = std::min(size.rlim_max, kFileSizeLimit);
    ::setrlimit(RLIMIT_FSIZE, &size);
    // These come after the file size limit, so a test can replace it, and before the change of
    // user, since raising a hard limit takes privilege.
    for (const auto& [resource, value] : redirects.limits) {
        const rlimit limit{value, value};
        if (::setrlimit(static_cast<__rlimit_resource>(resource), &limit) != 0) {
            ::_exit(126);
        }
    }
    if (redirects.user) {
        const gid_t group = static_cast<gid_t>(*redirects.user);
        // Groups go first and the user last: once setuid has given up root, the process may no
        // longer change its groups.
        if (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(*redirects.user) != 0) {
            ::_exit(126);
        }
    }
    if (::chdir(workDirectory.c_str()) != 0) {
        ::_exit(126);
    }
    ::execve(argv[0], argv, envp);
    ::_exit(127);
}

} // namespace

const char* RecodeBinary() {
    const char* other = std::getenv("KIRLET_RECODE_UNDER_TEST");
    return other != nullptr && *other != '\0' ? other : KIRLET_RECODE_BINARY;
}

std::vector<std::string> RunEnvironment(const std::string& locale) {
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view text = *variable;
        if (!text.starts_with("LC_") && !text.starts_with("LANG=") && !text.starts_with("LANGUAGE=") &&
            !text.starts_with("LOCPATH=")) {
            variables.emplace_back(text);
        }
    }
    variables.emplace_back(std::string("LOCPATH=") + KIRLET_TEST_LOCALES);
    if (!locale.empty()) {
        variables.emplace_back("LC_ALL=" + locale);
    }
    return variables;
}

bool LocaleAvailable(const std::string& locale) {
    if (locale.empty() || locale == "C" || locale == "POSIX" || locale.starts_with("C.")) {
        return true;
    }
    return ::access((std::string(KIRLET_TEST_LOCALES) + "/" + locale + "/LC_CTYPE").c_str(), F_OK) == 0;
}

std::optional<uid_t> UnprivilegedUser() {
    if (::geteuid() != 0) {
        return std::nullopt;
    }
    const passwd* nobody = ::getpwnam("nobody");
    return nobody != nullptr ? std::optional<uid_t>(nobody->pw_uid) : std::nullopt;
}

ProcessResult RunRecode(const std::string& workDirectory, const std::vector<std::string>& arguments,
                        const Redirects& redirects) {
    const ScratchDir captures;
    const std::string output = redirects.output.empty() ? captures / "stdout" : redirects.output;
    const std::string errors = captures / "stderr";

    std::vector<std::string> argv = {RecodeBinary()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envp = RunEnvironment(redirects.locale);
    envp.insert(envp.end(), redirects.environment.begin(), redirects.environment.end());
    std::vector<char*> argvPointers = Pointers(argv);
    std::vector<char*> envpPointers = Pointers(envp);
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("cannot start kirlet-recode");
    }
    if (pid == 0) {
        // StartChild ends in exec or _exit, so the child never runs the code below.
        StartChild(workDirectory, redirects, output.c_str(), errors.c_str(), argvPointers.data(),
                   envpPointers.data());
    }
    ProcessResult result;
    WaitFor(pid, result);
    if (redirects.output.empty()) {
        result.output = ReadFile(output);
    }
    result.errors = ReadFile(errors);
    return result;
}

} // namespace kirlet::test
