// The main window as a user meets it: its panes and texts, where it asks to be, its keyboard, its
// menus and what they offer, and the setting it keeps.
#include "about_box.h"
#include "kirlet/code_table.h"
#include "message_boxes.h"
#include "tform1.h"
#include "ui_tform1.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using kirlet::controls::BoxRequest;

namespace {

// Names that are not UTF-8, as DOS programs wrote them: "При.txt" in CP866, "Письмо.txt" in
// Windows-1251.
const QByteArray kCp866Name = QByteArray::fromHex("8fe0a82e747874");
const QByteArray kWindows1251Name = QByteArray::fromHex("cfe8f1fcecee2e747874");

// Direct children only, so that the geometries returned share one coordinate system, that of the
// parent. The empty name matches children of any name.
QList<QWidget*> ChildWidgets(const QWidget* parent) {
    return parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
}

// Measures the advance of the text in pixels at the given font; a text exactly as wide as its room
// still fits.
bool TextFits(const QFontMetrics& metrics, const QString& text, int width) {
    return metrics.horizontalAdvance(text) <= width;
}

} // namespace

// Tests TForm1 by building a fresh window in each test and looking at its controls through ui().
// All tests share the temporary directory start_, which initTestCase fills and makes the current
// directory, because a window with no kept setting opens there. Message boxes are caught by an
// interceptor and gathered in boxes_. init empties boxes_ and the stored settings before each
// test, so a test that needs kept settings must make them itself, with one window after another.
class TForm1Test : public QObject {
    Q_OBJECT

private slots:
    // First: nothing in this process has built the code table before.
    void creationBuildsTheCodeTable();

    void initTestCase();
    void init();
    void cleanupTestCase();

    void panesSitSideBySideBetweenToolbarAndStatusLine();
    void controlsStayInsideTheirParentsWithoutOverlapping();
    void textsAreExact_data();
    void textsAreExact();
    void textsShowWhole();
    void windowHasFixedSizeAndNoMaximizeButton();
    void windowAsksForItsDesignedPosition();
    void bothPanesStartInTheCurrentDirectoryWithNothingSelected();
    void namesThatAreNotUtf8ReadAsCyrillic();
    void movingOnePaneLeavesTheOther();
    void popupMenusHoldTheirItems();
    void separatorsAreLinesOnly();
    void fileCommandsNeedASelectedFile();
    void tabOrderRunsThroughBothPanesAndTheToolbar();
    void menuKeysOpenThePopupOfTheFocusedList_data();
    void menuKeysOpenThePopupOfTheFocusedList();
    void shortcutsStartTheToolbarCommands();
    void listsHaveItemsSixteenPixelsHigh();
    void utf8OutputIsOffUntilChosenAndThenKept();
    void nextStartIsInTheDirectoriesOfTheLastRun();
    void keptDirectoryThatIsGoneIsNotWhereItStarts();
    void focusShowsFromTheStart();
    void f5RereadsBothPanes();

private:
    // Holds four text files, one picture and the empty directory "sub". Tests count on exactly
    // these, so one that writes files should use a directory of its own.
    QTemporaryDir start_;
    QString previousDirectory_;
    // Requests caught by the interceptor since the last init, oldest first; last() is therefore
    // the outcome of the latest command.
    QList<BoxRequest> boxes_;
};

// CodeTable is shared by the whole process, so this must stay ahead of the other tests that make a
// window. Qt Test runs initTestCase and init before it in spite of the order of declaration, and
// neither of them makes one.
void TForm1Test::creationBuildsTheCodeTable() {
    // Without this check the second one would also pass if the table had been filled before the
    // window existed.
    QVERIFY2(kirlet::CodeTable != kirlet::Wp42Letters(), "the table was built before any window was made");
    TForm1 form;
    QVERIFY(kirlet::CodeTable == kirlet::Wp42Letters());
}

