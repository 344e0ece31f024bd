#pragma once
// What a list shows, row by row, for comparing with what a test expects.

#include <QListWidget>
#include <QStringList>

inline QStringList ShownTexts(const QListWidget& list) {
    QStringList texts;
    for (int row = 0; row < list.count(); ++row) {
        texts.append(list.item(row)->text());
    }
    return texts;
}
