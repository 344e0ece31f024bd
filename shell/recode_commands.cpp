#include "recode_commands.h"

#include "application.h"
#include "conversion_progress.h"
#include "directory_list_box.h"
#include "failure_report.h"
#include "file_list_box.h"
#include "message_boxes.h"
#include "name_text.h"

#include "kirlet/detect.h"
#include "kirlet/io_error.h"
#include "kirlet/path_parts.h"

#include <QLabel>

#include <algorithm>
#include <sys/stat.h>
#include <thread>

namespace {

using kirlet::controls::DisplayName;

// Files at once where the processors allow, as the command line converts them.
constexpr unsigned kMostWorkers = 8;
// A large file alone is cut among this many threads at most (the engine takes no more).
constexpr unsigned kThreadsForOneFile = 4;

// Marks a command as running for as long as it lasts, however it ends.
class RunningCommand {
public:
    explicit RunningCommand(bool& flag) : flag_(flag) { flag_ = true; }
    ~RunningCommand() { flag_ = false; }
    RunningCommand(const RunningCommand&) = delete;
    RunningCommand& operator=(const RunningCommand&) = delete;

private:
    bool& flag_;
};

// Two paths of one directory (a link, a bind mount, a volume that ignores letter case) are the same
// directory too: converting there would write the files over themselves.
bool SameDirectory(const QByteArray& a, const QByteArray& b) {
    return a == b || kirlet::SameFile(a.toStdString(), b.toStdString());
}

QString ForeignEntry(const QString& name, const kirlet::Detection& detected) {
    return QStringLiteral("%1 (%2)").arg(name, QString::fromUtf8(kirlet::EncodingTitle(detected.encoding)));
}

unsigned Processors() {
    return std::max(1u, std::thread::hardware_concurrency());
}

// The files of the source list, each by its device and inode: a destination that is one of them (a link
// to it) would destroy it.
FileIdentities ListedFiles(const kirlet::controls::FileListBox& list) {
    FileIdentities files;
    for (int index = 0; index < list.count(); ++index) {
        struct stat status {};
        if (::stat(list.fileNameOf(index).constData(), &status) == 0) {
            files.insert({status.st_dev, status.st_ino});
        }
    }
    return files;
}

// The sizes of the sources as they are now, for the share of the run done.
std::uint64_t TotalSize(const ConversionPool& pool) {
    std::uint64_t total = 0;
    for (std::size_t index = 0; index < pool.size(); ++index) {
        struct stat status {};
        if (::stat(pool.job(index).source.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
            total += static_cast<std::uint64_t>(status.st_size);
        }
    }
    return total;
}

// The progress says more than the status line's own text: it takes the line's width from the labels
// left of it to the end.
QRect RoomForProgress(const QLabel& status) {
    constexpr int kGap = 4;
    const QWidget* line = status.parentWidget();
    QRect room = status.geometry();
    room.setRight(line->contentsRect().right());
    room.setLeft(line->contentsRect().left());
    for (const QLabel* other : line->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (other != &status && other->geometry().right() < status.geometry().left()) {
            room.setLeft(std::max(room.left(), other->geometry().right() + kGap));
        }
    }
    return room;
}

} // namespace

// One run of a command over its files: while it lasts the window shows the progress in its status
// line, keeps the file being converted selected whenever it paints, and has its box-opening commands
// taken away. Its end, whether by the last file, a stop or an error, gives the status line its text
// back and reads the destination list again, so that the list shows what is on disk.
class RecodeCommands::Conversion {
public:
    // movesSelection: the source list's selection follows the files, as the whole-directory command
    // shows them.
    Conversion(RecodeCommands& commands, int files, bool movesSelection)
        : commands_(commands), progress_(files, 0), pump_([this] { ShowProgress(); }),
          movesSelection_(movesSelection) {
        if (QLabel* status = commands_.panes_.statusLine) {
            statusText_ = status->text();
            statusPlace_ = status->geometry();
            status->setGeometry(RoomForProgress(*status));
        }
        if (commands_.convertingChanged_) {
            commands_.convertingChanged_(true);
        }
    }