// Prepares what all tests share. A failed QVERIFY here makes Qt Test skip the tests, which would
// be meaningless without the files and the current directory.
void TForm1Test::initTestCase() {
    QVERIFY(start_.isValid());
    // Created by their bytes: a QString cannot carry names that are not UTF-8.
    for (const QByteArray& name : {QByteArray("letter.txt"), QByteArray("NOTES.TXT"),
                                   QByteArray("picture.png"), kCp866Name, kWindows1251Name}) {
        const int fd =
            ::open((QFile::encodeName(start_.path()) + '/' + name).constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    QVERIFY(QDir(start_.path()).mkdir(QStringLiteral("sub")));
    // Must be read before setCurrent replaces it; cleanupTestCase goes back to it.
    previousDirectory_ = QDir::currentPath();
    QVERIFY(QDir::setCurrent(start_.path()));
    // Records each box, so that tests can compare its text without anybody there to answer it. The
    // lambda holds this object's pointer, so cleanupTestCase has to take it out before the object
    // goes.
    kirlet::controls::SetBoxInterceptor([this](const BoxRequest& box) {
        boxes_.append(box);
        return true;
    });
}

// Kept directories or a kept UTF-8 choice from one test would change where and how the next test's
// window starts, so both the boxes and the settings are emptied each time.
void TForm1Test::init() {
    boxes_.clear();
    QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("kirlet"),
              QStringLiteral("kirlet"))
        .clear();
}

// Leaves the temporary directory before start_ is destroyed and removes it; otherwise the process
// would be left standing in a directory that no longer exists.
void TForm1Test::cleanupTestCase() {
    kirlet::controls::SetBoxInterceptor({});
    QDir::setCurrent(previousDirectory_);
}

// QRect's bottom() and right() name the last pixel inside, not the first one outside: a widget at
// top 0 and 30 high has bottom 29, and its neighbour starts at 30. Hence the + 1 and - 1 wherever
// two parts must touch without a gap or an overlap.
void TForm1Test::panesSitSideBySideBetweenToolbarAndStatusLine() {
    TForm1 form;
    Ui::TForm1& ui = form.ui();
    QCOMPARE(ui.Panel2->geometry().top(), 0);
    QCOMPARE(ui.Panel1->geometry().bottom(), form.rect().bottom());
    for (QGroupBox* pane : {ui.GroupBox1, ui.GroupBox2}) {
        QCOMPARE(pane->geometry().top(), ui.Panel2->geometry().bottom() + 1);
        QCOMPARE(pane->geometry().bottom(), ui.Panel1->geometry().top() - 1);
    }
    QCOMPARE(ui.GroupBox1->geometry().left(), 0);
    QCOMPARE(ui.GroupBox2->geometry().left(), ui.GroupBox1->geometry().right() + 1);
    QCOMPARE(ui.GroupBox2->geometry().right(), form.rect().right());
    // Each pane reads from the top: the volume, the directories, the files.
    for (const auto& chain :
         {std::array<QWidget*, 3>{ui.DriveComboBox1, ui.DirectoryListBox1, ui.FileListBox1},
          std::array<QWidget*, 3>{ui.DriveComboBox2, ui.DirectoryListBox2, ui.FileListBox2}}) {
        QVERIFY(chain[0]->geometry().bottom() < chain[1]->geometry().top());
        QVERIFY(chain[1]->geometry().bottom() < chain[2]->geometry().top());
    }
    // The whole-directory button above the source pane, About at the right end.
    QVERIFY(ui.SpeedButton1->geometry().right() < ui.GroupBox1->geometry().right());
    QVERIFY(ui.SpeedButton2->geometry().left() > ui.GroupBox2->geometry().left());
    QVERIFY(ui.Label2->geometry().right() < ui.Label1->geometry().left());
}

// Walks the widget tree level by level from the form, with parents as the queue. Every named child
// must lie within its parent and clear of its named siblings.
void TForm1Test::controlsStayInsideTheirParentsWithoutOverlapping() {
    TForm1 form;
    QList<QWidget*> parents{&form};
    while (!parents.isEmpty()) {
        const QWidget* parent = parents.takeFirst();
        const QList<QWidget*> children = ChildWidgets(parent);
        for (qsizetype i = 0; i < children.size(); ++i) {
            const QWidget* child = children[i];
            // Menus and dialogs are windows with positions on the screen, not in the parent, so
            // they cannot be compared here. Unnamed children and those starting with "qt_" are
            // internal parts of Qt's own widgets.
            if (child->isWindow() || child->objectName().isEmpty() ||
                child->objectName().startsWith(u"qt_")) {
                continue;
            }
            QVERIFY2(parent->rect().contains(child->geometry()), qPrintable(child->objectName()));
            // Starting after i compares each pair of siblings once and never a widget with itself.
            for (qsizetype j = i + 1; j < children.size(); ++j) {
                const QWidget* other = children[j];
                if (other->isWindow() || other->objectName().isEmpty() ||
                    other->objectName().startsWith(u"qt_")) {
                    continue;
                }
                QVERIFY2(!child->geometry().intersects(other->geometry()),
                         qPrintable(child->objectName() + u'/' + other->objectName()));
            }
            // Only containers are searched further. Lists and labels are frames too, so they are
            // queued as well, but the skipping above passes over the inner parts that Qt names
            // with "qt_".
            if (qobject_cast<const QGroupBox*>(child) || qobject_cast<const QFrame*>(child)) {
                parents.append(const_cast<QWidget*>(child));
            }
        }
    }
}

// The name column is the object name of a control, except in the first row, where "TForm1" stands
// for the window and its title.
void TForm1Test::textsAreExact_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("caption") << "TForm1" << QStringLiteral("Кирлет  ТЕКСТОВЫХ  файлов (WP 4.2 -> Windows)");
    QTest::newRow("Label1") << "Label1" << QStringLiteral("Правая кнопка на списке файлов - меню");
    QTest::newRow("Label2") << "Label2" << QStringLiteral("Привет");
    QTest::newRow("GroupBox1") << "GroupBox1" << QStringLiteral("Откуда взять : ");
    QTest::newRow("GroupBox2") << "GroupBox2" << QStringLiteral("Куда направить : ");
    QTest::newRow("SpeedButton1") << "SpeedButton1" << QStringLiteral("Перекодировать ВЕСЬ каталог");
    QTest::newRow("SpeedButton2") << "SpeedButton2" << QString();
    QTest::newRow("N1") << "N1" << QStringLiteral("Перекодировать файл");
    QTest::newRow("N3") << "N3" << QStringLiteral("Посмотреть содержание файла");
    QTest::newRow("N4") << "N4" << QStringLiteral("Посмотреть содержание файла");
    QTest::newRow("N6") << "N6" << QStringLiteral("Писать в UTF-8");
    QTest::newRow("N7") << "N7" << QStringLiteral("Просмотр");
    QTest::newRow("N8") << "N8" << QStringLiteral("Просмотр");
}

