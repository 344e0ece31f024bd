// Which names the file list and the directory list show, and in which order.

#include "directory_listing.h"
#include "file_mask.h"
#include "scratch_tree.h"

#include "kirlet/io_error.h"

#include <QtTest>

#include <sys/stat.h>

using namespace kirlet::controls;

// Tests the functions behind the lists without any widget. Names travel as QByteArray throughout,
// because a file name on disk is bytes and need not be valid text.
class FileListingTest : public QObject {
    Q_OBJECT

private slots:
    void maskMatching_data();
    void maskMatching();
    void matchingFiles_data();
    void matchingFiles();
    void subdirectories_data();
    void subdirectories();
    void unlistableDirectory_data();
    void unlistableDirectory();
    void unreadableDirectory_data();
    void unreadableDirectory();
};

void FileListingTest::maskMatching_data() {
    QTest::addColumn<QByteArray>("mask");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("matches");
    QTest::newRow("lower case") << QByteArray("*.txt") << QByteArray("letter.txt") << true;
    QTest::newRow("DOS upper case") << QByteArray("*.txt") << QByteArray("LETTER.TXT") << true;
    QTest::newRow("mixed case") << QByteArray("*.txt") << QByteArray("Letter.Txt") << true;
    QTest::newRow("other extension") << QByteArray("*.txt") << QByteArray("letter.doc") << false;
    // The mask must cover the whole name: "*.txt" may not stop at a matching beginning, here or in
    // the next row.
    QTest::newRow("longer extension") << QByteArray("*.txt") << QByteArray("letter.txtx") << false;
    QTest::newRow("extension not last") << QByteArray("*.txt") << QByteArray("letter.txt.bak") << false;
    QTest::newRow("no dot") << QByteArray("*.txt") << QByteArray("txt") << false;
    QTest::newRow("Cyrillic name") << QByteArray("*.txt") << QByteArray("Письмо.txt") << true;
    // The two cases of a Cyrillic letter are different UTF-8 bytes, so folding ASCII letters alone
    // would fail here.
    QTest::newRow("Cyrillic case") << QByteArray("письмо.*") << QByteArray("ПИСЬМО.TXT") << true;
    // The star must pass over bytes that do not decode, and the extension after them is still
    // compared without case.
    QTest::newRow("not valid UTF-8") << QByteArray("*.txt") << QByteArray("\x8f\xe0\xa8.TXT") << true;
    QTest::newRow("one character") << QByteArray("?.txt") << QByteArray("a.txt") << true;
    QTest::newRow("one character, two given") << QByteArray("?.txt") << QByteArray("ab.txt") << false;
    QTest::newRow("stars in order") << QByteArray("a*b*c") << QByteArray("aXbYc") << true;
    // After "a" the only "b" is the last character, which leaves no "c" behind it. In the row
    // above, X and Y fill the two stars and the letters come in order.
    QTest::newRow("stars out of order") << QByteArray("a*b*c") << QByteArray("aXcYb") << false;
    // A semicolon separates masks and one match is enough: "x.DOC" fails the first and fits the
    // second.
    QTest::newRow("second of two masks") << QByteArray("*.txt;*.doc") << QByteArray("x.DOC") << true;
    QTest::newRow("everything") << QByteArray("*") << QByteArray("anything") << true;
}

void FileListingTest::maskMatching() {
    QFETCH(QByteArray, mask);
    QFETCH(QByteArray, name);
    QFETCH(bool, matches);
    QCOMPARE(FileMask(mask).matches(name), matches);
}

void FileListingTest::matchingFiles_data() {
    QTest::addColumn<QList<QByteArray>>("entries");
    QTest::addColumn<QList<QByteArray>>("listed");
    QTest::newRow("case does not count, in matching or order")
        << QList<QByteArray>{"f:b.txt", "f:C.TXT", "f:a.Txt", "f:a.doc"}
        << QList<QByteArray>{"a.Txt", "b.txt", "C.TXT"};
    QTest::newRow("hidden files left out")
        << QList<QByteArray>{"f:.hidden.txt", "f:shown.txt"} << QList<QByteArray>{"shown.txt"};
    QTest::newRow("directories left out")
        << QList<QByteArray>{"d:folder.txt", "f:x.txt"} << QList<QByteArray>{"x.txt"};
    // An entry "l:real.txt>link.txt" makes link.txt point to real.txt. All three links have names
    // that fit the mask, so what they lead to decides: a file keeps the link, a directory or a
    // missing target drops it.
    QTest::newRow("links to files kept, to directories and nowhere not")
        << QList<QByteArray>{"f:real.txt", "l:real.txt>link.txt", "d:dir", "l:dir>dirlink.txt",
                             "l:missing>broken.txt"}
        << QList<QByteArray>{"link.txt", "real.txt"};
    // By plain code points the capitals would come first, giving Банан, Яблоко, арбуз. Folding the
    // case puts арбуз at the front.
    QTest::newRow("Cyrillic sorted without case")
        << QList<QByteArray>{"f:Яблоко.txt", "f:арбуз.txt", "f:Банан.TXT"}
        << QList<QByteArray>{"арбуз.txt", "Банан.TXT", "Яблоко.txt"};
    // The two names are equal without case, so a second comparison has to settle their order; the
    // upper-case one comes first although it was created last.
    QTest::newRow("names differing only in case both shown")
        << QList<QByteArray>{"f:a.txt", "f:A.txt"} << QList<QByteArray>{"A.txt", "a.txt"};
    // Finding nothing is an empty list, not an error; errors are for directories that cannot be
    // listed.
    QTest::newRow("nothing matches") << QList<QByteArray>{"f:notes.doc", "d:sub"} << QList<QByteArray>{};
}

