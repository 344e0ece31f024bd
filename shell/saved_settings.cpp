/*
 * Reads and writes a few user-scope settings, each call through its own short-lived QSettings, so
 * a reader and its writer meet only through the shared key strings.
 */
#include "saved_settings.h"

#include <QSettings>

namespace {

const QString kWriteUtf8 = QStringLiteral("output/utf8");
const QString kSourceDirectory = QStringLiteral("directories/source");
const QString kDestinationDirectory = QStringLiteral("directories/destination");

// QSettings cannot be copied or moved, so this must return a temporary built directly in the
// caller.
QSettings UserSettings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("kirlet"),
                     QStringLiteral("kirlet"));
}

} // namespace

bool SavedWriteUtf8() {
    return UserSettings().value(kWriteUtf8, false).toBool();
}

void SaveWriteUtf8(bool utf8) {
    UserSettings().setValue(kWriteUtf8, utf8);
}

PaneDirectories SavedDirectories() {
    const QSettings settings = UserSettings();
    // A missing key yields an invalid QVariant, hence an empty array.
    return {settings.value(kSourceDirectory).toByteArray(),
            settings.value(kDestinationDirectory).toByteArray()};
}

void SaveDirectories(const PaneDirectories& directories) {
    QSettings settings = UserSettings();
    settings.setValue(kSourceDirectory, directories.source);
    settings.setValue(kDestinationDirectory, directories.destination);
}
