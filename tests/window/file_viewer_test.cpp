// The program's own viewer: what it shows of each kind of file (decoded by the engine), how much of a
// large one, its window and keys, and how the main window opens it.
#include "file_viewer.h"
#include "message_boxes.h"
#include "tform1.h"
#include "ui_file_viewer.h"
#include "ui_tform1.h"
#include "viewer_launch.h"
#include "viewer_text.h"

#include "kirlet/code_table.h"

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <iconv.h>
#include <sys/stat.h>

using kirlet::controls::BoxKind;
using kirlet::controls::BoxRequest;

namespace {

// Prose of some length, so that the detector is sure of each encoding; a line with trailing spaces
// and one of CR alone.
const QString kProse =
    QStringLiteral("Дорогой друг, пишу тебе из Москвы, где стоит тёплая осень.  \r\n"
                   "Работа над книгой идёт медленно, но каждый день я пишу несколько страниц.\r"
                   "Вчера мы ходили в театр и смотрели новую пьесу, которая всем понравилась.\r\n"
                   "Передай привет родителям и скажи, что летом мы обязательно приедем.\r\n");

// text in encoding, through iconv(3); WP 4.2 through the inverse of the program's letter table.
QByteArray Encoded(const QString& text, const char* encoding) {
    // WP 4.2 is made in two steps: iconv gives Windows-1251 through the recursive call, then each
    // byte is mapped back through the inverted letter table.
    if (std::strcmp(encoding, "WP42") == 0) {
        const QByteArray windows = Encoded(text, "WINDOWS-1251");
        // Starts as the identity, so that bytes which are no letter's target, such as ASCII, CR
        // and LF, come out unchanged.
        std::array<char, 256> back{};
        for (int byte = 0; byte < 256; ++byte) {
            back[static_cast<std::size_t>(byte)] = static_cast<char>(byte);
        }
        const kirlet::CodeTableArray& letters = kirlet::Wp42Letters();
        for (int byte = 0; byte < 256; ++byte) {
            // Zero marks a byte without a translation; inverting those too would overwrite
            // back[0]. With the entry from 0x80 to 0xC0, back[0xC0] becomes 0x80, so the letter А
            // is written as 0x80.
            if (letters[static_cast<std::size_t>(byte)] != 0) {
                back[letters[static_cast<std::size_t>(byte)]] = static_cast<char>(byte);
            }
        }
        QByteArray wp42 = windows;
        for (char& c : wp42) {
            // The cast matters because char may be signed: a Cyrillic byte such as 0xC0 would
            // otherwise be a negative number and no valid index.
            c = back[static_cast<unsigned char>(c)];
        }
        return wp42;
    }
    QByteArray utf8 = text.toUtf8();
    QByteArray out(utf8.size() * 2 + 16, '\0');
    const iconv_t cd = ::iconv_open(encoding, "UTF-8");
    char* in = utf8.data();
    std::size_t inLeft = static_cast<std::size_t>(utf8.size());
    char* to = out.data();
    std::size_t outLeft = static_cast<std::size_t>(out.size());
    ::iconv(cd, &in, &inLeft, &to, &outLeft);
    ::iconv_close(cd);
    // iconv lowers outLeft by what it writes. Five Cyrillic letters are 10 bytes of UTF-8 and get
    // a buffer of 36; as Windows-1251 they leave 31 bytes free, so the result is cut to 5.
    out.truncate(out.size() - static_cast<qsizetype>(outLeft));
    return out;
}

// The file is closed when the function returns, so the bytes are on disk before the caller lists
// or opens it. A failed check marks the running test as failed but returns from this function
// alone.
void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// What kirlet-recode writes for source in UTF-8 with LF line ends, from the encoding given.
QString CommandLineText(const QString& source, const QString& from) {
    // Runs the command-line program as a separate process, so that the viewer is compared with
    // what a conversion really gives. A failed run yields a marker text that shows up in the
    // caller's comparison.
    QProcess recode;
    recode.start(
        QStringLiteral(KIRLET_RECODE_BINARY),
        {QStringLiteral("-q"), QStringLiteral("-u"), QStringLiteral("--eol=lf"), "--from=" + from, source});
    return recode.waitForFinished() && recode.exitCode() == 0
               ? QString::fromUtf8(recode.readAllStandardOutput())
               : QStringLiteral("<kirlet-recode failed>");
}

// Types text into widget a character at a time, Cyrillic too (QTest::keyClicks takes only ASCII).
void Type(QWidget* widget, const QString& text) {
    // Each character is an event of its own, so a search that follows the typing runs on each
    // beginning of the word, as it would for a user.
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 kWithinASecond = 5000; // the sanitizers' checks take their time
#else
constexpr qint64 kWithinASecond = 1000;
#endif

// Bytes this process has read so far, by the kernel's count.
qint64 BytesReadByThisProcess() {
    // The rchar count covers bytes returned by read calls, also those served from the page cache,
    // so reading a cached file still shows. Without this file both readings are -1, their
    // difference is 0 and the limit on bytes read passes.
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:")) {
            return line.mid(6).trimmed().toLongLong();
        }
    }
    return -1;
}

} // namespace

