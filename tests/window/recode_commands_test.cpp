// The two recode commands as the user meets them in the window, their boxes answered by the test.
#include "about_box.h"
#include "application.h"
#include "message_boxes.h"
#include "recode_commands.h"
#include "tform1.h"
#include "ui_tform1.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "kirlet/io_error.h"
#include "kirlet/path_parts.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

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

// A text without a single line end, long work for the window: a sparse file, read fast and taking no
// room, but for a MiB of text where the detector looks (the start, the end, a third and two thirds of
// the way), so that it is converted and not left alone as binary.
void WriteLongLine(const QString& path, qint64 size) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(size));
    const QByteArray text(std::min<qint64>(size, qint64{1} << 20), 'x');
    for (const qint64 at :
         {qint64{0}, size / 3 - text.size() / 2, 2 * size / 3 - text.size() / 2, size - text.size()}) {
        QVERIFY(file.seek(std::max<qint64>(0, at)));
        QCOMPARE(file.write(text), text.size());
    }
}

// Russian prose as Windows writes it, which the 1988 table turns into nonsense.
const QByteArray kWindows1251Letter =
    QByteArray::fromHex("c4eef0eee3eee920e4f0f3e32120cfe8f8f320f2e5e1e520fdf2ee20efe8f1fcecee20f3e6e520e220ed"
                        "eee2eee920eff0eee3f0e0ecece52c20eaee"
                        "f2eef0e0ff20efeeede8ece0e5f220eae8f0e8ebebe8f6f32057696e646f77732e0ad1f2e0f0fbe520f2"
                        "e5eaf1f2fb20ff20efe5f0e5e2b8eb2c20e0"
                        "20fdf2eef220ede0e1f0e0eb20e7e0edeee2ee2e20cae0ea20f2e2eee820e4e5ebe02c20eae0ea20e7e4"
                        "eef0eee2fce52c20eae0ea20e4e5f2e83f0a"
                        "d320ede0f120e2f1b820f5eef0eef8ee2c20e2e5f1ede020e220fdf2eeec20e3eee4f320f0e0ededffff"
                        "2c20f1ede5e320f1eef8b8eb20f3e6e520e2"
                        "20ece0f0f2e52e0a");

// What kirlet-recode writes for source with the options given.
QByteArray CommandLineOutput(const QString& source, const QStringList& options) {
    QProcess recode;
    recode.start(QStringLiteral(KIRLET_RECODE_BINARY), options + QStringList{QStringLiteral("-q"), source});
    return recode.waitForFinished() && recode.exitCode() == 0 ? recode.readAllStandardOutput()
                                                              : QByteArray("<kirlet-recode failed>");
}

// Opens a pipe for writing now and then until stopped, and notes when that worked: a reader had
// opened it. A reader blocked in its open is let go that way, with an empty text.
class PipeWatch {
public:
    explicit PipeWatch(const QByteArray& path)
        : thread_([this, path] {
              while (!stop_) {
                  const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
                  if (fd >= 0) {
                      opened_ = true;
                      ::close(fd);
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(200));
              }
          }) {}
    ~PipeWatch() {
        stop_ = true;
        thread_.join();
    }
    PipeWatch(const PipeWatch&) = delete;
    PipeWatch& operator=(const PipeWatch&) = delete;

    bool opened() const { return opened_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> opened_{false};
    std::thread thread_;
};

// A stand-in for the engine, slow on purpose: each file is written a piece at a time, its progress told
// after each, under a temporary name that takes the destination's place only when it is complete (as
// the engine replaces files). Files named in held are held back until the run is stopped; a file
// named in failing fails with its error once it has begun.
class SlowEngine final : public FileRecoder {
public:
    struct Script {
        QSet<QByteArray> held;
        std::map<QByteArray, kirlet::IoError> failing;
    };

    explicit SlowEngine(const Script& script) : script_(script) {}

