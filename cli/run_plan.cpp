#include "run_plan.h"

#include "file_walk.h"
#include "quoted_name.h"
#include "reasons.h"
#include "straight_destination.h"

#include "kirlet/file_attributes.h"
#include "kirlet/path_parts.h"
#include "kirlet/unique_fd.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace kirlet::cli {

namespace {

// A directory path without its trailing slashes ("/" stays).
std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.ends_with('/')) {
        path.pop_back();
    }
    return path;
}

std::string Join(const std::string& directory, const std::string& name) {
    if (name.empty()) {
        return directory;
    }
    return directory.ends_with('/') ? directory + name : directory + "/" + name;
}

bool IsDirectory(const std::string& path, struct stat* status) {
    return ::stat(path.c_str(), status) == 0 && S_ISDIR(status->st_mode);
}

// Whether inner is outer or lies somewhere below it.
bool LiesWithin(const std::string& inner, const struct stat& outer) {
    char resolved[PATH_MAX];
    if (::realpath(inner.c_str(), resolved) == nullptr) {
        return false;
    }
    for (std::string path = resolved;; path = DirectoryOf(path)) {
        struct stat status {};
        if (::stat(path.c_str(), &status) == 0 && status.st_dev == outer.st_dev &&
            status.st_ino == outer.st_ino) {
            return true;
        }
        if (path == "/") {
            return false;
        }
    }
}