// initTestCase() runs once, init() and cleanup() around each test and each data row. The temporary
// root, the changed PATH and the box interceptor last for the whole run, while the two
// directories, the recorded boxes and the opener script are set afresh by init().
class FileViewerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void textIsDecodedByWhatTheFileIs_data();
    void textIsDecodedByWhatTheFileIs();
    void controlCharactersShowAsReplacements();
    void largeFileShowsItsStartAtOnce();
    void unreadableFilesAreNotWaitedOn();
    void windowIsReadOnlyInAFixedFontWithTheNameInItsTitle();
    void keysCopyFindAndClose();
    void f3AndTheMenuItemsViewEitherList_data();
    void f3AndTheMenuItemsViewEitherList();
    void doubleClickFallsBackToTheViewerWhereNoProgramTakesTheFile();
    void enterWithNothingSelectedDoesNothing();

private:
    QList<FileViewer*> Viewers() const;
    void PointPanes(TForm1& form) const {
        form.ui().DirectoryListBox1->setDirectory(QFile::encodeName(source_));
        form.ui().DirectoryListBox2->setDirectory(QFile::encodeName(destination_));
    }
    void UseOpener(const QByteArray& script);

    QTemporaryDir root_;
    QString source_;
    QString destination_;
    QByteArray originalPath_;
    // Message boxes asked for since the last init(), in order; an empty list shows that a test
    // raised none.
    QList<BoxRequest> boxes_;
};

void FileViewerTest::initTestCase() {
    QVERIFY(root_.isValid());
    // Needed before any WP 4.2 text is decoded: until it is built the table is empty and the
    // letters would stay untranslated.
    kirlet::BuildCodeTable();
    originalPath_ = qgetenv("PATH");
    QVERIFY(QDir().mkpath(root_.filePath(QStringLiteral("bin"))));
    // The test's directory goes first, so that its xdg-open is found before an installed one; the
    // old PATH stays behind it for the other programs.
    qputenv("PATH", QFile::encodeName(root_.filePath(QStringLiteral("bin"))) + ":" + originalPath_);
    kirlet::controls::SetBoxInterceptor([this](const BoxRequest& box) {
        boxes_.append(box);
        return true;
    });
}

void FileViewerTest::init() {
    // The name is that of the test function, without the data row, so the rows of one test share
    // their directories. Files from an earlier row are still there; Write truncates and replaces
    // those of the same name.
    source_ = root_.filePath(QStringLiteral("source-%1").arg(QTest::currentTestFunction()));
    destination_ = root_.filePath(QStringLiteral("destination-%1").arg(QTest::currentTestFunction()));
    QVERIFY(QDir().mkpath(source_) && QDir().mkpath(destination_));
    boxes_.clear();
    // Settings saved by an earlier test are cleared before the next one makes its window, so that
    // the tests do not depend on their order.
    QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("kirlet"),
              QStringLiteral("kirlet"))
        .clear();
    // By default the opener succeeds without doing anything; a test that needs another outcome
    // writes its own script over this one.
    UseOpener("exit 0");
}

