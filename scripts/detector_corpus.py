"""What the encoding detector's model and its accuracy benchmark share: the Russian prose they are
made from, the fixed split of it into a training part and a held-back part, and the encodings.

The prose is the Debian package fortunes-ru (UTF-8 files of fortunes separated by "%" lines). Every
fortune whose index (counted over the files in name order) is a multiple of 10 is held back for
testing; the model never sees it.
"""

import os
import re

FORTUNES_DIR = "/usr/share/games/fortunes/ru"
HELD_BACK_EVERY = 10

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Python's codec names of the 8-bit encodings the detector weighs, in the detector's order.
# The 1988 encoding of WP 4.2 has no codec: see wp42_encoder / wp42_decoder.
CODECS = {
    "CP866": "cp866",
    "WINDOWS-1251": "cp1251",
    "KOI8-R": "koi8_r",
    "ISO-8859-5": "iso8859_5",
    "MAC-CYRILLIC": "mac_cyrillic",
}

RUSSIAN_LOWER = "абвгдеёжзийклмнопрстуфхцчшщъыьэюя"
RUSSIAN_UPPER = RUSSIAN_LOWER.upper()


def fortune_files(directory=FORTUNES_DIR):
    names = []
    for name in sorted(os.listdir(directory)):
        path = os.path.join(directory, name)
        # The .u8 names are links to the same files; .dat are the fortune(6) indexes.
        if name.endswith((".dat", ".u8")) or os.path.islink(path) or not os.path.isfile(path):
            continue
        names.append(path)
    if not names:
        raise SystemExit(f"no fortunes in {directory}: install the Debian package fortunes-ru")
    return names


def fortunes(directory=FORTUNES_DIR):
    """Every fortune, in a fixed order, with LF line ends."""
    result = []
    for path in fortune_files(directory):
        with open(path, "rb") as f:
            text = f.read().decode("utf-8").replace("\r\n", "\n")
        for piece in re.split(r"^%\n", text, flags=re.M):
            piece = piece.strip("\n")
            if piece.strip():
                result.append(piece + "\n")
    return result


def training_part(directory=FORTUNES_DIR):
    return [f for i, f in enumerate(fortunes(directory)) if i % HELD_BACK_EVERY != 0]


def held_back_part(directory=FORTUNES_DIR):
    return [f for i, f in enumerate(fortunes(directory)) if i % HELD_BACK_EVERY == 0]


def wp42_letters():
    """The program's own table (engine/src/code_table.cpp): source byte -> Windows-1251 byte, 0 = kept."""
    path = os.path.join(REPO, "engine", "src", "code_table.cpp")
    with open(path, encoding="utf-8") as f:
        source = f.read()
    table = []
    for row in re.findall(r"/\* 0x[0-9A-F]{2} \*/([^\n]*)", source):
        table += [int(v, 0) for v in re.findall(r"0x[0-9A-Fa-f]+|\b\d+\b", row)]
    if len(table) != 256:
        raise SystemExit(f"could not read the 256 entries of the code table in {path}")
    return table


def wp42_decoder():
    """Byte -> character of the 1988 encoding: its letters from the program's table; the bytes the
    table keeps are the IBM PC's own (code page 437) signs and frame graphics, which it kept."""
    letters = wp42_letters()
    chars = []
    for b in range(256):
        if letters[b]:
            chars.append(bytes([letters[b]]).decode("cp1251"))
        else:
            chars.append(bytes([b]).decode("cp437"))
    return chars


def wp42_encoder():
    """Russian letter -> byte of the 1988 encoding."""
    letters = wp42_letters()
    return {bytes([w]).decode("cp1251"): b for b, w in enumerate(letters) if w}


def encode(text, name):
    """text in the encoding called name (the detector's names); raises UnicodeEncodeError."""
    if name == "WP42-1988":
        table = wp42_encoder()
        out = bytearray()
        for ch in text:
            if ch in table:
                out.append(table[ch])
            elif ord(ch) < 0x80:
                out.append(ord(ch))
            else:
                raise UnicodeEncodeError("wp42", ch, 0, 1, "not in the 1988 encoding")
        return bytes(out)
    if name in ("UTF-8", "ASCII"):
        return text.encode("utf-8" if name == "UTF-8" else "ascii")
    return text.encode(CODECS[name])


def decode(data, name):
    """data read as the encoding called name (the detector's names); None when it cannot be."""
    try:
        if name == "WP42-1988":
            chars = wp42_decoder()
            return "".join(chars[b] if b >= 0x80 else chr(b) for b in data)
        if name in ("UTF-8", "ASCII"):
            return data.decode("utf-8" if name == "UTF-8" else "ascii")
        if name == "MAC-CYRILLIC":
            # glibc's MACCYRILLIC, which the program decodes with, has the currency sign at 0xFF.
            return data.decode("mac_cyrillic").replace("\u20ac", "\u00a4")
        return data.decode(CODECS[name])
    except (UnicodeDecodeError, KeyError):
        return None
