// The file list as the window uses it: listing, selection, file names as bytes, and its menu.

#include "file_list_box.h"
#include "list_texts.h"
#include "scratch_tree.h"

#include "kirlet/io_error.h"

#include <QDialog>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

using namespace kirlet::controls;

namespace {

// Returns whole rows as a list, so a comparison also catches an extra row left selected. The order
// is that of selectedItems(); the tests here expect one row at most, so it does not matter to
// them.
QList<int> SelectedRows(const QListWidget& list) {
    QList<int> rows;
    for (const QListWidgetItem* selected : list.selectedItems()) {
        rows.append(list.row(selected));
    }
    return rows;
}

// A list shown on screen in a small window, filled from a scratch directory.
struct ShownList {
    // The height decides whether the names overflow the window: with rows of 16 pixels, 120 pixels
    // hold no more than seven, so 30 files need the scroll bar and three do not.
    explicit ShownList(const ScratchTree& tree, int height = 120) {
        list.setMask("*.txt");
        list.setDirectory(tree.root());
        list.resize(160, height);
        list.setPopupMenu(&menu);
        menu.addAction(QStringLiteral("View"));
        list.show();
    }
    // A failed check returns from the test at once, possibly with the menu still open. Hiding it
    // here keeps an open popup from taking the mouse and keys of the tests that follow; some tests
    // also rely on this instead of hiding the menu themselves.
    ~ShownList() { menu.hide(); }

    FileListBox list;
    QMenu menu;
};

// Numbers are padded to two digits so that name order is number order: 5 gives "file05.txt", and
// row 35 is file35.txt. Without the zero, file10 would sort before file2. This holds for counts up
// to 100.
QList<QByteArray> ManyFiles(int count) {
    QList<QByteArray> entries;
    for (int number = 0; number < count; ++number) {
        entries.append("f:file" + QByteArray::number(number).rightJustified(2, '0') + ".txt");
    }
    return entries;
}

} // namespace

// Qt Test runs each private slot as a test, once per row of the slot with the same name and
// "_data" when there is one. The class holds no state: each test builds its own tree and list, so
// one can be run alone.
class FileListBoxTest : public QObject {
    Q_OBJECT

private slots:
    void startsInTheCurrentDirectoryWithNothingSelected();
    void showsBareNamesOfMatchingFiles();
    void nameThatIsNotUtf8RoundTrips();
    void fileNameIsEmptyWithoutSelection();
    void selectItemHighlightsAndScrollsWithoutSignals();
    void selectItemOutsideTheListClearsTheSelection();
    void rereadShowsNewFilesAndClearsTheSelection();
    void rereadOfAVanishedDirectoryShowsNothing();
    void refusedDirectoryKeepsTheList();
    void rowsAre16PixelsHigh();
    void rightButtonOpensTheMenuWithoutSelecting_data();
    void rightButtonOpensTheMenuWithoutSelecting();
    void rightButtonOpensTheMenuOnAnEmptyList();
    void keysOpenTheMenuBelowTheCurrentName_data();
    void keysOpenTheMenuBelowTheCurrentName();
    void keysOpenTheMenuOfAnEmptyList();
    void contextMenuEventsOpenNoMenu_data();
    void contextMenuEventsOpenNoMenu();
    void enterIsSignalledAndGoesNoFurther();
    void firstDownSelectsTheFirstFile_data();
    void firstDownSelectsTheFirstFile();
    void doubleClickSelectsAndSignals();
    void lockedSelectionMovesOnlyByTheProgram();
};

void FileListBoxTest::startsInTheCurrentDirectoryWithNothingSelected() {
    ScratchTree tree;
    tree.build({"f:b.txt", "f:a.txt", "f:notes.doc"});
    // Must come before the list is made: the list takes its directory from the process at
    // construction, and this test never calls setDirectory.
    const CurrentDirectoryScope inTree(tree.root());
    FileListBox list;
    QCOMPARE(list.directory(), tree.root());
    list.setMask("*.txt");
    // The files were created as b, then a, so the expected order shows sorting and not the order
    // of creation.
    QCOMPARE(ShownTexts(list), (QStringList{"a.txt", "b.txt"}));
    QVERIFY(list.selectedItems().isEmpty());
    QCOMPARE(list.fileName(), QByteArray());
}

