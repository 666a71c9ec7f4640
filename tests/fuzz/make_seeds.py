#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into tests/fuzz/corpus/<target>/
(seed-*; what fuzzing found worth keeping sits beside them under its hash).

The disc target reads its input through FuzzedDataProvider, whose integers
come from the end of the input backwards, most significant byte first: a
seed is written as its values in the order fuzz_disc.cpp reads them, each
big-endian, and the whole reversed. The layout is the one described at the
top of fuzz_disc.cpp.

The layouts target reads its input from the front: a byte that chooses the
reader, then what that reader is given, as the top of fuzz_layouts.cpp
describes; its seeds are a few small valid files of each kind.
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


# --- fuzz_layouts: the first byte chooses the reader (fuzz_layouts.cpp) ---
# Five readers, then the forms of CD image in the order of their table
# (platform/discs/cd_images/cd_image_formats.cpp).
SUMS, MAPFILE, RAW, SESSIONS, IMPLANTED, CUE, TOC, CCD, MDS, NERO, RAWBIN, RECORD_NAMES = range(12)
LIST_NAMES = ["md5sum.txt", "MD5SUMS", "sha1sums", "SHA1SUM.TXT", "sha224sums", "sha256sum.txt",
              "SHA256SUMS", "sha384sums", "sha512sums.txt", "SHA512SUMS", "disc/md5sums",
              "hashes.txt", "CHECKSUMS", "manifest.csv",
              "B2SUMS", "b2sums.txt", "CHECKSUM", "CHECKSUM.SHA256", "arch/x86_64/airootfs.sha512", "x.iso.md5",
              "hashdeep.txt", "list"]
MD5 = "d41d8cd98f00b204e9800998ecf8427e"
SHA1 = "da39a3ee5e6b4b0d3255bfef95601890afd80709"
SHA256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"
SHA512 = ("cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
          "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e")
B2 = ("786a02f742015903c6c6fd852552d272912f4740e15847618a86e217f71f5419"
      "d25e1031afee585313896444934eb04b903a685b1448b755d56f701afe9be2ce")
B2_256 = "0e5751c026e543b2e8ab2eb06099daa1d1e5df47778f7787faab45cdf12fe3a8"


def sums(list_name, text):
    return bytes([SUMS, LIST_NAMES.index(list_name)]) + text.encode("latin-1")


def image(kind, body, *file_sizes, zeros=0):
    """A form of CD image: zeros, then body, then the sizes of the files it names."""
    return (bytes([kind]) + zeros.to_bytes(3, "big") + len(body).to_bytes(2, "big") + body +
            b"".join(n.to_bytes(5, "little") for n in file_sizes))


def sheet(kind, text, *file_sizes):
    return image(kind, text.encode("latin-1"), *file_sizes)


def mds(tracks):
    """tracks: (mode code, disc start, sectors, mdf offset); one session, A0-A2 first."""
    blocks = 3 + len(tracks)
    tracks_at = 88 + 24
    extras_at = tracks_at + blocks * 80
    footer_at = extras_at + blocks * 8
    out = bytearray(footer_at + 16 + 6)
    out[0:16] = b"MEDIA DESCRIPTOR"
    out[16:18] = bytes([1, 3])
    out[20:22] = (1).to_bytes(2, "little")
    out[80:84] = (88).to_bytes(4, "little")
    out[88 + 8:88 + 10] = (1).to_bytes(2, "little")
    out[88 + 10] = blocks
    out[88 + 11] = 3
    out[88 + 20:88 + 24] = tracks_at.to_bytes(4, "little")
    for k in range(3):
        out[tracks_at + k * 80 + 4] = 0xA0 + k
    for i, (mode, start, sectors, offset) in enumerate(tracks):
        b = tracks_at + (3 + i) * 80
        e = extras_at + (3 + i) * 8
        out[b] = mode
        out[b + 4] = i + 1
        out[b + 12:b + 16] = e.to_bytes(4, "little")
        out[b + 16:b + 18] = R.to_bytes(2, "little")
        out[b + 36:b + 40] = start.to_bytes(4, "little")
        out[b + 40:b + 48] = offset.to_bytes(8, "little")
        out[b + 48:b + 52] = (1).to_bytes(4, "little")
        out[b + 52:b + 56] = footer_at.to_bytes(4, "little")
        out[e + 4:e + 8] = sectors.to_bytes(4, "little")
    out[footer_at:footer_at + 4] = (footer_at + 16).to_bytes(4, "little")
    out[footer_at + 16:footer_at + 22] = b"*.mdf\0"
    return bytes(out)


