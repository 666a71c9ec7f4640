#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into tests/fuzz/corpus/<target>/
(seed-*; what fuzzing found worth keeping sits beside them under its hash).

The disc target reads its input through FuzzedDataProvider, whose integers
come from the end of the input backwards, most significant byte first: a
seed is written as its values in the order fuzz_disc.cpp reads them, each
big-endian, and the whole reversed. The layout is the one described at the
top of fuzz_disc.cpp.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


class Seed:
    def __init__(self):
        self.stream = bytearray()

    def u8(self, v):
        self.stream += bytes([v & 0xFF])
        return self

    def u16(self, v):
        self.stream += (v & 0xFFFF).to_bytes(2, "big")
        return self

    def u32(self, v):
        self.stream += (v & 0xFFFFFFFF).to_bytes(4, "big")
        return self

    def data(self):
        return bytes(reversed(self.stream))


LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
ODD = "!#$%&'()-@^_`{}~" + "\x80\x9a\xa5\xe1\xff"


def char_code(c):
    return LETTERS.index(c) if c in LETTERS else len(LETTERS) + ODD.index(c)


LEVELS = {"/0": 0, "/1": 1, "/2": 2, None: 3}
TRIGGERS = {None: 0, "esc-at-start": 1, "esc-later": 2, "break-later": 3}


def disc(level="/1", cdrom=True, name_drive=False, trigger=None, start_dir=0,
         ticks_per_read=0, moment=0, faults=(), one_shot=(0, 0, 0), label=None, ops=()):
    s = Seed()
    setup = LEVELS[level] | (0 if cdrom else 4) | (8 if name_drive else 0)
    setup |= TRIGGERS[trigger] << 4 | start_dir << 6
    s.u8(setup).u8(ticks_per_read).u16(moment)
    s.u8(len(faults))
    for kind, path, a, b, c, offset in faults:
        s.u8(kind).u16(path).u8(a).u8(b).u8(c).u32(offset)
    kind, count, error = one_shot
    s.u8(kind).u16(count).u8(error)
    if label is None:
        s.u8(0)
    else:
        s.u8(len(label) + 1)
        for ch in label:
            s.u8(0xF0 if ch == " " else char_code(ch))
    for op in ops:
        op(s)
    return s.data()


def name(s, text):
    """A name of the form base or base.ext (base 1..8, ext 1..3)."""
    base, _, ext = text.partition(".")
    if ext:
        s.u8(1 | (len(base) - 1) << 3 | (len(ext) - 1) << 6)
    else:
        s.u8(0 | (len(base) - 1) << 3)
    for ch in base + ext:
        s.u8(char_code(ch))


def size(s, kind, delta=0, raw=0):
    s.u8(kind).u16(delta)
    if kind == 7:
        s.u32(raw)


def file(parent, text, attr=0, size_kind=1, delta=100, raw=0):
    return lambda s: (s.u8(0).u16(parent), name(s, text), s.u8(attr), size(s, size_kind, delta, raw))


def dir_(parent, text, attr=0):
    return lambda s: (s.u8(3).u16(parent), name(s, text), s.u8(attr))


def special(parent, form, directory):
    """A name of a form that name() does not write: 3 ".XX", 4 ".X.X", 6 "." (with
    bit 7 ".."), 7 "X."."""
    chars = {3: 1 + (1 + (form >> 3) % 8) % 3, 4: 2, 6: 0, 7: 1 + (form >> 3) % 8}[form % 8]

    def op(s):
        s.u8(3 if directory else 0).u16(parent).u8(form)
        for _ in range(chars):
            s.u8(char_code("X"))
        s.u8(0)
        if not directory:
            size(s, 1, 10)
    return op


def chain(parent, depth, length, ch="N", with_file=True):
    def op(s):
        s.u8(5 | (0x80 if with_file else 0)).u16(parent).u8(depth - 1).u8(length - 1).u8(char_code(ch))
        if with_file:
            size(s, 1, 1000)
    return op