    bool RecodeFile(const std::string& source, const std::string& destination,
                    const kirlet::RecodeOptions& options) override {
        QFile in(QFile::decodeName(QByteArray::fromStdString(source)));
        if (!in.open(QIODevice::ReadOnly)) {
            return false;
        }
        const QByteArray text = in.readAll();
        const QByteArray name = QByteArray::fromStdString(kirlet::BaseName(source));
        const QString part = QFile::decodeName(QByteArray::fromStdString(destination)) + ".part";
        struct Unfinished {
            QString path;
            ~Unfinished() { QFile::remove(path); }
        } unfinished{part};
        QFile out(part);
        if (!out.open(QIODevice::WriteOnly)) {
            throw kirlet::IoError(kirlet::kAccessDenied, destination, EACCES);
        }
        constexpr int kPieces = 4;
        for (int piece = 0; piece < kPieces; ++piece) {
            const qsizetype from = text.size() * piece / kPieces;
            out.write(text.mid(from, text.size() * (piece + 1) / kPieces - from));
            out.flush();
            if (const auto failing = script_.failing.find(name); failing != script_.failing.end()) {
                throw failing->second;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            options.progress(static_cast<std::uint64_t>(text.size() * (piece + 1) / kPieces));
        }
        // Held back: told its progress until that says the run is stopped, for 20 s at most.
        for (int wait = 0; script_.held.contains(name) && wait < 2000; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            options.progress(static_cast<std::uint64_t>(text.size()));
        }
        out.close();
        QFile::remove(QFile::decodeName(QByteArray::fromStdString(destination)));
        if (!QFile::rename(part, QFile::decodeName(QByteArray::fromStdString(destination)))) {
            throw kirlet::IoError(kirlet::kAccessDenied, destination, EACCES);
        }
        return true;
    }

private:
    const Script& script_;
};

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
    void singleFileWithNothingSelectedDoesNothing();
    void equalOrAliasedDirectoriesAreRefused_data();
    void equalOrAliasedDirectoriesAreRefused();
    void emptyDirectoryShowsNothing();
    void sourceThatCannotBeOpenedIsSkippedAndNamed();
    void readOnlyDestinationStopsTheRunThere();
    void failureNamesTheFileTheReasonAndWhatWasDone();
    void failureAmongManyFilesCountsWhatIsOnDisk();
    void secondCommandDuringARunIsIgnored();
    void escapeStopsTheRunAfterTheFilesBeingWritten();
    void closingDuringARunStopsIt();
    void escapeGivesUpARealFileBeingWritten_data();
    void escapeGivesUpARealFileBeingWritten();
    void manyFilesAtOnceWriteWhatTheCommandLineWritesAndReportInListOrder();
    void finalReportNamesAtMostTenFiles();
    void pipeInPlaceOfAListedFileIsNotWaitedOn();
    void danglingLinkInTheDestinationStopsTheRun();
    void destinationLinkedToAnotherSourceIsNotWritten();
    void textInAnotherEncodingIsNamedInTheReport();
    void binaryFileIsLeftAloneAndNamedInTheReport();
    void utf8OutputIsWhatTheCommandLineWrites_data();
    void utf8OutputIsWhatTheCommandLineWrites();
    void progressShowsInTheStatusLineOnAnyInput();
    void boxCommandsWaitWhileFilesAreConverted();
    void selectedFileIsTheOneBeingConvertedWheneverTheWindowPaints();

private:
    void Answer(bool ok) { answer_ = ok; }
    void UseSlowEngine() {
        form_->commands().setRecoders([this] { return std::make_unique<SlowEngine>(script_); });
    }
    QStringList Destinations() const {
        return QDir(destination_).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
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
    SlowEngine::Script script_;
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
    script_ = {};
    QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("kirlet"),
              QStringLiteral("kirlet"))
        .clear();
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

// The command is greyed then; called all the same, it does nothing rather than fail.
void RecodeCommandsTest::singleFileWithNothingSelectedDoesNothing() {
    Write(source_ + "/a.txt", "a\r\n");
    Write(destination_ + "/old.txt", "old");
    PointPanes(source_, destination_);
    QVERIFY(form_->ui().FileListBox1->fileName().isEmpty());
    emit form_->ui().PopupMenu1->aboutToShow();
    QVERIFY(!form_->ui().N1->isEnabled());
    form_->N1Click();
    QVERIFY(boxes_.isEmpty());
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

// One file at a time, as the old program converted: the run stops at the file that fails, and the
// files after it are not converted.
void RecodeCommandsTest::readOnlyDestinationStopsTheRunThere() {
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        Write(source_ + "/" + name, QByteArray(name) + "\r\n");
    }
    Write(destination_ + "/b.txt", "kept");
    Write(destination_ + "/stale.txt", "removed before the run");
    QVERIFY(::chmod(QFile::encodeName(destination_ + "/b.txt").constData(), 0444) == 0);
    PointPanes(source_, destination_);
    QVERIFY(QFile::remove(destination_ + "/stale.txt"));
    form_->commands().setWorkers(1);
    emit form_->ui().SpeedButton1->clicked();
    QCOMPARE(Read(destination_ + "/a.txt"), QByteArray("a.txt\r\n"));
    QCOMPARE(Read(destination_ + "/b.txt"), QByteArray("kept"));
    QVERIFY(!QFile::exists(destination_ + "/c.txt"));
    QCOMPARE(Kinds(), (QList<BoxKind>{BoxKind::Confirmation, BoxKind::ErrorDisplay}));
    QCOMPARE(boxes_.last().text.split(u'\n'),
             (QStringList{"File access denied.", "", "Файл: " + destination_ + "/b.txt",
                          "Причина: " + QString::fromLocal8Bit(std::strerror(EACCES)),
                          "До ошибки перекодировано файлов: 1 из 3."}));
    // No "Ok"; the destination list shows what is on disk now, the new file and not the removed one;
    // the failing file stays selected.
    QCOMPARE(form_->ui().FileListBox2->itemName(0), QByteArray("a.txt"));
    QCOMPARE(form_->ui().FileListBox2->itemName(1), QByteArray("b.txt"));
    QCOMPARE(form_->ui().FileListBox2->count(), 2);
    QCOMPARE(form_->ui().FileListBox1->fileName(), Bytes(source_ + "/b.txt"));
}

// The error display keeps the old program's first line, "Disk full." or the like, and says below it
// which file failed, why, and how many were converted.
void RecodeCommandsTest::failureNamesTheFileTheReasonAndWhatWasDone() {
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) {
        Write(source_ + "/" + name, QByteArray(name) + "\r\n");
    }
    PointPanes(source_, destination_);
    const std::string failing = (destination_ + "/c.txt").toStdString();
    script_.failing.emplace("c.txt", kirlet::IoError(kirlet::kDiskFull, failing, ENOSPC));
    script_.held = {"d.txt", "e.txt"};
    UseSlowEngine();
    form_->SpeedButton1Click();
    QCOMPARE(Kinds(), (QList<BoxKind>{BoxKind::Confirmation, BoxKind::ErrorDisplay}));
    QCOMPARE(boxes_.last().text.split(u'\n'),
             (QStringList{"Disk full.", "", "Файл: " + destination_ + "/c.txt",
                          "Причина: " + QString::fromLocal8Bit(std::strerror(ENOSPC)),
                          "До ошибки перекодировано файлов: 2 из 5."}));
    QCOMPARE(Destinations(), (QStringList{"a.txt", "b.txt"}));
}

// Files are converted several at once, so that some after the failing one may be done when it
// fails: the count is of what is on disk.
void RecodeCommandsTest::failureAmongManyFilesCountsWhatIsOnDisk() {
    for (int i = 0; i < 60; ++i) {
        Write(source_ + QStringLiteral("/f%1.txt").arg(i, 2, 10, QChar(u'0')),
              QByteArray::number(i) + "\r\n");
    }
    Write(destination_ + "/f30.txt", "kept");
    QVERIFY(::chmod(QFile::encodeName(destination_ + "/f30.txt").constData(), 0444) == 0);
    PointPanes(source_, destination_);
    form_->SpeedButton1Click();
    QCOMPARE(boxes_.last().kind, BoxKind::ErrorDisplay);
    const QStringList lines = boxes_.last().text.split(u'\n');
    QCOMPARE(lines.value(2), "Файл: " + destination_ + "/f30.txt");
    QCOMPARE(Read(destination_ + "/f30.txt"), QByteArray("kept"));
    QStringList converted = Destinations();
    converted.removeOne(QStringLiteral("f30.txt"));
    QCOMPARE(lines.last(),
             QStringLiteral("До ошибки перекодировано файлов: %1 из 60.").arg(converted.size()));
    for (int i = 0; i < 30; ++i) {
        QVERIFY(converted.contains(QStringLiteral("f%1.txt").arg(i, 2, 10, QChar(u'0'))));
    }
    for (const QString& name : converted) {
        QCOMPARE(Read(destination_ + u'/' + name), Read(source_ + u'/' + name));
    }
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

// Esc after the second of five files: those two are complete, the three being written are given up
// and left as they were (none half-written), and the final box says so.
void RecodeCommandsTest::escapeStopsTheRunAfterTheFilesBeingWritten() {
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) {
        Write(source_ + "/" + name, QByteArray(name).repeated(1000) + "\r\n");
    }
    Write(destination_ + "/d.txt", "an older d.txt, kept as it was");
    PointPanes(source_, destination_);
    script_.held = {"c.txt", "d.txt", "e.txt"};
    UseSlowEngine();
    form_->show();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        if (QFile::exists(destination_ + "/a.txt") && QFile::exists(destination_ + "/b.txt")) {
            watch.stop();
            QTest::keyClick(form_->ui().FileListBox1, Qt::Key_Escape);
        }
    });
    duringBox_ = [&] {
        if (boxes_.size() == 1) {
            watch.start(5);
        }
    };
    QElapsedTimer clock;
    clock.start();
    form_->SpeedButton1Click();
    QVERIFY2(clock.elapsed() < 10000, "the run was not stopped");
    QCOMPARE(Kinds(), (QList<BoxKind>{BoxKind::Confirmation, BoxKind::Plain}));
    QCOMPARE(boxes_.last().text,
             QStringLiteral("Перекодирование остановлено.\nПерекодировано файлов: 2 из 5."));
    QCOMPARE(Destinations(), (QStringList{"a.txt", "b.txt", "d.txt"}));
    QCOMPARE(Read(destination_ + "/a.txt"), Read(source_ + "/a.txt"));
    QCOMPARE(Read(destination_ + "/b.txt"), Read(source_ + "/b.txt"));
    QCOMPARE(Read(destination_ + "/d.txt"), QByteArray("an older d.txt, kept as it was"));
    // The first file not converted stays selected; Esc stops nothing once the run is over.
    QCOMPARE(form_->ui().FileListBox1->fileName(), Bytes(source_ + "/c.txt"));
    QVERIFY(form_->ui().SpeedButton1->isEnabled());
}