void TForm1Test::textsAreExact() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    TForm1 form;
    // findChild looks only below the form, so the form itself has to be picked out by hand.
    QObject* control = name == QLatin1String("TForm1") ? &form : form.findChild<QObject*>(name);
    QVERIFY2(control != nullptr, qPrintable(name));
    QString shown;
    // Each kind of control keeps its text under a different property, so the type decides which
    // one is read. A new kind of control in the table needs its own branch, or shown stays empty.
    if (auto* window = qobject_cast<TForm1*>(control)) {
        shown = window->windowTitle();
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        shown = label->text();
    } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
        shown = group->title();
    } else if (auto* button = qobject_cast<QToolButton*>(control)) {
        shown = button->text();
    } else if (auto* action = qobject_cast<QAction*>(control)) {
        shown = action->text();
    }
    QCOMPARE(shown, text);
}

// Nothing of the window's texts is cut off at its font.
void TForm1Test::textsShowWhole() {
    TForm1 form;
    Ui::TForm1& ui = form.ui();
    for (const QLabel* label : {ui.Label1, ui.Label2}) {
        QVERIFY2(TextFits(label->fontMetrics(), label->text(), label->contentsRect().width()),
                 qPrintable(label->text()));
    }
    // QGroupBox does not tell how much room its title gets, so the style is asked for the label's
    // rectangle with the same font and title.
    for (QGroupBox* group : {ui.GroupBox1, ui.GroupBox2}) {
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.subControls = QStyle::SC_GroupBoxLabel;
        const QRect label =
            group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
        // The titles end in a space, which may be cut off without anyone seeing it, so only the
        // trimmed text has to fit.
        QVERIFY2(TextFits(group->fontMetrics(), group->title().trimmed(), label.width()),
                 qPrintable(group->title()));
    }
    // The size hint covers the picture and the text together, so a button at least that wide shows
    // both.
    QVERIFY(ui.SpeedButton1->sizeHint().width() <= ui.SpeedButton1->width());
}

