/*
 * Splits a mask at its semicolons into case-folded patterns once, at construction, then tries a
 * name against them in turn until one fits. Names and patterns go through the same folding, so
 * matching can compare them element by element.
 */
#include "file_mask.h"

namespace kirlet::controls {

namespace {

constexpr uint kAnyRun = '*';
constexpr uint kAnyOne = '?';

// UCS-4 gives one element per code point, so '?' takes a whole character even where UTF-16 needs
// two units.
QList<uint> FoldedCharacters(const QByteArray& bytes) {
    return QString::fromUtf8(bytes).toCaseFolded().toUcs4();
}

// Classic wildcard matching that remembers the last '*' and lets it take one more character on a
// mismatch; linear in practice and free of recursion.
bool MatchesPattern(const QList<uint>& name, const QList<uint>& pattern) {
    qsizetype at = 0;
    qsizetype patternAt = 0;
    qsizetype lastStar = -1;
    qsizetype nameAtLastStar = 0;
    while (at < name.size()) {
        if (patternAt < pattern.size() && (pattern[patternAt] == kAnyOne || pattern[patternAt] == name[at])) {
            ++at;
            ++patternAt;
        } else if (patternAt < pattern.size() && pattern[patternAt] == kAnyRun) {
            lastStar = patternAt++;
            nameAtLastStar = at;
        } else if (lastStar != -1) {
            // With "*ab" and "aab", 'b' fails against the second 'a'; the pattern returns to index
            // 1 and the name to index 1, and "ab" then fits.
            patternAt = lastStar + 1;
            at = ++nameAtLastStar;
        } else {
            return false;
        }
    }
    // Stars left over stand for empty runs, so "a*" accepts "a".
    while (patternAt < pattern.size() && pattern[patternAt] == kAnyRun) {
        ++patternAt;
    }
    return patternAt == pattern.size();
}

} // namespace

FileMask::FileMask(const QByteArray& mask) : text_(mask) {
    for (const QByteArray& pattern : mask.split(';')) {
        const QByteArray trimmed = pattern.trimmed();
        // Blank pieces are dropped; a mask of just ";" leaves no patterns and matches no name.
        if (!trimmed.isEmpty()) {
            patterns_.append(FoldedCharacters(trimmed));
        }
    }
}

bool FileMask::matches(const QByteArray& name) const {
    const QList<uint> folded = FoldedCharacters(name);
    for (const QList<uint>& pattern : patterns_) {
        if (MatchesPattern(folded, pattern)) {
            return true;
        }
    }
    return false;
}

} // namespace kirlet::controls