void RecodeCommandsTest::escapeGivesUpARealFileBeingWritten_data() {
    QTest::addColumn<int>("files");
    QTest::addColumn<bool>("named");
    QTest::newRow("one file, cut among threads") << 1 << false;
    QTest::newRow("several files at once") << 3 << false;
    QTest::newRow("named temporary files") << 3 << true;
}

// The engine itself gives the files up: each older destination stays as it was, nothing else is
// left in the directory, however the files were being written.
void RecodeCommandsTest::escapeGivesUpARealFileBeingWritten() {
    QFETCH(int, files);
    QFETCH(bool, named);
    QStringList names;
    for (int i = 0; i < files; ++i) {
        names.append(QStringLiteral("big%1.txt").arg(i));
        WriteLongLine(source_ + u'/' + names.last(), qint64{4} << 30); // sparse: read fast, not done soon
        Write(destination_ + u'/' + names.last(), "an older one");
    }
    PointPanes(source_, destination_);
    form_->commands().setNamedTemporaryOnly(named);
    form_->show();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    QLabel* status = form_->ui().Label1;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        // Once some of it is read.
        if (status->text().startsWith(QStringLiteral("файл")) &&
            !status->text().contains(QStringLiteral(" 0.0 из"))) {
            watch.stop();
            QTest::keyClick(form_->ui().FileListBox1, Qt::Key_Escape);
        }
    });
    duringBox_ = [&] {
        if (boxes_.size() == 1) {
            watch.start(5);
        }
    };
    form_->SpeedButton1Click();
    QCOMPARE(boxes_.last().text,
             QStringLiteral("Перекодирование остановлено.\nПерекодировано файлов: 0 из %1.").arg(files));
    QCOMPARE(Destinations(), names);
    for (const QString& name : names) {
        QCOMPARE(Read(destination_ + u'/' + name), QByteArray("an older one"));
    }
}

