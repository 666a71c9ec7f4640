#!/usr/bin/env python3
"""Generates a disc tree on the host for the Linux runner.

  make-sample-disc.py DIR
      the sample disc of the demo: nested directories, files of several sizes
      (empty, under 1 KiB, a few KiB, and more than ten above 500000 bytes), a
      hidden file and a long host name; the same bytes on every run.

  make-sample-disc.py --files N --bytes B DIR
      a large tree for the benchmark: N files of B bytes in all, spread over
      at most 900 directories (the program's table holds 950).

  make-sample-disc.py --files N --bytes B --sparse DIR
      the same tree with every file a hole: it takes no room on the disk.

DIR must not exist yet, or be empty.
"""
import argparse
import os
import random
import sys

SEED = 1994

# The sample disc: (path, size); a size of None is a directory. Paths use '/'.
# DOCS/REPORT.TXT, MEDIA/VIDEO3.DAT, ARCHIVE/OLD and TEMP are the places the
# demo marks as damaged (open, read, chdir, list).
SAMPLE = [
    ("README.TXT", "text"),
    ("AUTORUN.INF", "autorun"),
    ("EMPTY.DAT", 0),
    (".hidden", 312),
    ("SETUP.EXE", 734_512),
    ("Long file name.txt", 2_048),
    ("DOCS/MANUAL.TXT", 12_800),
    ("DOCS/REPORT.TXT", 3_150),
    ("DOCS/NOTES.TXT", 0),
    ("DOCS/LICENSE.TXT", 900),
    ("DOCS/OLD/CHANGES.TXT", 5_432),
    ("DOCS/OLD/V1/README.OLD", 640),
    ("MEDIA/VIDEO1.DAT", 2_621_440),
    ("MEDIA/VIDEO2.DAT", 1_048_576),
    ("MEDIA/VIDEO3.DAT", 1_500_000),
    ("MEDIA/VIDEO4.DAT", 500_000),      # exactly the threshold: no candidate
    ("MEDIA/VIDEO5.DAT", 500_001),
    ("MEDIA/INDEX.TXT", 77),
    ("MEDIA/SOUND/TRACK01.WAV", 1_234_567),
    ("MEDIA/SOUND/TRACK02.WAV", 987_654),
    ("MEDIA/SOUND/TRACK03.WAV", 654_321),
    ("MEDIA/SOUND/TRACK04.WAV", 876_543),
    ("MEDIA/SOUND/TRACK05.WAV", 543_210),
    ("MEDIA/SOUND/EMPTY.WAV", 0),
    ("ARCHIVE/DISK1.ZIP", 812_000),
    ("ARCHIVE/DISK2.ZIP", 1_400_000),
    ("ARCHIVE/OLD/DISK0.ZIP", 120_000),
    ("ARCHIVE/OLD/FILES.LST", 430),
    ("TEMP/SCRATCH.TMP", 65_536),
    ("TEMP/CACHE/PAGE1.TMP", 4_096),
    ("GAMES/", None),
    ("GAMES/CHESS/BOARD.DAT", 8_192),
    ("GAMES/CHESS/OPENINGS.BIN", 530_000),
    ("GAMES/MAZE/LEVELS/LEVEL01.MAP", 1_024),
    ("GAMES/MAZE/LEVELS/LEVEL02.MAP", 1_023),
    ("GAMES/MAZE/LEVELS/LEVEL03.MAP", 1_025),
    ("GAMES/MAZE/LEVELS/DEEP/DEEPER/DEEPEST/SECRET.TXT", 42),
    ("EMPTYDIR/", None),
]

TEXTS = {
    "text": "Sample disc for the Kormilan demo.\r\n"
            "Every directory and file on it is read by the test.\r\n",
    "autorun": "[autorun]\r\nopen=SETUP.EXE\r\n",
}


def check_target(path):
    if os.path.exists(path) and (not os.path.isdir(path) or os.listdir(path)):
        sys.exit(f"make-sample-disc: {path} exists and is not an empty directory")
    os.makedirs(path, exist_ok=True)


class Filler:
    """Deterministic bytes: one seeded random block, read at moving offsets."""

    def __init__(self, seed, block=1 << 22):
        self.data = random.Random(seed).randbytes(block)
        self.pos = 0

    def write(self, f, size):
        while size > 0:
            take = min(size, len(self.data) - self.pos)
            f.write(memoryview(self.data)[self.pos:self.pos + take])
            self.pos = (self.pos + take * 7 + 1) % len(self.data)
            size -= take


def write_file(path, size, filler):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        if isinstance(size, str):
            f.write(TEXTS[size].encode("ascii"))
        else:
            filler.write(f, size)


def make_sample(root):
    filler = Filler(SEED)
    for rel, size in SAMPLE:
        path = os.path.join(root, rel)
        if size is None:
            os.makedirs(path, exist_ok=True)
        else:
            write_file(path, size, filler)


def make_bench(root, files, total, sparse=False):
    """files files of total bytes: sizes exponentially spread (many small, a
    few large), 40 files a directory, two levels deep; holes when sparse."""
    rng = random.Random(SEED)
    sizes = [rng.expovariate(1.0) for _ in range(files)]
    scale = total / sum(sizes)
    sizes = [int(s * scale) for s in sizes]
    sizes[-1] += total - sum(sizes)
    per_dir = 40
    dirs = (files + per_dir - 1) // per_dir
    if dirs > 900:
        per_dir = (files + 899) // 900
    filler = Filler(SEED)
    for i, size in enumerate(sizes):
        d = i // per_dir
        path = os.path.join(root, f"D{d // 20:03d}", f"S{d % 20:02d}", f"F{i:06d}.DAT")
        if sparse:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.truncate(size)
        else:
            write_file(path, size, filler)


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("dir")
    p.add_argument("--files", type=int)
    p.add_argument("--bytes", type=int)
    p.add_argument("--sparse", action="store_true")
    a = p.parse_args()
    check_target(a.dir)
    if a.files is None and a.bytes is None:
        make_sample(a.dir)
    elif a.files and a.files > 0 and a.bytes is not None and a.bytes >= 0:
        make_bench(a.dir, a.files, a.bytes, a.sparse)
    else:
        sys.exit("make-sample-disc: --files N (above 0) and --bytes B go together")


if __name__ == "__main__":
    main()
