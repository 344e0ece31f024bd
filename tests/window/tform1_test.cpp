// The main window as it is built: its controls, their places and texts, and how its panes start.
#include "kirlet/code_table.h"
#include "message_boxes.h"
#include "tform1.h"
#include "ui_tform1.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using kirlet::controls::BoxRequest;

class TForm1Test : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void controlsHaveTheirParentsPlacesAndSizes_data();
    void controlsHaveTheirParentsPlacesAndSizes();
    void textsAreExact_data();
    void textsAreExact();
    void windowHasFixedSizeAndNoMaximizeButton();
    void bothPanesStartInTheCurrentDirectoryWithNothingSelected();
    void movingOnePaneLeavesTheOther();
    void popupMenusHoldTheirItems();
    void tabOrderRunsThroughBothPanes();
    void creationBuildsTheCodeTable();
    void listsHaveItemsSixteenPixelsHigh();

private:
    QTemporaryDir start_;
    QString previousDirectory_;
    QList<BoxRequest> boxes_;
};

void TForm1Test::initTestCase() {
    QVERIFY(start_.isValid());
    for (const char* name : {"letter.txt", "NOTES.TXT", "picture.png"}) {
        QFile file(start_.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(QDir(start_.path()).mkdir(QStringLiteral("sub")));
    previousDirectory_ = QDir::currentPath();
    QVERIFY(QDir::setCurrent(start_.path()));
    kirlet::controls::SetBoxInterceptor([this](const BoxRequest& box) {
        boxes_.append(box);
        return true;
    });
}

void TForm1Test::cleanupTestCase() {
    kirlet::controls::SetBoxInterceptor({});
    QDir::setCurrent(previousDirectory_);
}

void TForm1Test::controlsHaveTheirParentsPlacesAndSizes_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    const auto row = [](const char* name, const char* parent, QRect geometry) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(parent) << geometry;
    };
    row("Panel1", "TForm1", {0, 398, 525, 20});
    row("Label1", "Panel1", {251, 2, 272, 16});
    row("Label2", "Panel1", {2, 2, 48, 16});
    row("GroupBox1", "TForm1", {0, 33, 265, 365});
    row("DriveComboBox1", "GroupBox1", {8, 16, 145, 22});
    row("DirectoryListBox1", "GroupBox1", {8, 40, 249, 113});
    row("FileListBox1", "GroupBox1", {8, 160, 249, 201});
    row("Panel2", "TForm1", {0, 0, 525, 33});
    row("SpeedButton1", "Panel2", {8, 4, 249, 25});
    row("SpeedButton2", "Panel2", {480, 4, 25, 25});
    row("GroupBox2", "TForm1", {265, 33, 260, 365});
    row("DriveComboBox2", "GroupBox2", {8, 16, 145, 22});
    row("DirectoryListBox2", "GroupBox2", {8, 40, 249, 113});
    row("FileListBox2", "GroupBox2", {8, 160, 249, 201});
}

void TForm1Test::controlsHaveTheirParentsPlacesAndSizes() {
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    TForm1 form;
    const auto* control = form.findChild<QWidget*>(name);
    QVERIFY2(control != nullptr, qPrintable(name));
    QCOMPARE(control->parentWidget()->objectName(), parent);
    QCOMPARE(control->geometry(), geometry);
}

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
}

void TForm1Test::textsAreExact() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    TForm1 form;
    QObject* control = name == QLatin1String("TForm1") ? &form : form.findChild<QObject*>(name);
    QVERIFY2(control != nullptr, qPrintable(name));
    QString shown;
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

void TForm1Test::windowHasFixedSizeAndNoMaximizeButton() {
    TForm1 form;
    QCOMPARE(form.size(), QSize(525, 418));
    QCOMPARE(form.minimumSize(), form.maximumSize());
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
}

void TForm1Test::bothPanesStartInTheCurrentDirectoryWithNothingSelected() {
    TForm1 form;
    Ui::TForm1& ui = form.ui();
    const QByteArray current = QDir::current().canonicalPath().toUtf8();
    QCOMPARE(ui.DirectoryListBox1->directory(), current);
    QCOMPARE(ui.DirectoryListBox2->directory(), current);
    for (const kirlet::controls::FileListBox* list : {ui.FileListBox1, ui.FileListBox2}) {
        QCOMPARE(list->directory(), current);
        QCOMPARE(list->count(), 2); // letter.txt and NOTES.TXT, not the picture or the directory
        QVERIFY(list->fileName().isEmpty());
        QVERIFY(list->selectedItems().isEmpty());
    }
}

void TForm1Test::movingOnePaneLeavesTheOther() {
    TForm1 form;
    Ui::TForm1& ui = form.ui();
    const QByteArray start = ui.DirectoryListBox1->directory();
    ui.DirectoryListBox2->setDirectory(start + "/sub");
    QCOMPARE(ui.DirectoryListBox2->directory(), start + "/sub");
    QCOMPARE(ui.FileListBox2->count(), 0);
    QCOMPARE(ui.DirectoryListBox1->directory(), start);
    QCOMPARE(ui.FileListBox1->directory(), start);
    QCOMPARE(ui.FileListBox1->count(), 2);
}

void TForm1Test::popupMenusHoldTheirItems() {
    TForm1 form;
    Ui::TForm1& ui = form.ui();
    QCOMPARE(ui.PopupMenu1->actions(), (QList<QAction*>{ui.N1, ui.N2, ui.N3}));
    QVERIFY(ui.N2->isSeparator());
    QCOMPARE(ui.PopupMenu2->actions(), QList<QAction*>{ui.N4});
    QCOMPARE(ui.FileListBox1->popupMenu(), ui.PopupMenu1);
    QCOMPARE(ui.FileListBox2->popupMenu(), ui.PopupMenu2);
}

void TForm1Test::tabOrderRunsThroughBothPanes() {
    TForm1 form;
    Ui::TForm1& ui = form.ui();
    const QList<QWidget*> expected{ui.DriveComboBox1, ui.DirectoryListBox1, ui.FileListBox1,
                                   ui.DriveComboBox2, ui.DirectoryListBox2, ui.FileListBox2};
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    ui.DriveComboBox1->setFocus(Qt::TabFocusReason);
    for (QWidget* control : expected) {
        QCOMPARE(QApplication::focusWidget(), control);
        QTest::keyClick(control, Qt::Key_Tab);
    }
    QCOMPARE(QApplication::focusWidget(), ui.DriveComboBox1);
    QCOMPARE(ui.SpeedButton1->focusPolicy(), Qt::NoFocus);
    QCOMPARE(ui.SpeedButton2->focusPolicy(), Qt::NoFocus);
}

void TForm1Test::creationBuildsTheCodeTable() {
    kirlet::CodeTable.fill(0);
    TForm1 form;
    QCOMPARE(kirlet::CodeTable[0x80], std::uint8_t{0xC0});
    QCOMPARE(kirlet::CodeTable[0xF8], std::uint8_t{0xFF});
}

void TForm1Test::listsHaveItemsSixteenPixelsHigh() {
    TForm1 form;
    Ui::TForm1& ui = form.ui();
    for (QListWidget* list : std::initializer_list<QListWidget*>{ui.DirectoryListBox1, ui.FileListBox1,
                                                                 ui.DirectoryListBox2, ui.FileListBox2}) {
        QVERIFY(list->count() > 0);
        QCOMPARE(list->visualItemRect(list->item(0)).height(), 16);
    }
}

QTEST_MAIN(TForm1Test)
#include "tform1_test.moc"