// Closing asks nothing and stops the run as Esc does; the final box closes by itself, then the window.
void RecodeCommandsTest::closingDuringARunStopsIt() {
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        Write(source_ + "/" + name, QByteArray(name) + "\r\n");
    }
    PointPanes(source_, destination_);
    script_.held = {"b.txt", "c.txt"};
    UseSlowEngine();
    form_->show();
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        if (QFile::exists(destination_ + "/a.txt")) {
            watch.stop();
            form_->close();
        }
    });
    duringBox_ = [&] {
        if (boxes_.size() == 1) {
            watch.start(5);
        }
    };
    emit form_->ui().SpeedButton1->clicked();
    QCOMPARE(Destinations(), QStringList{"a.txt"});
    QCOMPARE(boxes_.last().text,
             QStringLiteral("Перекодирование остановлено.\nПерекодировано файлов: 1 из 3."));
    QVERIFY(boxes_.last().closedAtOnce);
    QTRY_VERIFY(!form_->isVisible());
}

// Converted several at once, every file is what kirlet-recode writes, and the final box names the
// files it left alone in the order of the list.
void RecodeCommandsTest::manyFilesAtOnceWriteWhatTheCommandLineWritesAndReportInListOrder() {
    QStringList gone;
    for (int i = 0; i < 200; ++i) {
        const QString name = QStringLiteral("f%1.txt").arg(i, 3, 10, QChar(u'0'));
        Write(source_ + u'/' + name, kPrivetSource.repeated(1 + i * 37));
        if (i % 16 == 5) {
            gone.append(name);
        }
    }
    PointPanes(source_, destination_);
    for (const QString& name : gone) {
        QVERIFY(QFile::remove(source_ + u'/' + name));
    }
    form_->commands().setWorkers(8);
    form_->SpeedButton1Click();
    QStringList report = boxes_.last().text.split(u'\n');
    QCOMPARE(report.mid(0, 3), (QStringList{"Ok", "", "Не удалось открыть, файлы пропущены:"}));
    QCOMPARE(report.mid(3, 10), gone.mid(0, 10));
    QCOMPARE(report.last(), QStringLiteral("... и ещё %1").arg(gone.size() - 10));
    QCOMPARE(Destinations().size(), 200 - gone.size());
    for (const QString& name : Destinations()) {
        QCOMPARE(Read(destination_ + u'/' + name), CommandLineOutput(source_ + u'/' + name, {}));
    }
}