void TForm1Test::windowHasFixedSizeAndNoMaximizeButton() {
    TForm1 form;
    QCOMPARE(form.size(), QSize(525, 418));
    // Equal smallest and largest sizes are what keep the user from resizing the window.
    QCOMPARE(form.minimumSize(), form.maximumSize());
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
}

// The screen of this platform has room, so the window asks for the place it was designed for; a
// position that was asked for is one the window manager is told about.
void TForm1Test::windowAsksForItsDesignedPosition() {
    // A precondition rather than a result: the rectangle is the 525x418 window at its place with
    // 35 pixels to spare on the right and 62 below for the frame. On a smaller screen the check of
    // the position would mean nothing.
    QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(QRect(207, 101, 560, 480)));
    TForm1 form;
    QVERIFY(form.testAttribute(Qt::WA_Moved));
    QCOMPARE(form.pos(), QPoint(207, 101));
}

void TForm1Test::bothPanesStartInTheCurrentDirectoryWithNothingSelected() {
    TForm1 form;
    Ui::TForm1& ui = form.ui();
    // canonicalPath resolves links, since the temporary directory may be reached through one while
    // the panes report the resolved path.
    const QByteArray current = QDir::current().canonicalPath().toUtf8();
    QCOMPARE(ui.DirectoryListBox1->directory(), current);
    QCOMPARE(ui.DirectoryListBox2->directory(), current);
    for (const kirlet::controls::FileListBox* list : {ui.FileListBox1, ui.FileListBox2}) {
        QCOMPARE(list->directory(), current);
        QCOMPARE(list->count(), 4); // the four texts, not the picture or the directory
        QVERIFY(list->fileName().isEmpty());
        QVERIFY(list->selectedItems().isEmpty());
    }
}

void TForm1Test::namesThatAreNotUtf8ReadAsCyrillic() {
    TForm1 form;
    QStringList shown;
    QByteArrayList bytes;
    for (int row = 0; row < form.ui().FileListBox1->count(); ++row) {
        shown.append(form.ui().FileListBox1->item(row)->text());
        bytes.append(form.ui().FileListBox1->itemName(row));
    }
    // The order follows the shown text without regard to case: by bytes "NOTES.TXT" would come
    // before "letter.txt", and the CP866 name, beginning with 8f, before the Windows-1251 one,
    // beginning with cf.
    QCOMPARE(shown, (QStringList{"letter.txt", "NOTES.TXT", "Письмо.txt", "При.txt"}));
    // The rows must still give the bytes found on disk, because the readable text cannot be turned
    // back into the name of the file without knowing its encoding.
    QCOMPARE(bytes, (QByteArrayList{"letter.txt", "NOTES.TXT", kWindows1251Name, kCp866Name}));
}

void TForm1Test::movingOnePaneLeavesTheOther() {
    TForm1 form;
    Ui::TForm1& ui = form.ui();
    const QByteArray start = ui.DirectoryListBox1->directory();
    ui.DirectoryListBox2->setDirectory(start + "/sub");
    QCOMPARE(ui.DirectoryListBox2->directory(), start + "/sub");
    // "sub" is empty, so a count of 0 shows that the file list followed its own directory list,
    // while the other pane keeps its 4 files.
    QCOMPARE(ui.FileListBox2->count(), 0);
    QCOMPARE(ui.DirectoryListBox1->directory(), start);
    QCOMPARE(ui.FileListBox1->directory(), start);
    QCOMPARE(ui.FileListBox1->count(), 4);
}

