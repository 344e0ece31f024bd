#!/usr/bin/env python3
"""Regenerates the pictures of Kirlet in resources/icons and resources/images.

The small pictures are drawn here as pixel maps, one character a pixel (see
PALETTE below); the disabled images of the two speed-button glyphs are derived
from the normal ones in the usual greyed, embossed style.  The application
icon's larger sizes (32, 48, 64 and 128 px) are rendered from icons/kirlet.svg
with ImageMagick's `convert`; its 16 px size is the hand-tuned map KIRLET_16.

Needs only python3 (standard library) and, for the SVG renders, ImageMagick.
Run from anywhere:  python3 resources/tools/make-images.py
"""

import os
import struct
import subprocess
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
RES = os.path.dirname(HERE)
ICONS = os.path.join(RES, "icons")
IMAGES = os.path.join(RES, "images")

# One character a pixel.  The first sixteen are the classic 16-colour palette.
PALETTE = {
    ".": (0, 0, 0, 0),          # transparent
    "K": (0, 0, 0, 255),        # black
    "m": (128, 0, 0, 255),      # maroon
    "g": (0, 128, 0, 255),      # green
    "o": (128, 128, 0, 255),    # olive
    "n": (0, 0, 128, 255),      # navy
    "p": (128, 0, 128, 255),    # purple
    "t": (0, 128, 128, 255),    # teal
    "s": (192, 192, 192, 255),  # silver
    "G": (128, 128, 128, 255),  # grey
    "R": (255, 0, 0, 255),      # red
    "L": (0, 255, 0, 255),      # lime
    "Y": (255, 255, 0, 255),    # yellow
    "B": (0, 0, 255, 255),      # blue
    "F": (255, 0, 255, 255),    # fuchsia
    "A": (0, 255, 255, 255),    # aqua
    "W": (255, 255, 255, 255),  # white
    # a few extra shades for the glyphs and the icon
    "y": (255, 255, 160, 255),  # light yellow (folder highlight)
    "d": (64, 64, 64, 255),     # dark grey
    "e": (0, 64, 0, 255),       # dark green (tick outline)
    "l": (0, 176, 0, 255),      # middle green (tick body)
    "c": (0, 104, 104, 255),    # dark teal (icon rim)
    "h": (0, 168, 168, 255),    # teal shade (icon bevel)
}

# --- application icon, 16 px (same picture as kirlet.svg, tuned by hand) ---
KIRLET_16 = [
    "..cccccccccccc..",
    ".cWWWWWWWWWWWWc.",
    "cWAAAAAAAAAAAAhc",
    "cWARRRRAARRAAAhc",
    "cWRRRRRRARRAAAhc",
    "cWRRAARRARRAAAhc",
    "cWRRAARRARRARRhc",
    "cWRRAARRARRRRAhc",
    "cWRRAARRARRRAAhc",
    "cWRRAARRARRRRAhc",
    "cWRRAARRARRARRhc",
    "cWRRRRRRARRARRhc",
    "cWARRRRAARRARRhc",
    "cWAAAAAAAAAAAAhc",
    ".chhhhhhhhhhhhc.",
    "..cccccccccccc..",
]

# --- "Перекодировать ВЕСЬ каталог": a film strip with a red running figure ---
SPEEDBUTTON1 = [
    "KKKKKKKKKKKKKKKKKKKK",
    "KWWKKWWKKWWKKWWKKWWK",
    "KKKKKKKKKKKKKKKKKKKK",
    "KKWWWWWWWWWWWWWWWWKK",
    "KKWWWWWWWWWWWWRRWWKK",
    "KKWWWWWWWWWWWWRRWWKK",
    "KKWWGGGWWWWRRRWWRWKK",
    "KKWWWWWWWWRWRRRRWWKK",
    "KKWGGGGWWRWRRRWWWWKK",
    "KKWWWWWWWWWRRRWWWWKK",
    "KKWWWGGWWRRWWRRWWWKK",
    "KKWWWWWRRWWWWWRWWWKK",
    "KKWWWWRWWWWWWWRRWWKK",
    "KKKKKKKKKKKKKKKKKKKK",
    "KWWKKWWKKWWKKWWKKWWK",
    "KKKKKKKKKKKKKKKKKKKK",
]