void FileViewerTest::cleanup() {
    // Deletes the viewers that a test left open or never reached because a check failed; the next
    // test would otherwise count them as its own. Viewers() returns a list of its own, so deleting
    // while going through it is fine.
    for (FileViewer* viewer : Viewers()) {
        delete viewer;
    }
}

QList<FileViewer*> FileViewerTest::Viewers() const {
    QList<FileViewer*> viewers;
    // topLevelWidgets() lists hidden windows too, so a viewer counts from the moment it exists,
    // not from when it is shown.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* viewer = qobject_cast<FileViewer*>(window)) {
            viewers.append(viewer);
        }
    }
    return viewers;
}

// A stand-in for the desktop's opener, first on PATH.
void FileViewerTest::UseOpener(const QByteArray& script) {
    QFile file(root_.filePath(QStringLiteral("bin/xdg-open")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("#!/bin/sh\n" + script + "\n");
    // Closed here so that the whole script is on disk before anything runs it; the execute
    // permission set next is needed for it to be found and started through PATH.
    file.close();
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

// The same encodings appear on both sides because the note depends on the side: a source that is
// not WP 4.2 is remarked on, while in the destination the encoding is simply named.
void FileViewerTest::textIsDecodedByWhatTheFileIs_data() {
    QTest::addColumn<bool>("inSource");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QString>("from");   // as kirlet-recode names it, for the text expected
    QTest::addColumn<QString>("readAs"); // the start of what the note says
    QTest::newRow("WP 4.2 source: as its conversion writes it")
        << true << QByteArray("WP42") << "wp42"
        << QStringLiteral("Кодировка: WP 4.2, как его запишет перекодировка");
    QTest::newRow("CP866 source: from CP866")
        << true << QByteArray("CP866") << "cp866" << QStringLiteral("Кодировка: CP866 (похоже, не WP 4.2)");
    QTest::newRow("Windows-1251 source: from Windows-1251")
        << true << QByteArray("WINDOWS-1251") << "windows-1251"
        << QStringLiteral("Кодировка: Windows-1251 (похоже, не WP 4.2)");
    QTest::newRow("UTF-8 source: from UTF-8")
        << true << QByteArray("UTF-8") << "utf-8" << QStringLiteral("Кодировка: UTF-8 (похоже, не WP 4.2)");
    QTest::newRow("Windows-1251 destination") << false << QByteArray("WINDOWS-1251") << "windows-1251"
                                              << QStringLiteral("Кодировка: Windows-1251.");
    QTest::newRow("UTF-8 destination")
        << false << QByteArray("UTF-8") << "utf-8" << QStringLiteral("Кодировка: UTF-8.");
    QTest::newRow("WP 4.2 left in the destination")
        << false << QByteArray("WP42") << "wp42" << QStringLiteral("Кодировка: WP 4.2.");
}

void FileViewerTest::textIsDecodedByWhatTheFileIs() {
    QFETCH(bool, inSource);
    QFETCH(QByteArray, encoding);
    QFETCH(QString, from);
    QFETCH(QString, readAs);
    const QString path = source_ + QStringLiteral("/letter.txt");
    // A line past the 255 bytes a WP 4.2 line keeps, and the DOS end mark with junk after it.
    const QString longLine = QStringLiteral("Ж").repeated(300) + QStringLiteral("\r\n");
    Write(path, Encoded(kProse.repeated(3) + longLine, encoding.constData()) + "\x1a JUNK");
    const ViewerText viewed =
        ReadForViewing(QFile::encodeName(path), inSource ? ViewedSide::Source : ViewedSide::Destination);
    // The expected text comes from kirlet-recode, so the cut of the long line, the trailing
    // spaces, the lone CR and the end mark must be treated alike by both, without repeating those
    // rules here.
    QCOMPARE(viewed.text, CommandLineText(path, from));
    QVERIFY2(ViewerNote(viewed).startsWith(readAs), qPrintable(ViewerNote(viewed)));
    QVERIFY(viewed.whole());
    QVERIFY(!viewed.binary);
    // Guards against both sides agreeing on a wrongly decoded text.
    QVERIFY(viewed.text.contains(QStringLiteral("Дорогой друг, пишу тебе из Москвы")));
}

void FileViewerTest::controlCharactersShowAsReplacements() {
    const QString path = source_ + QStringLiteral("/data.txt");
    // The length is given because the literal holds a zero byte, at which a plain string would
    // end: 3 letters, 3 control bytes, a tab, 3 letters and CR LF make 12. The 200 zeros after it
    // make most of the file control bytes.
    Write(path, QByteArray("abc\0\x01\x02\tdef\r\n", 12) + QByteArray(200, '\0'));
    const ViewerText viewed = ReadForViewing(QFile::encodeName(path), ViewedSide::Source);
    QVERIFY(viewed.binary);
    // Each of the three control bytes becomes one U+FFFD, while the tab stays and CR LF turns into
    // LF.
    QVERIFY(viewed.text.startsWith(QStringLiteral("abc\uFFFD\uFFFD\uFFFD\tdef\n")));
    QVERIFY2(ViewerNote(viewed).contains(QStringLiteral("не текст")), qPrintable(ViewerNote(viewed)));
}

// 1 GiB of text: only its start is read, at a line end, and the note says how much of it is shown.
void FileViewerTest::largeFileShowsItsStartAtOnce() {
    const QString path = source_ + QStringLiteral("/big.txt");
    const QByteArray text = Encoded(kProse, "WP42");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Writes at least 16 MiB of real text, well over the 4 MiB shown, so the sparse zeros that
        // follow do not come into view. The enclosing block closes the file before the form lists
        // it.
        for (qint64 written = 0; written < qint64{16} << 20; written += text.size()) {
            file.write(text);
        }
        QVERIFY(file.resize(qint64{1} << 30)); // the rest sparse, read fast if it were read at all
    }
    // Both measurements start before the form is made, so they include listing the directory and
    // opening the window, not just reading the text.
    const qint64 readBefore = BytesReadByThisProcess();
    QElapsedTimer clock;
    clock.start();
    TForm1 form;
    form.ui().DirectoryListBox1->setDirectory(QFile::encodeName(source_));
    form.ui().FileListBox1->selectItem(0);
    form.N7Click();
    QCOMPARE(Viewers().size(), 1);
    FileViewer* viewer = Viewers().first();
    viewer->show();
    QVERIFY(QTest::qWaitForWindowExposed(viewer));
    const qint64 took = clock.elapsed();
    const qint64 read = BytesReadByThisProcess() - readBefore;
    QVERIFY2(took < kWithinASecond, qPrintable(QStringLiteral("%1 ms").arg(took)));
    // 64 MiB leaves room for whatever else the process reads meanwhile, yet is far below the 1 GiB
    // that reading the whole file would take.
    QVERIFY2(read < qint64{64} << 20, qPrintable(QStringLiteral("%1 bytes read").arg(read)));
    const QString shown = viewer->ui().Text->toPlainText();
    // Whole lines of the text, as many as the start holds.
    QVERIFY(shown.startsWith(QStringLiteral("Дорогой друг")));
    QVERIFY(shown.endsWith(u'\n'));
    // The prose as the viewer should show it, line by line: the spaces before a CR are dropped,
    // and CR LF and a lone CR both end a line. The "%1" gives a copy to change, since kProse is
    // const.
    const QStringList lines = QStringLiteral("%1")
                                  .arg(kProse)
                                  .replace(QStringLiteral("  \r"), QStringLiteral("\r"))
                                  .split(QRegularExpression(QStringLiteral("\r\n?")), Qt::SkipEmptyParts);
    // Takes off the last LF and looks up what follows the one before it. A cut in the middle of a
    // line would leave a fragment that is not among the prose lines.
    QVERIFY2(lines.contains(shown.chopped(1).section(u'\n', -1)), qPrintable(shown.right(80)));
    QVERIFY2(viewer->ui().Note->text().contains(QStringLiteral("Показано начало файла: 4.0 из 1024.0 МиБ")),
             qPrintable(viewer->ui().Note->text()));
}

// A file that cannot be read is the error display's, naming it; a pipe in place of a listed file is
// never opened, so nothing waits on it.
void FileViewerTest::unreadableFilesAreNotWaitedOn() {
    const QString secret = source_ + QStringLiteral("/secret.txt");
    const QString pipe = source_ + QStringLiteral("/pipe.txt");
    // Both begin as ordinary files so that the list takes them in; they are swapped for a
    // directory and a pipe only after setDirectory.
    Write(secret, "x\r\n");
    Write(pipe, "x\r\n");
    TForm1 form;
    Ui::TForm1& ui = form.ui();
    ui.DirectoryListBox1->setDirectory(QFile::encodeName(source_));
    // Listed, then made unreadable: for root too, a directory cannot be read as a file.
    QVERIFY(QFile::remove(secret) && QDir().mkpath(secret));
    QVERIFY(QFile::remove(pipe));
    // Nothing ever writes to this pipe, so an ordinary open for reading would block; the test
    // would hang instead of reaching its checks.
    QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    // The names are in alphabetical order: pipe.txt is item 0 and secret.txt is item 1. The next
    // line makes sure of it.
    ui.FileListBox1->selectItem(1);
    QCOMPARE(ui.FileListBox1->fileName(), QFile::encodeName(secret));
    form.N7Click();
    QVERIFY(Viewers().isEmpty());
    QCOMPARE(boxes_.size(), 1);
    QCOMPARE(boxes_.first().kind, BoxKind::ErrorDisplay);
    // The first three lines are fixed and compared exactly; of the reason just the label is
    // checked, because its wording comes from the system.
    QCOMPARE(boxes_.first().text.split(u'\n').mid(0, 3),
             (QStringList{"File access denied.", "", "Файл: " + secret}));
    QVERIFY(boxes_.first().text.contains(QStringLiteral("\nПричина: ")));
    ui.FileListBox1->selectItem(0);
    form.N7Click();
    QCOMPARE(Viewers().size(), 1);
    QCOMPARE(Viewers().first()->ui().Note->text(),
             QStringLiteral("Это не обычный файл (канал, устройство): он не читается."));
    QVERIFY(Viewers().first()->ui().Text->toPlainText().isEmpty());
}

void FileViewerTest::windowIsReadOnlyInAFixedFontWithTheNameInItsTitle() {
    const QByteArray name = QByteArray::fromHex("cfe8f1fcecee2e747874"); // "Письмо.txt" in Windows-1251
    // These bytes are not valid UTF-8, so the path is kept as bytes and the file made with fopen;
    // going through a QString could change the name.
    const QByteArray path = QFile::encodeName(source_) + '/' + name;
    FILE* raw = std::fopen(path.constData(), "w");
    QVERIFY(raw != nullptr);
    const QByteArray text = Encoded(kProse, "WP42");
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), raw);
    std::fclose(raw);
    FileViewer* viewer = OpenViewer(path, ViewedSide::Source, nullptr);
    QVERIFY(QTest::qWaitForWindowActive(viewer));
    QCOMPARE(viewer->windowTitle(), QStringLiteral("Письмо.txt"));
    QVERIFY(viewer->ui().Text->isReadOnly());
    QVERIFY(QFontInfo(viewer->ui().Text->font()).fixedPitch());
    QCOMPARE(QApplication::focusWidget(), viewer->ui().Text);
    QTest::keyClicks(viewer->ui().Text, QStringLiteral("xyz"));
    QVERIFY(!viewer->ui().Text->toPlainText().contains(QStringLiteral("xyz")));
    QVERIFY(viewer->ui().FindBar->isHidden());
    // A check that fails above returns before this line, and cleanup() then deletes the viewer.
    delete viewer;
}