void RecodeCommandsTest::finalReportNamesAtMostTenFiles() {
    QStringList skipped;
    for (int i = 1; i <= 12; ++i) {
        skipped.append(QStringLiteral("f%1.txt").arg(i));
    }
    const QStringList lines = FinalReport(RunOutcome{skipped, {}, {}, {}, {}}).split(u'\n');
    QCOMPARE(lines.mid(0, 3), (QStringList{"Ok", "", "Не удалось открыть, файлы пропущены:"}));
    QCOMPARE(lines.mid(3, 10), skipped.mid(0, 10));
    QCOMPARE(lines.last(), QStringLiteral("... и ещё 2"));
    QCOMPARE(lines.size(), 14);
    QCOMPARE(FinalReport(RunOutcome{}), QStringLiteral("Ok"));
}

// A pipe would make the open wait for a writer that never comes.
void RecodeCommandsTest::pipeInPlaceOfAListedFileIsNotWaitedOn() {
    Write(source_ + "/a.txt", "a\r\n");
    Write(source_ + "/b.txt", "b\r\n");
    Write(source_ + "/c.txt", "c\r\n");
    PointPanes(source_, destination_);
    QVERIFY(QFile::remove(source_ + "/b.txt"));
    QVERIFY(::mkfifo(Bytes(source_ + "/b.txt").constData(), 0600) == 0);
    bool pipeOpened = false;
    {
        const PipeWatch watch(Bytes(source_ + "/b.txt"));
        form_->SpeedButton1Click();
        pipeOpened = watch.opened();
    }
    QVERIFY2(!pipeOpened, "the pipe was opened");
    QCOMPARE(Read(destination_ + "/a.txt"), QByteArray("a\r\n"));
    QCOMPARE(Read(destination_ + "/c.txt"), QByteArray("c\r\n"));
    QVERIFY(!QFile::exists(destination_ + "/b.txt"));
    QCOMPARE(boxes_.last().text,
             QStringLiteral("Ok\n\nНе обычные файлы (канал, устройство), пропущены:\nb.txt"));
}

