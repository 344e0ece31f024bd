#pragma once
// A temporary directory tree for the tests, built with POSIX calls so that names can be any bytes.

#include <QByteArray>
#include <QTemporaryDir>

class ScratchTree {
public:
    ScratchTree();

    // The tree's root in canonical form.
    const QByteArray& root() const { return root_; }
    QByteArray path(const QByteArray& relative) const;

    // Each creates what it names below the root and answers its full path.
    QByteArray addFile(const QByteArray& relative, const QByteArray& content = "text\r\n");
    QByteArray addDirectory(const QByteArray& relative);
    QByteArray addLink(const QByteArray& target, const QByteArray& relative);

    // Builds entries written as "f:name" (file), "d:name" (directory) or "l:target>name" (link).
    void build(const QList<QByteArray>& entries);

    void remove(const QByteArray& relative);

private:
    QTemporaryDir directory_;
    QByteArray root_;
};

// Makes the process work in a directory for one test and goes back afterwards.
class CurrentDirectoryScope {
public:
    explicit CurrentDirectoryScope(const QByteArray& directory);
    ~CurrentDirectoryScope();
    CurrentDirectoryScope(const CurrentDirectoryScope&) = delete;
    CurrentDirectoryScope& operator=(const CurrentDirectoryScope&) = delete;

private:
    QByteArray previous_;
};

// Whether permission bits refuse this process anything (they do not for root).
bool PermissionsApply();
