#pragma once
// The file a conversion writes: a new file beside the destination, unnamed where the file system allows
// it, that takes the destination's place only when it has been written completely. A failure, or a
// signal that ends the process, leaves an existing destination as it was and no file behind. A file
// that has to have a name meanwhile has a hidden one (see leftovers.h) and is locked while it has it.

#include "kirlet/recode.h"
#include "kirlet/unique_fd.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <sys/stat.h>

namespace kirlet::detail {

struct DestinationRules {
    const struct stat* source = nullptr; // the opened source, or null when there is none
    int sourceFd = -1;                   // the opened source, for its ACL
    bool inPlace = false;                // the destination may be the source itself
    bool noClobber = false;              // an existing destination is refused
    bool keepMode = false;               // the new file gets the source's permission bits (and ACL) exactly
    bool keepOwner = false;              // with keepMode, and the source's owner where it may be given
    bool refuseOwnerChange = false;      // a replacement that cannot have the old owner is refused
    bool replaceReadOnly = false;        // a destination without write permission is replaced anyway
    const std::string* backupSuffix = nullptr; // not empty: the replaced file is kept under name + it
    bool namedTemporaryOnly = false;
    InterruptCleanup* cleanup = nullptr;
    std::minstd_rand* names = nullptr; // draws the names of named temporary files
    // Asked about an existing destination; false refuses it. May be null.
    const std::function<bool(std::uint64_t, std::uint64_t)>* mayReplace = nullptr;
    // The source's size, for the space of a replacement taken at once; 0 when unknown.
    std::uint64_t expectedSize = 0;
};

// What a destination name stands for, as found before anything is written.
struct DestinationPlan {
    std::string target;    // the name with its symbolic links followed: the file replaced
    std::string directory; // target's
    bool exists = false;
    bool inPlace = false; // a device or pipe, written as it is
    struct stat existing {};
};

// A name in the cleanup's care while it stands for a file of ours.
class GuardedName {
public:
    explicit GuardedName(InterruptCleanup* cleanup) : cleanup_(cleanup) {}
    ~GuardedName() { Release(); }
    GuardedName(const GuardedName&) = delete;
    GuardedName& operator=(const GuardedName&) = delete;

    // Registers name before its file is made; Made once the making is done.
    void Take(std::string name);
    void Made();
    // The name no longer stands for a file of ours (renamed into place, or removed).
    void Release();
    const std::string& name() const { return name_; }
    bool empty() const { return name_.empty(); }

private:
    InterruptCleanup* cleanup_;
    int slot_ = -1;
    std::string name_;
};

class DestinationFile {
public:
    // Prepares to write path. Throws IoError: for the system's failures, and refusing a destination that
    // is the source itself (unless inPlace), that exists (with noClobber), that is read-only, that is a
    // symbolic link to nothing, whose owner or extended attributes a replacement cannot keep.
    DestinationFile(const std::string& path, const DestinationRules& rules);
    ~DestinationFile();

    // Throws the IoError the constructor or the commit would throw for path, creating nothing.
    static void Check(const std::string& path, const DestinationRules& rules);

    // What was found when the destination was prepared.
    const DestinationPlan& plan() const { return plan_; }
    // Whether the destination's directory was found to ignore letter case.
    bool foldsCase() const { return foldsCase_; }
    DestinationFile(const DestinationFile&) = delete;
    DestinationFile& operator=(const DestinationFile&) = delete;

    int fd() const { return fd_.get(); }

    // Closes the file of size bytes and puts it in the destination's place, with the given times where
    // they are not null (a device written in place keeps its own). Throws IoError, leaving the
    // destination as it was.
    void Commit(std::uint64_t size, const struct timespec* accessed, const struct timespec* modified);

private:
    static DestinationPlan Examine(const std::string& path, const DestinationRules& rules);
    void OpenInPlace();
    void Create(mode_t mode, const DestinationRules& rules);
    bool CreateUnnamed(mode_t mode);
    void CreateNamed(mode_t mode);
    void LearnWhetherCaseIsFolded();
    void TakeOverFrom(const struct stat& existing, bool refuseOwnerChange);
    void KeepSourcesPermissions(const DestinationRules& rules);
    void GiveOwners(uid_t owner, gid_t group, bool refuseOtherwise);
    bool LinkAs(const std::string& name);
    void LinkUnderFreshName();
    void PlaceWithoutReplacing();
    void KeepBackup();
    void CopyForBackup(GuardedName& copy);
    void Lock();
    void CommitUnnamed();

    std::string path_; // as the caller named it, for messages
    DestinationPlan plan_;
    const std::string& target_ = plan_.target;
    const std::string& directory_ = plan_.directory;
    bool unnamed_ = false;
    bool preallocated_ = false;
    bool noClobber_ = false;
    bool askBeforeReplacing_ = false; // a mayReplace was given: a name taken since the look is refused
    bool foldsCase_ = false;
    std::uint64_t preallocatedSize_ = 0;
    std::string backupSuffix_;
    InterruptCleanup* cleanup_ = nullptr;
    GuardedName temporary_; // the hidden name of the new file while it has one
    std::minstd_rand* names_ = nullptr;
    std::optional<std::minstd_rand> ownNames_;
    UniqueFd fd_;
};

} // namespace kirlet::detail