void FileViewerTest::keysCopyFindAndClose() {
    const QString path = source_ + QStringLiteral("/letter.txt");
    Write(path, Encoded(kProse, "WP42"));
    // The QPointer becomes null when the window is destroyed, which lets the last check tell a
    // closed and deleted viewer from a hidden one.
    QPointer<FileViewer> viewer = OpenViewer(QFile::encodeName(path), ViewedSide::Source, nullptr);
    QVERIFY(QTest::qWaitForWindowActive(viewer));
    QPlainTextEdit* text = viewer->ui().Text;
    QTest::keySequence(text, QKeySequence::SelectAll);
    QTest::keySequence(text, QKeySequence::Copy);
    QCOMPARE(QGuiApplication::clipboard()->text(), text->toPlainText());
    QVERIFY(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("Дорогой друг")));

    QTest::keySequence(text, QKeySequence::Find);
    QVERIFY(viewer->ui().FindBar->isVisible());
    QCOMPARE(QApplication::focusWidget(), viewer->ui().FindText);
    Type(viewer->ui().FindText, QStringLiteral("привет"));
    QCOMPARE(text->textCursor().selectedText(), QStringLiteral("привет"));
    // Added to what the field already holds, so the search is now for "привет родителям" and the
    // selection has to grow with it.
    Type(viewer->ui().FindText, QStringLiteral(" родителям"));
    QCOMPARE(text->textCursor().selectedText(), QStringLiteral("привет родителям"));
    const int first = text->textCursor().selectionStart();
    QTest::keyClick(viewer->ui().FindText, Qt::Key_Return); // the only one: found again from the top
    QCOMPARE(text->textCursor().selectionStart(), first);
    // The field now reads "привет родителямщщщ", which the prose does not contain.
    Type(viewer->ui().FindText, QStringLiteral("щщщ"));
    QCOMPARE(viewer->ui().FindResult->text(), QStringLiteral("Не найдено"));
    // Esc: first the search goes, then the window.
    QTest::keyClick(viewer->ui().FindText, Qt::Key_Escape);
    QVERIFY(viewer->ui().FindBar->isHidden());
    QVERIFY(viewer->isVisible());
    // The focus has to return to the text, or the next Esc would have no visible widget to go to.
    QCOMPARE(QApplication::focusWidget(), text);
    QTest::keyClick(text, Qt::Key_Escape);
    // The window may be deleted through the event loop after it closes, so this waits instead of
    // checking at once.
    QTRY_VERIFY(viewer.isNull());
}

