#pragma once
// The two commands that convert: every file of the source list, or the selected one, into the
// destination directory under the same names.

#include "conversion_pool.h"
#include "final_report.h"

#include "kirlet/recode.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QLabel;

namespace kirlet::controls {
class DirectoryListBox;
class FileListBox;
class MessagePump;
} // namespace kirlet::controls

struct RecodePanes {
    kirlet::controls::DirectoryListBox* sourceDirectory = nullptr;
    kirlet::controls::FileListBox* sourceFiles = nullptr;
    kirlet::controls::DirectoryListBox* destinationDirectory = nullptr;
    kirlet::controls::FileListBox* destinationFiles = nullptr;
    QLabel* statusLine = nullptr; // shows the progress while a conversion runs
};

class ConversionProgress;

class RecodeCommands {
public:
    // Each run makes its recoders, which take the code table as it is then: build the table first.
    explicit RecodeCommands(const RecodePanes& panes);
    ~RecodeCommands();
    RecodeCommands(const RecodeCommands&) = delete;
    RecodeCommands& operator=(const RecodeCommands&) = delete;

    // After a confirmation, converts the source list's files, several at once, the selection moving
    // down the list as they are done. A file's failure ends the command, which then shows the error
    // display naming the file.
    void RecodeWholeDirectory();

    // Converts the selected source file, without asking; with nothing selected, does nothing.
    void RecodeSelectedFile();

    // A command runs; a second one started meanwhile (from an event handled during the first) is
    // ignored, so that no destination is written by two conversions at once.
    bool running() const { return running_; }

    // Stops the files being converted: none is started from now on, and those being written are
    // given up, so that each destination is either complete or as it was. The final box says so.
    void Stop();

    // Windows-1251 (as the old editor's files became) or UTF-8, for the files converted from now on.
    void setOutputEncoding(kirlet::OutputEncoding encoding) { encoding_ = encoding; }
    kirlet::OutputEncoding outputEncoding() const { return encoding_; }

    // Told true when files start being converted and false when that has ended, however it ended,
    // before the final box: the window takes away meanwhile what would open a box of its own.
    void setConvertingChanged(std::function<void(bool converting)> handler) {
        convertingChanged_ = std::move(handler);
    }

    // Where the file system refuses unnamed temporary files, as some do: tests use it to take that
    // road on any file system.
    void setNamedTemporaryOnly(bool namedOnly) { namedTemporaryOnly_ = namedOnly; }

    // What converts the files (the engine's recoders), and on how many threads at most.
    void setRecoders(FileRecoderFactory recoders) { recoders_ = std::move(recoders); }
    void setWorkers(unsigned workers) { workers_ = workers; }

private:
    class Conversion;

    bool DirectoriesDiffer() const;
    QByteArray DestinationPrefix() const;
    FileJob JobFor(const QByteArray& source, const QByteArray& prefix) const;
    kirlet::RecodeOptions OptionsFor(Conversion& conversion, std::size_t files) const;
    void Recode(std::vector<FileJob> jobs, bool movesSelection);
    void Deliver(const FileJob& job, const FileResult& result, RunOutcome& outcome) const;

    RecodePanes panes_;
    FileRecoderFactory recoders_ = EngineRecoders();
    unsigned workers_;
    ConversionPool* pool_ = nullptr; // of the run going on
    kirlet::OutputEncoding encoding_ = kirlet::OutputEncoding::Windows1251;
    std::function<void(bool)> convertingChanged_;
    bool namedTemporaryOnly_ = false;
    bool running_ = false;
};