    // Also when an error ends the run: the box that shows it paints the window, the failing file
    // selected.
    ~Conversion() {
        SelectCurrentFile();
        if (QLabel* status = commands_.panes_.statusLine) {
            status->setText(statusText_);
            status->setGeometry(statusPlace_);
        }
        if (commands_.convertingChanged_) {
            commands_.convertingChanged_(false);
        }
        commands_.panes_.destinationFiles->reread();
    }

    Conversion(const Conversion&) = delete;
    Conversion& operator=(const Conversion&) = delete;

    // The file of the source list at index is the next to be done; it is selected when the window
    // next paints. Once the run has stopped, the selection stays at the first file it did not do.
    void StartFile(int index) {
        if (!held_) {
            index_ = index;
        }
    }
    void HoldSelection() { held_ = true; }
    void SetTotalBytes(std::uint64_t totalBytes) { progress_.SetTotalBytes(totalBytes); }

    // Lets the window paint and react now and then; ShowNow does it at once.
    void Pump() { pump_.Pump(); }
    void ShowNow() { pump_.PumpNow(); }

    kirlet::InterruptCleanup* cleanup() { return &cleanup_; }

private:
    void SelectCurrentFile() {
        kirlet::controls::FileListBox& list = *commands_.panes_.sourceFiles;
        if (movesSelection_ && index_ >= 0 && !list.isSelectedRow(index_)) {
            list.selectItem(index_);
        }
    }

    void ShowProgress() {
        SelectCurrentFile();
        if (commands_.panes_.statusLine) {
            progress_.Update(std::max(index_, 0), commands_.pool_ ? commands_.pool_->bytesRead() : 0);
            commands_.panes_.statusLine->setText(progress_.Text());
        }
    }

