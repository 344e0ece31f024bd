// The directory list: the tree it shows, its canonical directory, moving, refusals, and the file list
// that follows it.

#include "box_recorder.h"
#include "directory_list_box.h"
#include "file_list_box.h"
#include "list_item_delegate.h"
#include "list_texts.h"
#include "scratch_tree.h"

#include "kirlet/io_error.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace kirlet::controls;

namespace {

// A row that carries no level reads as 0, because an empty QVariant converts to 0, so it would
// look like the root row.
QList<int> Levels(const QListWidget& list) {
    QList<int> levels;
    for (int row = 0; row < list.count(); ++row) {
        levels.append(list.item(row)->data(kIndentLevelRole).toInt());
    }
    return levels;
}

// Takes an absolute path without a trailing slash: mid(1) drops the leading slash so that the
// split yields no empty first part. "/tmp/x" becomes "/", "tmp", "x", one row for each step of the
// path.
QStringList ChainTexts(const QByteArray& directory) {
    QStringList texts{"/"};
    for (const QByteArray& part : directory.mid(1).split('/')) {
        texts.append(QString::fromUtf8(part));
    }
    return texts;
}

// Takes the last match, because the path rows stand above the sub-directories: if a directory on
// the way to the scratch tree has the same name as the entry wanted, the lower row wins. Returns
// -1 when no row has the text.
int RowOf(const QListWidget& list, const QString& text) {
    const QList<QListWidgetItem*> found = list.findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? -1 : list.row(found.last());
}

// Pixels whose brightness differs so much between the pictures that an eye sees the change at once.
int StronglyChangedPixels(const QImage& before, const QImage& after) {
    // On the 0 to 255 scale of qGray. A difference of exactly 60 does not count yet, 61 does.
    constexpr int kVisibleStep = 60;
    int changed = 0;
    // Stops at the smaller height and width, so pixel() stays in range even if the two pictures
    // differ in size.
    for (int y = 0; y < std::min(before.height(), after.height()); ++y) {
        for (int x = 0; x < std::min(before.width(), after.width()); ++x) {
            changed += std::abs(qGray(before.pixel(x, y)) - qGray(after.pixel(x, y))) > kVisibleStep ? 1 : 0;
        }
    }
    return changed;
}

// A directory list with its file list, shown on screen.
struct Pane {
    Pane() {
        // The mask is set before the lists are joined, so the file list already filters when a
        // directory reaches it. Only the directory list is shown. The tests read the file list
        // through its items and never click on it.
        files.setMask("*.txt");
        directories.setFileList(&files);
        directories.resize(250, 300);
        directories.show();
    }
    DirectoryListBox directories;
    FileListBox files;
};

} // namespace

// Qt Test runs the private slots in the order of declaration. A slot whose name ends in _data is
// not a test itself: it fills the table for the slot of the same name, which then runs once per
// row.
class DirectoryListBoxTest : public QObject {
    Q_OBJECT

private slots:
    void bothListsStartInTheCurrentDirectory();
    void showsThePathThenTheSubdirectories();
    void directoryIsCanonical();
    void refusedChangeKeepsBothLists_data();
    void refusedChangeKeepsBothLists();
    void singleClickOnlyHighlights();
    void openingAnEntry_data();
    void openingAnEntry();
    void openingAVanishedEntryShowsTheErrorAndKeepsState();
    void subdirectoryThatIsNotUtf8CanBeOpened();
    void movingOnePaneLeavesTheOther();
    void focusShowsOnTheHighlightedDirectory();
};

// The process enters the tree through a link, yet both lists must report the real directory.
// Nothing calls setDirectory here, so the start directory has to come from the lists themselves.
// B.TXT must pass the mask "*.txt", so case does not matter to it.
void DirectoryListBoxTest::bothListsStartInTheCurrentDirectory() {
    ScratchTree tree;
    tree.build({"d:Real", "f:Real/a.txt", "f:Real/B.TXT", "f:Real/c.doc", "l:Real>link"});
    const CurrentDirectoryScope inTree(tree.path("link"));
    DirectoryListBox directories;
    FileListBox files;
    files.setMask("*.txt");
    directories.setFileList(&files);
    QCOMPARE(directories.directory(), tree.path("Real"));
    QCOMPARE(files.directory(), tree.path("Real"));
    QCOMPARE(ShownTexts(files), (QStringList{"a.txt", "B.TXT"}));
    QVERIFY(files.selectedItems().isEmpty());
    QCOMPARE(files.fileName(), QByteArray());
}

