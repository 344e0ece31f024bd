// Opening files in the viewer, with a stand-in xdg-open first on PATH that records what it is given.
#include "message_boxes.h"
#include "tform1.h"
#include "ui_tform1.h"
#include "viewer_launch.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>

using kirlet::controls::BoxKind;
using kirlet::controls::BoxRequest;

// Checks what the opener script receives and which error boxes appear, first by calling RunCommand
// directly and then by driving the two file lists of TForm1 with mouse, keys and menu items. The
// class-wide setup changes PATH and diverts message boxes into a list. Before each test or data
// row, both records are emptied and a script that succeeds is installed. A test that needs another
// outcome calls UseOpener again before launching. Recorded then gives the arguments the script
// wrote down, and boxes_ the messages that would have been shown.
class ViewerLaunchTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void fileIsHandedOverAsItsExactPath_data();
    void fileIsHandedOverAsItsExactPath();
    void nameThatIsNotUtf8TravelsAsFileUrl();
    void failuresAreReportedWithTheirCode_data();
    void failuresAreReportedWithTheirCode();
    void failureIsNotShownWhenReportingIsOff();
    void openerThatStaysWithItsViewerCountsAsStarted();
    void doubleClickOnEitherListViewsItsFile();
    void enterInEitherListViewsItsFile();
    void viewItemsNeedASelectedFile();
    void copyToCStringAppendsOneNul();

private:
    void UseOpener(const QByteArray& script);
    QByteArrayList Recorded() const;
    QString CreateFile(const QByteArray& name) const;

    QTemporaryDir bin_;
    // Shared by all tests of the run and emptied by none of them, so a test that lists a directory
    // needs a subdirectory name of its own.
    QTemporaryDir files_;
    QByteArray originalPath_;
    QList<BoxRequest> boxes_;
};

void ViewerLaunchTest::initTestCase() {
    QVERIFY(bin_.isValid() && files_.isValid());
    originalPath_ = qgetenv("PATH");
    // The private directory goes in front, so a lookup of xdg-open finds the script first, while
    // sh, sleep and the like still come from the rest of PATH.
    qputenv("PATH", QFile::encodeName(bin_.path()) + ":" + originalPath_);
    // The interceptor holds a pointer to this object, so cleanupTestCase must take it out again
    // before the object goes.
    kirlet::controls::SetBoxInterceptor([this](const BoxRequest& box) {
        boxes_.append(box);
        return true;
    });
}

void ViewerLaunchTest::cleanupTestCase() {
    qputenv("PATH", originalPath_);
    kirlet::controls::SetBoxInterceptor({});
}

void ViewerLaunchTest::init() {
    boxes_.clear();
    // The script appends to this file, so arguments of an earlier test would show up in the next
    // one if it stayed.
    QFile::remove(bin_.filePath(QStringLiteral("received")));
    UseOpener("exit 0");
}

// The stand-in records each argument on a line of its own, then does what script says.
void ViewerLaunchTest::UseOpener(const QByteArray& script) {
    const QString opener = bin_.filePath(QStringLiteral("xdg-open"));
    QFile file(opener);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // "$@" and "$a" are quoted so that spaces and special characters in an argument reach the
    // record unchanged. An argument with a line break would be read back as two.
    file.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + QFile::encodeName(bin_.path()) +
               "/received'; done\n" + script + "\n");
    // Closing flushes the script to disk before it can be run, and the execute permission below is
    // needed for the PATH search to accept it.
    file.close();
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

QByteArrayList ViewerLaunchTest::Recorded() const {
    QFile file(bin_.filePath(QStringLiteral("received")));
    // The file exists only after the opener has run with at least one argument, so an empty list
    // means that nothing was handed over.
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QByteArrayList lines = file.readAll().split('\n');
    // Every argument ends with a line break, so the split leaves an empty last piece: "a\nb\n"
    // gives "a", "b" and "".
    lines.removeLast();
    return lines;
}

// Makes an empty file and returns its path. The name is given as bytes, and callers turn the
// result back with QFile::encodeName before building a command line.
QString ViewerLaunchTest::CreateFile(const QByteArray& name) const {
    const QByteArray path = QFile::encodeName(files_.path()) + "/" + name;
    QFile file(QFile::decodeName(path));
    file.open(QIODevice::WriteOnly);
    return QFile::decodeName(path);
}

void ViewerLaunchTest::fileIsHandedOverAsItsExactPath_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("plain") << QByteArray("letter.txt");
    // This row and the next two would create a file called PWNED if the name ever passed through a
    // shell.
    QTest::newRow("shell separators") << QByteArray("a; touch PWNED #.txt");
    QTest::newRow("command substitution") << QByteArray("$(touch PWNED).txt");
    QTest::newRow("quotes and backticks") << QByteArray("it's `touch PWNED` \"x\".txt");
    QTest::newRow("Cyrillic") << QByteArray("Письмо.txt");
}