// Writing through a link that points nowhere would create a file where the user never looked.
void RecodeCommandsTest::danglingLinkInTheDestinationStopsTheRun() {
    Write(source_ + "/a.txt", "a\r\n");
    Write(source_ + "/b.txt", "b\r\n");
    const QString nowhere = root_->filePath(QStringLiteral("nowhere.txt"));
    QVERIFY(QFile::link(nowhere, destination_ + "/a.txt"));
    PointPanes(source_, destination_);
    emit form_->ui().SpeedButton1->clicked(); // through the window, which shows the error
    QCOMPARE(Kinds(), (QList<BoxKind>{BoxKind::Confirmation, BoxKind::ErrorDisplay}));
    QVERIFY(!QFile::exists(nowhere));
    QCOMPARE(QFileInfo(destination_ + "/a.txt").symLinkTarget(), nowhere);
    QVERIFY(!QFile::exists(destination_ + "/b.txt"));
}

// Writing a.txt through that link would put a.txt's text in b.txt before b.txt is read.
void RecodeCommandsTest::destinationLinkedToAnotherSourceIsNotWritten() {
    Write(source_ + "/a.txt", kPrivetSource);
    Write(source_ + "/b.txt", "b\r\n");
    QVERIFY(QFile::link(source_ + "/b.txt", destination_ + "/a.txt"));
    PointPanes(source_, destination_);
    form_->SpeedButton1Click();
    QCOMPARE(Read(source_ + "/b.txt"), QByteArray("b\r\n"));
    QCOMPARE(QFileInfo(destination_ + "/a.txt").symLinkTarget(), source_ + "/b.txt");
    QCOMPARE(Read(destination_ + "/b.txt"), QByteArray("b\r\n"));
    QCOMPARE(Kinds(), (QList<BoxKind>{BoxKind::Confirmation, BoxKind::Plain}));
    QCOMPARE(boxes_.last().text,
             QStringLiteral("Ok\n\nВ каталоге назначения это ссылки на исходные файлы, не записаны:\na.txt"));
}

// The conversion is as for any other file; the report tells which results to look at.
void RecodeCommandsTest::textInAnotherEncodingIsNamedInTheReport() {
    Write(source_ + "/LETTER.TXT",
          QByteArray::fromHex("90e9e1a3a6eb2c20e5e1e921209eebe720a7e4e3a12e0d0a")
              .repeated(20)); // Привет, мир! Это ёлка.
    Write(source_ + "/old.txt", kWindows1251Letter);
    PointPanes(source_, destination_);
    form_->SpeedButton1Click();
    QVERIFY(QFile::exists(destination_ + "/old.txt"));
    QCOMPARE(boxes_.last().kind, BoxKind::Plain);
    QCOMPARE(
        boxes_.last().text,
        QStringLiteral("Ok\n\nПохоже, не в кодировке WP 4.2 (1), перекодированы как WP 4.2 - проверьте:\n"
                       "old.txt (Windows-1251)"));
}