void TForm1Test::popupMenusHoldTheirItems() {
    TForm1 form;
    Ui::TForm1& ui = form.ui();
    QCOMPARE(ui.PopupMenu1->actions(), (QList<QAction*>{ui.N1, ui.N2, ui.N3, ui.N7, ui.N5, ui.N6}));
    QCOMPARE(ui.PopupMenu2->actions(), (QList<QAction*>{ui.N4, ui.N8}));
    // The viewer's key stands beside its items, and works in its own list only.
    for (QAction* view : {ui.N7, ui.N8}) {
        QCOMPARE(view->shortcut(), QKeySequence(Qt::Key_F3));
        QCOMPARE(view->shortcutContext(), Qt::WidgetShortcut);
    }
    // A shortcut of the widget context works only while a widget that holds the action has the
    // focus. Being in the popup menu is not enough, so the action must be added to the list as
    // well.
    QVERIFY(ui.FileListBox1->actions().contains(ui.N7));
    QVERIFY(ui.FileListBox2->actions().contains(ui.N8));
    QCOMPARE(ui.FileListBox1->popupMenu(), ui.PopupMenu1);
    QCOMPARE(ui.FileListBox2->popupMenu(), ui.PopupMenu2);
    QVERIFY(ui.N6->isCheckable());
}

// A separator with a text is drawn by the style as a heading with that text beside the line.
void TForm1Test::separatorsAreLinesOnly() {
    TForm1 form;
    for (QAction* separator : {form.ui().N2, form.ui().N5}) {
        QVERIFY(separator->isSeparator());
        QCOMPARE(separator->text(), QString());
    }
}

// Without a selected file the items that act on one are greyed, rather than failing when chosen.
void TForm1Test::fileCommandsNeedASelectedFile() {
    TForm1 form;
    Ui::TForm1& ui = form.ui();
    // With different directories the command could not be refused for having one directory in both
    // panes, and anything it wrote by mistake would turn up in "sub", which is looked at below.
    ui.DirectoryListBox2->setDirectory(ui.DirectoryListBox1->directory() + "/sub");
    // Sent by hand to make the window refresh the items as it does before the menu opens, without
    // a real popup on the screen.
    emit ui.PopupMenu1->aboutToShow();
    QVERIFY(!ui.N1->isEnabled());
    QVERIFY(!ui.N3->isEnabled());
    QVERIFY(ui.N6->isEnabled());
    // A disabled action ignores trigger(), so there must be neither a message nor an output file.
    ui.N1->trigger();
    QVERIFY(boxes_.isEmpty());
    QCOMPARE(QDir(start_.filePath(QStringLiteral("sub"))).entryList(QDir::Files | QDir::Hidden),
             QStringList());
    // Selecting a row enables the items at once, with no menu opened in between; this matters for
    // keys that reach an action without the menu.
    ui.FileListBox1->setCurrentRow(0);
    QVERIFY(ui.N1->isEnabled());
    QVERIFY(ui.N3->isEnabled());
    // As no signal tells of the lost selection, the items are brought up to date only when the
    // menu is about to open, hence the second aboutToShow.
    ui.FileListBox1->reread(); // clears the selection quietly
    emit ui.PopupMenu1->aboutToShow();
    QVERIFY(!ui.N1->isEnabled());
}