void FileListBoxTest::showsBareNamesOfMatchingFiles() {
    ScratchTree tree;
    // Three of the five entries must drop out, each for its own reason: a hidden name, a directory
    // whose name fits the mask, and another extension. The upper-case name stays, since the mask
    // ignores case.
    tree.build({"f:LETTER.TXT", "f:Письмо.txt", "f:.hidden.txt", "d:folder.txt", "f:readme.md"});
    FileListBox list;
    list.setMask("*.txt");
    list.setDirectory(tree.root());
    QCOMPARE(ShownTexts(list), (QStringList{"LETTER.TXT", "Письмо.txt"}));
    QCOMPARE(list.itemName(1), QByteArray("Письмо.txt"));
    // Two names are listed, in rows 0 and 1, so row 2 is the first one past the end and gives an
    // empty name instead of failing.
    QCOMPARE(list.itemName(2), QByteArray());
}

void FileListBoxTest::nameThatIsNotUtf8RoundTrips() {
    // The first byte cannot start a UTF-8 character, so decoding as UTF-8 would lose the name. The
    // dot also ends the last hex escape; a digit or a letter from A to F there would be read as
    // part of it.
    const QByteArray name("\x8f\xe0\xa8.TXT");
    ScratchTree tree;
    tree.addFile(name, "DOS text\r\n");
    FileListBox list;
    list.setMask("*.txt");
    list.setDirectory(tree.root());
    QCOMPARE(ShownTexts(list), QStringList{"При.TXT"}); // CP866, as DOS wrote it
    list.selectItem(0);
    // The path must carry the bytes found on disk. Encoding the shown text again as UTF-8 would
    // give different bytes and name no existing file.
    QCOMPARE(list.fileName(), tree.root() + '/' + name);
    // Opening the file proves the point to the system itself: with altered bytes, open would
    // return -1.
    const int fd = ::open(list.fileName().constData(), O_RDONLY);
    QVERIFY(fd >= 0);
    char content[8] = {};
    // The file holds ten bytes; the first eight are the text and the line end stays unread. The
    // buffer has no terminating zero, hence the explicit length in the comparison below.
    QCOMPARE(::read(fd, content, sizeof content), qsizetype{8});
    ::close(fd);
    QCOMPARE(QByteArray(content, 8), QByteArray("DOS text"));
}

void FileListBoxTest::fileNameIsEmptyWithoutSelection() {
    ScratchTree tree;
    tree.build({"f:a.txt"});
    FileListBox list;
    list.setDirectory(tree.root());
    // Qt keeps the current row and the selection apart, and NoUpdate moves the first without
    // touching the second. fileName must follow the selection, or a file nobody highlighted would
    // be taken as chosen.
    list.setCurrentRow(0, QItemSelectionModel::NoUpdate); // current but not selected
    QCOMPARE(list.fileName(), QByteArray());
    list.selectItem(0);
    QCOMPARE(list.fileName(), tree.path("a.txt"));
}

void FileListBoxTest::selectItemHighlightsAndScrollsWithoutSignals() {
    ScratchTree tree;
    tree.build(ManyFiles(40));
    // At 80 pixels no more than five rows fit, so row 35 starts far out of view and the list has
    // to scroll to show it.
    ShownList shown(tree, 80);
    QVERIFY(QTest::qWaitForWindowExposed(&shown.list));
    // The spies are attached after the list is filled, so they count what selectItem emits and
    // nothing from the listing.
    QSignalSpy selectionChanges(&shown.list, &QListWidget::itemSelectionChanged);
    QSignalSpy rowChanges(&shown.list, &QListWidget::currentRowChanged);
    shown.list.selectItem(35);
    QCOMPARE(SelectedRows(shown.list), QList<int>{35});
    QCOMPARE(shown.list.fileName(), tree.path("file35.txt"));
    // The whole rectangle of the row must lie inside the viewport; a row cut off at the edge would
    // fail.
    QVERIFY(shown.list.viewport()->rect().contains(shown.list.visualItemRect(shown.list.item(35))));
    // Code listening to these signals hears nothing of a selection made through selectItem, so a
    // caller that needs a reaction must start it itself.
    QCOMPARE(selectionChanges.count(), 0);
    QCOMPARE(rowChanges.count(), 0);
}