void ViewerLaunchTest::fileIsHandedOverAsItsExactPath() {
    QFETCH(QByteArray, name);
    const QByteArray path = QFile::encodeName(CreateFile(name));
    QVERIFY(RunCommand(true, "START " + path, kShowMaximized));
    // A list of one entry also proves that the path was not split at its spaces.
    QCOMPARE(Recorded(), QByteArrayList{path});
    QVERIFY(boxes_.isEmpty());
    // A command run by a shell would leave its file in that shell's working directory, so the
    // likely ones are searched.
    QVERIFY(!QFile::exists(QDir::current().filePath(QStringLiteral("PWNED"))));
    QVERIFY(!QFile::exists(files_.filePath(QStringLiteral("PWNED"))));
    QVERIFY(!QFile::exists(bin_.filePath(QStringLiteral("PWNED"))));
}

void ViewerLaunchTest::nameThatIsNotUtf8TravelsAsFileUrl() {
    // The byte 0x8f cannot begin a UTF-8 character, so the name has no exact form as text.
    const QByteArray name("\x8f\xa8\xe1\xec\xac\xae.txt"); // "Письмо" in the DOS code page
    const QByteArray path = QFile::encodeName(files_.path()) + "/" + name;
    {
        QFile file(QFile::decodeName(path));
        // Qt cannot name this file; create it through the C library.
        FILE* raw = std::fopen(path.constData(), "w");
        QVERIFY(raw != nullptr);
        std::fclose(raw);
    }
    QVERIFY(RunCommand(true, "START " + path, kShowMaximized));
    const QByteArrayList received = Recorded();
    QCOMPARE(received.size(), 1);
    QVERIFY(received.first().startsWith("file:///"));
    QCOMPARE(QByteArray::fromPercentEncoding(received.first().mid(7)), path);
}

void ViewerLaunchTest::failuresAreReportedWithTheirCode_data() {
    QTest::addColumn<QByteArray>("opener");
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<int>("code");
    // In this row and the next the script would report success, so code 2 has to come from the
    // missing file and not from the opener.
    QTest::newRow("nothing selected") << QByteArray("exit 0") << false << 2;
    QTest::newRow("file is gone") << QByteArray("exit 0") << false << 2;
    QTest::newRow("opener finds no file") << QByteArray("exit 2") << true << 2;
    QTest::newRow("no application for it") << QByteArray("exit 3") << true << 31;
    QTest::newRow("opener failed") << QByteArray("exit 4") << true << 11;
    // $$ is the script's own process number. It dies by a signal and leaves no exit code, which is
    // reported like exit code 4.
    QTest::newRow("opener killed") << QByteArray("kill -9 $$") << true << 11;
}

void ViewerLaunchTest::failuresAreReportedWithTheirCode() {
    QFETCH(QByteArray, opener);
    QFETCH(bool, fileExists);
    QFETCH(int, code);
    UseOpener(opener);
    // Stays empty for "nothing selected", which makes the command line just "START ".
    QByteArray path;
    if (fileExists) {
        path = QFile::encodeName(CreateFile("view.txt"));
    } else if (QByteArray(QTest::currentDataTag()) == "file is gone") {
        path = QFile::encodeName(files_.filePath(QStringLiteral("gone.txt")));
    }
    const QByteArray commandLine = "START " + path;
    QVERIFY(!RunCommand(true, commandLine, kShowMaximized));
    QCOMPARE(boxes_.size(), 1);
    QCOMPARE(boxes_.first().kind, BoxKind::Error);
    QCOMPARE(boxes_.first().caption, QStringLiteral("Error"));
    // The box quotes the whole command line, START included, and then the code. For exit code 3 it
    // ends in "(КодОшибки=31)".
    QCOMPARE(boxes_.first().text, QStringLiteral("ОШИБКА ЗАПУСКА : ") + QString::fromUtf8(commandLine) +
                                      QStringLiteral("  (КодОшибки=") + QString::number(code) + u')');
}

void ViewerLaunchTest::failureIsNotShownWhenReportingIsOff() {
    // The same command line gives a box with code 2 when the first argument is true. Here only the
    // return value tells of the failure.
    QVERIFY(!RunCommand(false, "START ", kShowMaximized));
    QVERIFY(boxes_.isEmpty());
}

void ViewerLaunchTest::openerThatStaysWithItsViewerCountsAsStarted() {
    // The script is still running long after the launch, so there is no exit code to judge by at
    // first.
    UseOpener("sleep 30");
    QVERIFY(RunCommand(true, "START " + QFile::encodeName(CreateFile("long.txt")), kShowMaximized));
    QVERIFY(boxes_.isEmpty());
}

