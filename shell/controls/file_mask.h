#pragma once
// Which file names a file list shows: a pattern such as "*.txt", where '*' stands for any run of
// characters and '?' for any one, matched without regard to letter case (old DOS files are often
// named LETTER.TXT). Several patterns may be given separated by ';'.

#include <QByteArray>
#include <QList>
#include <QString>

namespace kirlet::controls {

class FileMask {
public:
    explicit FileMask(const QByteArray& mask = "*");

    bool matches(const QByteArray& name) const;
    const QByteArray& text() const { return text_; }

private:
    QByteArray text_;
    QList<QList<uint>> patterns_; // case-folded
};

} // namespace kirlet::controls