void FileListBoxTest::selectItemOutsideTheListClearsTheSelection() {
    ScratchTree tree;
    tree.build({"f:a.txt", "f:b.txt"});
    FileListBox list;
    list.setDirectory(tree.root());
    list.selectItem(1);
    // The rows are 0 and 1, so 2 is just past the end. It must clear the earlier selection,
    // neither keeping row 1 nor settling on the nearest valid row.
    list.selectItem(2);
    QVERIFY(list.selectedItems().isEmpty());
    QCOMPARE(list.fileName(), QByteArray());
}

void FileListBoxTest::rereadShowsNewFilesAndClearsTheSelection() {
    ScratchTree tree;
    tree.build({"f:b.txt"});
    FileListBox list;
    list.setMask("*.txt");
    list.setDirectory(tree.root());
    list.selectItem(0);
    // The new name sorts before the selected one, so row 0 becomes a different file. A selection
    // kept by row number would slip from b.txt to a.txt unnoticed; reread clears it instead.
    tree.addFile("a.txt");
    list.reread();
    QCOMPARE(ShownTexts(list), (QStringList{"a.txt", "b.txt"}));
    QVERIFY(list.selectedItems().isEmpty());
}

void FileListBoxTest::rereadOfAVanishedDirectoryShowsNothing() {
    ScratchTree tree;
    tree.addDirectory("sub");
    tree.addFile("sub/a.txt");
    FileListBox list;
    list.setDirectory(tree.path("sub"));
    tree.remove("sub");
    // Unlike setDirectory, reread must not throw when the directory is gone: an exception here
    // would end the test as failed. The list just becomes empty.
    list.reread();
    QCOMPARE(list.count(), 0);
}

void FileListBoxTest::refusedDirectoryKeepsTheList() {
    ScratchTree tree;
    tree.build({"f:a.txt"});
    FileListBox list;
    list.setDirectory(tree.root());
    list.selectItem(0);
    // The refusal must come before anything is changed: the old directory, its names and the
    // selection all survive the exception, as the next two checks show.
    QVERIFY_THROWS_EXCEPTION(kirlet::IoError, list.setDirectory(tree.path("gone")));
    QCOMPARE(list.directory(), tree.root());
    QCOMPARE(list.fileName(), tree.path("a.txt"));
}

void FileListBoxTest::rowsAre16PixelsHigh() {
    ScratchTree tree;
    tree.build({"f:a.txt", "f:b.txt"});
    ShownList shown(tree);
    QVERIFY(QTest::qWaitForWindowExposed(&shown.list));
    QCOMPARE(shown.list.visualItemRect(shown.list.item(0)).height(), 16);
    // The second row starts exactly where the first ends, so there is no spacing between rows that
    // would add to the 16 pixels.
    QCOMPARE(shown.list.visualItemRect(shown.list.item(1)).top(),
             shown.list.visualItemRect(shown.list.item(0)).top() + 16);
}

// The press on a name goes to row 2, never to the row selected before. A selectedBefore of -1 is
// outside the list, so selectItem leaves nothing selected.
void FileListBoxTest::rightButtonOpensTheMenuWithoutSelecting_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("selectedBefore");
    QTest::newRow("on another name") << "item" << 0;
    QTest::newRow("on a name, none selected") << "item" << -1;
    QTest::newRow("on the border") << "border" << 0;
    QTest::newRow("on the scroll bar") << "scroll bar" << 0;
}

