#pragma once
// How the lists show a name (or a path) whose bytes may not be UTF-8: names of files that came from
// DOS are often in CP866 or Windows-1251. Only the text shown changes; every file operation keeps
// using the exact bytes.

#include <QByteArray>
#include <QString>

namespace kirlet::controls {

// Each '/'-separated part: as UTF-8 when it is valid UTF-8; otherwise as the Cyrillic it reads as,
// in the encoding the detector is sure of, else in CP866, else in Windows-1251, whichever first
// reads as a name (letters, digits, blanks and the punctuation of file names). A part that reads as none
// shows replacement characters in place of the bytes that are not UTF-8.
QString DisplayName(const QByteArray& bytes);

} // namespace kirlet::controls