void ViewerLaunchTest::doubleClickOnEitherListViewsItsFile() {
    const QString left = files_.filePath(QStringLiteral("left"));
    const QString right = files_.filePath(QStringLiteral("right"));
    QVERIFY(QDir().mkpath(left) && QDir().mkpath(right));
    QFile(left + "/a.txt").open(QIODevice::WriteOnly);
    QFile(right + "/b.txt").open(QIODevice::WriteOnly);
    TForm1 form;
    form.ui().DirectoryListBox1->setDirectory(QFile::encodeName(left));
    form.ui().DirectoryListBox2->setDirectory(QFile::encodeName(right));
    form.show();
    // The list items need their final layout before visualItemRect can give a point to click.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    for (kirlet::controls::FileListBox* list : {form.ui().FileListBox1, form.ui().FileListBox2}) {
        const QPoint firstItem = list->visualItemRect(list->item(0)).center();
        // Item rectangles are in viewport coordinates, and the viewport is the widget that
        // receives the mouse events.
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, firstItem);
    }
    QCOMPARE(Recorded(),
             (QByteArrayList{QFile::encodeName(left + "/a.txt"), QFile::encodeName(right + "/b.txt")}));
    QVERIFY(boxes_.isEmpty());
}

// As a double click does, in either list.
void ViewerLaunchTest::enterInEitherListViewsItsFile() {
    // Separate names keep out the files the double-click test leaves in "left" and "right", which
    // would shift the rows counted below.
    const QString left = files_.filePath(QStringLiteral("enter-left"));
    const QString right = files_.filePath(QStringLiteral("enter-right"));
    QVERIFY(QDir().mkpath(left) && QDir().mkpath(right));
    QFile(left + "/a.txt").open(QIODevice::WriteOnly);
    QFile(left + "/b.txt").open(QIODevice::WriteOnly);
    QFile(right + "/c.txt").open(QIODevice::WriteOnly);
    TForm1 form;
    form.ui().DirectoryListBox1->setDirectory(QFile::encodeName(left));
    form.ui().DirectoryListBox2->setDirectory(QFile::encodeName(right));
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.ui().FileListBox1->setFocus();
    QTest::keyClick(form.ui().FileListBox1, Qt::Key_Down); // to the first name
    // Moves on to b.txt, so the expected path shows that Enter views the selected row and not
    // simply the first.
    QTest::keyClick(form.ui().FileListBox1, Qt::Key_Down);
    QTest::keyClick(form.ui().FileListBox1, Qt::Key_Return);
    form.ui().FileListBox2->selectItem(0);
    QTest::keyClick(form.ui().FileListBox2, Qt::Key_Return);
    // Repeats the comparison while events are processed, so a record written shortly after the key
    // press still counts.
    QTRY_COMPARE(Recorded(),
                 (QByteArrayList{QFile::encodeName(left + "/b.txt"), QFile::encodeName(right + "/c.txt")}));
    QVERIFY(boxes_.isEmpty());
}

// With nothing selected the view items are greyed, instead of launching "START " and its error.
void ViewerLaunchTest::viewItemsNeedASelectedFile() {
    const QString directory = files_.filePath(QStringLiteral("view-items"));
    QVERIFY(QDir().mkpath(directory));
    QFile(directory + "/a.txt").open(QIODevice::WriteOnly);
    TForm1 form;
    Ui::TForm1& ui = form.ui();
    ui.DirectoryListBox1->setDirectory(QFile::encodeName(directory));
    // Both lists hold a file, so the items can be disabled only because none is selected.
    ui.DirectoryListBox2->setDirectory(QFile::encodeName(directory));
    for (QMenu* menu : {ui.PopupMenu1, ui.PopupMenu2}) {
        // The signal is sent by hand, since the test never opens the menus.
        emit menu->aboutToShow();
    }
    QVERIFY(!ui.N3->isEnabled());
    QVERIFY(!ui.N4->isEnabled());
    // Triggering a disabled action does nothing, so neither a launch nor a box may follow.
    ui.N3->trigger();
    ui.N4->trigger();
    QVERIFY(boxes_.isEmpty());
    QVERIFY(Recorded().isEmpty());
    ui.FileListBox2->setCurrentRow(0); // as a click selects
    QVERIFY(ui.N4->isEnabled());
    // N4 follows the second list alone; a selection there must not enable N3.
    QVERIFY(!ui.N3->isEnabled());
    ui.N4->trigger();
    QTRY_COMPARE(Recorded(), QByteArrayList{QFile::encodeName(directory + "/a.txt")});
}

void ViewerLaunchTest::copyToCStringAppendsOneNul() {
    // The length is given because the text holds a NUL: six characters of "START ", then 0x8f, the
    // NUL and x make 9. Without it the array would stop at the NUL.
    const std::vector<char> copy = CopyToCString(QByteArray("START \x8f\0x", 9));
    QCOMPARE(copy.size(), std::size_t{10});
    QCOMPARE(QByteArray(copy.data(), 10), QByteArray("START \x8f\0x\0", 10));
}

QTEST_MAIN(ViewerLaunchTest)
#include "viewer_launch_test.moc"
