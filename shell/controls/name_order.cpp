/*
 * Sorts names by the case-folded text they are shown as, with the raw bytes as the tie-breaker,
 * through one comparison shared by the list sort and the two-name test.
 */
#include "name_order.h"

#include "name_text.h"

#include <QString>

#include <algorithm>
#include <vector>

namespace kirlet::controls {

namespace {

struct SortableName {
    QString foldedText;
    QByteArray bytes;
};

// Names whose folded text is equal, such as "A.txt" and "a.txt", are settled by their bytes: 0x41
// is below 0x61, so "A.txt" comes first.
bool ComesBefore(const SortableName& first, const SortableName& second) {
    const int byText = first.foldedText.compare(second.foldedText);
    return byText != 0 ? byText < 0 : first.bytes < second.bytes;
}

SortableName Sortable(const QByteArray& name) {
    return {DisplayName(name).toCaseFolded(), name};
}

} // namespace

bool NameComesBefore(const QByteArray& first, const QByteArray& second) {
    return ComesBefore(Sortable(first), Sortable(second));
}

void SortNames(QList<QByteArray>& names) {
    // Decoding and folding once per name keeps a large directory quick to sort.
    std::vector<SortableName> sortable;
    sortable.reserve(static_cast<std::size_t>(names.size()));
    for (const QByteArray& name : names) {
        sortable.push_back(Sortable(name));
    }
    std::sort(sortable.begin(), sortable.end(), ComesBefore);
    // The list keeps its length, so each sorted name goes back into an existing slot.
    for (qsizetype index = 0; index < names.size(); ++index) {
        names[index] = sortable[static_cast<std::size_t>(index)].bytes;
    }
}

} // namespace kirlet::controls