// The hidden directory and the plain file must stay out, while a link to a directory counts as a
// sub-directory.
void DirectoryListBoxTest::showsThePathThenTheSubdirectories() {
    ScratchTree tree;
    tree.build({"d:Письма", "d:Письма/b", "d:Письма/A", "d:Письма/.hidden", "d:elsewhere",
                "l:../elsewhere>Письма/linked", "f:Письма/x.txt"});
    Pane pane;
    pane.directories.setDirectory(tree.path("Письма"));
    const QStringList chain = ChainTexts(tree.path("Письма"));
    QCOMPARE(ShownTexts(pane.directories), chain + QStringList({"A", "b", "linked"}));
    // The path rows take levels 0 to depth - 1, and the sub-directories all share level depth.
    // With "/tmp/x/Письма" the chain has 4 rows, so the levels are 0, 1, 2, 3 and then 4, 4, 4,
    // and the current directory is row 3.
    const int depth = static_cast<int>(chain.size());
    QList<int> levels;
    for (int level = 0; level < depth; ++level) {
        levels.append(level);
    }
    levels << depth << depth << depth;
    QCOMPARE(Levels(pane.directories), levels);
    QCOMPARE(pane.directories.currentRow(), depth - 1);
    QVERIFY(pane.directories.item(depth - 1)->isSelected());
    QCOMPARE(pane.directories.visualItemRect(pane.directories.item(0)).height(), 16);
}

// Three spellings are resolved: a trailing slash, a link, and "..". The file list must receive the
// resolved path too, not the one passed in.
void DirectoryListBoxTest::directoryIsCanonical() {
    ScratchTree tree;
    tree.build({"d:Письма", "d:Письма/Old", "l:Письма/Old>old-letters"});
    Pane pane;
    pane.directories.setDirectory(tree.path("old-letters/"));
    QCOMPARE(pane.directories.directory(), tree.path("Письма/Old"));
    QCOMPARE(pane.files.directory(), tree.path("Письма/Old"));
    pane.directories.setDirectory(tree.path("Письма/Old/.."));
    QCOMPARE(pane.directories.directory(), tree.path("Письма"));
}

void DirectoryListBoxTest::refusedChangeKeepsBothLists_data() {
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("needsPermissions");
    // The braces give the value the exact type int, which the column declared above demands.
    QTest::newRow("vanished") << QByteArray("gone") << int{kirlet::kPathNotFound} << false;
    QTest::newRow("a file") << QByteArray("a.txt") << int{kirlet::kPathNotFound} << false;
    QTest::newRow("no permission to list") << QByteArray("locked") << int{kirlet::kAccessDenied} << true;
}

// setDirectory reports a refusal by throwing, and it must do so before it has altered anything:
// directory, rows, file selection and signal are all compared afterwards.
void DirectoryListBoxTest::refusedChangeKeepsBothLists() {
    QFETCH(QByteArray, target);
    QFETCH(int, code);
    QFETCH(bool, needsPermissions);
    if (needsPermissions && !PermissionsApply()) {
        QSKIP("permission bits refuse nothing to root");
    }
    ScratchTree tree;
    tree.build({"f:a.txt", "d:sub", "d:locked", "d:gone"});
    Pane pane;
    pane.directories.setDirectory(tree.root());
    // Removed only after the list has been filled, so its row is still shown. A refused change
    // that read the directory again would lose the row and fail the comparison with shownBefore.
    tree.remove("gone");
    ::chmod(tree.path("locked").constData(), 0);
    // Runs on every way out, including the early return of a failed check. Being declared after
    // tree, it is destroyed first, so the directory is open again before the tree goes.
    const auto unlock = qScopeGuard([&tree] { ::chmod(tree.path("locked").constData(), 0755); });
    const QStringList shownBefore = ShownTexts(pane.directories);
    // Selects a.txt, the only file the mask lets through. A reload of the file list would drop the
    // selection, and fileName() would no longer give its path.
    pane.files.selectItem(0);
    QSignalSpy changes(&pane.directories, &DirectoryListBox::directoryChanged);
    try {
        pane.directories.setDirectory(tree.path(target));
        QFAIL("no error raised");
    } catch (const kirlet::IoError& error) {
        QCOMPARE(error.code(), code);
    }
    QCOMPARE(pane.directories.directory(), tree.root());
    QCOMPARE(ShownTexts(pane.directories), shownBefore);
    QCOMPARE(pane.files.directory(), tree.root());
    QCOMPARE(pane.files.fileName(), tree.path("a.txt"));
    QCOMPARE(changes.count(), 0);
}

