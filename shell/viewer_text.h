#pragma once
// What the program's own viewer shows of a file: its text decoded by the engine. A source is shown as
// its conversion will write it (the old editor's line rules and the code table), unless the detector
// finds it is in another encoding, which it is then read from; a destination is read as what it is,
// Windows-1251 or UTF-8. Only the start of a large file is read: up to a limit, at a line end.

#include <QByteArray>
#include <QString>

#include <cstdint>

// Which list the file was chosen in, and so what its text is expected to be.
enum class ViewedSide { Source, Destination };

// The most of a file that is read for the viewer: what a viewer window shows at once without delay.
inline constexpr std::uint64_t kViewerLimit = std::uint64_t{4} << 20;

struct ViewerText {
    QString text;   // line ends as LF; control characters other than TAB shown as U+FFFD
    QString readAs; // how it was read, in words for the window ("WP 4.2, как его запишет перекодировка")
    bool binary = false;          // the detector takes it for no text at all
    bool notRegular = false;      // a pipe or a device in place of a listed file: never read
    std::uint64_t shownBytes = 0; // of the file, from its start
    std::uint64_t fileBytes = 0;
    bool whole() const { return shownBytes >= fileBytes; }
};

// Reads path (at most limit bytes of it) for the viewer; a pipe or a device is not read at all, as it
// might never end. Throws kirlet::IoError when it cannot be read.
ViewerText ReadForViewing(const QByteArray& path, ViewedSide side, std::uint64_t limit = kViewerLimit);

// The note under the text: how it was read and, for a file shown in part, how much of it.
QString ViewerNote(const ViewerText& text);
