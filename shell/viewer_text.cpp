#include "viewer_text.h"

#include "kirlet/detect.h"
#include "kirlet/io_error.h"
#include "kirlet/recode_text.h"
#include "kirlet/source_file.h"

#include <QLocale>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>
#include <string>
#include <unistd.h>

namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
// Windows-1251 has no character for this byte; no converted file holds it.
constexpr char kNoWindows1251Character = '\x98';

// Up to limit bytes from the start of fd.
std::string ReadStart(int fd, const std::string& path, std::uint64_t limit) {
    std::string bytes(limit, '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            kirlet::ThrowIoError(errno, path);
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

// A start that is not the whole file ends at its last line end, so that no line and no character is
// shown cut; a start without any line end stays as it is.
void EndAtALineEnd(std::string& bytes) {
    const std::size_t last = bytes.find_last_of("\r\n");
    if (last != std::string::npos) {
        bytes.resize(last + 1);
    }
}

kirlet::Encoding Expected(ViewedSide side) {
    return side == ViewedSide::Source ? kirlet::Encoding::Wp42 : kirlet::Encoding::Windows1251;
}

// What the text is read as: what the detector is sure of, else what the side expects. A destination
// in UTF-8 is told by its bytes.
kirlet::Encoding ReadingFor(const kirlet::Detection& detected, ViewedSide side) {
    if (detected.encoding == kirlet::Encoding::Binary) {
        return Expected(side);
    }
    if (side == ViewedSide::Destination && detected.encoding == kirlet::Encoding::Utf8) {
        return kirlet::Encoding::Utf8;
    }
    return kirlet::LooksForeign(detected, Expected(side)) ? detected.encoding : Expected(side);
}

QString ReadAsText(kirlet::Encoding encoding, ViewedSide side) {
    if (encoding == kirlet::Encoding::Wp42) {
        return side == ViewedSide::Source ? QStringLiteral("WP 4.2, как его запишет перекодировка")
                                          : QStringLiteral("WP 4.2");
    }
    const QString name = QString::fromUtf8(kirlet::EncodingTitle(encoding));
    return side == ViewedSide::Source ? QStringLiteral("%1 (похоже, не WP 4.2)").arg(name) : name;
}

// Line ends as LF; the controls a text window would draw as nothing, or as a line end, as U+FFFD.
QString Shown(const std::string& utf8) {
    QString text = QString::fromUtf8(utf8);
    for (QChar& c : text) {
        const char16_t code = c.unicode();
        if ((code < 0x20 && code != u'\t' && code != u'\n') || code == 0x7F) {
            c = QChar(QChar::ReplacementCharacter);
        }
    }
    return text;
}

// The text in UTF-8 with LF line ends, by the engine's conversion from encoding. UTF-8 that turns out
// malformed past the detector's look is shown as far as it goes, its bad bytes replaced.
std::string Decoded(std::string bytes, kirlet::Encoding encoding, const std::string& path) {
    if (encoding == kirlet::Encoding::Windows1251) {
        std::replace(bytes.begin(), bytes.end(), kNoWindows1251Character, '?');
    }
    kirlet::RecodeOptions options;
    options.from.encoding = encoding;
    options.encoding = kirlet::OutputEncoding::Utf8;
    options.lineEnd = kirlet::LineEnd::Lf;
    try {
        return kirlet::RecodeText(bytes, options, path);
    } catch (const kirlet::EncodingError&) {
        std::string lenient =
            QString::fromUtf8(bytes).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).toStdString();
        std::replace(lenient.begin(), lenient.end(), kCarriageReturn, kLineFeed);
        return lenient;
    }
}

} // namespace

ViewerText ReadForViewing(const QByteArray& path, ViewedSide side, std::uint64_t limit) {
    const std::string name = path.toStdString();
    struct stat status {};
    const kirlet::UniqueFd fd = kirlet::OpenSource(name, &status, kirlet::SourceKinds::RegularOnly);
    ViewerText viewed;
    if (!fd && errno == EINVAL) {
        viewed.notRegular = true;
        return viewed;
    }
    if (!fd) {
        kirlet::ThrowIoError(errno, name);
    }
    viewed.fileBytes = static_cast<std::uint64_t>(status.st_size);
    // One byte more than is shown tells whether there is more, even of a file that grew.
    std::string bytes = ReadStart(fd.get(), name, limit + 1);
    if (bytes.size() > limit) {
        bytes.resize(limit);
        EndAtALineEnd(bytes);
        viewed.fileBytes = std::max<std::uint64_t>(viewed.fileBytes, limit + 1);
    } else {
        viewed.fileBytes = bytes.size();
    }
    viewed.shownBytes = bytes.size();
    const kirlet::Detection detected =
        kirlet::DetectEncoding(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    const kirlet::Encoding encoding = ReadingFor(detected, side);
    viewed.binary = detected.encoding == kirlet::Encoding::Binary;
    viewed.readAs = ReadAsText(encoding, side);
    viewed.text = Shown(Decoded(std::move(bytes), encoding, name));
    return viewed;
}

QString ViewerNote(const ViewerText& text) {
    if (text.notRegular) {
        return QStringLiteral("Это не обычный файл (канал, устройство): он не читается.");
    }
    QString note = QStringLiteral("Кодировка: ") + text.readAs;
    if (text.binary) {
        note += QStringLiteral(". Похоже, это не текст (двоичные данные)");
    }
    if (!text.whole()) {
        QLocale locale;
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        const auto mebibytes = [&](std::uint64_t bytes) {
            return locale.toString(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 1);
        };
        note += QStringLiteral(". Показано начало файла: %1 из %2 МиБ, остальное здесь не показано")
                    .arg(mebibytes(text.shownBytes), mebibytes(text.fileBytes));
    }
    return note + u'.';
}