def many(parent, count, ch, dirs=True, size_kind=1, delta=10):
    def op(s):
        s.u8(6 if dirs else 7).u16(parent).u16(count - 1).u8(char_code(ch))
        if not dirs:
            size(s, size_kind, delta)
    return op


# Fault kinds (fuzz_disc.cpp): 0 bad sector, 1 unreadable directory, 2 no
# disc, 3 critical error, 5 plain error; +0x80 on C:. Paths: 0 the whole
# drive, 1 a missing one, 2 + n the n-th entry made.
def typical_ops():
    # Entries: 0 DATA, 1 DATA\BIG1.BIN, 2 DATA\BIG2.BIN, 3 DATA\DEEP,
    # 4 DATA\DEEP\INNER.BIN, 5 DOCS, 6 DOCS\EMPTY.TXT, 7 README.TXT.
    # Directories: 0 root, 1 DATA, 2 DATA\DEEP, 3 DOCS.
    return [dir_(0, "DATA"), file(1, "BIG1.BIN", 0, 3, 0), file(1, "BIG2.BIN", 0, 4, 100),
            dir_(1, "DEEP"), file(2, "INNER.BIN"), dir_(0, "DOCS", 0x02),
            file(3, "EMPTY.TXT", 0, 0), file(0, "README.TXT", 0x01)]


DISC_SEEDS = {
    "typical-level2": disc("/2", label="TYPICAL", start_dir=1, ops=typical_ops()),
    "bad-sector-level1": disc("/1", faults=[(0, 3, 0, 0, 0, 300000)], ops=typical_ops()),
    "unreadable-dir-level1": disc(None, faults=[(1, 2, 0, 0, 0, 0)], ops=typical_ops()),
    "no-disc-level0": disc("/0", faults=[(2, 0, 0, 0, 0, 0)], ops=typical_ops()),
    "critical-open-level2": disc("/2", name_drive=True, faults=[(3, 9, 1, 11, 0, 0)],
                                 ops=typical_ops()),
    "log-write-error": disc("/1", faults=[(0, 3, 0, 0, 0, 1000), (0x83, 1, 7, 13, 0, 0)],
                            ops=typical_ops()),
    "one-shot-esc-later": disc("/2", trigger="esc-later", moment=4000,
                               one_shot=(1, 40, 0x82), ops=typical_ops()),
    "break-later-hard-disk": disc("/1", cdrom=False, trigger="break-later", moment=3000,
                                  ops=typical_ops()),
    "deep-paths": disc("/1", ops=[chain(0, 12, 8, "D"), chain(0, 40, 1, "S", False)]),
    "past-the-table": disc("/0", ops=[many(0, 960, "D")]),
    "huge-files": disc("/1", ticks_per_read=6,
                       ops=[many(0, 12, "F", False, 5, 7), file(0, "TWOGIG.BIN", 0, 6, 0),
                            file(0, "EDGE.BIN", 0, 2, 64)]),
    "odd-names": disc("/1", label="ODD LABEL", ops=[
        dir_(0, "{~}.!#$", 0x06), file(1, "\x80\x9a\xa5.\xe1", 0x07), special(0, 3, True),
        special(0, 4, False), special(0, 6, True), special(0, 7, False), file(0, "A"),
        file(0, "A"), dir_(0, "A")]),
}

TAIL_SEEDS = {
    "empty": b"",
    "level2": b" /2",
    "drive-level0": b" D: /0",
    "help": b" /?",
    "small-drive-two-levels": b" d: /1 /2",
    "separators": b"\t/0\x01Z:\x7f",
    "start-drive": b" C:",
    "no-drive": b" Q: /3",
    "upper-half": b" \xc4\xb3: /\xb2",
    "longest": b" /1" * 42 + b" ",
}


def write(target, seeds):
    out = os.path.join(HERE, "corpus", target)
    os.makedirs(out, exist_ok=True)
    for label, data in seeds.items():
        with open(os.path.join(out, "seed-" + label), "wb") as f:
            f.write(data)


def main():
    write("disc", DISC_SEEDS)
    write("tail", TAIL_SEEDS)
    return 0


if __name__ == "__main__":
    sys.exit(main())
