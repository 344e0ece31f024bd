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


# Texts that are Russian in no encoding, each as it would be written: (label, directory or word list,
# encodings). The detector should call them UNKNOWN (or BINARY); a peer is right when it names no
# Cyrillic encoding for them.
FOREIGN_SOURCES = [
    ("German", "/usr/share/games/fortunes/de", ["latin-1", "cp1252"]),
    ("Spanish", "/usr/share/games/fortunes/es", ["latin-1"]),
    ("Polish", "/usr/share/games/fortunes/pl", ["iso8859-2", "cp1250"]),
    ("Czech", "/usr/share/games/fortunes/cs", ["iso8859-2", "cp1250"]),
    ("French", "/usr/share/dict/french", ["latin-1"]),
]
CYRILLIC_NAMES = {"WP42-1988", "CP866", "WINDOWS-1251", "KOI8-R", "ISO-8859-5", "MAC-CYRILLIC", "IBM866",
                  "MAC-CYRILLIC", "MACCYRILLIC", "ISO-8859-5", "KOI8-U", "CP1251"}


def foreign_stream(path):
    """The prose (or words) of one language, as one text."""
    if os.path.isfile(path):
        with open(path, encoding="utf-8") as f:
            return " ".join(f.read().split())
    pieces = []
    for name in sorted(os.listdir(path)):
        full = os.path.join(path, name)
        if name.endswith((".dat", ".u8")) or os.path.islink(full) or not os.path.isfile(full):
            continue
        with open(full, "rb") as f:
            data = f.read()
        try:
            text = data.decode("utf-8")
        except UnicodeDecodeError:
            text = data.decode("latin-1")
        pieces += [p.strip("\n") for p in re.split(r"^%\n", text, flags=re.M) if p.strip()]
    return "\n".join(pieces)


def make_foreign(directory, per_source, rng):
    """Samples of 20 to 8,000 characters of each foreign text with a byte above 0x7F, and random bytes."""
    samples = []
    for label, path, encodings in FOREIGN_SOURCES:
        if not os.path.exists(path):
            print(f"({path} is not there: {label} is left out; install the package that has it)", file=sys.stderr)
            continue
        stream = foreign_stream(path)
        for encoding in encodings:
            made = 0
            while made < per_source:
                length = round(math.exp(rng.uniform(math.log(20), math.log(8000))))
                start = rng.randrange(0, max(1, len(stream) - length))
                data = stream[start : start + length].encode(encoding, errors="replace")
                if not any(b >= 0x80 for b in data):
                    continue
                path_out = os.path.join(directory, f"foreign-{label}-{encoding}-{made:04}.txt")
                with open(path_out, "wb") as f:
                    f.write(data)
                samples.append({"path": path_out, "label": f"{label} {encoding}", "chars": length})
                made += 1
    for n in range(per_source):
        data = bytes(rng.randrange(0x20, 0x100) for _ in range(rng.choice([64, 300, 1000, 5000])))
        path_out = os.path.join(directory, f"foreign-random-{n:04}.txt")
        with open(path_out, "wb") as f:
            f.write(data)
        samples.append({"path": path_out, "label": "random bytes", "chars": len(data)})
    return samples


def make_short(directory, per_encoding, rng):
    """Held-back prose of 3 to 79 characters in each 8-bit encoding: words and phrases."""
    stream = clean("\n".join(corpus.held_back_part()))
    starts = [m.start() for m in re.finditer(r"(?<![^\s])\S", stream)]
    samples = []
    for encoding in ENCODINGS[:6]:
        for n in range(per_encoding):
            length = rng.randint(3, 79)
            start = rng.choice(starts)
            text = stream[start : start + length]
            if not any(ch.lower() in TRANSLIT for ch in text):
                continue
            data = corpus.encode(text, encoding)
            path = os.path.join(directory, f"short-{encoding}-{n:04}.txt")
            with open(path, "wb") as f:
                f.write(data)
            samples.append({"path": path, "encoding": encoding, "text": text, "data": data, "chars": len(text)})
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

    rng = random.Random(args.seed + 1)
    short = make_short(args.dir, args.per_encoding // 2, rng)
    foreign = make_foreign(args.dir, args.per_encoding // 5, rng)
    short_paths = [s["path"] for s in short]
    foreign_paths = [s["path"] for s in foreign]
    ours_short = answers_by_path(run_batched([args.recode, "--detect"], short_paths), short_paths, parse_kirlet)
    ours_foreign = answers_by_path(run_batched([args.recode, "--detect"], foreign_paths), foreign_paths, parse_kirlet)
    peers_foreign = {}
    if shutil.which("uchardet"):
        peers_foreign["uchardet"] = answers_by_path(run_batched(["uchardet"], foreign_paths), foreign_paths,
                                                    lambda r: r.strip())
    if shutil.which("enca"):
        peers_foreign["enca"] = answers_by_path(run_batched(["enca", "-L", "russian"], foreign_paths),
                                                foreign_paths, lambda r: ENCA_NAMES.get(r.strip(), "none"))

    print(f"\n{len(short)} held-back phrases of 3 to 79 characters in the 8-bit encodings")
    right_short = sum(decodes_alike(s, ours_short.get(s["path"], (None, 0))[0]) for s in short)
    print(f"  kirlet right on {100.0 * right_short / max(1, len(short)):.1f}%")

    def not_cyrillic(name):
        return name is not None and name.upper() not in CYRILLIC_NAMES and name.upper() not in ("ASCII", "UTF-8")

    print(f"\n{len(foreign)} texts that are Russian in no encoding, % right (kirlet: UNKNOWN or BINARY; peers: "
          "no Cyrillic encoding named)")
    print(f"{'':<24} {'files':>5} {'kirlet':>9} " + " ".join(f"{d:>9}" for d in peers_foreign))
    for label in sorted({s["label"] for s in foreign}):
        chosen = [s for s in foreign if s["label"] == label]
        cells = [f"  {label:<22}", f"{len(chosen):>5}"]
        n = sum(ours_foreign.get(s["path"], (None, 0))[0] in ("UNKNOWN", "BINARY") for s in chosen)
        cells.append(f"{100.0 * n / len(chosen):>9.1f}")
        for d, answers in peers_foreign.items():
            n = sum(not_cyrillic(answers.get(s["path"])) for s in chosen)
            cells.append(f"{100.0 * n / len(chosen):>9.1f}")
        print(" ".join(cells))

    # What a percentage means: of all calls made with it, how many were right.
    calls = [(confidence, right["kirlet"][s["path"]]) for s in samples for _, confidence in [ours.get(s["path"], (None, 0))]]
    calls += [(ours_short.get(s["path"], (None, 0))[1], decodes_alike(s, ours_short.get(s["path"], (None, 0))[0]))
              for s in short]
    calls += [(ours_foreign.get(s["path"], (None, 0))[1], ours_foreign.get(s["path"], (None, 0))[0] in ("UNKNOWN", "BINARY"))
              for s in foreign]
    print("\nkirlet's confidence against how often it was right, over all the samples above")
    for low, high in ((0, 49), (50, 69), (70, 79), (80, 89), (90, 98), (99, 100)):
        chosen = [ok for confidence, ok in calls if low <= confidence <= high]
        if chosen:
            print(f"  {low:>3}-{high:<3}% {len(chosen):>6} calls, {100.0 * sum(chosen) / len(chosen):5.1f}% right")
    wrong_calls = [confidence for confidence, ok in calls if not ok]
    if wrong_calls:
        print(f"  of {len(wrong_calls)} wrong calls, {sum(c >= 86 for c in wrong_calls)} said 86% or more")


if __name__ == "__main__":
    main()