void FileListBoxTest::rightButtonOpensTheMenuWithoutSelecting() {
    QFETCH(QString, where);
    QFETCH(int, selectedBefore);
    ScratchTree tree;
    tree.build(ManyFiles(30));
    ShownList shown(tree);
    QVERIFY(QTest::qWaitForWindowExposed(&shown.list));
    shown.list.selectItem(selectedBefore);
    QWidget* target = shown.list.viewport();
    QPoint point = shown.list.visualItemRect(shown.list.item(2)).center();
    if (where == "border") {
        target = &shown.list;
        // Coordinates here are those of the list itself, whose column 0 belongs to the frame and
        // not to the viewport, so the press misses the names.
        point = QPoint(0, shown.list.height() / 2);
    } else if (where == "scroll bar") {
        target = shown.list.verticalScrollBar();
        // Guards the premise of this row: without enough files the bar would be hidden and the
        // press would prove nothing.
        QVERIFY(target->isVisible());
        point = target->rect().center();
    }
    QTest::mousePress(target, Qt::RightButton, {}, point);
    // Retries while events are processed, so the menu may open during the press or a little later.
    QTRY_VERIFY(shown.menu.isVisible());
    // The menu's corner must be at the pressed point. The point is relative to the widget that got
    // the press, so that same widget has to do the mapping.
    QCOMPARE(shown.menu.pos(), target->mapToGlobal(point));
    QTest::mouseRelease(target, Qt::RightButton, {}, point);
    shown.menu.hide();
    // Checked after both press and release, so neither half of the click may have moved or cleared
    // the selection.
    QCOMPARE(SelectedRows(shown.list), selectedBefore < 0 ? QList<int>{} : QList<int>{selectedBefore});
}

// With no files there is no item under the pointer; the menu must not depend on finding one.
void FileListBoxTest::rightButtonOpensTheMenuOnAnEmptyList() {
    ScratchTree tree;
    ShownList shown(tree);
    QVERIFY(QTest::qWaitForWindowExposed(&shown.list));
    QCOMPARE(shown.list.count(), 0);
    QTest::mousePress(shown.list.viewport(), Qt::RightButton, {}, QPoint(20, 20));
    QTRY_VERIFY(shown.menu.isVisible());
}

void FileListBoxTest::keysOpenTheMenuBelowTheCurrentName_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("menu key") << int{Qt::Key_Menu} << int{Qt::NoModifier};
    QTest::newRow("Shift+F10") << int{Qt::Key_F10} << int{Qt::ShiftModifier};
    // Key 0 stands for no key at all and makes the test send the event directly.
    QTest::newRow("a context-menu request from the keyboard") << 0 << 0;
}

void FileListBoxTest::keysOpenTheMenuBelowTheCurrentName() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    ScratchTree tree;
    tree.build({"f:a.txt", "f:b.txt", "f:c.txt"});
    ShownList shown(tree);
    QVERIFY(QTest::qWaitForWindowExposed(&shown.list));
    shown.list.selectItem(1);
    shown.list.setFocus();
    if (key != 0) {
        QTest::keyClick(&shown.list, static_cast<Qt::Key>(key), Qt::KeyboardModifiers(modifiers));
    } else {
        // The position (5, 5) lies in row 0, away from the expected place, so the test fails if
        // the menu opens where the event says and not below the current name.
        QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(5, 5),
                                  shown.list.mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(&shown.list, &request);
    }
    QTRY_VERIFY(shown.menu.isVisible());
    const QRect current = shown.list.visualItemRect(shown.list.item(1));
    // QRect's bottom is its last pixel line: row 1 of an unscrolled list covers 16 to 31, so the
    // menu's corner lands at height 31 of the viewport.
    QCOMPARE(shown.menu.pos(), shown.list.viewport()->mapToGlobal(current.bottomLeft()));
    shown.menu.hide();
    QCOMPARE(SelectedRows(shown.list), QList<int>{1});
}

void FileListBoxTest::keysOpenTheMenuOfAnEmptyList() {
    ScratchTree tree;
    ShownList shown(tree);
    QVERIFY(QTest::qWaitForWindowExposed(&shown.list));
    shown.list.setFocus();
    QTest::keyClick(&shown.list, Qt::Key_Menu);
    QTRY_VERIFY(shown.menu.isVisible());
    // Without a current name there is no rectangle to open below, so the menu goes to the
    // viewport's top left corner.
    QCOMPARE(shown.menu.pos(), shown.list.viewport()->mapToGlobal(QPoint(0, 0)));
}

