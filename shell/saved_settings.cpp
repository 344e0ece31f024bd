#include "saved_settings.h"

#include <QSettings>

namespace {

const QString kWriteUtf8 = QStringLiteral("output/utf8");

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