# --- About button: a red question mark in a yellow circle ---
SPEEDBUTTON2 = [
    ".....oooooo.....",
    "...ooYYYYYYoo...",
    "..oYWWYYYYYYYo..",
    ".oYWYRRRRRYYYYo.",
    ".oWYRRmmmRRYYYo.",
    "oYWYRRmYYRRmYYYo",
    "oYYYYmmYYRRmYYYo",
    "oYYYYYYYRRmmYYYo",
    "oYYYYYYRRmmYYYYo",
    "oYYYYYYRRmYYYYYo",
    "oYYYYYYYmmYYYYYo",
    ".oYYYYYRRYYYYYo.",
    ".oYYYYYRRmYYYYo.",
    "..oYYYYYmmYYYo..",
    "...ooYYYYYYoo...",
    ".....oooooo.....",
]

# --- About picture: a torch flame before a domed building (16 colours) ---
ABOUT = [
    "..................K.............",
    ".........m........Y.............",
    "........mRm......KKK............",
    ".......mRRm......KWK............",
    "....m.mRYRm.....KKKKK...........",
    "...mRmRRYYRm....KAtAK...........",
    "...mmRRYYYRm..KtAAttttK.........",
    "....mRRYWYRRmKtAAttttttK........",
    "...mRRYYWYYRmtAAttttttttK.......",
    "...mRRYWWWYRmtAtttttttttK.......",
    "...mRYYWWWYRRmAttttttttttK......",
    "...mRYYWWWYRRmtttttttttttK......",
    "...mRYYWWWYYRmtttttttttttK......",
    "...mRYYWWWYRRmKKKKKKKKKKKKK.....",
    "....mRYWWWYRmnsWnsWnsWnsWGK.....",
    "...KKKKKKKKKKnsWnsWnsWnsWGK.....",
    "..KYWYYYYYYYYKsWnsWnsWnsWGK.....",
    "...KooooooooKKKKKKKKKKKKKKKKKKK.",
    "....KKYoooKKWWWWWWWWWWWWWWWWWWK.",
    ".....KYoooKKKKKKKKKKKKKKKKKKKKK.",
    ".....KYoooKWsGWsGGGGGWsGWsGWsGK.",
    "......KYooKWsGWsGnnnGWsGWsGWsGK.",
    "......KYooKWsGWsGnnnGWsGWsGWsGK.",
    "......KYooKWsGWsGnnnGWsGWsGWsGK.",
    "......KYoKGWsGWsGnnnGWsGWsGWsGK.",
    "......KYoKGWsGWsGnnnGWsGWsGWsGK.",
    "......KYoKGWsGWsGnnnGWsGWsGWsGK.",
    ".....KKYoKKKKKKKKKKKKKKKKKKKKKKK",
    ".....sKYoKssssssssssssssssssssss",
    ".....WKYoKWWWWWWWWWWWWWWWWWWWWWW",
    ".....ssKKsssssssssssssssssssssss",
    ".....GGGGGGGGGGGGGGGGGGGGGGGGGGG",
]

# --- the About box's OK button: a bold green tick ---
OK_CHECK = [
    "..................",
    "..................",
    "...............ee.",
    "..............eLle",
    ".............eLlle",
    "............eLllle",
    "...........eLllle.",
    ".ee.......eLllle..",
    "eLle.....eLllle...",
    "eLlle...eLllle....",
    "eLllle.eLllle.....",
    ".eLllleLllle......",
    "..eLlllllle.......",
    "...eLlllle........",
    "....eLlle.........",
    ".....ele..........",
    "......e...........",
    "..................",
]

