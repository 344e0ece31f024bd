#!/usr/bin/env python3
"""How often the encoding detector is right, beside uchardet and enca: see detect_accuracy.sh."""

import argparse
import codecs
import collections
import math
import os
import random
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "scripts"))
import detector_corpus as corpus  # noqa: E402

ENCODINGS = ["WP42-1988", "CP866", "WINDOWS-1251", "KOI8-R", "ISO-8859-5", "MAC-CYRILLIC", "UTF-8", "ASCII"]
SIZES = [(80, 149), (150, 299), (300, 599), (600, 1199), (1200, 2999), (3000, 8000)]
LINE_ENDS = ["\r\n", "\n", "\r"]
CAPITALS_SHARE = 0.1

# enca's names for the charsets of its Russian language; any other answer counts as wrong.
ENCA_NAMES = {
    "Universal transformation format 8 bits; UTF-8": "UTF-8",
    "7bit ASCII characters": "ASCII",
    "MS-Windows code page 1251": "WINDOWS-1251",
    "IBM/MS code page 866": "CP866",
    "KOI8-R Cyrillic": "KOI8-R",
    "ISO 8859-5 standard; ISO Cyrillic": "ISO-8859-5",
    "Macintosh Cyrillic": "MAC-CYRILLIC",
}

TRANSLIT = dict(
    zip(
        "абвгдеёжзийклмнопрстуфхцчшщъыьэюя",
        "a b v g d e yo zh z i j k l m n o p r s t u f h c ch sh sch ' y ' e yu ya".split(" "),
    )
)


def clean(text):
    """The held-back prose with only what every encoding holds: Russian letters and ASCII."""
    text = text.replace("\u2013", "-").replace("\t", " ")
    return "".join(ch for ch in text if ch in TRANSLIT or ch.lower() in TRANSLIT or (" " <= ch < "\x7f") or ch == "\n")


def transliterate(text):
    out = []
    for ch in text:
        low = ch.lower()
        if low in TRANSLIT:
            latin = TRANSLIT[low]
            out.append(latin.upper() if ch != low else latin)
        else:
            out.append(ch)
    return "".join(out)


def make_corpus(directory, per_encoding, seed):
    stream = clean("\n".join(corpus.held_back_part()))
    line_starts = [0] + [m.end() for m in re.finditer("\n", stream)]
    rng = random.Random(seed)
    if os.path.isdir(directory):
        shutil.rmtree(directory)
    os.makedirs(directory)
    samples = []
    for encoding in ENCODINGS:
        for n in range(per_encoding):
            length = round(math.exp(rng.uniform(math.log(80), math.log(8000))))
            start = rng.choice(line_starts)
            text = stream[start : start + length]
            while len(text) < length:  # past the end: go on from the start
                text += "\n" + stream[: length - len(text) - 1]
            capitals = rng.random() < CAPITALS_SHARE
            if capitals:
                text = text.upper()
            if encoding == "ASCII":
                text = transliterate(text)[:length]
            line_end = rng.choice(LINE_ENDS)
            text = text.replace("\n", line_end)
            data = corpus.encode(text, encoding)
            path = os.path.join(directory, f"{encoding}-{n:04}{'-caps' if capitals else ''}.txt")
            with open(path, "wb") as f:
                f.write(data)
            samples.append(
                {"path": path, "encoding": encoding, "text": text, "data": data, "chars": len(text), "capitals": capitals}
            )
    return samples


def decodes_alike(sample, name):
    """Right when the named encoding reads the bytes as the text they were made from: encodings
    that read a text the same (capitals in CP866 and Mac Cyrillic ...) are all right for it."""
    if name is None:
        return False
    if name in ENCODINGS:
        text = corpus.decode(sample["data"], name)
    else:
        try:
            text = sample["data"].decode(codecs.lookup(name).name)
        except (LookupError, UnicodeDecodeError):
            return False
    return text == sample["text"]


def run_batched(command, paths, batch=500):
    out = []
    for i in range(0, len(paths), batch):
        result = subprocess.run(command + paths[i : i + batch], capture_output=True, text=True, errors="replace")
        out += result.stdout.splitlines()
    return out


def answers_by_path(lines, paths, parse):
    answers = {}
    known = set(paths)
    for line in lines:
        path, sep, rest = line.partition(": ")
        if sep and path in known:
            answers[path] = parse(rest)
    return answers


def parse_kirlet(rest):
    m = re.fullmatch(r"(\S+) \((\d+)%\)", rest.strip())
    return (m.group(1), int(m.group(2))) if m else (None, 0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--recode", required=True, help="kirlet-recode to run with --detect")
    parser.add_argument("--dir", required=True, help="where to write the samples")
    parser.add_argument("--per-encoding", type=int, default=500)
    parser.add_argument("--seed", type=int, default=1988)
    args = parser.parse_args()

    samples = make_corpus(args.dir, args.per_encoding, args.seed)
    paths = [s["path"] for s in samples]
    detectors = {}
    ours = answers_by_path(run_batched([args.recode, "--detect"], paths), paths, parse_kirlet)
    detectors["kirlet"] = {p: name for p, (name, _) in ours.items()}
    if shutil.which("uchardet"):
        lines = run_batched(["uchardet"], paths)
        detectors["uchardet"] = answers_by_path(lines, paths, lambda r: r.strip() if r.strip() != "unknown" else None)
    if shutil.which("enca"):
        lines = run_batched(["enca", "-L", "russian"], paths)
        detectors["enca"] = answers_by_path(lines, paths, lambda r: ENCA_NAMES.get(r.strip()))

    right = {d: {s["path"]: decodes_alike(s, answers.get(s["path"])) for s in samples} for d, answers in detectors.items()}

    def row(label, chosen):
        cells = [f"{label:<18}", f"{len(chosen):>5}"]
        for d in detectors:
            n = sum(right[d][s["path"]] for s in chosen)
            cells.append(f"{100.0 * n / len(chosen):>9.1f}" if chosen else f"{'-':>9}")
        print(" ".join(cells))

    print(f"{len(samples)} samples of held-back fortunes-ru prose, {args.per_encoding} per encoding, seed {args.seed}")
    print(f"{'% right':<18} {'files':>5} " + " ".join(f"{d:>9}" for d in detectors))
    print("by encoding")
    for encoding in ENCODINGS:
        row("  " + encoding, [s for s in samples if s["encoding"] == encoding])
    print("by size (characters)")
    for low, high in SIZES:
        row(f"  {low}-{high}", [s for s in samples if low <= s["chars"] <= high])
    print("by case")
    row("  capitals", [s for s in samples if s["capitals"]])
    row("  mixed", [s for s in samples if not s["capitals"]])
    row("all", samples)

    wrong = [s for s in samples if not right["kirlet"][s["path"]]]
    print(f"\nkirlet wrong on {len(wrong)}:")
    for s in wrong:
        name, confidence = ours.get(s["path"], (None, 0))
        print(f"  {s['path']}: {s['chars']} characters, taken for {name} ({confidence}%)")

    print("\nconfidence of the calls on the other 8-bit files")
    others = sorted(ours[s["path"]][1] for s in samples if s["encoding"] not in ("WP42-1988", "UTF-8", "ASCII"))
    for q in (0.001, 0.01, 0.1):
        print(f"  {q:.1%} quantile {others[int(q * len(others))]}%")


if __name__ == "__main__":
    main()
