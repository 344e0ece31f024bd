// The two recode commands as the user meets them in the window, their boxes answered by the test.
#include "application.h"
#include "message_boxes.h"
#include "recode_commands.h"
#include "tform1.h"
#include "ui_tform1.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <sys/stat.h>

using kirlet::controls::BoxKind;
using kirlet::controls::BoxRequest;

namespace {

// "Привет" typed in WP 4.2, and the same in Windows-1251; a line with trailing spaces.
const QByteArray kPrivetSource = QByteArray::fromHex("90e9e1a3a6eb0d0a") + "ab  \r\n";
const QByteArray kPrivetConverted = QByteArray::fromHex("cff0e8e2e5f20d0a") + "ab\r\n";

QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray Bytes(const QString& path) {
    return QFile::encodeName(path);
}

} // namespace

class RecodeCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void wholeDirectoryConvertsEveryListedFile();
    void wholeDirectoryAsksWithTheDirectoryInQuotes();
    void cancelWritesNothing();
    void singleFileConvertsTheSelectedOne();
    void singleFileWithNothingSelectedShowsOnlyTheError();
    void equalOrAliasedDirectoriesAreRefused_data();
    void equalOrAliasedDirectoriesAreRefused();
    void emptyDirectoryShowsNothing();
    void sourceThatCannotBeOpenedIsSkippedAndNamed();
    void readOnlyDestinationStopsTheRunThere();
    void secondCommandDuringARunIsIgnored();
    void closingDuringARunLetsItFinish();
    void finalReportNamesAtMostTenFiles();

private:
    void Answer(bool ok) { answer_ = ok; }
    QList<BoxKind> Kinds() const;
    const BoxRequest* Box(BoxKind kind) const;
    void PointPanes(const QString& source, const QString& destination);

    std::unique_ptr<QTemporaryDir> root_;
    QString source_;
    QString destination_;
    std::unique_ptr<TForm1> form_;
    QList<BoxRequest> boxes_;
    bool answer_ = true;
    std::function<void()> duringBox_;
};

void RecodeCommandsTest::init() {
    root_ = std::make_unique<QTemporaryDir>();
    QVERIFY(root_->isValid());
    source_ = root_->filePath(QStringLiteral("source"));
    destination_ = root_->filePath(QStringLiteral("destination"));
    QVERIFY(QDir().mkpath(source_));
    QVERIFY(QDir().mkpath(destination_));
    boxes_.clear();
    answer_ = true;
    duringBox_ = nullptr;
    kirlet::controls::SetTerminating(false);
    kirlet::controls::SetBoxInterceptor([this](const BoxRequest& box) {
        boxes_.append(box);
        if (duringBox_) {
            duringBox_();
        }
        return answer_;
    });
    form_ = std::make_unique<TForm1>();
}

void RecodeCommandsTest::cleanup() {
    form_.reset();
    kirlet::controls::SetBoxInterceptor({});
    kirlet::controls::SetTerminating(false);
    root_.reset();
}

QList<BoxKind> RecodeCommandsTest::Kinds() const {
    QList<BoxKind> kinds;
    for (const BoxRequest& box : boxes_) {
        kinds.append(box.kind);
    }
    return kinds;
}

const BoxRequest* RecodeCommandsTest::Box(BoxKind kind) const {
    for (const BoxRequest& box : boxes_) {
        if (box.kind == kind) {
            return &box;
        }
    }
    return nullptr;
}

void RecodeCommandsTest::PointPanes(const QString& source, const QString& destination) {
    form_->ui().DirectoryListBox1->setDirectory(Bytes(source));
    form_->ui().DirectoryListBox2->setDirectory(Bytes(destination));
}

void RecodeCommandsTest::wholeDirectoryConvertsEveryListedFile() {
    Write(source_ + "/LETTER.TXT", kPrivetSource);
    Write(source_ + "/b.txt", "line\r\n\x1a"
                              "after the end mark");
    Write(source_ + "/skip.doc", kPrivetSource);
    Write(destination_ + "/b.txt", "an older b.txt that is replaced");
    PointPanes(source_, destination_);

    form_->SpeedButton1Click();

    QCOMPARE(Read(destination_ + "/LETTER.TXT"), kPrivetConverted);
    QCOMPARE(Read(destination_ + "/b.txt"), QByteArray("line\r\n"));
    QVERIFY(!QFile::exists(destination_ + "/skip.doc"));
    QCOMPARE(Kinds(), (QList<BoxKind>{BoxKind::Confirmation, BoxKind::Plain}));
    QCOMPARE(boxes_.last().text, QStringLiteral("Ok"));
    // The destination list shows the new files, and the last source file stays selected.
    QCOMPARE(form_->ui().FileListBox2->count(), 2);
    QCOMPARE(form_->ui().FileListBox1->fileName(), Bytes(source_ + "/LETTER.TXT"));
}