void FileViewerTest::f3AndTheMenuItemsViewEitherList_data() {
    QTest::addColumn<bool>("inSource");
    QTest::addColumn<bool>("byKey");
    QTest::newRow("F3 in the source list") << true << true;
    QTest::newRow("F3 in the destination list") << false << true;
    QTest::newRow("\"Просмотр\" in the source menu") << true << false;
    QTest::newRow("\"Просмотр\" in the destination menu") << false << false;
}

void FileViewerTest::f3AndTheMenuItemsViewEitherList() {
    QFETCH(bool, inSource);
    QFETCH(bool, byKey);
    Write(source_ + QStringLiteral("/a.txt"), Encoded(kProse, "WP42"));
    Write(destination_ + QStringLiteral("/b.txt"), Encoded(kProse, "WINDOWS-1251"));
    TForm1 form;
    Ui::TForm1& ui = form.ui();
    PointPanes(form);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    kirlet::controls::FileListBox* list = inSource ? ui.FileListBox1 : ui.FileListBox2;
    QMenu* menu = inSource ? ui.PopupMenu1 : ui.PopupMenu2;
    QAction* item = inSource ? ui.N7 : ui.N8;
    QVERIFY(menu->actions().contains(item));
    QCOMPARE(item->text(), QStringLiteral("Просмотр"));
    list->setFocus();
    // Nothing selected: nothing to view.
    if (byKey) {
        QTest::keyClick(list, Qt::Key_F3);
    } else {
        // Emitted by hand, since popping the menu up would need a user to close it; the item's
        // enabled state is expected to follow this signal. Triggering a disabled QAction does
        // nothing, so no viewer may appear.
        emit menu->aboutToShow();
        QVERIFY(!item->isEnabled());
        item->trigger();
    }
    QVERIFY(Viewers().isEmpty());
    list->setCurrentRow(0); // as a click selects
    if (byKey) {
        QTest::keyClick(list, Qt::Key_F3);
    } else {
        // Emitted again because the item was disabled for the empty selection; the state has to be
        // refreshed now that a file is selected.
        emit menu->aboutToShow();
        QVERIFY(item->isEnabled());
        item->trigger();
    }
    QTRY_COMPARE(Viewers().size(), 1);
    FileViewer* viewer = Viewers().first();
    QCOMPARE(viewer->windowTitle(), inSource ? QStringLiteral("a.txt") : QStringLiteral("b.txt"));
    QVERIFY(viewer->ui().Text->toPlainText().startsWith(QStringLiteral("Дорогой друг, пишу тебе из Москвы")));
    QVERIFY(boxes_.isEmpty());
}