// A program or a picture named *.txt would come out garbled; a destination of its name stays as it was.
void RecodeCommandsTest::binaryFileIsLeftAloneAndNamedInTheReport() {
    Write(source_ + "/a.txt", "a\r\n");
    Write(source_ + "/picture.txt",
          QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000000100000001008060000001ff3ff61"));
    Write(source_ + "/z.txt", "z\r\n");
    Write(destination_ + "/picture.txt", "kept\r\n");
    PointPanes(source_, destination_);
    form_->SpeedButton1Click();
    QCOMPARE(Read(destination_ + "/a.txt"), QByteArray("a\r\n"));
    QCOMPARE(Read(destination_ + "/z.txt"), QByteArray("z\r\n"));
    QCOMPARE(Read(destination_ + "/picture.txt"), QByteArray("kept\r\n"));
    QCOMPARE(boxes_.last().text,
             QStringLiteral("Ok\n\nДвоичные данные, не текст, файлы пропущены:\npicture.txt"));
}

void RecodeCommandsTest::utf8OutputIsWhatTheCommandLineWrites_data() {
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<bool>("wholeDirectory");
    QTest::newRow("Windows-1251, whole directory") << false << true;
    QTest::newRow("UTF-8, whole directory") << true << true;
    QTest::newRow("UTF-8, one file") << true << false;
}

void RecodeCommandsTest::utf8OutputIsWhatTheCommandLineWrites() {
    QFETCH(bool, utf8);
    QFETCH(bool, wholeDirectory);
    QByteArray everyByte;
    for (int line = 0; line < 4; ++line) {
        for (int byte = 0x20; byte < 0x100; ++byte) {
            everyByte += static_cast<char>(byte);
        }
        everyByte += "  \r\n";
    }
    Write(source_ + "/a.txt", kPrivetSource + everyByte);
    PointPanes(source_, destination_);
    if (utf8) {
        form_->ui().N6->trigger();
    }
    if (wholeDirectory) {
        form_->SpeedButton1Click();
    } else {
        form_->ui().FileListBox1->selectItem(0);
        form_->N1Click();
    }
    const QStringList options = utf8 ? QStringList{QStringLiteral("-u")} : QStringList{};
    QCOMPARE(Read(destination_ + "/a.txt"), CommandLineOutput(source_ + "/a.txt", options));
    // Every byte there is reads as Russian in no encoding: converted all the same, and named.
    QCOMPARE(
        boxes_.last().text,
        QStringLiteral("Ok\n\nПохоже, не в кодировке WP 4.2 (1), перекодированы как WP 4.2 - проверьте:\n"
                       "a.txt (неизвестная кодировка)"));
}

// A file without a single line end included: the status line moves while it is read, and gets its
// own text back at the end.
void RecodeCommandsTest::progressShowsInTheStatusLineOnAnyInput() {
    WriteLongLine(source_ + "/long.txt", qint64{768} << 20);
    PointPanes(source_, destination_);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    QLabel* status = form_->ui().Label1;
    const QString idle = status->text();
    QStringList seen;
    QStringList cut; // shown in part only
    QList<qint64> ticks;
    QElapsedTimer clock;
    clock.start();
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        ticks.append(clock.elapsed());
        if (seen.isEmpty() || seen.last() != status->text()) {
            seen.append(status->text());
            if (status->fontMetrics().horizontalAdvance(status->text()) > status->contentsRect().width() ||
                !form_->rect().contains(status->mapTo(form_.get(), status->rect().bottomRight()))) {
                cut.append(status->text());
            }
        }
    });
    duringBox_ = [&] {
        if (boxes_.size() == 1) {
            watch.start(5);
            clock.restart();
        } else {
            watch.stop();
        }
    };
    form_->SpeedButton1Click();
    QCOMPARE(boxes_.last().kind, BoxKind::Plain);
    QVERIFY(boxes_.last().text.startsWith(QStringLiteral("Ok"))); // it may name the text as no WP 4.2 one
    QCOMPARE(status->text(), idle);
    const QRegularExpression progress(QStringLiteral(
        "^файл 1 из 1, (\\d+\\.\\d) из 768\\.0 МиБ \\((\\d+)%\\), \\d+\\.\\d МиБ/с(, осталось \\d+ с)?$"));
    QList<double> mebibytes;
    QList<int> shares;
    for (const QString& text : seen) {
        const QRegularExpressionMatch match = progress.match(text);
        if (match.hasMatch()) {
            mebibytes.append(match.captured(1).toDouble());
            shares.append(match.captured(2).toInt());
        }
    }
    QVERIFY2(mebibytes.size() >= 3, qPrintable(seen.join(u'|')));
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'|')));
    QVERIFY(std::is_sorted(mebibytes.begin(), mebibytes.end()));
    QVERIFY(mebibytes.first() < mebibytes.last());
    QVERIFY(std::is_sorted(shares.begin(), shares.end()));
    QVERIFY(shares.first() < shares.last() && shares.last() <= 100);
    // A few times a second at least.
    qint64 longestGap = 0;
    for (qsizetype i = 1; i < ticks.size(); ++i) {
        longestGap = std::max(longestGap, ticks[i] - ticks[i - 1]);
    }
    QVERIFY2(longestGap < 250, qPrintable(QString::number(longestGap)));
}

