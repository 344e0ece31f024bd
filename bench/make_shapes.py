#!/usr/bin/env python3
"""Writes the benchmark's input files, one for each shape of line, MIB mebibytes each, into DIR.

    make_shapes.py DIR MIB

Prose is made of random words of WP 4.2 letters with a little ASCII; every file but "ascii" holds the
1988 encoding's letters. Files that exist with the right size are kept.
"""
import os
import random
import sys

LETTERS = bytes(list(range(0x80, 0xA9)) + list(range(0xE0, 0xF9)))


def words(rng, count=5000):
    made = [bytes(rng.choice(LETTERS) for _ in range(rng.randint(1, 11))) for _ in range(count)]
    return made + [b"WP", b"4.2", b"1988", b"-", b",", b"."]


def prose_line(rng, vocabulary, length):
    line = b""
    while len(line) < length:
        line += (b" " if line else b"") + rng.choice(vocabulary)
    return line[:length].rstrip(b" ") or b"x"


def ascii_line(rng, length):
    alphabet = b"abcdefghijklmnopqrstuvwxyz ABCDEFGHIJ.,;0123456789"
    return bytes(rng.choice(alphabet) for _ in range(length)).strip(b" ") or b"x"


def block(shape, rng, vocabulary):
    """About 8 MiB of the shape; the file repeats it."""
    out = bytearray()
    while len(out) < 8 << 20:
        if shape == "prose":
            out += prose_line(rng, vocabulary, rng.randint(1, 80)) + b"\r\n"
        elif shape == "prose-20pct-trailing":
            line = prose_line(rng, vocabulary, rng.randint(1, 80))
            out += line + (b"   " if rng.random() < 0.2 else b"") + b"\r\n"
        elif shape == "all-trailing":
            out += prose_line(rng, vocabulary, rng.randint(1, 77)) + b" " * rng.randint(1, 6) + b"\r\n"
        elif shape == "lines-255":
            out += prose_line(rng, vocabulary, 255).ljust(255, b"x") + b"\r\n"
        elif shape == "lines-280-cut":
            out += prose_line(rng, vocabulary, 280).ljust(280, b"x") + b"\r\n"
        elif shape == "3-byte-lines":
            out += b"a\r\n"
        elif shape == "cr-only":
            out += prose_line(rng, vocabulary, rng.randint(1, 80)) + b"\r"
        elif shape == "ascii":
            out += ascii_line(rng, rng.randint(1, 80)) + b"\r\n"
        else:
            raise SystemExit("unknown shape " + shape)
    return bytes(out)


SHAPES = ["prose", "prose-20pct-trailing", "all-trailing", "lines-255", "lines-280-cut", "3-byte-lines",
          "cr-only", "ascii"]


def main():
    directory, mib = sys.argv[1], int(sys.argv[2])
    size = mib << 20
    os.makedirs(directory, exist_ok=True)
    for shape in SHAPES:
        path = os.path.join(directory, f"{shape}-{mib}m.txt")
        if os.path.exists(path) and os.path.getsize(path) == size:
            continue
        rng = random.Random(1988)
        data = block(shape, rng, words(rng))
        with open(path, "wb") as f:
            for _ in range(size // len(data)):
                f.write(data)
            f.write(data[: size % len(data)])
        print("generated", path, file=sys.stderr)


if __name__ == "__main__":
    main()