# --- drive types for the volume selector ---
DRIVE_REMOVABLE = [  # a 3.5-inch diskette
    "................",
    ".KKKKKKKKKKKKK..",
    ".KnnsssssssKnnK.",
    ".KnnsWsssKsKnnnK",
    ".KnnsWsssKsKnnnK",
    ".KnnsWsssKsKnnnK",
    ".KnnsGGGGGGKnnnK",
    ".KnnnnnnnnnnnnnK",
    ".KnWWWWWWWWWWWnK",
    ".KnWGGGGGGGGGWnK",
    ".KnWWWWWWWWWWWnK",
    ".KnWGGGGGGGGGWnK",
    ".KnWWWWWWWWWWWnK",
    ".KnWWWWWWWWWWWnK",
    ".KKKKKKKKKKKKKKK",
    "................",
]

DRIVE_FIXED = [  # a hard disk unit with its green lamp
    "................",
    "................",
    "................",
    "....KKKKKKKKKKKK",
    "...KWWWWWWWWWWKK",
    "..KWWWWWWWWWWKGK",
    ".KKKKKKKKKKKKGGK",
    ".KWssssssssKGGGK",
    ".KsssssssssKGGGK",
    ".KsKKKKKKssKGGK.",
    ".KsssssssLsKGK..",
    ".KGGGGGGGGGKK...",
    ".KKKKKKKKKKK....",
    "................",
    "................",
    "................",
]

DRIVE_NETWORK = [  # the disk unit on a network cable
    "................",
    "....KKKKKKKKKKKK",
    "...KWWWWWWWWWWKK",
    "..KWWWWWWWWWWKGK",
    ".KKKKKKKKKKKKGGK",
    ".KWssssssssKGGGK",
    ".KsssssssssKGGK.",
    ".KsKKKKKKssKGK..",
    ".KsssssssLsKK...",
    ".KKKKKKKKKKK....",
    "......KgK.......",
    "......KgK.......",
    "KKKKKKKgKKKKKKKK",
    "gggggggggggggggg",
    "KKKKKKKKKKKKKKKK",
    "................",
]

DRIVE_OPTICAL = [  # a compact disc
    ".....GGGGGG.....",
    "...GGssssssGG...",
    "..GWWssssssFFG..",
    ".GWWWWsssssFFFG.",
    ".GWWWWssssAAFFG.",
    "GssWWWssssAAsssG",
    "GsssssGGGGsssssG",
    "GsssssG..GsssssG",
    "GsssssG..GsssssG",
    "GsssssGGGGsssssG",
    "GsssYYssssWWWssG",
    ".GAAYYssssWWWWG.",
    ".GAAAsssssWWWWG.",
    "..GAAssssssWWG..",
    "...GGssssssGG...",
    ".....GGGGGG.....",
]

DRIVE_RAM = [  # a memory module
    "................",
    "................",
    "................",
    "KKKKKKKKKKKKKKKK",
    "KggggggggggggggK",
    "KgKKKgKKKgKKKggK",
    "KgKdKgKdKgKdKggK",
    "KgKKKgKKKgKKKggK",
    "KggggggggggggggK",
    "KgYgYgYgYgYgYggK",
    "KgYgYgYgYgYgYggK",
    "KKKKKKKKKKKKKKKK",
    "................",
    "................",
    "................",
    "................",
]

# --- folders for the directory list ---
FOLDER_CLOSED = [
    "................",
    "................",
    "..KKKKK.........",
    ".KyyyyyK........",
    "KyYYYYYyKKKKKKK.",
    "KyyyyyyyyyyyyyoK",
    "KyYYYYYYYYYYYYoK",
    "KyYYYYYYYYYYYYoK",
    "KyYYYYYYYYYYYYoK",
    "KyYYYYYYYYYYYYoK",
    "KyYYYYYYYYYYYYoK",
    "KyYYYYYYYYYYYYoK",
    "KyYYYYYYYYYYYYoK",
    "KooooooooooooooK",
    "KKKKKKKKKKKKKKKK",
    "................",
]

FOLDER_OPEN = [
    "................",
    "................",
    "..KKKKK.........",
    ".KyyyyyK........",
    "KyYYYYYyKKKKKK..",
    "KyYoooooooooooK.",
    "KyoKKKKKKKKKKKKK",
    "KyoKyyyyyyyyyyyK",
    "KyKyYYYYYYYYYoK.",
    "KyKyYYYYYYYYYoK.",
    "KKyYYYYYYYYYoK..",
    "KKyYYYYYYYYYoK..",
    "KyYYYYYYYYYoK...",
    "KyYYYYYYYYYoK...",
    "KKKKKKKKKKKKK...",
    "................",
]