// Old texts are often taken for no text at all, so that the desktop has no program for them: the
// program's own viewer shows them instead of the launch error. Other failures keep their error.
void FileViewerTest::doubleClickFallsBackToTheViewerWhereNoProgramTakesTheFile() {
    Write(source_ + QStringLiteral("/a.txt"), Encoded(kProse, "WP42"));
    TForm1 form;
    Ui::TForm1& ui = form.ui();
    ui.DirectoryListBox1->setDirectory(QFile::encodeName(source_));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The rectangle is in the viewport's coordinates, so the double clicks below go to the
    // viewport and not to the list itself.
    const QPoint firstItem = ui.FileListBox1->visualItemRect(ui.FileListBox1->item(0)).center();
    UseOpener("exit 3"); // xdg-open: no program for it
    QTest::mouseDClick(ui.FileListBox1->viewport(), Qt::LeftButton, {}, firstItem);
    // The opener is a separate process, so its exit code, and with it the viewer, may arrive some
    // time after the double click.
    QTRY_COMPARE(Viewers().size(), 1);
    QCOMPARE(Viewers().first()->windowTitle(), QStringLiteral("a.txt"));
    QVERIFY(boxes_.isEmpty());
    // Removed so that the final check, that no viewer is open, speaks for the second double click
    // alone.
    delete Viewers().first();

    UseOpener("exit 4"); // it failed otherwise
    QTest::mouseDClick(ui.FileListBox1->viewport(), Qt::LeftButton, {}, firstItem);
    QTRY_COMPARE(boxes_.size(), 1);
    QCOMPARE(boxes_.first().kind, BoxKind::Error);
    QVERIFY(boxes_.first().text.startsWith(QStringLiteral("ОШИБКА ЗАПУСКА : START ")));
    // Checked after the error box has arrived, when the outcome of the second launch is known.
    QVERIFY(Viewers().isEmpty());
}

void FileViewerTest::enterWithNothingSelectedDoesNothing() {
    // Each list gets a file, so that Enter doing nothing comes from the missing selection and not
    // from an empty list.
    Write(source_ + QStringLiteral("/a.txt"), "a\r\n");
    Write(destination_ + QStringLiteral("/b.txt"), "b\r\n");
    // This opener adds the path it is given to a file, so the file's existence proves that
    // something was launched.
    UseOpener("echo \"$1\" >> '" + QFile::encodeName(root_.filePath(QStringLiteral("opened"))) + "'");
    TForm1 form;
    Ui::TForm1& ui = form.ui();
    PointPanes(form);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    for (kirlet::controls::FileListBox* list : {ui.FileListBox1, ui.FileListBox2}) {
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Return);
    }
    // That nothing happens cannot be waited for; the pause gives an opener started by mistake time
    // to leave its trace before the checks.
    QTest::qWait(200);
    QVERIFY(boxes_.isEmpty());
    QVERIFY(!QFile::exists(root_.filePath(QStringLiteral("opened"))));
    QVERIFY(Viewers().isEmpty());
}

QTEST_MAIN(FileViewerTest)
#include "file_viewer_test.moc"
