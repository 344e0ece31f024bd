/*
 * Turns the raw bytes of a name or path into text to show. Valid UTF-8 is taken as it is;
 * otherwise the parts between slashes are judged one by one, and a part that is not UTF-8 is tried
 * in a short list of encodings until a reading consists of name characters alone. If none does,
 * the part is decoded as UTF-8 with its losses.
 */
#include "name_text.h"

#include "kirlet/detect.h"

#include <QList>
#include <QStringList>

#include <optional>
#include <span>
#include <string>

namespace kirlet::controls {

namespace {

using kirlet::Encoding;

constexpr int kSureOfAName = 90;

std::optional<QString> Decode(const QByteArray& bytes, Encoding encoding) {
    const std::optional<std::string> decoded = kirlet::DecodeToUtf8(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), encoding);
    if (!decoded) {
        return std::nullopt;
    }
    return QString::fromUtf8(decoded->data(), static_cast<qsizetype>(decoded->size()));
}

bool IsNameCharacter(QChar character) {
    static const QString kPunctuation = QStringLiteral(".,-_()[]{}!&'+=~#$%@;№«»");
    return character.isLetterOrNumber() || character == u' ' || kPunctuation.contains(character);
}

// Box-drawing pieces and control characters are what a name read in the wrong DOS encoding shows.
bool ReadsAsAName(const QString& text) {
    for (const QChar character : text) {
        if (!IsNameCharacter(character)) {
            return false;
        }
    }
    return true;
}

// The part has already failed as UTF-8, so neither UTF-8 nor ASCII can fit it, and Binary and
// Unknown give no encoding to try.
bool IsEightBitText(Encoding encoding) {
    return encoding != Encoding::Utf8 && encoding != Encoding::Ascii && encoding != Encoding::Binary &&
           encoding != Encoding::Unknown;
}

QString DisplayPart(const QByteArray& part) {
    if (part.isValidUtf8()) {
        return QString::fromUtf8(part);
    }
    const auto* first = reinterpret_cast<const std::uint8_t*>(part.constData());
    const kirlet::Detection detected =
        kirlet::DetectEncoding(std::span<const std::uint8_t>(first, static_cast<std::size_t>(part.size())));
    // A name is a few bytes, which the detector can only guess at: DOS disks' CP866 stays the first
    // reading unless it is quite sure.
    QList<Encoding> candidates{Encoding::Cp866, Encoding::Windows1251};
    // A sure verdict goes in front even if it repeats a candidate: Windows-1251 at 95 gives
    // Windows-1251, CP866, Windows-1251, and the last try merely fails again.
    if (IsEightBitText(detected.encoding) && detected.confidence >= kSureOfAName) {
        candidates.prepend(detected.encoding);
    }
    // The bytes CC C8 D0 are box-drawing pieces in CP866, so that reading is refused and
    // Windows-1251 gives "МИР".
    for (const Encoding encoding : candidates) {
        const std::optional<QString> decoded = Decode(part, encoding);
        if (decoded && ReadsAsAName(*decoded)) {
            return *decoded;
        }
    }
    return QString::fromUtf8(part);
}

} // namespace

QString DisplayName(const QByteArray& bytes) {
    if (bytes.isValidUtf8()) {
        return QString::fromUtf8(bytes);
    }
    QStringList parts;
    // Empty pieces are kept, so the leading slash of "/a" comes back in the join.
    for (const QByteArray& part : bytes.split('/')) {
        parts.append(DisplayPart(part));
    }
    return parts.join(u'/');
}

} // namespace kirlet::controls