def luminance(rgb):
    r, g, b = rgb
    return 0.299 * r + 0.587 * g + 0.114 * b


def disabled(rows):
    """The greyed, embossed image of a glyph: its dark pixels in grey, with a
    white copy one pixel down and to the right behind them; light pixels
    (white, silver, yellow, aqua ...) drop out."""
    h, w = len(rows), len(rows[0])

    def dark(x, y):
        if not (0 <= x < w and 0 <= y < h):
            return False
        c = PALETTE[rows[y][x]]
        return c[3] == 255 and luminance(c[:3]) < 160

    out = []
    for y in range(h):
        line = ""
        for x in range(w):
            if dark(x, y):
                line += "G"
            elif dark(x - 1, y - 1):
                line += "W"
            else:
                line += "."
        out.append(line)
    return out


def write_png(path, rows):
    """Writes a pixel map as an 8-bit palette PNG (transparency in tRNS)."""
    h, w = len(rows), len(rows[0])
    for i, r in enumerate(rows):
        if len(r) != w:
            sys.exit("%s: row %d is %d wide, not %d" % (path, i, len(r), w))
    used = sorted({ch for r in rows for ch in r},
                  key=lambda ch: (PALETTE[ch][3] == 255, ch))
    index = {ch: i for i, ch in enumerate(used)}
    raw = b"".join(b"\0" + bytes(index[ch] for ch in r) for r in rows)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    alphas = [PALETTE[ch][3] for ch in used]
    while alphas and alphas[-1] == 255:
        alphas.pop()
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 3, 0, 0, 0))
    png += chunk(b"PLTE", b"".join(bytes(PALETTE[ch][:3]) for ch in used))
    if alphas:
        png += chunk(b"tRNS", bytes(alphas))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)
    print("%-40s %dx%d" % (os.path.relpath(path, RES), w, h))


def render_svg(svg, size, path):
    """Renders the SVG at eight times the size and scales it down with a box
    filter, which keeps the edges that lie on the 32-unit grid sharp."""
    density = 72 * size * 8 // 32
    subprocess.run(["convert", "-background", "none", "-density", str(density),
                    svg, "-filter", "box", "-resize", "%dx%d" % (size, size),
                    "-strip", "-depth", "8", "PNG32:" + path], check=True)
    print("%-40s %dx%d (from kirlet.svg)" % (os.path.relpath(path, RES), size, size))


def main():
    os.makedirs(ICONS, exist_ok=True)
    os.makedirs(IMAGES, exist_ok=True)

    write_png(os.path.join(ICONS, "kirlet-16.png"), KIRLET_16)
    svg = os.path.join(ICONS, "kirlet.svg")
    for size in (32, 48, 64, 128):
        render_svg(svg, size, os.path.join(ICONS, "kirlet-%d.png" % size))

    for name, rows in (("drive-removable", DRIVE_REMOVABLE),
                       ("drive-fixed", DRIVE_FIXED),
                       ("drive-network", DRIVE_NETWORK),
                       ("drive-optical", DRIVE_OPTICAL),
                       ("drive-ram", DRIVE_RAM),
                       ("folder-open", FOLDER_OPEN),
                       ("folder-closed", FOLDER_CLOSED)):
        write_png(os.path.join(ICONS, name + ".png"), rows)

    for name, rows in (("speedbutton1", SPEEDBUTTON1),
                       ("speedbutton2", SPEEDBUTTON2)):
        write_png(os.path.join(IMAGES, name + ".png"), rows)
        write_png(os.path.join(IMAGES, name + "-disabled.png"), disabled(rows))

    write_png(os.path.join(IMAGES, "about.png"), ABOUT)
    write_png(os.path.join(IMAGES, "ok-check.png"), OK_CHECK)


if __name__ == "__main__":
    main()