    RecodeCommands& commands_;
    ConversionProgress progress_;
    kirlet::controls::MessagePump pump_;
    // A signal that ends the program mid-file removes the named temporary files of a file system
    // that gives no unnamed ones.
    kirlet::InterruptCleanup cleanup_;
    QString statusText_;
    QRect statusPlace_;
    bool movesSelection_;
    bool held_ = false;
    int index_ = -1;
};

RecodeCommands::RecodeCommands(const RecodePanes& panes)
    : panes_(panes), workers_(std::min(Processors(), kMostWorkers)) {}

RecodeCommands::~RecodeCommands() = default;

void RecodeCommands::Stop() {
    if (pool_) {
        pool_->Stop();
    }
}

bool RecodeCommands::DirectoriesDiffer() const {
    if (!SameDirectory(panes_.sourceDirectory->directory(), panes_.destinationDirectory->directory())) {
        return true;
    }
    kirlet::controls::ShowMessage(QStringLiteral("Fig Vam.  Каталоги должны быть разные"));
    return false;
}

QByteArray RecodeCommands::DestinationPrefix() const {
    QByteArray prefix = panes_.destinationDirectory->directory();
    if (!prefix.endsWith('/')) {
        prefix += '/';
    }
    return prefix;
}

FileJob RecodeCommands::JobFor(const QByteArray& source, const QByteArray& prefix) const {
    std::string path = source.toStdString();
    std::string destination = prefix.toStdString() + kirlet::BaseName(path);
    return {std::move(path), std::move(destination)};
}

kirlet::RecodeOptions RecodeCommands::OptionsFor(Conversion& conversion, std::size_t files) const {
    kirlet::RecodeOptions options;
    options.encoding = encoding_;
    options.detect = true;
    options.cleanup = conversion.cleanup();
    options.namedTemporaryOnly = namedTemporaryOnly_;
    // A pipe or a device in place of a listed file would make the open wait, maybe for ever.
    options.regularSourcesOnly = true;
    // Many files go to many threads a file each; one large file is cut among them.
    options.threads = files == 1 ? std::min(workers_, kThreadsForOneFile) : 1;
    // A program or a picture named *.txt would come out garbled: it is left as it is.
    options.checks.binary = true;
    return options;
}

// What the final box says of a file that was not converted, or that was and should be looked at.
void RecodeCommands::Deliver(const FileJob& job, const FileResult& result, RunOutcome& outcome) const {
    const QString shown = DisplayName(QByteArray::fromStdString(kirlet::BaseName(job.source)));
    switch (result.kind) {
    case FileResult::Kind::Converted:
        ++outcome.converted;
        if (result.detected && (kirlet::LooksForeign(*result.detected, kirlet::Encoding::Wp42) ||
                                result.detected->encoding == kirlet::Encoding::Unknown)) {
            outcome.foreign.append(ForeignEntry(shown, *result.detected));
        }
        break;
    case FileResult::Kind::Binary:
        outcome.binary.append(shown);
        break;
    case FileResult::Kind::LeadsToSource:
        outcome.leadsToSource.append(shown);
        break;
    case FileResult::Kind::NotOpened:
        outcome.notOpened.append(shown);
        break;
    case FileResult::Kind::NotRegular:
        outcome.notRegular.append(shown);
        break;
    case FileResult::Kind::Failed:
    case FileResult::Kind::Stopped:
        break;
    }
}

// The files are converted on the pool's threads; this thread takes their results in the order of the
// list, so that the selection moves down it and the report names them in that order. The first
// failure in that order is the one the error display shows; the files converted before the run
// stopped, in any order, are counted.
void RecodeCommands::Recode(std::vector<FileJob> jobs, bool movesSelection) {
    const auto files = static_cast<int>(jobs.size());
    RunOutcome outcome;
    outcome.files = files;
    std::exception_ptr failure;
    {
        Conversion conversion(*this, files, movesSelection);
        const kirlet::RecodeOptions options = OptionsFor(conversion, jobs.size());
        ConversionPool pool(
            std::move(jobs), options, workers_, recoders_, [&conversion] { conversion.Pump(); },
            ListedFiles(*panes_.sourceFiles));
        pool_ = &pool;
        struct Forget {
            ConversionPool*& pool;
            ~Forget() { pool = nullptr; }
        } forget{pool_};
        // Looked at while the first files are converted.
        conversion.SetTotalBytes(TotalSize(pool));
        conversion.ShowNow();
        for (int index = 0; index < files; ++index) {
            conversion.StartFile(index);
            const FileResult* result = nullptr;
            while (!(result = pool.WaitFor(static_cast<std::size_t>(index),
                                           kirlet::controls::MessagePump::kInterval))) {
                conversion.Pump();
            }
            Deliver(pool.job(static_cast<std::size_t>(index)), *result, outcome);
            if (!failure && !outcome.stopped) {
                if (result->kind == FileResult::Kind::Failed) {
                    failure = result->error;
                    conversion.HoldSelection();
                } else if (result->kind == FileResult::Kind::Stopped) {
                    outcome.stopped = true;
                    conversion.HoldSelection();
                }
            }
            conversion.Pump();
        }
    }
    if (!failure) {
        kirlet::controls::ShowMessage(FinalReport(outcome));
        return;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        kirlet::controls::ShowErrorDisplayText(FailureReport(error, outcome.converted, files));
    }
}

void RecodeCommands::RecodeWholeDirectory() {
    if (running_) {
        return;
    }
    const RunningCommand command(running_);
    if (!DirectoriesDiffer() || panes_.sourceFiles->count() == 0) {
        return;
    }
    const QString question = QStringLiteral("Перекодируем весь каталог \"%1\" ?")
                                 .arg(DisplayName(panes_.sourceDirectory->directory()));
    if (!kirlet::controls::ConfirmOk(question)) {
        return;
    }
    const QByteArray prefix = DestinationPrefix();
    std::vector<FileJob> jobs;
    jobs.reserve(static_cast<std::size_t>(panes_.sourceFiles->count()));
    for (int index = 0; index < panes_.sourceFiles->count(); ++index) {
        jobs.push_back(JobFor(panes_.sourceFiles->fileNameOf(index), prefix));
    }
    Recode(std::move(jobs), true);
}

void RecodeCommands::RecodeSelectedFile() {
    if (running_) {
        return;
    }
    const RunningCommand command(running_);
    const QByteArray source = panes_.sourceFiles->fileName();
    if (source.isEmpty() || !DirectoriesDiffer()) {
        return;
    }
    Recode({JobFor(source, DestinationPrefix())}, false);
}