// The name a file's directory entry has with every symbolic link followed: two paths of one file give
// the same unless they are two names (hard links) of it.
std::string Entry(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

FileReport Refusal(ExitStatus status, std::string message) {
    FileReport report;
    report.Fail(status, std::move(message));
    return report;
}

class Planner final : public WalkVisitor {
public:
    Planner(const CommandLine& commandLine, const Messages& messages)
        : commandLine_(commandLine), messages_(messages) {}

    RunPlan Plan() {
        if (std::optional<FileReport> refusal = Refusal(); refusal) {
            plan_.refused = std::move(refusal);
            return std::move(plan_);
        }
        for (const std::string& file : commandLine_.files) {
            struct stat status {};
            const bool directory = file != "-" && IsDirectory(file, &status);
            if (directory && commandLine_.recursive) {
                Walk(file, status);
            } else if (directory && (commandLine_.directory || commandLine_.inPlace)) {
                Decide(file, kSomeSkipped,
                       messages_.Format(Message::DirectoryNeedsRecursive, {Shown(file, messages_)}));
            } else if (commandLine_.directory) {
                AddToDirectory(file);
            } else if (commandLine_.inPlace) {
                AddInPlace(file);
            } else {
                plan_.tasks.push_back({file, commandLine_.output.value_or(""), std::nullopt, {}, {}});
            }
        }
        if (commandLine_.inPlace && commandLine_.backup) {
            RefuseBackupsOverSources();
        }
        return std::move(plan_);
    }

private:
    // The checks that refuse the whole run before anything is written.
    std::optional<FileReport> Refusal() {
        if (commandLine_.output) {
            const std::string& source = commandLine_.files.front();
            struct stat status {};
            // What is written straight (/dev/stdout) is checked as cat checks it, as it is written.
            if (source != "-" && ::stat(source.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
                !WritesStraight(*commandLine_.output) && SameFile(source, *commandLine_.output)) {
                return cli::Refusal(kSomeSkipped,
                                    messages_.Format(Message::OutputIsTheSource, {Shown(source, messages_)}));
            }
        }
        if (!commandLine_.directory) {
            return std::nullopt;
        }
        const std::string& directory = *commandLine_.directory;
        struct stat status {};
        const int error = ::stat(directory.c_str(), &status) == 0 ? 0 : errno;
        if (error == ENOENT || error == ENOTDIR) {
            return cli::Refusal(kFailed, messages_.Format(error == ENOENT ? Message::DirectoryMissing
                                                                          : Message::NotADirectory,
                                                          {Shown(directory, messages_)}));
        }
        if (!S_ISDIR(status.st_mode) && status.st_mode != 0) {
            return cli::Refusal(kFailed,
                                messages_.Format(Message::NotADirectory, {Shown(directory, messages_)}));
        }
        destination_ = status;
        for (const std::string& file : commandLine_.files) {
            struct stat source {};
            if (commandLine_.recursive && IsDirectory(file, &source) &&
                !SameFile(TreeDestination(file), file) && LiesWithin(directory, source)) {
                return cli::Refusal(kFailed,
                                    messages_.Format(Message::DestinationInsideSource,
                                                     {Shown(directory, messages_), Shown(file, messages_)}));
            }
        }
        return std::nullopt;
    }

    // Whether sourceDirectory is the destination directory; asked once per directory, most often one
    // for thousands of files.
    bool IsDestination(const std::string& sourceDirectory) {
        const auto known = checked_.find(sourceDirectory);
        if (known != checked_.end()) {
            return known->second;
        }
        struct stat status {};
        const bool same = ::stat(sourceDirectory.c_str(), &status) == 0 &&
                          status.st_dev == destination_.st_dev && status.st_ino == destination_.st_ino;
        checked_.emplace(sourceDirectory, same);
        return same;
    }

    // A file of the destination directory itself would be written over itself: it is refused, and the
    // others go on.
    void AddToDirectory(const std::string& file) {
        if (IsDestination(DirectoryOf(file))) {
            Decide(file, kSomeSkipped, messages_.Format(Message::SameDirectories, {Shown(file, messages_)}));
            return;
        }
        Add(file, Join(*commandLine_.directory, BaseName(file)));
    }

    // Where -r -d puts a walked directory: under its own name in the destination, as cp -r does;
    // ".", ".." and "/" have no name of their own and put their contents right there.
    std::string TreeDestination(const std::string& directory) const {
        const std::string name = BaseName(WithoutTrailingSlashes(directory));
        const bool nameless = name.empty() || name == "." || name == "..";
        return nameless ? *commandLine_.directory : Join(*commandLine_.directory, name);
    }

    void Walk(const std::string& directory, const struct stat& status) {
        treeDestination_ = commandLine_.directory ? TreeDestination(directory) : std::string();
        if (commandLine_.directory && SameFile(treeDestination_, directory)) {
            Decide(directory, kSomeSkipped,
                   messages_.Format(Message::SameDirectories, {Shown(directory, messages_)}));
            return;
        }
        directories_.clear();
        WalkSettings settings;
        settings.masks = commandLine_.masks;
        settings.followDirectoryLinks = commandLine_.dereferenceDirs;
        settings.followFileLinks = !commandLine_.inPlace; // in place, a link could lead out of the tree
        const std::size_t problems = problems_;
        if (!WalkTree(directory, status, settings, *this) && problems_ == problems) {
            Decide(directory, kSomeSkipped,
                   messages_.Format(Message::NoFileMatches, {Shown(directory, messages_), MaskList()}));
        }
    }

    // "*.doc, *.asc": the masks as a message names them.
    std::string MaskList() const {
        std::string list;
        for (const std::string& mask : commandLine_.masks) {
            list += (list.empty() ? "" : ", ") + QuotedName(mask);
        }
        return list;
    }

    void Directory(const std::string& path, const std::string& relative, const struct stat& status) override {
        directories_[relative] = DirectoryState{path, status, State::Unmade};
    }

    void File(const std::string& path, const std::string& relative) override {
        if (commandLine_.inPlace) {
            AddInPlace(path);
            return;
        }
        if (!MakeDirectory(DirectoryPart(relative))) {
            return; // the directory's own message said it
        }
        Add(path, Join(treeDestination_, relative));
    }

    void Skipped(const std::string& path, bool isLink) override {
        Decide(path, kSomeSkipped,
               messages_.Format(isLink ? Message::LinkSkipped : Message::NotARegularFile,
                                {Shown(path, messages_)}));
    }

    void Problem(const std::string& path, int errorNumber) override {
        ++problems_;
        Decide(path, kSomeSkipped,
               errorNumber == 0 ? messages_.Format(Message::DirectoryLoop, {Shown(path, messages_)})
                                : messages_.Format(Message::CannotReadDirectory,
                                                   {Shown(path, messages_), SystemReason(errorNumber)}));
    }

    static std::string DirectoryPart(const std::string& relative) {
        const auto slash = relative.rfind('/');
        return slash == std::string::npos ? std::string() : relative.substr(0, slash);
    }

    // Makes the destination of the walked directory relative, and those above it, as far as they are
    // missing; false when that failed (now or before).
    bool MakeDirectory(const std::string& relative) {
        DirectoryState& state = directories_[relative];
        if (state.state != State::Unmade) {
            return state.state == State::Ready;
        }
        if (!relative.empty() && !MakeDirectory(DirectoryPart(relative))) {
            state.state = State::Failed;
            return false;
        }
        const std::string path = Join(treeDestination_, relative);
        const int error = commandLine_.dryRun ? WouldMake(path) : Make(path, state.sourcePath, state.source);
        state.state = error == 0 ? State::Ready : State::Failed;
        if (error != 0) {
            Decide(path, kFailed,
                   messages_.Format(Message::CannotCreateDirectory,
                                    {Shown(path, messages_), SystemReason(error)}));
        }
        return error == 0;
    }

    // Made so that the run can write into it; FinishDirectories gives it its real permissions.
    int Make(const std::string& path, const std::string& sourcePath, const struct stat& source) {
        if (::mkdir(path.c_str(), (source.st_mode & 0777) | S_IRWXU) == 0) {
            plan_.madeDirectories.push_back({path, sourcePath, source});
            return 0;
        }
        const int error = errno;
        struct stat existing {};
        return (error == EEXIST && IsDirectory(path, &existing)) ? 0 : error;
    }

    int WouldMake(const std::string& path) {
        struct stat existing {};
        if (::stat(path.c_str(), &existing) == 0) {
            return S_ISDIR(existing.st_mode) ? 0 : EEXIST;
        }
        const std::string parent = DirectoryOf(path);
        if (!plan_.comingDirectories.contains(parent)) {
            if (::stat(parent.c_str(), &existing) != 0) {
                return errno;
            }
            if (::faccessat(AT_FDCWD, parent.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
                return errno;
            }
        }
        plan_.comingDirectories.insert(path);
        return 0;
    }

    // A source for destination, unless an earlier source of this run has that destination already:
    // the second would overwrite what the first has just written. One whose name differs only in
    // letter case waits for the earlier one, which decides on a volume that ignores case.
    void Add(const std::string& source, const std::string& destination) {
        if (!claimed_.insert(destination).second) {
            Decide(source, kSomeSkipped,
                   messages_.Format(Message::WillNotOverwriteJustCreated,
                                    {Shown(source, messages_), Shown(destination, messages_)}));
            return;
        }
        Task task{source, destination, std::nullopt, {}, {}};
        const auto [folded, first] = foldedClaims_.emplace(CaseFolded(destination), plan_.tasks.size());
        if (!first) {
            task.after = folded->second;
            folded->second = plan_.tasks.size();
        }
        plan_.tasks.push_back(std::move(task));
    }

    // Converting one file twice in place would convert its text twice. Another name of it (a hard
    // link) is told once the first is done: replacing the first leaves it with the old text.
    void AddInPlace(const std::string& file) {
        struct stat status {};
        if (::stat(file.c_str(), &status) == 0) {
            const auto [known, first] = converted_.emplace(std::pair{status.st_dev, status.st_ino},
                                                           std::pair{plan_.tasks.size(), file});
            if (!first) {
                const auto& [index, name] = known->second;
                if (Entry(file) == Entry(name)) {
                    Decide(file, kSomeSkipped,
                           messages_.Format(Message::AlreadyConverted, {Shown(file, messages_)}));
                } else {
                    plan_.tasks.push_back({file, file, std::nullopt, index, {}});
                }
                return;
            }
        }
        plan_.tasks.push_back({file, file, std::nullopt, {}, {}});
    }

    // A backup that would replace a file of this run would lose it: a source named FILE~ converted
    // before FILE, or kept as FILE~ only to be converted after it.
    void RefuseBackupsOverSources() {
        for (Task& task : plan_.tasks) {
            if (task.decided || task.anotherNameOf) {
                continue;
            }
            // Beside the file a link leads to: the link's target is what is replaced.
            struct stat status {};
            const bool link = ::lstat(task.source.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
            const std::string backup = (link ? Entry(task.source) : task.source) + *commandLine_.backup;
            if (::lstat(backup.c_str(), &status) == 0 &&
                converted_.contains({status.st_dev, status.st_ino})) {
                task.decided =
                    cli::Refusal(kSomeSkipped,
                                 messages_.Format(Message::BackupWouldReplace,
                                                  {Shown(task.source, messages_), Shown(backup, messages_)}));
            }
        }
    }

    void Decide(const std::string& source, ExitStatus status, std::string message) {
        plan_.tasks.push_back({source, {}, cli::Refusal(status, std::move(message)), {}, {}});
    }

    enum class State { Unmade, Ready, Failed };
    struct DirectoryState {
        std::string sourcePath;
        struct stat source {};
        State state = State::Unmade;
    };

    const CommandLine& commandLine_;
    const Messages& messages_;
    RunPlan plan_;
    std::set<std::string> claimed_;
    std::map<std::string, std::size_t> foldedClaims_; // the last task of each folded destination
    // -i: each file converted, by device and inode, with its first task and name
    std::map<std::pair<dev_t, ino_t>, std::pair<std::size_t, std::string>> converted_;
    struct stat destination_ {};          // of -d's directory
    std::map<std::string, bool> checked_; // whether a source's directory is the destination
    std::string treeDestination_;
    std::size_t problems_ = 0; // directories of the walks that could not be read, links that loop
    std::map<std::string, DirectoryState> directories_; // of the tree being walked, by relative path
};

} // namespace

std::string CaseFolded(const std::string& path) {
    std::string folded = path;
    for (char& c : folded) {
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return folded;
}

RunPlan PlanRun(const CommandLine& commandLine, const Messages& messages) {
    return Planner(commandLine, messages).Plan();
}

std::vector<std::string> FinishDirectories(const RunPlan& plan, bool preserve, const Messages& messages) {
    std::vector<std::string> said;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    for (auto made = plan.madeDirectories.rbegin(); made != plan.madeDirectories.rend(); ++made) {
        if (preserve) {
            // As cp -p: the owner where it may be given, silently otherwise; the ACLs, said when lost.
            [[maybe_unused]] const int owners =
                ::lchown(made->path.c_str(), made->source.st_uid, made->source.st_gid);
            const UniqueFd source(::open(made->sourcePath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            const UniqueFd directory(::open(made->path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (source && directory) {
                if (const std::optional<AttributeFailure> failure = CopyAttributes(
                        AttributeSource{source.get(), {}}, directory.get(), AttributesKept::Acls)) {
                    said.push_back(messages.Format(
                        Message::DirectoryAttributeNotKept,
                        {Shown(made->path, messages), failure->name, SystemReason(failure->error)}));
                }
            }
        }
        const mode_t mode = preserve ? (made->source.st_mode & 07777) : (made->source.st_mode & 0777 & ~mask);
        ::chmod(made->path.c_str(), mode);
        if (preserve) {
            const struct timespec times[2] = {made->source.st_atim, made->source.st_mtim};
            ::utimensat(AT_FDCWD, made->path.c_str(), times, 0);
        }
    }
    return said;
}

} // namespace kirlet::cli
