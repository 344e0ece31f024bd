// Canonical directories and the path helpers the lists build on.

#include "paths.h"
#include "scratch_tree.h"

#include "kirlet/io_error.h"

#include <QtTest>

#include <sys/stat.h>

using namespace kirlet::controls;

class PathsTest : public QObject {
    Q_OBJECT

private slots:
    void canonicalDirectory_data();
    void canonicalDirectory();
    void canonicalDirectoryRefuses_data();
    void canonicalDirectoryRefuses();
    void relativePathsResolveAgainstTheCurrentDirectory();
    void pathChain_data();
    void pathChain();
    void joinPath_data();
    void joinPath();
    void pathIsWithin_data();
    void pathIsWithin();
};

// Both columns are relative to the scratch tree that canonicalDirectory() builds, so a new row may
// need a new entry there too.
void PathsTest::canonicalDirectory_data() {
    QTest::addColumn<QByteArray>("given");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("plain") << QByteArray("Письма") << QByteArray("Письма");
    QTest::newRow("trailing slash dropped") << QByteArray("Письма/") << QByteArray("Письма");
    QTest::newRow("dot segments resolved") << QByteArray("Письма/./Old/..") << QByteArray("Письма");
    QTest::newRow("link resolved, case kept") << QByteArray("letters") << QByteArray("Письма/Old");
    // The link has to be followed before the dots are applied: letters leads to Письма/Old, its
    // parent is Письма, and Old below that is Письма/Old. Cancelling "letters/.." as text would
    // leave Old directly below the root, which the tree does not hold.
    QTest::newRow("link below a link") << QByteArray("letters/../Old") << QByteArray("Письма/Old");
    QTest::newRow("not valid UTF-8") << QByteArray("\xcf\xe8\xf1\xfc\xec\xe0")
                                     << QByteArray("\xcf\xe8\xf1\xfc\xec\xe0");
}

void PathsTest::canonicalDirectory() {
    QFETCH(QByteArray, given);
    QFETCH(QByteArray, expected);
    ScratchTree tree;
    // Parents come before their children, because mkdir makes one level at a time. The link target
    // is stored as written and resolves from the directory that holds the link, here the tree's
    // root.
    tree.build({"d:Письма", "d:Письма/Old", "l:Письма/Old>letters", "d:\xcf\xe8\xf1\xfc\xec\xe0"});
    // The expected path can be built by joining alone because the tree's root is already
    // canonical, even where the temporary directory is reached through a link.
    QCOMPARE(CanonicalDirectory(tree.path(given)), tree.path(expected));
}

void PathsTest::canonicalDirectoryRefuses_data() {
    QTest::addColumn<QByteArray>("given");
    QTest::addColumn<int>("code");
    QTest::newRow("missing") << QByteArray("gone") << int{kirlet::kPathNotFound};
    QTest::newRow("a file") << QByteArray("LETTER.TXT") << int{kirlet::kPathNotFound};
    QTest::newRow("below a file") << QByteArray("LETTER.TXT/x") << int{kirlet::kPathNotFound};
    // The link itself exists, since symlink does not check its target; what is missing is the
    // entry "nowhere" that it points to.
    QTest::newRow("broken link") << QByteArray("dangling") << int{kirlet::kPathNotFound};
    QTest::newRow("empty") << QByteArray("") << int{kirlet::kPathNotFound};
}

void PathsTest::canonicalDirectoryRefuses() {
    QFETCH(QByteArray, given);
    QFETCH(int, code);
    ScratchTree tree;
    tree.build({"f:LETTER.TXT", "l:nowhere>dangling"});
    // An empty path has to be passed as it is: tree.path("") answers the tree's root, an existing
    // directory that would not be refused.
    const QByteArray path = given.isEmpty() ? given : tree.path(given);
    try {
        CanonicalDirectory(path);
        // Reached only when CanonicalDirectory returned normally; without it a path wrongly
        // accepted would pass the test.
        QFAIL("no error raised");
    } catch (const kirlet::IoError& error) {
        QCOMPARE(error.code(), code);
    }
}

void PathsTest::relativePathsResolveAgainstTheCurrentDirectory() {
    ScratchTree tree;
    tree.build({"d:Sub", "l:Sub>link"});
    // Declared after the tree so that it is destroyed first: the process leaves the directory
    // before the tree is deleted, also when a comparison fails and returns early. Entering through
    // the link shows that the answer is the real directory Sub, not link, and that ".." from there
    // is the root.
    const CurrentDirectoryScope inTree(tree.path("link"));
    QCOMPARE(CurrentDirectory(), tree.path("Sub"));
    QCOMPARE(CanonicalDirectory(".."), tree.root());
}

void PathsTest::pathChain_data() {
    QTest::addColumn<QByteArray>("directory");
    QTest::addColumn<QList<QByteArray>>("chain");
    // The chain runs from the root down to the directory itself, both included, and the root
    // stands in it once even when it is the directory asked for.
    QTest::newRow("root") << QByteArray("/") << QList<QByteArray>{"/"};
    QTest::newRow("one level") << QByteArray("/home") << QList<QByteArray>{"/", "/home"};
    QTest::newRow("deeper") << QByteArray("/home/user/Письма")
                            << QList<QByteArray>{"/", "/home", "/home/user", "/home/user/Письма"};
}

void PathsTest::pathChain() {
    QFETCH(QByteArray, directory);
    QFETCH(QList<QByteArray>, chain);
    QCOMPARE(PathChain(directory), chain);
}

void PathsTest::joinPath_data() {
    QTest::addColumn<QByteArray>("directory");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("joined");
    QTest::newRow("directory") << QByteArray("/home/user") << QByteArray("a.txt")
                               << QByteArray("/home/user/a.txt");
    // A slash is added only where the directory does not already end in one; plain joining would
    // give "//a.txt" here.
    QTest::newRow("root gets no second slash")
        << QByteArray("/") << QByteArray("a.txt") << QByteArray("/a.txt");
    QTest::newRow("ending slash kept single")
        << QByteArray("/mnt/") << QByteArray("a.txt") << QByteArray("/mnt/a.txt");
    QTest::newRow("bytes kept") << QByteArray("/d") << QByteArray("\x8f\xe0\xa8.TXT")
                                << QByteArray("/d/\x8f\xe0\xa8.TXT");
}

void PathsTest::joinPath() {
    QFETCH(QByteArray, directory);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, joined);
    QCOMPARE(JoinPath(directory, name), joined);
}

void PathsTest::pathIsWithin_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("directory");
    QTest::addColumn<bool>("within");
    QTest::newRow("itself") << QByteArray("/home") << QByteArray("/home") << true;
    QTest::newRow("below") << QByteArray("/home/user") << QByteArray("/home") << true;
    // Comparing leading bytes is not enough: "/homework" starts with "/home", but the next byte is
    // "w" and not a slash.
    QTest::newRow("longer name is not below") << QByteArray("/homework") << QByteArray("/home") << false;
    QTest::newRow("above") << QByteArray("/home") << QByteArray("/home/user") << false;
    // The root already ends in its slash, so a check that looks for the directory plus "/" would
    // search for "//" and miss "/home".
    QTest::newRow("everything is below the root") << QByteArray("/home") << QByteArray("/") << true;
    QTest::newRow("the root itself") << QByteArray("/") << QByteArray("/") << true;
}

void PathsTest::pathIsWithin() {
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, directory);
    QFETCH(bool, within);
    QCOMPARE(PathIsWithin(path, directory), within);
}

QTEST_GUILESS_MAIN(PathsTest)
#include "paths_test.moc"
