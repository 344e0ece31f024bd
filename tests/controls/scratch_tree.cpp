/*
 * Builds files, directories and links below a temporary directory and lets a test move the process
 * into a directory for a while. Names reach the creating calls as raw bytes, joined to the
 * canonical root by path(), and build() turns short text entries into those calls in the order
 * given. A step that fails throws through Require(), so a test does not run on against a
 * half-built tree.
 */
#include "scratch_tree.h"

#include <QtTest>

#include <climits>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void Require(bool done, const QByteArray& what) {
    if (!done) {
        throw std::runtime_error(("scratch tree: cannot " + what).toStdString());
    }
}

QByteArray Canonical(const QByteArray& path) {
    char resolved[PATH_MAX];
    Require(::realpath(path.constData(), resolved) != nullptr, "resolve " + path);
    return QByteArray(resolved);
}

} // namespace

// Relies on directory_ being declared before root_: members are initialised in that order, and
// realpath needs the directory to exist.
ScratchTree::ScratchTree() : root_(Canonical(QFile::encodeName(directory_.path()))) {}

QByteArray ScratchTree::path(const QByteArray& relative) const {
    return relative.isEmpty() ? root_ : root_ + '/' + relative;
}

QByteArray ScratchTree::addFile(const QByteArray& relative, const QByteArray& content) {
    const QByteArray full = path(relative);
    const int fd = ::open(full.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Require(fd >= 0, "create " + full);
    const ssize_t written = ::write(fd, content.constData(), static_cast<size_t>(content.size()));
    ::close(fd);
    // Checked after the close, so the descriptor is released even when this throws. A short write
    // counts as a failure too.
    Require(written == content.size(), "write " + full);
    return full;
}

QByteArray ScratchTree::addDirectory(const QByteArray& relative) {
    const QByteArray full = path(relative);
    Require(::mkdir(full.constData(), 0755) == 0, "make directory " + full);
    return full;
}

QByteArray ScratchTree::addLink(const QByteArray& target, const QByteArray& relative) {
    const QByteArray full = path(relative);
    Require(::symlink(target.constData(), full.constData()) == 0, "link " + full);
    return full;
}

void ScratchTree::build(const QList<QByteArray>& entries) {
    for (const QByteArray& entry : entries) {
        const QByteArray name = entry.mid(2);
        if (entry.startsWith("f:")) {
            addFile(name);
        } else if (entry.startsWith("d:")) {
            addDirectory(name);
        } else if (entry.startsWith("l:")) {
            // The first ">" splits the entry, so a target cannot contain one: "Письма/Old>letters"
            // makes letters point to Письма/Old.
            const qsizetype arrow = name.indexOf('>');
            addLink(name.left(arrow), name.mid(arrow + 1));
        } else {
            Require(false, "understand entry " + entry);
        }
    }
}

void ScratchTree::remove(const QByteArray& relative) {
    QDir(QFile::decodeName(path(relative))).removeRecursively();
    Require(::access(path(relative).constData(), F_OK) != 0, "remove " + relative);
}

CurrentDirectoryScope::CurrentDirectoryScope(const QByteArray& directory) {
    char current[PATH_MAX];
    Require(::getcwd(current, sizeof current) != nullptr, QByteArray("read the current directory"));
    previous_ = current;
    Require(::chdir(directory.constData()) == 0, "enter " + directory);
}

CurrentDirectoryScope::~CurrentDirectoryScope() {
    // Only warns, because an exception leaving a destructor would end the program.
    if (::chdir(previous_.constData()) != 0) {
        qWarning("cannot go back to %s", previous_.constData());
    }
}

bool PermissionsApply() {
    return ::geteuid() != 0;
}
