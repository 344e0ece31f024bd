#!/usr/bin/env bash
# How often kirlet-recode --detect names a text's encoding right, beside uchardet and enca -L russian
# where they are installed, on samples of the held-back part of the fortunes-ru prose (the part the
# detector's model never saw): 80 to 8,000 characters, a tenth in capitals, CR LF, LF or CR line
# ends, in each encoding the detector knows. Prints the share right by encoding, by size and by case,
# and the samples it got wrong.
#   bench/detect_accuracy.sh [SAMPLES_PER_ENCODING [SEED]]   (KIRLET_RECODE, BENCH_DIR override defaults)
#
# A sample counts as right when the named encoding reads its bytes as the text it was made from, so
# that encodings which read a text the same (capitals in CP866 and Mac Cyrillic, small letters
# without я or ё in Windows-1251 and Mac Cyrillic) are all right for it. The peers' names are read
# so: uchardet's WINDOWS-1251, IBM866, MAC-CYRILLIC ... as Python's codecs read them (an unknown or
# "unknown" answer is wrong); enca's "MS-Windows code page 1251", "IBM/MS code page 866", "KOI8-R
# Cyrillic", "ISO 8859-5 standard; ISO Cyrillic", "Macintosh Cyrillic", "Universal transformation
# format 8 bits; UTF-8", "7bit ASCII characters" as those encodings, anything else as wrong. Neither
# peer knows the 1988 encoding of WP 4.2: their answers on it are wrong unless they read it alike.
# Then phrases of 3 to 79 characters, and texts that are Russian in no encoding (German, Spanish,
# Polish and Czech prose from Debian's fortunes-de, -es, -pl, -cs, French words from
# wfrench, in Latin-1, Windows-1252, ISO-8859-2 and Windows-1250; random bytes), which the detector
# should call UNKNOWN; and how often its calls were right at each confidence.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
recode=${KIRLET_RECODE:-$here/../build/bin/kirlet-recode}
work=${BENCH_DIR:-${TMPDIR:-/tmp}/kirlet-bench}
[[ -x "$recode" ]] || { echo "build kirlet-recode first ($recode)" >&2; exit 2; }
[[ -d /usr/share/games/fortunes/ru ]] || { echo "install the Debian package fortunes-ru first" >&2; exit 2; }
for peer in uchardet enca; do
    command -v "$peer" > /dev/null || echo "($peer is not installed: its column is left out)" >&2
done
exec python3 "$here/detect_accuracy.py" --recode "$recode" --dir "$work/detect-corpus" \
    --per-encoding "${1:-500}" --seed "${2:-1988}"
