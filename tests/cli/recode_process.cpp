#include "recode_process.h"

#include "scratch_files.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kirlet::test {

namespace {

constexpr auto kTimeLimit = std::chrono::seconds(20);
constexpr rlim_t kFileSizeLimit = rlim_t{256} << 20;

// The test's environment, with the locale pinned so that messages do not depend on the machine.
std::vector<std::string> Environment() {
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view text = *variable;
        if (!text.starts_with("LC_") && !text.starts_with("LANG=") && !text.starts_with("LANGUAGE=")) {
            variables.emplace_back(text);
        }
    }
    variables.emplace_back("LC_ALL=C.UTF-8");
    return variables;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// A runaway child, one that feeds on its own output, is stopped by the file size limit it inherits.
pid_t SpawnWithFileSizeLimit(const char* program, const posix_spawn_file_actions_t* actions, char** argv,
                             char** envp) {
    rlimit previous{};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    rlimit limited = previous;
    limited.rlim_cur = std::min(previous.rlim_max, kFileSizeLimit);
    ::setrlimit(RLIMIT_FSIZE, &limited);
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, program, actions, nullptr, argv, envp);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    if (error != 0) {
        throw std::runtime_error(std::string("cannot start ") + program);
    }
    return pid;
}

void WaitFor(pid_t pid, ProcessResult& result) {
    const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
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

} // namespace

ProcessResult RunRecode(const std::string& workDirectory, const std::vector<std::string>& arguments,
                        const Redirects& redirects) {
    const ScratchDir captures;
    const std::string output = redirects.output.empty() ? captures / "stdout" : redirects.output;
    const std::string errors = captures / "stderr";

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addchdir_np(&actions, workDirectory.c_str());
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, redirects.input.c_str(), O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                       O_WRONLY | O_CREAT | (redirects.appendOutput ? O_APPEND : O_TRUNC),
                                       0644);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0644);

    std::vector<std::string> argv = {KIRLET_RECODE_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envp = Environment();
    ProcessResult result;
    try {
        const pid_t pid = SpawnWithFileSizeLimit(KIRLET_RECODE_BINARY, &actions, Pointers(argv).data(),
                                                 Pointers(envp).data());
        ::posix_spawn_file_actions_destroy(&actions);
        WaitFor(pid, result);
    } catch (...) {
        ::posix_spawn_file_actions_destroy(&actions);
        throw;
    }
    if (redirects.output.empty()) {
        result.output = ReadFile(output);
    }
    result.errors = ReadFile(errors);
    return result;
}

} // namespace kirlet::test