void DirectoryListBoxTest::singleClickOnlyHighlights() {
    ScratchTree tree;
    tree.build({"d:sub"});
    Pane pane;
    pane.directories.setDirectory(tree.root());
    // Waits until the window is on screen, so that the row rectangles used for the click belong to
    // a finished layout.
    QVERIFY(QTest::qWaitForWindowExposed(&pane.directories));
    const int row = RowOf(pane.directories, "sub");
    // Item views take mouse events on their viewport, and visualItemRect gives viewport
    // coordinates, so the click goes there and not to the list itself.
    QTest::mouseClick(pane.directories.viewport(), Qt::LeftButton, {},
                      pane.directories.visualItemRect(pane.directories.item(row)).center());
    QCOMPARE(pane.directories.currentRow(), row);
    QCOMPARE(pane.directories.directory(), tree.root());
}

void DirectoryListBoxTest::openingAnEntry_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("entry");
    // Relative to the scratch root. An empty value stands for the root itself and also makes the
    // test start one level down, in Sub.
    QTest::addColumn<QByteArray>("opened");
    QTest::newRow("double click on a sub-directory") << "double click"
                                                     << "Sub" << QByteArray("Sub");
    QTest::newRow("Enter on a sub-directory") << "Enter"
                                              << "Sub" << QByteArray("Sub");
    QTest::newRow("keypad Enter") << "keypad Enter"
                                  << "Sub" << QByteArray("Sub");
    QTest::newRow("double click on the parent") << "double click"
                                                << "Sub" << QByteArray("");
    // Deeper is highlighted first, a directory below the current one, to show that the key goes up
    // and does not open the highlighted row.
    QTest::newRow("Backspace: the parent, whatever is highlighted") << "Backspace"
                                                                    << "Deeper" << QByteArray("");
}

void DirectoryListBoxTest::openingAnEntry() {
    QFETCH(QString, how);
    QFETCH(QString, entry);
    QFETCH(QByteArray, opened);
    ScratchTree tree;
    tree.build({"d:Sub", "d:Sub/Deeper", "f:Sub/inside.txt", "f:outside.txt"});
    Pane pane;
    const bool towardsParent = opened.isEmpty();
    pane.directories.setDirectory(towardsParent ? tree.path("Sub") : tree.root());
    QVERIFY(QTest::qWaitForWindowExposed(&pane.directories));
    // The current row is the last one of the path, so the parent is the row just above: with "/",
    // "tmp", "x", "Sub", "Deeper" the current row is 3 and the parent row 2.
    const int row = towardsParent ? pane.directories.currentRow() - 1 : RowOf(pane.directories, entry);
    // Created after the starting directory is set, so it counts only the move under test.
    QSignalSpy changes(&pane.directories, &DirectoryListBox::directoryChanged);
    const QPoint point = pane.directories.visualItemRect(pane.directories.item(row)).center();
    if (how == "double click") {
        QTest::mouseDClick(pane.directories.viewport(), Qt::LeftButton, {}, point);
    } else if (how == "Backspace") {
        const QPoint highlighted =
            pane.directories.visualItemRect(pane.directories.item(RowOf(pane.directories, entry))).center();
        QTest::mouseClick(pane.directories.viewport(), Qt::LeftButton, {}, highlighted);
        QTest::keyClick(&pane.directories, Qt::Key_Backspace);
    } else {
        QTest::mouseClick(pane.directories.viewport(), Qt::LeftButton, {}, point);
        // The click has only highlighted the row. Checked here so that the move can be put down to
        // the key that follows.
        QCOMPARE(pane.directories.directory(), towardsParent ? tree.path("Sub") : tree.root());
        // Qt tells the two keys apart: Key_Return is the main one, Key_Enter with the keypad
        // modifier the one on the number pad.
        QTest::keyClick(&pane.directories, how == "Enter" ? Qt::Key_Return : Qt::Key_Enter,
                        how == "Enter" ? Qt::NoModifier : Qt::KeypadModifier);
    }
    const QByteArray expected = tree.path(opened);
    QCOMPARE(pane.directories.directory(), expected);
    QCOMPARE(pane.files.directory(), expected);
    // The two directories hold one differently named file each, so the text proves that the file
    // list has read the new directory.
    QCOMPARE(ShownTexts(pane.files), QStringList{towardsParent ? "outside.txt" : "inside.txt"});
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.first().first().toByteArray(), expected);
}

