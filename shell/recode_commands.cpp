#include "recode_commands.h"

#include "application.h"
#include "conversion_progress.h"
#include "directory_list_box.h"
#include "file_list_box.h"
#include "message_boxes.h"
#include "name_text.h"

#include "kirlet/detect.h"
#include "kirlet/io_error.h"
#include "kirlet/path_parts.h"

#include <QLabel>

#include <set>
#include <sys/stat.h>
#include <utility>

namespace {

using kirlet::controls::DisplayName;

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

// Whether what stands under a name the recoder would not open is there but is no regular file: a
// pipe or a device that took the place of a listed file.
bool ExistsAsOtherThanRegularFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
}

QString ForeignEntry(const QString& name, const kirlet::Detection& detected) {
    return QStringLiteral("%1 (%2)").arg(name, QString::fromUtf8(kirlet::EncodingTitle(detected.encoding)));
}

} // namespace

// One run of a command over its files: while it lasts the window shows the progress in its status
// line, keeps the file being converted selected whenever it paints, and has its box-opening commands
// taken away. Its end, whether by the last file or by an error, gives the status line its text back
// and reads the destination list again, so that the list shows what is on disk.
class RecodeCommands::Conversion {
public:
    // movesSelection: the source list's selection follows the files, as the whole-directory command
    // shows them.
    Conversion(RecodeCommands& commands, int files, bool movesSelection)
        : commands_(commands), progress_(files), pump_([this] { ShowProgress(); }),
          movesSelection_(movesSelection) {
        if (commands_.panes_.statusLine) {
            statusText_ = commands_.panes_.statusLine->text();
        }
        if (commands_.convertingChanged_) {
            commands_.convertingChanged_(true);
        }
    }

    // Also when an error ends the run: the box that shows it paints the window, the failing file
    // selected.
    ~Conversion() {
        SelectCurrentFile();
        if (commands_.panes_.statusLine) {
            commands_.panes_.statusLine->setText(statusText_);
        }
        if (commands_.convertingChanged_) {
            commands_.convertingChanged_(false);
        }
        commands_.panes_.destinationFiles->reread();
    }

    Conversion(const Conversion&) = delete;
    Conversion& operator=(const Conversion&) = delete;

    // The file of the source list at index is next; it is selected when the window next paints.
    void StartFile(int index, int files) {
        index_ = index;
        progress_.SetFiles(files);
        progress_.StartFile(index);
    }
    void Read(std::uint64_t bytes) {
        progress_.Read(bytes);
        pump_.Pump();
    }
    void FileDone() { progress_.FileDone(); }

    // Lets the window paint and react now and then; ShowNow does it at once.
    void Pump() { pump_.Pump(); }
    void ShowNow() { pump_.PumpNow(); }

    kirlet::InterruptCleanup* cleanup() { return &cleanup_; }

    // Whether the file of device and inode is one of the source list's files: a destination that is
    // one of them (a link to it) would destroy it. The list is looked at once, when first asked.
    bool IsSource(std::uint64_t device, std::uint64_t inode) {
        if (!sourcesKnown_) {
            sourcesKnown_ = true;
            const kirlet::controls::FileListBox& list = *commands_.panes_.sourceFiles;
            for (int index = 0; index < list.count(); ++index) {
                struct stat status {};
                if (::stat(list.fileNameOf(index).constData(), &status) == 0) {
                    sources_.insert({status.st_dev, status.st_ino});
                }
            }
        }
        return sources_.contains({device, inode});
    }
    RunOutcome& outcome() { return outcome_; }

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
            commands_.panes_.statusLine->setText(progress_.Text());
        }
    }

    RecodeCommands& commands_;
    ConversionProgress progress_;
    kirlet::controls::MessagePump pump_;
    // A signal that ends the program mid-file removes the named temporary file of a file system
    // that gives no unnamed ones.
    kirlet::InterruptCleanup cleanup_;
    RunOutcome outcome_;
    std::set<std::pair<std::uint64_t, std::uint64_t>> sources_;
    bool sourcesKnown_ = false;
    QString statusText_;
    bool movesSelection_;
    int index_ = -1;
};

RecodeCommands::RecodeCommands(const RecodePanes& panes)
    : panes_(panes), recoder_(std::make_unique<kirlet::Recoder>()) {}

RecodeCommands::~RecodeCommands() = default;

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

void RecodeCommands::Recode(const QByteArray& source, const QByteArray& prefix, Conversion& conversion) {
    const std::string sourcePath = source.toStdString();
    const std::string name = kirlet::BaseName(sourcePath);
    const QString shown = DisplayName(QByteArray::fromStdString(name));
    RunOutcome& outcome = conversion.outcome();
    kirlet::RecodeStats stats;
    kirlet::RecodeOptions options;
    options.stats = &stats;
    options.encoding = encoding_;
    options.detect = true;
    options.cleanup = conversion.cleanup();
    options.namedTemporaryOnly = namedTemporaryOnly_;
    // A pipe or a device in place of a listed file would make the open wait, maybe for ever.
    options.regularSourcesOnly = true;
    options.progress = [&conversion](std::uint64_t bytesRead) { conversion.Read(bytesRead); };
    // A program or a picture named *.txt would come out garbled: it is left as it is.
    options.checks.binary = true;
    bool leadsToSource = false;
    options.mayReplace = [&conversion, &leadsToSource](std::uint64_t device, std::uint64_t inode) {
        leadsToSource = conversion.IsSource(device, inode);
        return !leadsToSource;
    };
    bool opened = false;
    try {
        opened = recoder_->RecodeFile(sourcePath, prefix.toStdString() + name, options);
    } catch (const kirlet::SourceRefused&) {
        outcome.binary.append(shown);
        return;
    } catch (const kirlet::IoError& error) {
        if (error.refusal() != kirlet::Refusal::Exists || !leadsToSource) {
            throw;
        }
        outcome.leadsToSource.append(shown);
        return;
    }
    if (!opened) {
        // Told apart only now, so that the files that open cost no look of their own.
        const bool notRegular = ExistsAsOtherThanRegularFile(sourcePath);
        (notRegular ? outcome.notRegular : outcome.notOpened).append(shown);
        return;
    }
    if (stats.detected && (kirlet::LooksForeign(*stats.detected, kirlet::Encoding::Wp42) ||
                           stats.detected->encoding == kirlet::Encoding::Unknown)) {
        outcome.foreign.append(ForeignEntry(shown, *stats.detected));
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
    RunOutcome outcome;
    {
        Conversion conversion(*this, panes_.sourceFiles->count(), true);
        conversion.ShowNow();
        // The list is counted again on every pass: events handled meanwhile may have changed it.
        for (int index = -1; index < panes_.sourceFiles->count() - 1;) {
            ++index;
            conversion.StartFile(index, panes_.sourceFiles->count());
            conversion.Pump();
            Recode(panes_.sourceFiles->fileNameOf(index), prefix, conversion);
            conversion.FileDone();
        }
        outcome = conversion.outcome();
    }
    kirlet::controls::ShowMessage(FinalReport(outcome));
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
    RunOutcome outcome;
    {
        Conversion conversion(*this, 1, false);
        conversion.StartFile(0, 1);
        conversion.ShowNow();
        Recode(source, DestinationPrefix(), conversion);
        outcome = conversion.outcome();
    }
    kirlet::controls::ShowMessage(FinalReport(outcome));
}