// On a real display a right press is followed by a context-menu event; a scroll bar would answer it
// with a menu of its own over ours.
void FileListBoxTest::contextMenuEventsOpenNoMenu_data() {
    QTest::addColumn<QString>("part");
    QTest::newRow("names") << "viewport";
    QTest::newRow("border") << "list";
    QTest::newRow("vertical scroll bar") << "vertical scroll bar";
}

void FileListBoxTest::contextMenuEventsOpenNoMenu() {
    QFETCH(QString, part);
    ScratchTree tree;
    tree.build(ManyFiles(30));
    ShownList shown(tree);
    QVERIFY(QTest::qWaitForWindowExposed(&shown.list));
    // The cast gives the branches a common type; a list pointer and a scroll bar pointer would not
    // convert to each other.
    QWidget* target = part == "viewport" ? shown.list.viewport()
                      : part == "list"   ? static_cast<QWidget*>(&shown.list)
                                         : shown.list.verticalScrollBar();
    QWidget* openedMenu = nullptr;
    // Armed before the event is sent, because a scroll bar's own menu runs its own event loop and
    // sendEvent would not return until it closed. The timer fires inside that loop, notes the
    // popup and closes it, so a failure cannot hang.
    QTimer::singleShot(200, this, [&openedMenu] {
        openedMenu = QApplication::activePopupWidget();
        if (openedMenu) {
            openedMenu->close();
        }
    });
    const QPoint point = target->rect().center();
    QContextMenuEvent request(QContextMenuEvent::Mouse, point, target->mapToGlobal(point));
    QCoreApplication::sendEvent(target, &request);
    // Longer than the timer's 200 ms, so the popup has been looked for before the result is read.
    // It also keeps openedMenu, captured by reference, alive until the timer has fired.
    QTest::qWait(300);
    QCOMPARE(openedMenu, nullptr);
}