// The toolbar's buttons sit between the panes in the order of their parents, as they were made.
void TForm1Test::tabOrderRunsThroughBothPanesAndTheToolbar() {
    TForm1 form;
    Ui::TForm1& ui = form.ui();
    const QList<QWidget*> expected{ui.DriveComboBox1,    ui.DirectoryListBox1, ui.FileListBox1,
                                   ui.SpeedButton1,      ui.SpeedButton2,      ui.DriveComboBox2,
                                   ui.DirectoryListBox2, ui.FileListBox2};
    form.show();
    // Focus is given only within an active window; without this wait focusWidget() could still be
    // null.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    ui.DriveComboBox1->setFocus(Qt::TabFocusReason);
    // Each turn checks the control that has the focus and then presses Tab in it, so one wrong
    // step fails at the control where the order breaks. After the eighth Tab the focus must be
    // back at the first control.
    for (QWidget* control : expected) {
        QCOMPARE(QApplication::focusWidget(), control);
        QTest::keyClick(control, Qt::Key_Tab);
    }
    QCOMPARE(QApplication::focusWidget(), ui.DriveComboBox1);
    // Still speed buttons: flat-topped tool buttons with their pictures, the first one with its text.
    QCOMPARE(ui.SpeedButton1->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    QVERIFY(!ui.SpeedButton1->icon().isNull() && !ui.SpeedButton2->icon().isNull());
}

// Keys and modifiers travel as int and are turned back into Qt's types in the test, which spares
// declaring them for the table.
void TForm1Test::menuKeysOpenThePopupOfTheFocusedList_data() {
    QTest::addColumn<bool>("source");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("source list, Shift+F10") << true << int{Qt::Key_F10} << int{Qt::ShiftModifier};
    QTest::newRow("source list, menu key") << true << int{Qt::Key_Menu} << int{Qt::NoModifier};
    QTest::newRow("destination list, Shift+F10") << false << int{Qt::Key_F10} << int{Qt::ShiftModifier};
    QTest::newRow("destination list, menu key") << false << int{Qt::Key_Menu} << int{Qt::NoModifier};
}

void TForm1Test::menuKeysOpenThePopupOfTheFocusedList() {
    QFETCH(bool, source);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    TForm1 form;
    Ui::TForm1& ui = form.ui();
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    kirlet::controls::FileListBox* list = source ? ui.FileListBox1 : ui.FileListBox2;
    QMenu* menu = source ? ui.PopupMenu1 : ui.PopupMenu2;
    QMenu* other = source ? ui.PopupMenu2 : ui.PopupMenu1;
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, static_cast<Qt::Key>(key), Qt::KeyboardModifiers(modifiers));
    // The menu may open only after the key event has been handled, so the check is repeated until
    // it shows or the time runs out.
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(!other->isVisible());
    // An open popup takes the keyboard and mouse for itself, so it is closed before the window
    // goes.
    menu->hide();
}

void TForm1Test::shortcutsStartTheToolbarCommands() {
    TForm1 form;
    Ui::TForm1& ui = form.ui();
    TAboutBox about(&form);
    // The About command reaches its box through this global pointer, which here leads to a local
    // object; it is set back to null at the end because the box dies with this function.
    AboutBox = &about;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QVERIFY(
        ui.SpeedButton1->toolTip().contains(ui.SpeedButton1->shortcut().toString(QKeySequence::NativeText)));
    QVERIFY(
        ui.SpeedButton2->toolTip().contains(ui.SpeedButton2->shortcut().toString(QKeySequence::NativeText)));
    QVERIFY(!ui.SpeedButton1->shortcut().isEmpty() && !ui.SpeedButton2->shortcut().isEmpty());

    // Both panes show one directory: the whole-directory command refuses, with its message.
    QTest::keySequence(&form, ui.SpeedButton1->shortcut());
    // The refusal appears as a recorded box. init has emptied the list, so exactly one entry
    // proves that the shortcut ran the command once.
    QTRY_COMPARE(boxes_.size(), 1);
    QCOMPARE(boxes_.first().text, QStringLiteral("Fig Vam.  Каталоги должны быть разные"));

    bool aboutShown = false;
    QTimer closer;
    // A modal box would hold up the code after the key press until it is closed. The timer
    // therefore runs beforehand and closes the box from within whichever event loop is turning,
    // noting that it was seen.
    connect(&closer, &QTimer::timeout, &about, [&] {
        if (about.isVisible()) {
            aboutShown = true;
            about.accept();
        }
    });
    closer.start(10);
    QTest::keySequence(&form, ui.SpeedButton2->shortcut());
    QTRY_VERIFY(aboutShown);
    AboutBox = nullptr;
}

