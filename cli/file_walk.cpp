/*
 * Walks a directory tree depth first and reports what it meets to a visitor as it goes. WalkTree
 * makes one Walker, whose Walk announces a directory, reads its whole listing and hands the
 * entries in sorted order to Visit. Visit goes back into Walk for a directory, passes a link to
 * VisitLink and holds other names against the masks. The directories being walked form a chain in
 * ancestors_, by which a link leading back into it is noticed.
 */
#include "file_walk.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <dirent.h>
#include <fnmatch.h>
#include <locale.h>
#include <memory>
#include <utility>

namespace kirlet::cli {

namespace {

struct Entry {
    std::string name;
    unsigned char type;
};

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

class Walker {
public:
    Walker(const WalkSettings& settings, WalkVisitor& visitor) : settings_(settings), visitor_(visitor) {}
    ~Walker() {
        if (bytewise_ != locale_t{}) {
            ::freelocale(bytewise_);
        }
    }
    // A copy would free the same locale_t a second time.
    Walker(const Walker&) = delete;
    Walker& operator=(const Walker&) = delete;

    bool matchedAny() const { return matchedAny_; }

    void Walk(const std::string& path, const std::string& relative, const struct stat& status) {
        visitor_.Directory(path, relative, status);
        std::vector<Entry> entries;
        // Directory has been called for this path by now, so an unreadable one gives the visitor
        // both calls. A listing that fails midway is dropped whole.
        if (int error = Read(path, entries); error != 0) {
            visitor_.Problem(path, error);
            return;
        }
        // On the chain just while its entries are visited, so that a sibling walked later does not
        // find it there.
        ancestors_.emplace_back(status.st_dev, status.st_ino);
        for (const Entry& entry : entries) {
            Visit(Join(path, entry.name), relative.empty() ? entry.name : relative + "/" + entry.name, entry);
        }
        ancestors_.pop_back();
    }

private:
    static std::string Join(const std::string& directory, const std::string& name) {
        return directory.ends_with('/') ? directory + name : directory + "/" + name;
    }

    // The entries of path but "." and "..", sorted by name; the errno when it cannot be read.
    static int Read(const std::string& path, std::vector<Entry>& entries) {
        const std::unique_ptr<DIR, DirCloser> dir(::opendir(path.c_str()));
        if (!dir) {
            return errno;
        }
        for (;;) {
            // readdir returns null both at the end and on an error, and leaves errno alone at the
            // end; without this reset an older errno would pass for a failure.
            errno = 0;
            const dirent* entry = ::readdir(dir.get());
            if (entry == nullptr) {
                if (errno != 0) {
                    return errno;
                }
                break;
            }
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..") {
                entries.push_back({std::string(name), entry->d_type});
            }
        }
        // readdir gives no order of its own. Names compare by byte value, not by locale, so
        // "Z.txt" (0x5A) comes before "a.txt" (0x61).
        std::sort(entries.begin(), entries.end(),
                  [](const Entry& a, const Entry& b) { return a.name < b.name; });
        return 0;
    }

    bool Matches(const std::string& name) {
        for (const std::string& mask : settings_.masks) {
            if (MatchesOne(mask, name)) {
                // Visit and VisitLink ask this only about names that are not directories, so a
                // directory called "x.txt" does not count as a match.
                matchedAny_ = true;
                return true;
            }
        }
        return false;
    }

    // fnmatch fails, rather than answering no, where the name or the mask is no text in the locale (a
    // Windows-1251 name under UTF-8): those are matched byte by byte, as in the C locale.
    bool MatchesOne(const std::string& mask, const std::string& name) {
        const int result = ::fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD);
        if (result == 0 || result == FNM_NOMATCH) {
            return result == 0;
        }
        if (bytewise_ == locale_t{}) {
            bytewise_ = ::newlocale(LC_ALL_MASK, "C", locale_t{});
            if (bytewise_ == locale_t{}) {
                return false;
            }
        }
        // uselocale changes the calling thread alone, and the user's locale is put back before
        // returning.
        const locale_t user = ::uselocale(bytewise_);
        const bool matches = ::fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
        ::uselocale(user);
        return matches;
    }

    bool IsAncestor(const struct stat& status) const {
        return std::find(ancestors_.begin(), ancestors_.end(), std::pair(status.st_dev, status.st_ino)) !=
               ancestors_.end();
    }

    void Visit(const std::string& path, const std::string& relative, const Entry& entry) {
        struct stat status {};
        unsigned char type = entry.type;
        // Walk needs the status of a directory, so DT_DIR costs an lstat too; other known types
        // are spared it. With lstat, not stat, a link of unknown type still shows as a link.
        if (type == DT_UNKNOWN || type == DT_DIR) {
            if (::lstat(path.c_str(), &status) != 0) {
                visitor_.Problem(path, errno);
                return;
            }
            type = static_cast<unsigned char>(IFTODT(status.st_mode)); // 0 to 15
        }
        if (type == DT_DIR) {
            Walk(path, relative, status);
        } else if (type == DT_LNK) {
            VisitLink(path, relative, entry.name);
        } else if (Matches(entry.name)) {
            if (type == DT_REG) {
                visitor_.File(path, relative);
            } else {
                visitor_.Skipped(path, false);
            }
        }
    }

    void VisitLink(const std::string& path, const std::string& relative, const std::string& name) {
        struct stat target {};
        const bool resolves = ::stat(path.c_str(), &target) == 0;
        if (resolves && S_ISDIR(target.st_mode)) {
            if (!settings_.followDirectoryLinks) {
                return;
            }
            // The comparison is with the open chain alone: under a/b, a link to a is refused,
            // while one to a finished sibling a/c is walked again.
            if (IsAncestor(target)) {
                visitor_.Problem(path, 0);
                return;
            }
            Walk(path, relative, target);
            return;
        }
        if (!Matches(name)) {
            return;
        }
        // Asked before the target's type, so with links not followed even a dangling one is
        // reported as a link.
        if (!settings_.followFileLinks) {
            visitor_.Skipped(path, true);
        } else if (resolves && !S_ISREG(target.st_mode)) {
            visitor_.Skipped(path, false);
        } else {
            visitor_.File(path, relative); // a dangling link is a source that cannot be opened
        }
    }

    const WalkSettings& settings_;
    WalkVisitor& visitor_;
    std::vector<std::pair<dev_t, ino_t>> ancestors_;
    locale_t bytewise_{}; // the C locale, made the first time a name needs it
    bool matchedAny_ = false;
};

} // namespace

bool WalkTree(const std::string& directory, const struct stat& status, const WalkSettings& settings,
              WalkVisitor& visitor) {
    Walker walker(settings, visitor);
    walker.Walk(directory, "", status);
    return walker.matchedAny();
}

} // namespace kirlet::cli