// About, the commands and a pane's move all open boxes of their own, modal ones: while files are
// converted they are taken away, and the keys for them do nothing, so the conversion never stops
// behind one; afterwards they come back.
void RecodeCommandsTest::boxCommandsWaitWhileFilesAreConverted() {
    WriteLongLine(source_ + "/long.txt", qint64{512} << 20);
    Write(destination_ + "/old.txt", "old");
    PointPanes(source_, destination_);
    form_->ui().FileListBox2->selectItem(0);
    TAboutBox about(form_.get());
    AboutBox = &about;
    form_->show();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    Ui::TForm1& ui = form_->ui();
    const auto available = [&] {
        emit ui.PopupMenu1->aboutToShow();
        emit ui.PopupMenu2->aboutToShow();
        QStringList enabled;
        for (QWidget* control :
             std::initializer_list<QWidget*>{ui.SpeedButton1, ui.SpeedButton2, ui.DriveComboBox1,
                                             ui.DirectoryListBox1, ui.DriveComboBox2, ui.DirectoryListBox2}) {
            if (control->isEnabled()) {
                enabled.append(control->objectName());
            }
        }
        for (QAction* item : {ui.N1, ui.N3, ui.N4, ui.N6}) {
            if (item->isEnabled()) {
                enabled.append(item->objectName());
            }
        }
        return enabled;
    };
    QStringList duringTheRun;
    QStringList modalBoxes;
    bool keysPressed = false;
    QTimer closer;
    connect(&closer, &QTimer::timeout, this, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            modalBoxes.append(modal->windowTitle());
            modal->close();
        }
    });
    closer.start(10);
    QTimer during;
    connect(&during, &QTimer::timeout, this, [&] {
        duringTheRun = available();
        QTest::keyClick(form_.get(), Qt::Key_F1);
        QTest::keyClick(form_.get(), Qt::Key_F9);
        emit ui.SpeedButton2->clicked();
        QTest::mouseDClick(ui.FileListBox2->viewport(), Qt::LeftButton, {},
                           ui.FileListBox2->visualItemRect(ui.FileListBox2->item(0)).center());
        keysPressed = true;
        during.stop();
    });
    duringBox_ = [&] {
        if (boxes_.size() == 1) {
            during.start(50);
        }
    };
    form_->SpeedButton1Click();
    AboutBox = nullptr;
    QVERIFY(keysPressed);
    QCOMPARE(duringTheRun, QStringList());
    QCOMPARE(modalBoxes, QStringList());
    QCOMPARE(Kinds(), (QList<BoxKind>{BoxKind::Confirmation, BoxKind::Plain}));
    form_->ui().FileListBox1->selectItem(0);
    form_->ui().FileListBox2->selectItem(0);
    QCOMPARE(available(), (QStringList{"SpeedButton1", "SpeedButton2", "DriveComboBox1", "DirectoryListBox1",
                                       "DriveComboBox2", "DirectoryListBox2", "N1", "N3", "N4", "N6"}));
}

// The window paints only now and then, so as not to slow a run over many small files; whenever it
// does, the file it shows selected is the next one of the list to be done: those above it are all
// converted (the ones below may be too, being converted several at once). It moves down the list as
// they are, and the last one stays selected when all are done.
void RecodeCommandsTest::selectedFileIsTheOneBeingConvertedWheneverTheWindowPaints() {
    constexpr int kFiles = 12;
    for (int i = 0; i < kFiles; ++i) {
        WriteLongLine(source_ + QStringLiteral("/f%1.txt").arg(i, 2, 10, QChar(u'0')), qint64{96} << 20);
    }
    PointPanes(source_, destination_);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    kirlet::controls::FileListBox* list = form_->ui().FileListBox1;
    bool running = false;
    int paints = 0;
    QSet<int> rowsSeen;
    QStringList wrong;
    struct PaintWatch : QObject {
        std::function<void()> onPaint;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) {
                onPaint();
            }
            return false;
        }
    } paintWatch;
    paintWatch.onPaint = [&] {
        if (!running) {
            return;
        }
        ++paints;
        const QList<QListWidgetItem*> selected = list->selectedItems();
        const int row = selected.isEmpty() ? -1 : list->row(selected.first());
        rowsSeen.insert(row);
        for (int i = 0; i < row; ++i) {
            if (!QFile::exists(destination_ + u'/' + QString::fromUtf8(list->itemName(i)))) {
                wrong.append(QStringLiteral("row %1 selected, file %2 not done").arg(row).arg(i));
            }
        }
    };
    list->viewport()->installEventFilter(&paintWatch);
    duringBox_ = [&] { running = boxes_.size() == 1; };
    form_->SpeedButton1Click();
    QVERIFY(paints > 0);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
    QVERIFY2(rowsSeen.size() > 1, "the selection did not move down the list");
    QCOMPARE(list->fileName(), Bytes(source_ + QStringLiteral("/f%1.txt").arg(kFiles - 1)));
}

QTEST_MAIN(RecodeCommandsTest)
#include "recode_commands_test.moc"
