#pragma once
// The order in which the lists show names: letter case does not count ("b.txt" before "C.TXT"),
// also for Cyrillic names; names that differ only in case keep a fixed order by their bytes.

#include <QByteArray>
#include <QList>

namespace kirlet::controls {

void SortNames(QList<QByteArray>& names);

// The same order for two names, for lists too short to be worth preparing.
bool NameComesBefore(const QByteArray& first, const QByteArray& second);

} // namespace kirlet::controls