void TForm1Test::listsHaveItemsSixteenPixelsHigh() {
    TForm1 form;
    Ui::TForm1& ui = form.ui();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The type is written out because the directory and file lists are different classes, from
    // which the compiler could not work out a common element type.
    for (QListWidget* list : std::initializer_list<QListWidget*>{ui.DirectoryListBox1, ui.FileListBox1,
                                                                 ui.DirectoryListBox2, ui.FileListBox2}) {
        // An empty list would pass the loop below without anything having been measured.
        QVERIFY(list->count() > 0);
        for (int row = 0; row < list->count(); ++row) {
            QCOMPARE(list->visualItemRect(list->item(row)).height(), 16);
        }
    }
}

// Each window is destroyed before the next is made, so the choice can only have come through the
// stored settings. Both directions are tried: switched on for the second window, then switched off
// again for the third.
void TForm1Test::utf8OutputIsOffUntilChosenAndThenKept() {
    {
        TForm1 form;
        QVERIFY(!form.ui().N6->isChecked());
        QCOMPARE(form.commands().outputEncoding(), kirlet::OutputEncoding::Windows1251);
        form.ui().N6->trigger();
        QVERIFY(form.ui().N6->isChecked());
        QCOMPARE(form.commands().outputEncoding(), kirlet::OutputEncoding::Utf8);
    }
    QVERIFY(QFile::exists(QStringLiteral(KIRLET_CONFIG_HOME "/kirlet/kirlet.conf")));
    {
        TForm1 again;
        QVERIFY(again.ui().N6->isChecked());
        QCOMPARE(again.commands().outputEncoding(), kirlet::OutputEncoding::Utf8);
        again.ui().N6->trigger();
    }
    TForm1 third;
    QVERIFY(!third.ui().N6->isChecked());
}