// Unlike a direct call of setDirectory, which throws, a failure after a double click ends in an
// error box, since no caller is there to catch it. The directory goes after the list was filled,
// so its row can still be clicked.
void DirectoryListBoxTest::openingAVanishedEntryShowsTheErrorAndKeepsState() {
    ScratchTree tree;
    tree.build({"d:sub", "d:other"});
    Pane pane;
    pane.directories.setDirectory(tree.root());
    QVERIFY(QTest::qWaitForWindowExposed(&pane.directories));
    tree.remove("sub");
    const BoxRecorder boxes;
    const int row = RowOf(pane.directories, "sub");
    QTest::mouseDClick(pane.directories.viewport(), Qt::LeftButton, {},
                       pane.directories.visualItemRect(pane.directories.item(row)).center());
    QCOMPARE(boxes.requests().size(), 1);
    QCOMPARE(boxes.requests().first().kind, BoxKind::ErrorDisplay);
    QCOMPARE(boxes.requests().first().text, QStringLiteral("Invalid filename."));
    QCOMPARE(pane.directories.directory(), tree.root());
    QVERIFY(pane.directories.currentItem());
    // The click landed on "sub", but the highlight must be back on the current directory. Its row
    // shows the last part of the path: for "/tmp/x" the last slash is at 4, and mid(5) gives "x".
    QCOMPARE(pane.directories.currentItem()->text(),
             QString::fromUtf8(tree.root().mid(tree.root().lastIndexOf('/') + 1)));
}

// The texts are decoded for display only. Paths and itemName keep the raw bytes, which is why both
// forms are compared: opening by the shown text would look for a name that does not exist on disk.
void DirectoryListBoxTest::subdirectoryThatIsNotUtf8CanBeOpened() {
    const QByteArray name("\xcf\xe8\xf1\xfc\xec\xe0"); // "Письма" in Windows-1251
    ScratchTree tree;
    tree.addDirectory(name);
    tree.addFile(name + "/\x8f\xe0\xa8.TXT");
    Pane pane;
    pane.directories.setDirectory(tree.root());
    QVERIFY(QTest::qWaitForWindowExposed(&pane.directories));
    // Sub-directories follow the path rows, and this tree has just one, so it is the last row.
    QListWidgetItem* entry = pane.directories.item(pane.directories.count() - 1);
    QCOMPARE(entry->text(), QStringLiteral("Письма"));
    QTest::mouseDClick(pane.directories.viewport(), Qt::LeftButton, {},
                       pane.directories.visualItemRect(entry).center());
    QCOMPARE(pane.directories.directory(), tree.path(name));
    QCOMPARE(pane.files.count(), 1);
    QCOMPARE(pane.files.itemName(0), QByteArray("\x8f\xe0\xa8.TXT"));
    QCOMPARE(ShownTexts(pane.files), QStringList{"При.TXT"});
}

// The lists never change the process's current directory, so one pane cannot move the other.
void DirectoryListBoxTest::movingOnePaneLeavesTheOther() {
    ScratchTree tree;
    tree.build({"d:left", "d:right", "f:right/r.txt", "f:a.txt"});
    const CurrentDirectoryScope inTree(tree.root());
    Pane source;
    Pane destination;
    // A relative name is resolved against the process's current directory, here the scratch root.
    source.directories.setDirectory("right");
    QCOMPARE(source.directories.directory(), tree.path("right"));
    QCOMPARE(destination.directories.directory(), tree.root());
    QCOMPARE(ShownTexts(destination.files), QStringList{"a.txt"});
    // Had the first move changed the process's directory, "left" would now be looked for inside
    // "right" and not be found.
    destination.directories.setDirectory("left");
    QCOMPARE(destination.directories.directory(), tree.path("left"));
    QCOMPARE(source.directories.directory(), tree.path("right"));
}

// The current directory is always highlighted, so the focus must show on the highlight itself.
void DirectoryListBoxTest::focusShowsOnTheHighlightedDirectory() {
    ScratchTree tree;
    tree.build({"d:sub"});
    QWidget window;
    auto* list = new DirectoryListBox(&window);
    auto* other = new QLineEdit(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(list);
    layout->addWidget(other);
    list->setDirectory(tree.root());
    window.show();
    // A widget gets the keyboard focus only in an active window, so being exposed is not enough
    // here.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Measured once, so that all pictures cover the same pixels.
    const QRect highlighted = list->visualItemRect(list->currentItem());
    const auto rowPicture = [&] { return list->viewport()->grab(highlighted).toImage(); };
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    const QImage withoutFocus = rowPicture();
    list->setFocus();
    QTRY_VERIFY(list->hasFocus());
    // Asks for strong changes on at least half as many pixels as the row is wide: 100 for a row of
    // 200. A line drawn along one edge is enough, a faint change of shade is not.
    QVERIFY2(StronglyChangedPixels(withoutFocus, rowPicture()) >= highlighted.width() / 2,
             "the focus does not stand out on the highlight");
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    // The picture must return to exactly what it was, so no trace of the focus stays behind.
    QCOMPARE(rowPicture(), withoutFocus);
}

QTEST_MAIN(DirectoryListBoxTest)
#include "directory_list_box_test.moc"
