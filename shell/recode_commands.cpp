#include "recode_commands.h"

#include "application.h"
#include "directory_list_box.h"
#include "file_list_box.h"
#include "message_boxes.h"
#include "kirlet/path_parts.h"
#include "kirlet/recode.h"

#include <utility>

namespace {

using kirlet::controls::ProcessMessages;

constexpr qsizetype kMaxSkippedShown = 10;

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

QString Shown(const QByteArray& bytes) { return QString::fromUtf8(bytes); }

} // namespace

QByteArray FileNamePart(const QByteArray& path) { return path.mid(path.lastIndexOf('/') + 1); }

QString FinalReport(const QStringList& skipped) {
    QString report = QStringLiteral("Ok");
    if (skipped.isEmpty()) {
        return report;
    }
    report += QStringLiteral("\n\nНе удалось открыть, файлы пропущены:");
    for (const QString& name : skipped.mid(0, kMaxSkippedShown)) {
        report += u'\n' + name;
    }
    if (skipped.size() > kMaxSkippedShown) {
        report += QStringLiteral("\n... и ещё %1").arg(skipped.size() - kMaxSkippedShown);
    }
    return report;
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

void RecodeCommands::Recode(const QByteArray& source, const QByteArray& prefix, QStringList& skipped) {
    kirlet::RecodeOptions options;
    options.progress = [pump = kirlet::controls::MakeMessagePump()](std::uint64_t) { pump(); };
    const QByteArray name = FileNamePart(source);
    if (!kirlet::RecodeFile(source.toStdString(), (prefix + name).toStdString(), options)) {
        skipped.append(Shown(name));
    }
}

void RecodeCommands::Report(const QStringList& skipped) {
    panes_.destinationFiles->reread();
    kirlet::controls::ShowMessage(FinalReport(skipped));
}

void RecodeCommands::RecodeWholeDirectory() {
    if (running_) {
        return;
    }
    const RunningCommand command(running_);
    if (!DirectoriesDiffer() || panes_.sourceFiles->count() == 0) {
        return;
    }
    const QString question =
        QStringLiteral("Перекодируем весь каталог \"%1\" ?").arg(Shown(panes_.sourceDirectory->directory()));
    if (!kirlet::controls::ConfirmOk(question)) {
        return;
    }
    const QByteArray prefix = DestinationPrefix();
    QStringList skipped;
    // The list is counted again on every pass: messages handled meanwhile may have changed it.
    for (int index = -1; index < panes_.sourceFiles->count() - 1;) {
        ++index;
        panes_.sourceFiles->selectItem(index);
        ProcessMessages();
        Recode(panes_.sourceFiles->fileName(), prefix, skipped);
        ProcessMessages();
    }
    Report(skipped);
}

void RecodeCommands::RecodeSelectedFile() {
    if (running_) {
        return;
    }
    const RunningCommand command(running_);
    if (!DirectoriesDiffer()) {
        return;
    }
    // With nothing selected the source is empty and the destination names the directory itself,
    // which cannot be created: the I/O error says so.
    QStringList skipped;
    Recode(panes_.sourceFiles->fileName(), DestinationPrefix(), skipped);
    Report(skipped);
}