void FileListingTest::matchingFiles() {
    QFETCH(QList<QByteArray>, entries);
    QFETCH(QList<QByteArray>, listed);
    ScratchTree tree;
    tree.build(entries);
    QCOMPARE(ListMatchingFiles(tree.root(), FileMask("*.txt")), listed);
}

void FileListingTest::subdirectories_data() {
    QTest::addColumn<QList<QByteArray>>("entries");
    QTest::addColumn<QList<QByteArray>>("listed");
    QTest::newRow("sorted without case")
        << QList<QByteArray>{"d:Zeta", "d:alpha", "d:Beta"} << QList<QByteArray>{"alpha", "Beta", "Zeta"};
    QTest::newRow("hidden left out") << QList<QByteArray>{"d:.git", "d:src"} << QList<QByteArray>{"src"};
    QTest::newRow("files left out") << QList<QByteArray>{"f:a.txt", "d:b"} << QList<QByteArray>{"b"};
    QTest::newRow("links to directories kept")
        << QList<QByteArray>{"d:real", "l:real>linked", "l:nowhere>broken"}
        << QList<QByteArray>{"linked", "real"};
    // The bytes must come back exactly as they were created, with no replacement characters, or
    // the directory could not be opened by the listed name.
    QTest::newRow("not valid UTF-8") << QList<QByteArray>{"d:\xcf\xe8\xf1\xfc\xec\xe0"}
                                     << QList<QByteArray>{"\xcf\xe8\xf1\xfc\xec\xe0"};
}

void FileListingTest::subdirectories() {
    QFETCH(QList<QByteArray>, entries);
    QFETCH(QList<QByteArray>, listed);
    ScratchTree tree;
    tree.build(entries);
    QCOMPARE(ListSubdirectories(tree.root()), listed);
}

// A missing path and a path that is a file must give the same error code, although only the second
// exists.
void FileListingTest::unlistableDirectory_data() {
    QTest::addColumn<QByteArray>("given");
    QTest::newRow("vanished") << QByteArray("gone");
    QTest::newRow("a file") << QByteArray("a.txt");
}

void FileListingTest::unlistableDirectory() {
    QFETCH(QByteArray, given);
    ScratchTree tree;
    tree.build({"f:a.txt"});
    try {
        ListMatchingFiles(tree.path(given), FileMask("*.txt"));
        // Reached only when nothing was thrown. An exception of another type is not caught here
        // and fails the test too.
        QFAIL("no error raised");
    } catch (const kirlet::IoError& error) {
        QCOMPARE(error.code(), int{kirlet::kPathNotFound});
    }
}

void FileListingTest::unreadableDirectory_data() {
    QTest::addColumn<int>("mode");
    QTest::newRow("no rights") << 0;
    // Read permission alone gives out the names but does not let the entries be looked up, while
    // enter permission alone does the opposite. Both halves are needed, so either one missing
    // counts as access denied.
    QTest::newRow("read but not enter") << 0444;
    QTest::newRow("enter but not read") << 0111;
}

void FileListingTest::unreadableDirectory() {
    QFETCH(int, mode);
    // The superuser passes the permission bits, so the listing would succeed and the test would
    // fail for no fault of the code.
    if (!PermissionsApply()) {
        QSKIP("permission bits refuse nothing to root");
    }
    ScratchTree tree;
    const QByteArray locked = tree.addDirectory("locked");
    // The file has to be made before the chmod, since the locked directory would accept no new
    // entries.
    tree.addFile("locked/a.txt");
    QCOMPARE(::chmod(locked.constData(), static_cast<mode_t>(mode)), 0);
    // Declared after the tree, so it runs before the tree is destroyed, on a failed check as well.
    // The directory then has its rights back when it is to be removed.
    const auto unlock = qScopeGuard([&locked] { ::chmod(locked.constData(), 0755); });
    try {
        ListMatchingFiles(locked, FileMask("*.txt"));
        QFAIL("no error raised");
    } catch (const kirlet::IoError& error) {
        QCOMPARE(error.code(), int{kirlet::kAccessDenied});
    }
}

// No widget is used, so a main function without a GUI application is enough and the tests need no
// display.
QTEST_GUILESS_MAIN(FileListingTest)
#include "file_listing_test.moc"