// The first command of a new start would otherwise always be refused: both panes in one directory.
void TForm1Test::nextStartIsInTheDirectoriesOfTheLastRun() {
    QTemporaryDir root;
    // A name typed under DOS, not UTF-8, is kept as its bytes.
    const QByteArray from = QFile::encodeName(root.path()) + "/" + QByteArray::fromHex("cfe8f1fcecee");
    const QByteArray to = QFile::encodeName(root.path()) + "/converted";
    // mkpath makes the destination from a QString, but the source has a name that a QString cannot
    // carry and is made from its bytes with mkdir.
    QVERIFY(QDir().mkpath(QFile::decodeName(to)) && ::mkdir(from.constData(), 0700) == 0);
    {
        const int fd = ::open((from + "/a.txt").constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    {
        TForm1 form;
        // Only moving the panes keeps nothing: a run does.
        form.ui().DirectoryListBox1->setDirectory(from);
        form.ui().DirectoryListBox2->setDirectory(to);
    }
    {
        TForm1 again;
        // The first window moved both panes but ran nothing, so this one must still open in the
        // current directory.
        QCOMPARE(again.ui().DirectoryListBox1->directory(), QDir::current().canonicalPath().toUtf8());
        again.ui().DirectoryListBox1->setDirectory(from);
        again.ui().DirectoryListBox2->setDirectory(to);
        // The directories differ and the source holds a.txt, so the command can run to its "Ok",
        // and it is such a run that keeps the directories.
        again.SpeedButton1Click();
        QCOMPARE(boxes_.last().text, QStringLiteral("Ok"));
    }
    TForm1 third;
    QCOMPARE(third.ui().DirectoryListBox1->directory(), from);
    QCOMPARE(third.ui().DirectoryListBox2->directory(), to);
    QCOMPARE(third.ui().FileListBox1->directory(), from);
    // The one file is what the run wrote from a.txt, which shows that the list was really read
    // from the kept directory.
    QCOMPARE(third.ui().FileListBox2->count(), 1);
    // Opening in a kept directory must leave the volume box tied to the directory list of its own
    // pane.
    QCOMPARE(third.ui().DriveComboBox1->directoryList(), third.ui().DirectoryListBox1);
}

void TForm1Test::keptDirectoryThatIsGoneIsNotWhereItStarts() {
    // Held by a pointer so that the directory can be deleted in the middle of the test, between
    // the two windows.
    auto root = std::make_unique<QTemporaryDir>();
    const QByteArray to = QFile::encodeName(root->path());
    {
        TForm1 form;
        form.ui().DirectoryListBox2->setDirectory(to);
        // Row 0 is letter.txt, created without content, so this also shows that an empty file is
        // converted with "Ok".
        form.ui().FileListBox1->selectItem(0);
        form.N1Click();
        QCOMPARE(boxes_.last().text, QStringLiteral("Ok"));
    }
    // Deletes the directory from disk while the settings still name it. The source pane never left
    // the current directory, so the destination pane is the one that has to fall back.
    root.reset();
    TForm1 again;
    const QByteArray current = QDir::current().canonicalPath().toUtf8();
    QCOMPARE(again.ui().DirectoryListBox1->directory(), current);
    QCOMPARE(again.ui().DirectoryListBox2->directory(), current);
}

// The keyboard's focus is drawn from the start, not only after the first Tab.
void TForm1Test::focusShowsFromTheStart() {
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(QApplication::focusWidget(), form.ui().DriveComboBox1);
    QStyleOptionComboBox option;
    // initFrom copies the widget's present state, the same state a style is given for drawing.
    // Many styles draw the focus frame only when the keyboard flag is set along with the focus.
    option.initFrom(form.ui().DriveComboBox1);
    QVERIFY(option.state.testFlag(QStyle::State_HasFocus));
    QVERIFY(option.state.testFlag(QStyle::State_KeyboardFocusChange));
}

// F5: what others changed on disk shows in both panes; a directory that has gone gives way to the
// nearest one above it.
void TForm1Test::f5RereadsBothPanes() {
    QTemporaryDir root;
    const QByteArray left = QFile::encodeName(root.path()) + "/left";
    const QByteArray right = QFile::encodeName(root.path()) + "/right/deeper";
    QVERIFY(QDir().mkpath(QFile::decodeName(left)) && QDir().mkpath(QFile::decodeName(right)));
    TForm1 form;
    Ui::TForm1& ui = form.ui();
    ui.DirectoryListBox1->setDirectory(left);
    ui.DirectoryListBox2->setDirectory(right);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(ui.FileListBox1->count(), 0);
    // The temporary QFile creates the file and closes it again at the end of the statement;
    // nothing is written to it.
    QFile(QFile::decodeName(left + "/new.txt")).open(QIODevice::WriteOnly);
    QVERIFY(QDir().mkpath(QFile::decodeName(left + "/sub")));
    // Removes only "deeper", the directory the right pane is showing. Its parent "right" stays,
    // and is the nearest one left to go to.
    QVERIFY(QDir(QFile::decodeName(right)).removeRecursively());
    // Pressed in the left pane's file list, yet the right pane must be read again too, as the
    // checks below show.
    QTest::keyClick(ui.FileListBox1, Qt::Key_F5);
    QCOMPARE(ui.FileListBox1->count(), 1);
    // Subdirectories come after the rows for the directories leading to them, so the only new one
    // is in the last row.
    QCOMPARE(ui.DirectoryListBox1->item(ui.DirectoryListBox1->count() - 1)->text(), QStringLiteral("sub"));
    QCOMPARE(ui.DirectoryListBox2->directory(), QFile::encodeName(root.path()) + "/right");
    // Moving up from a directory that has gone happens silently, without a message box.
    QVERIFY(boxes_.isEmpty());
}

QTEST_MAIN(TForm1Test)
#include "tform1_test.moc"