void RecodeCommandsTest::wholeDirectoryAsksWithTheDirectoryInQuotes() {
    Write(source_ + "/a.txt", "a\r\n");
    PointPanes(source_, destination_);
    form_->SpeedButton1Click();
    const BoxRequest* question = Box(BoxKind::Confirmation);
    QVERIFY(question != nullptr);
    QCOMPARE(question->caption, QStringLiteral("Confirm"));
    const QString directory = QString::fromUtf8(form_->ui().DirectoryListBox1->directory());
    QCOMPARE(question->text,
             QStringLiteral("Перекодируем весь каталог \"") + directory + QStringLiteral("\" ?"));
}

void RecodeCommandsTest::cancelWritesNothing() {
    Write(source_ + "/a.txt", "a\r\n");
    PointPanes(source_, destination_);
    Answer(false);
    form_->SpeedButton1Click();
    QCOMPARE(Kinds(), QList<BoxKind>{BoxKind::Confirmation});
    QCOMPARE(QDir(destination_).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void RecodeCommandsTest::singleFileConvertsTheSelectedOne() {
    Write(source_ + "/a.txt", "first\r\n");
    Write(source_ + "/b.txt", kPrivetSource);
    PointPanes(source_, destination_);
    form_->ui().FileListBox1->selectItem(1);
    form_->N1Click();
    QCOMPARE(Read(destination_ + "/b.txt"), kPrivetConverted);
    QVERIFY(!QFile::exists(destination_ + "/a.txt"));
    QCOMPARE(Kinds(), QList<BoxKind>{BoxKind::Plain}); // no question first
    QCOMPARE(boxes_.last().text, QStringLiteral("Ok"));
    QCOMPARE(form_->ui().FileListBox2->count(), 1);
}

void RecodeCommandsTest::singleFileWithNothingSelectedShowsOnlyTheError() {
    Write(source_ + "/a.txt", "a\r\n");
    Write(destination_ + "/old.txt", "old");
    PointPanes(source_, destination_);
    form_->ui().DirectoryListBox2->setDirectory(Bytes(destination_));
    QVERIFY(form_->ui().FileListBox1->fileName().isEmpty());
    emit form_->ui().N1->triggered(); // through the menu item, as the user would

    QCOMPARE(Kinds(), QList<BoxKind>{BoxKind::ErrorDisplay});
    QCOMPARE(boxes_.first().text, QStringLiteral("File access denied."));
    QCOMPARE(QDir(destination_).entryList(QDir::Files | QDir::Hidden), QStringList{"old.txt"});
}

void RecodeCommandsTest::equalOrAliasedDirectoriesAreRefused_data() {
    QTest::addColumn<bool>("throughLink");
    QTest::addColumn<bool>("wholeDirectory");
    QTest::newRow("same directory, whole") << false << true;
    QTest::newRow("same directory, one file") << false << false;
    QTest::newRow("link to it, whole") << true << true;
    QTest::newRow("link to it, one file") << true << false;
}

void RecodeCommandsTest::equalOrAliasedDirectoriesAreRefused() {
    QFETCH(bool, throughLink);
    QFETCH(bool, wholeDirectory);
    Write(source_ + "/a.txt", kPrivetSource);
    QString other = source_;
    if (throughLink) {
        other = root_->filePath(QStringLiteral("alias"));
        QVERIFY(QFile::link(source_, other));
    }
    PointPanes(source_, other);
    // A directory list resolves links; a pane may still reach the directory by another name
    // (a bind mount, a volume that ignores letter case), which the command must see through.
    if (throughLink) {
        QVERIFY(form_->ui().DirectoryListBox2->directory() == form_->ui().DirectoryListBox1->directory());
    }
    form_->ui().FileListBox1->selectItem(0);
    wholeDirectory ? form_->SpeedButton1Click() : form_->N1Click();
    QCOMPARE(Kinds(), QList<BoxKind>{BoxKind::Plain});
    QCOMPARE(boxes_.first().text, QStringLiteral("Fig Vam.  Каталоги должны быть разные"));
    QCOMPARE(Read(source_ + "/a.txt"), kPrivetSource);
}

void RecodeCommandsTest::emptyDirectoryShowsNothing() {
    Write(source_ + "/not-a-text.doc", "x");
    PointPanes(source_, destination_);
    form_->SpeedButton1Click();
    QVERIFY(boxes_.isEmpty());
    QCOMPARE(QDir(destination_).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void RecodeCommandsTest::sourceThatCannotBeOpenedIsSkippedAndNamed() {
    Write(source_ + "/a.txt", "a\r\n");
    Write(source_ + "/gone.txt", "g\r\n");
    Write(source_ + "/z.txt", "z\r\n");
    PointPanes(source_, destination_);
    // Listed, then gone before its turn: it cannot be opened whoever runs the program.
    QVERIFY(QFile::remove(source_ + "/gone.txt"));
    form_->SpeedButton1Click();
    QCOMPARE(Read(destination_ + "/a.txt"), QByteArray("a\r\n"));
    QCOMPARE(Read(destination_ + "/z.txt"), QByteArray("z\r\n"));
    QVERIFY(!QFile::exists(destination_ + "/gone.txt"));
    QCOMPARE(boxes_.last().kind, BoxKind::Plain);
    QCOMPARE(boxes_.last().text, QStringLiteral("Ok\n\nНе удалось открыть, файлы пропущены:\ngone.txt"));
}

void RecodeCommandsTest::readOnlyDestinationStopsTheRunThere() {
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        Write(source_ + "/" + name, QByteArray(name) + "\r\n");
    }
    Write(destination_ + "/b.txt", "kept");
    QVERIFY(::chmod(QFile::encodeName(destination_ + "/b.txt").constData(), 0444) == 0);
    PointPanes(source_, destination_);
    emit form_->ui().SpeedButton1->clicked();
    QCOMPARE(Read(destination_ + "/a.txt"), QByteArray("a.txt\r\n"));
    QCOMPARE(Read(destination_ + "/b.txt"), QByteArray("kept"));
    QVERIFY(!QFile::exists(destination_ + "/c.txt"));
    QCOMPARE(Kinds(), (QList<BoxKind>{BoxKind::Confirmation, BoxKind::ErrorDisplay}));
    QCOMPARE(boxes_.last().text, QStringLiteral("File access denied."));
    // No "Ok", and the destination list was not read again.
    QCOMPARE(form_->ui().FileListBox2->count(), 1);
}

void RecodeCommandsTest::secondCommandDuringARunIsIgnored() {
    Write(source_ + "/a.txt", "a\r\n");
    Write(source_ + "/b.txt", "b\r\n");
    PointPanes(source_, destination_);
    int nested = 0;
    // Messages are handled between the files: clicks that arrive then start nothing.
    duringBox_ = [&] {
        if (boxes_.size() == 1) {
            QTimer::singleShot(0, form_.get(), [&] {
                ++nested;
                emit form_->ui().SpeedButton1->clicked();
                form_->ui().FileListBox1->selectItem(0);
                emit form_->ui().N1->triggered();
            });
        }
    };
    form_->SpeedButton1Click();
    QCOMPARE(nested, 1);
    QCOMPARE(Kinds(), (QList<BoxKind>{BoxKind::Confirmation, BoxKind::Plain}));
    QCOMPARE(Read(destination_ + "/b.txt"), QByteArray("b\r\n"));
}

void RecodeCommandsTest::closingDuringARunLetsItFinish() {
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        Write(source_ + "/" + name, QByteArray(name) + "\r\n");
    }
    PointPanes(source_, destination_);
    form_->show();
    duringBox_ = [&] {
        if (boxes_.size() == 1) {
            QTimer::singleShot(0, form_.get(), [&] { form_->close(); });
        }
    };
    emit form_->ui().SpeedButton1->clicked();
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        QCOMPARE(Read(destination_ + "/" + name), QByteArray(name) + "\r\n");
    }
    QCOMPARE(boxes_.last().text, QStringLiteral("Ok"));
    QVERIFY(boxes_.last().closedAtOnce);
    QTRY_VERIFY(!form_->isVisible());
}

void RecodeCommandsTest::finalReportNamesAtMostTenFiles() {
    QStringList skipped;
    for (int i = 1; i <= 12; ++i) {
        skipped.append(QStringLiteral("f%1.txt").arg(i));
    }
    const QStringList lines = FinalReport(RunOutcome{skipped, {}, {}}).split(u'\n');
    QCOMPARE(lines.mid(0, 3), (QStringList{"Ok", "", "Не удалось открыть, файлы пропущены:"}));
    QCOMPARE(lines.mid(3, 10), skipped.mid(0, 10));
    QCOMPARE(lines.last(), QStringLiteral("... и ещё 2"));
    QCOMPARE(lines.size(), 14);
    QCOMPARE(FinalReport(RunOutcome{}), QStringLiteral("Ok"));
}

QTEST_MAIN(RecodeCommandsTest)
#include "recode_commands_test.moc"