def chunk(cid, body):
    return cid + len(body).to_bytes(4, "big") + body


def bcd(n):
    return (n // 10) << 4 | n % 10


def nero_dao(tracks, wide=True):
    """tracks: (mode code, sector bytes, pregap sectors, sectors, disc start of index 1)."""
    data, cues, entries, at = b"", b"", b"", 0
    w = 8 if wide else 4
    for number, (mode, size, pregap, sectors, start) in enumerate(tracks, 1):
        index0, index1 = at, at + pregap * size
        end = index1 + sectors * size
        data += b"\x00" * (end - at)
        at = end
        for index, lba in ((0, start - pregap), (1, start)):
            if wide:
                pos = (lba & 0xFFFFFFFF).to_bytes(4, "big")
            else:
                f = lba + 150
                pos = bytes([0, f // 4500, f // 75 % 60, f % 75])
            cues += bytes([0x41 if mode != 7 else 0x01, bcd(number), index, 0]) + pos
        entries += (b"\0" * 12 + size.to_bytes(2, "big") + bytes([mode]) + b"\0" * 3 +
                    index0.to_bytes(w, "big") + index1.to_bytes(w, "big") + end.to_bytes(w, "big"))
    cues += bytes([0x01, 0xAA, 0x01, 0]) + (at and 0).to_bytes(4, "big")
    dao = (22 + len(entries)).to_bytes(4, "big") + b"\0" * 16 + bytes([1, len(tracks)]) + entries
    chunks = (chunk(b"CUEX" if wide else b"CUES", cues) + chunk(b"DAOX" if wide else b"DAOI", dao) +
              chunk(b"SINF", len(tracks).to_bytes(4, "big")) + chunk(b"END!", b""))
    return nero_image(data, chunks, wide)


def nero_tao(sessions, wide=False):
    """sessions: per session a list of (mode code, sector bytes, sectors, disc start)."""
    data, chunks = b"", b""
    for tracks in sessions:
        entries = b""
        for mode, size, sectors, start in tracks:
            if wide:
                entries += (len(data).to_bytes(8, "big") + (sectors * size).to_bytes(8, "big") +
                            mode.to_bytes(4, "big") + start.to_bytes(4, "big") + b"\0" * 8)
            else:
                entries += (len(data).to_bytes(4, "big") + (sectors * size).to_bytes(4, "big") +
                            mode.to_bytes(4, "big") + start.to_bytes(4, "big") + b"\0" * 4)
            data += b"\x00" * (sectors * size)
        chunks += chunk(b"ETN2" if wide else b"ETNF", entries)
        chunks += chunk(b"SINF", len(tracks).to_bytes(4, "big"))
    chunks += chunk(b"MTYP", b"\0\0\0\x01") + chunk(b"END!", b"")
    return nero_image(data, chunks, wide)


def nero_image(data, chunks, wide):
    """The image with its sectors as the leading zeros the input gives by count."""
    footer = b"NER5" + len(data).to_bytes(8, "big") if wide else b"NERO" + len(data).to_bytes(4, "big")
    return image(NERO, chunks + footer, zeros=len(data))


def raw_made(mode2, lsn, pattern, changes=()):
    out = bytes([RAW, 1 | (2 if mode2 else 0)]) + lsn.to_bytes(3, "big") + pattern
    for pos, xor in changes:
        out += pos.to_bytes(2, "big") + bytes([xor])
    return out


def pvd(volume_sectors, root):
    d = bytearray(2048)
    d[0:8] = b"\x01CD001\x01\x00"
    d[80:88] = volume_sectors.to_bytes(4, "little") + volume_sectors.to_bytes(4, "big")
    d[156] = 34
    d[158:166] = root.to_bytes(4, "little") + root.to_bytes(4, "big")
    return bytes(d[:190]).rstrip(b"\0")


def implanted(volume_sectors, field, volume):
    """A primary volume descriptor whose application-use field holds an
    implanted MD5, then the volume's first bytes."""
    d = bytearray(2048)
    d[0:8] = b"\x01CD001\x01\x00"
    d[80:88] = volume_sectors.to_bytes(4, "little") + volume_sectors.to_bytes(4, "big")
    d[883:883 + len(field)] = field.encode("latin-1")
    return bytes([IMPLANTED]) + bytes(d) + volume


def sessions(sector_count, patches):
    out = bytes([SESSIONS]) + sector_count.to_bytes(3, "big")
    for lsn, body in patches:
        out += lsn.to_bytes(3, "big") + len(body).to_bytes(2, "big") + body
    return out


def record(identifier, system_use):
    """A directory record (fuzz_layouts' last reader) of identifier and its System Use area."""
    pad = b"\0" if len(identifier) % 2 == 0 else b""
    length = 33 + len(identifier) + len(pad) + len(system_use)
    return bytes([RECORD_NAMES, length]) + bytes(31) + bytes([len(identifier)]) + identifier + pad + system_use


def susp(signature, body):
    return signature + bytes([4 + len(body), 1]) + body


def both32(v):
    return v.to_bytes(4, "little") + v.to_bytes(4, "big")


R = 2352
LAYOUT_SEEDS = {
    "names-root-sp": record(b"\0", susp(b"SP", b"\xbe\xef\0") + susp(b"RR", b"\x81")),
    "names-root-xa": record(b"\0", b"\0\0\0\0\x8dUXA" + bytes(6) + susp(b"SP", b"\xbe\xef\x0e")),
    "names-nm-ce": record(b"LONG_NAM.TXT;1", susp(b"NM", b"\x01" + b"a" * 100) +
                          susp(b"CE", both32(40) + both32(0) + both32(120))),
    "names-moved": record(b"H", susp(b"NM", b"\0h") + susp(b"CL", both32(77)) + susp(b"RE", b"")),
    "names-joliet": record("€uro✓ 😀.txt;1".encode("utf-16-be"), b""),

    "sums-gnu-md5": sums("md5sum.txt", MD5 + "  ./README.TXT\n" + MD5 + " *DATA/BIG1.BIN\n"
                         "\\" + MD5 + "  a\\\\b\\nc\n# comment\n"),
    "sums-bsd-tags": sums("CHECKSUMS", "MD5 (a.txt) = " + MD5 + "\nSHA256 (b c) = " + SHA256 +
                          "\nSHA1 (d) = " + SHA1 + "\n\\SHA1 (e\\nf) = " + SHA1 + "\r\n"),
    "sums-by-length": sums("hashes.txt", SHA1 + "  one\n" + SHA256 + "  two\nnot a line\n"),
    "sums-hashdeep": sums("manifest.csv", "%%%% HASHDEEP-1.0\n%%%% size,md5,sha256,filename\n"
                          "## Invoked from: /mnt\n0," + MD5 + "," + SHA256 + ",/mnt/a,b.txt\n"),
    # Every form of line the reader reads (sum_lists.h).
    "sums-one-space": sums("MD5SUMS", MD5 + " a\n" + MD5 + "  b\n" + MD5 + " *c\n" + MD5 + "\td\n"),
    "sums-openssl-tags": sums("list", "MD5(a)= " + MD5 + "\n  SHA1 (b)\t=\t" + SHA1 + "\n \\MD5 (c\\nd) =" + MD5 +
                              "\nmd5 (e) = " + MD5 + "\nSHA-256 (f) = " + SHA256 + "\n"),
    "sums-b2": sums("B2SUMS", B2 + "  a\n" + B2_256 + "  b\n2e  c\n"),
    "sums-b2-tags": sums("CHECKSUM", "BLAKE2b (a) = " + B2 + "\nBLAKE2b-256(b)= " + B2_256 +
                         "\nBLAKE2b-12 (c) = 2e0\n" + SHA512 + "  d\n"),
    "sums-bom-and-blanks": sums("CHECKSUM.SHA256", "\xef\xbb\xbf" + SHA256 + "  a\n   \n # x\n" + SHA256 + "  b\n"),
    "sums-pgp": sums("CHECKSUM", "-----BEGIN PGP SIGNED MESSAGE-----\nHash: SHA256\n\n# a comment\nSHA256 (a) = " +
                     SHA256 + "\n- # escaped\n-----BEGIN PGP SIGNATURE-----\n\niQIz\n=AWU7\n"
                     "-----END PGP SIGNATURE-----\n"),
    "sums-relative": sums("arch/x86_64/airootfs.sha512", SHA512 + "  airootfs.sfs\n" + SHA512 + "  ../../x\n" +
                          SHA512 + "  ../../../y\n" + SHA512 + "  a/..\n"),
    "sums-beside": sums("x.iso.md5", MD5 + "  x.iso\n"),
    "implanted-fragments": implanted(
        60, "ISO MD5SUM = 0123456789abcdef0123456789abcdef;SKIPSECTORS = 15;RHLISOSTATUS=0;"
        "FRAGMENT SUMS = " + "a1b2c3" * 10 + ";FRAGMENT COUNT = 20;THIS IS NOT THE SAME AS RUNNING MD5SUM ON THIS ISO!!",
        bytes(range(256)) * 8),
    "implanted-whole-only": implanted(40, "ISO MD5SUM = d41d8cd98f00b204e9800998ecf8427e;SKIPSECTORS = 40;", b"x"),
    "cue-one-data-track": sheet(CUE, 'FILE "game.bin" BINARY\r\n  TRACK 01 MODE1/2352\r\n'
                                '    INDEX 01 00:00:00\r\n', 300 * R),
    "cue-data-and-audio": sheet(CUE, 'FILE "game.bin" BINARY\n  TRACK 01 MODE1/2352\n'
                                '    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    PREGAP 00:02:00\n'
                                '    INDEX 00 00:04:00\n    INDEX 01 00:06:00\n', 1000 * R),
    "cue-file-per-track": sheet(CUE, 'FILE "t1.bin" BINARY\nTRACK 1 MODE2/2352\nINDEX 1 00:00:00\n'
                                'FILE "t2.wav" WAVE\nTRACK 2 AUDIO\nINDEX 0 00:00:00\n'
                                'INDEX 1 00:02:00\n', 200 * R, 400 * R),
    "cue-two-sessions": sheet(CUE, 'REM SESSION 01\nFILE "a.bin" BINARY\nTRACK 01 MODE1/2048\n'
                              'INDEX 01 00:00:00\nREM SESSION 02\nFILE "b.bin" BINARY\n'
                              'TRACK 02 MODE1/2048\nINDEX 01 00:00:00\n', 100 * 2048, 60 * 2048),
    "toc-data": sheet(TOC, 'CD_ROM\n// made by hand\nTRACK MODE1\nDATAFILE "game.iso"\n', 500 * 2048),
    "toc-pieces": sheet(TOC, 'CD_ROM_XA\nCATALOG "0000000000000"\nCD_TEXT { LANGUAGE_MAP { 0 : EN } }\n'
                        'TRACK MODE2_RAW\nFILE "disc.bin" 0 00:10:00\nTRACK AUDIO\nCOPY\n'
                        'FILE "disc.bin" #352800 00:05:00\nSTART 00:02:00\n', 2000 * R),
    "toc-gaps": sheet(TOC, 'CD_DA\nTRACK AUDIO\nZERO 00:02:00\nAUDIOFILE "a.wav" 0\n'
                      'TRACK AUDIO\nSILENCE 00:01:00\nFILE "b.wav" 0 00:03:00\n', 500 * R, 300 * R),
    # At the edges: the most tracks a disc holds, and files whose tracks
    # end at the last sector a disc can have.
    "toc-99-tracks": sheet(TOC, "CD_DA\n" + 'TRACK AUDIO\nFILE "a.wav" 0\n' * 99, 99 * 75 * R),
    "toc-huge-files": sheet(TOC, "CD_ROM\n" + "".join('TRACK MODE1\nDATAFILE "f%d"\n' % i for i in range(8)),
                            *[(1 << 40) - 1] * 8),
    "nero-dao-wide": nero_dao([(0x05, R, 0, 3, 0), (0x07, R, 2, 2, 5)]),
    "nero-dao-old": nero_dao([(0x00, 2048, 1, 4, 0)], wide=False),
    "nero-tao-two-sessions": nero_tao([[(0x00, 2048, 3, 0)], [(0x00, 2048, 2, 11403)]]),
    "nero-tao-wide": nero_tao([[(0x02, 2048, 2, 0), (0x03, 2336, 1, 152)]], wide=True),
    "ccd-one-track": sheet(CCD, "[CloneCD]\r\nVersion=3\r\n[Disc]\r\nTocEntries=4\r\nSessions=1\r\n"
                           "DataTracksScrambled=0\r\n[Entry 0]\r\nSession=1\r\nPoint=0xa0\r\nControl=0x04\r\n"
                           "PLBA=4350\r\n[Entry 1]\r\nSession=1\r\nPoint=0xa1\r\nControl=0x04\r\nPLBA=4350\r\n"
                           "[Entry 2]\r\nSession=1\r\nPoint=0xa2\r\nControl=0x04\r\nPLBA=300\r\n"
                           "[Entry 3]\r\nSession=1\r\nPoint=0x01\r\nControl=0x04\r\nPLBA=0\r\n"
                           "[TRACK 1]\r\nMODE=1\r\nINDEX 1=0\r\n", 300 * R, 300 * 96),
    "ccd-two-sessions": sheet(CCD, "[CloneCD]\nVersion=3\n[Disc]\nTocEntries=4\nSessions=2\n"
                              "[Entry 0]\nSession=1\nPoint=0x01\nControl=0x04\nPLBA=0\n"
                              "[Entry 1]\nSession=1\nPoint=0xa2\nControl=0x04\nPLBA=100\n"
                              "[Entry 2]\nSession=2\nPoint=0x02\nControl=0x04\nPLBA=11500\n"
                              "[Entry 3]\nSession=2\nPoint=0xa2\nControl=0x04\nPLBA=11560\n"
                              "[TRACK 1]\nMODE=1\nINDEX 1=0\n[TRACK 2]\nMODE=2\nINDEX 1=11500\n", 11560 * R, 0),
    "mds-data-and-audio": image(MDS, mds([(0xAA, 0, 300, 0), (0xA9, 450, 200, 450 * R)]), 650 * R),
    "rawbin-alone": image(RAWBIN, b"\0" + b"\xff" * 10 + b"\0" + b"\0\x02\x16\x01" + b"\0" * (R - 16), zeros=16 * R),
    "mapfile-plain": bytes([MAPFILE]) + b"# Mapfile. Created by GNU ddrescue\n0x00120000  +  1\n"
                     b"#      pos        size  status\n0x00000000  0x00100000  +\n"
                     b"0x00100000  0x00000800  -\n0x00100800  0x0001F800  +\n",
    "mapfile-old-status": bytes([MAPFILE]) + b"0 ?\n0 2048 *\n2048 010000 /\n6144 0x0 +\n",
    "raw-mode1": raw_made(False, 0, b"0123456789abcdef"),
    "raw-mode2-form1": raw_made(True, 16, b"kormilan-sector!"),
    "raw-mode1-one-change": raw_made(False, 1234, b"0123456789abcdef", [(100, 0x20)]),
    "raw-mode2-header-change": raw_made(True, 17, b"kormilan-sector!", [(13, 0x01)]),
    "raw-zeros": bytes([RAW, 0]),
    "sessions-one": sessions(200, [(16, pvd(200, 18))]),
    "sessions-two": sessions(12000, [(16, pvd(100, 18)), (11516, pvd(11600, 11520))]),
    "sessions-own-space": sessions(20000, [(16, pvd(50, 18)), (11466, pvd(80, 11470)),
                                           (18466, pvd(18530, 18470))]),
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
    write("layouts", LAYOUT_SEEDS)
    return 0


if __name__ == "__main__":
    sys.exit(main())