// Enter must not reach the window either, where it would press a default button.
void FileListBoxTest::enterIsSignalledAndGoesNoFurther() {
    ScratchTree tree;
    tree.build({"f:a.txt", "f:b.txt"});
    QDialog window;
    auto* list = new FileListBox(&window);
    auto* defaultButton = new QPushButton(QStringLiteral("Default"), &window);
    // A dialog presses its default button on an Enter that its focused child leaves unused, so a
    // click on this button reveals a key that got through.
    defaultButton->setDefault(true);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(list);
    layout->addWidget(defaultButton);
    list->setDirectory(tree.root());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    list->selectItem(1);
    list->setFocus();
    QSignalSpy returns(list, &FileListBox::returnPressed);
    QSignalSpy doubleClicks(list, &FileListBox::fileDoubleClicked);
    QSignalSpy presses(defaultButton, &QPushButton::clicked);
    QTest::keyClick(list, Qt::Key_Return);
    // The keypad's Enter has a key code of its own, so it needs its own check; together the two
    // keys must give two signals.
    QTest::keyClick(list, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(returns.count(), 2);
    QCOMPARE(doubleClicks.count(), 0);
    QCOMPARE(presses.count(), 0);
    QVERIFY(window.isVisible());
    QCOMPARE(SelectedRows(*list), QList<int>{1});
}

void FileListBoxTest::doubleClickSelectsAndSignals() {
    ScratchTree tree;
    tree.build({"f:a.txt", "f:b.txt", "f:c.txt"});
    ShownList shown(tree);
    QVERIFY(QTest::qWaitForWindowExposed(&shown.list));
    shown.list.selectItem(0);
    QSignalSpy doubleClicks(&shown.list, &FileListBox::fileDoubleClicked);
    QByteArray nameAtSignal;
    // Records the name at the moment of the signal. Checking after the double click would also
    // pass if the selection moved too late for a receiver that calls fileName.
    connect(&shown.list, &FileListBox::fileDoubleClicked, this,
            [&] { nameAtSignal = shown.list.fileName(); });
    QTest::mouseDClick(shown.list.viewport(), Qt::LeftButton, {},
                       shown.list.visualItemRect(shown.list.item(2)).center());
    QCOMPARE(doubleClicks.count(), 1);
    QCOMPARE(nameAtSignal, tree.path("c.txt"));
    QVERIFY(!shown.menu.isVisible());
}

// While a conversion moves the selection from file to file, a click must not move it elsewhere.
void FileListBoxTest::lockedSelectionMovesOnlyByTheProgram() {
    ScratchTree tree;
    tree.build({"f:a.txt", "f:b.txt", "f:c.txt"});
    ShownList shown(tree);
    QVERIFY(QTest::qWaitForWindowExposed(&shown.list));
    shown.list.selectItem(0);
    // The lock must hold against both ways a user moves the selection: the click aims at row 2,
    // and Down would otherwise go to row 1.
    shown.list.setSelectionLocked(true);
    shown.list.setFocus();
    QTest::mouseClick(shown.list.viewport(), Qt::LeftButton, {},
                      shown.list.visualItemRect(shown.list.item(2)).center());
    QTest::keyClick(&shown.list, Qt::Key_Down);
    QCOMPARE(SelectedRows(shown.list), QList<int>{0});
    shown.list.selectItem(1);
    QCOMPARE(SelectedRows(shown.list), QList<int>{1});
    // The name asked for by row and the name of the selection must agree, including their
    // directory part.
    QCOMPARE(shown.list.fileNameOf(1), shown.list.fileName());
    // Repeats the same click on row 2, which now works: the lock has to be fully undone.
    shown.list.setSelectionLocked(false);
    QTest::mouseClick(shown.list.viewport(), Qt::LeftButton, {},
                      shown.list.visualItemRect(shown.list.item(2)).center());
    QCOMPARE(SelectedRows(shown.list), QList<int>{2});
}

void FileListBoxTest::firstDownSelectsTheFirstFile_data() {
    QTest::addColumn<int>("reason");
    QTest::newRow("by Tab") << int(Qt::TabFocusReason);
    QTest::newRow("by Shift+Tab") << int(Qt::BacktabFocusReason);
    QTest::newRow("given by the program") << int(Qt::OtherFocusReason);
}

// The list takes the focus with nothing selected: the first Down selects the first name, not the
// second; once a name is selected, the keys move on from it.
void FileListBoxTest::firstDownSelectsTheFirstFile() {
    QFETCH(int, reason);
    ScratchTree tree;
    tree.build({"f:a.txt", "f:b.txt", "f:c.txt"});
    ShownList shown(tree);
    // Waits for an active window, not just a visible one, since a widget gets the keyboard focus
    // only in an active window.
    QVERIFY(QTest::qWaitForWindowActive(&shown.list));
    QVERIFY(shown.list.selectedItems().isEmpty());
    // Showing the window may already have given the list the focus, and setFocus would then send
    // no new focus event. Dropping it first makes the chosen reason count.
    shown.list.clearFocus();
    shown.list.setFocus(static_cast<Qt::FocusReason>(reason));
    // An item view may make its first row current on taking the focus without selecting it. A Down
    // counted from there would select row 1 and skip the first file.
    QTest::keyClick(&shown.list, Qt::Key_Down);
    QCOMPARE(SelectedRows(shown.list), QList<int>{0});
    QCOMPARE(shown.list.fileName(), tree.root() + "/a.txt");
    QTest::keyClick(&shown.list, Qt::Key_Down);
    QCOMPARE(SelectedRows(shown.list), QList<int>{1});
    // Away and back: the selection stays where it was.
    shown.list.clearFocus();
    shown.list.setFocus(static_cast<Qt::FocusReason>(reason));
    QTest::keyClick(&shown.list, Qt::Key_Down);
    QCOMPARE(SelectedRows(shown.list), QList<int>{2});
}

// Widgets need the QApplication that this main function creates. The moc file is included below
// because the class with Q_OBJECT is declared in a source file, not in a header.
QTEST_MAIN(FileListBoxTest)
#include "file_list_box_test.moc"
