"""The disc of the real-drive cases: a generated tree, its ISO 9660 image
(xorriso, Rock Ridge and Joliet), every entry's extent as the image records
it, and the unreadable sectors of each damage as QEMU's blkdebug rules.

The tree is laid out so that the page cache of a Linux block device matters:
Linux reads /dev/sr0 through 4 KiB pages, two 2048-byte sectors each, so a
bad sector can take a good one with it. CONFIG.SYS ends on the first sector
of a page whose second sector is FIRST.DAT, and the extent of GAMES\\LEVELS
shares its page with that of MEDIA. The layout is checked on the image
itself; where the image maker placed an entry otherwise, the tree is made
again with a padding directory or another CONFIG.SYS size.
"""
import os
import re
import subprocess

SECTOR = 2048
READ_SECTORS = 32768 // SECTOR   # the program reads a file in blocks of 32 KiB
LABEL = "REALDRIVE"


def pattern(size, seed):
    return bytes(((o * 7 + seed) ^ (o >> 9)) & 0xFF for o in range(size))


# (path, size): sizes chosen so that the files end at different places in
# their last sector and in their last 32 KiB block.
BASE_FILES = [
    ("AUTORUN.INF", 120),
    ("FIRST.DAT", 1500),
    ("README.TXT", 3000),
    ("GAMES/SETUP.EXE", 150000),
    ("GAMES/DATA.PAK", 700000),
    ("GAMES/DEMO/DEMO.EXE", 45000),
    ("GAMES/DEMO/SOUND/MUSIC.MID", 60000),
    ("GAMES/LEVELS/LEVEL1.MAP", 40000),
    ("GAMES/LEVELS/LEVEL2.MAP", 9000),
    ("GAMES/LEVELS/LEVEL3.MAP", 100),
    ("MEDIA/INTRO.AVI", 300000),
    ("MEDIA/TITLE.BMP", 65000),
    ("MEDIA/VOICE.WAV", 12000),
]
PAD_FILE = ("GAMES/BONUS/EXTRA.DAT", 7000)   # moves the later directories one sector on


class Entry:
    def __init__(self, path, lba, size, is_dir):
        self.path = path          # "GAMES/LEVELS", no leading slash
        self.lba = lba
        self.size = size
        self.is_dir = is_dir

    @property
    def sectors(self):
        return max(1, (self.size + SECTOR - 1) // SECTOR)

    @property
    def dos(self):
        return self.path.replace("/", "\\")


def parse_isoinfo_listing(text):
    """Every entry of `isoinfo -l` (primary names): {path: Entry}."""
    entries = {}
    current = None
    for line in text.splitlines():
        m = re.match(r"Directory listing of /(.*)$", line.strip())
        if m:
            current = m.group(1).rstrip("/")
            continue
        m = re.match(r"^([d-])\S*\s+\d+\s+\d+\s+\d+\s+(\d+)\s.*\[\s*(\d+)\s+[0-9a-fA-F]+\]\s+(.+?)\s*$", line)
        if not m or current is None:
            continue
        name = m.group(4)
        if name in (".", ".."):
            continue
        name = re.sub(r";\d+$", "", name)
        if name.endswith("."):
            name = name[:-1]
        path = current + "/" + name if current else name
        entries[path] = Entry(path, int(m.group(3)), int(m.group(2)), m.group(1) == "d")
    return entries


class Disc:
    """The image and its layout."""

    def __init__(self, work):
        self.work = work
        self.tree = os.path.join(work, "tree")
        self.image = os.path.join(work, "disc.iso")
        self.entries = {}
        self.files = []

    def _make(self, config_size, pad):
        if os.path.isdir(self.tree):
            subprocess.run(["rm", "-rf", "--one-file-system", self.tree], check=True)
        self.files = [("CONFIG.SYS", config_size)] + BASE_FILES + ([PAD_FILE] if pad else [])
        for seed, (rel, size) in enumerate(self.files):
            path = os.path.join(self.tree, *rel.split("/"))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(pattern(size, seed))
        if os.path.exists(self.image):
            os.unlink(self.image)
        subprocess.run(["xorriso", "-as", "mkisofs", "-quiet", "-R", "-J", "-V", LABEL,
                        "-o", self.image, self.tree],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        listing = subprocess.run(["isoinfo", "-l", "-i", self.image], check=True,
                                 stdout=subprocess.PIPE, universal_newlines=True).stdout
        self.entries = parse_isoinfo_listing(listing)

    def layout_problems(self):
        e = self.entries
        problems = []
        need = ["CONFIG.SYS", "FIRST.DAT", "GAMES/LEVELS", "MEDIA"]
        missing = [n for n in need if n not in e]
        if missing:
            return ["not in the image: " + ", ".join(missing)]
        config, first = e["CONFIG.SYS"], e["FIRST.DAT"]
        last = config.lba + config.sectors - 1
        if last % 2 != 0 or first.lba != last + 1:
            problems.append("CONFIG.SYS ends at %d, FIRST.DAT starts at %d: not one page" % (last, first.lba))
        levels, media = e["GAMES/LEVELS"], e["MEDIA"]
        if levels.lba % 2 != 0 or media.lba != levels.lba + 1 or levels.sectors != 1:
            problems.append("GAMES\\LEVELS at %d, MEDIA at %d: not one page" % (levels.lba, media.lba))
        return problems

    def build(self):
        """Makes the image with the layout above, or raises with what is wrong."""
        pad = False
        self._make(5000, pad)
        levels = self.entries.get("GAMES/LEVELS")
        if levels and levels.lba % 2 != 0:
            pad = True
            self._make(5000, pad)
        # Three sectors from an even start, two from an odd one: its last
        # sector begins a page either way.
        config = self.entries.get("CONFIG.SYS")
        if config and config.lba % 2 != 0:
            self._make(3500, pad)
        problems = self.layout_problems()
        if problems:
            raise RuntimeError("the image's layout is not the one the cases need: " + "; ".join(problems))

    def sector_of(self, path, index):
        """The disc sector of a file's sector index (0 the first)."""
        entry = self.entries[path]
        if index >= entry.sectors:
            raise RuntimeError("%s has no sector %d" % (path, index))
        return entry.lba + index

    # --- what the tree holds -------------------------------------------------

    def file_paths(self):
        return [rel for rel, _ in self.files]

    def dir_paths(self):
        dirs = set()
        for rel, _ in self.files:
            parts = rel.split("/")[:-1]
            for i in range(1, len(parts) + 1):
                dirs.add("/".join(parts[:i]))
        return sorted(dirs)

    def counts(self, without_inside=None):
        """The counts a level-2 run shows (the root among the directories),
        leaving out what lies inside the directory without_inside."""
        inside = (lambda p: without_inside is not None and p.startswith(without_inside + "/"))
        files = [(p, s) for p, s in self.files if not inside(p)]
        dirs = [d for d in self.dir_paths() if not inside(d)]
        return {"directories": len(dirs) + 1, "files": len(files), "bytes": sum(s for _, s in files)}

    def owner_of(self, lba):
        for entry in self.entries.values():
            if entry.lba <= lba < entry.lba + entry.sectors:
                return entry
        return None


def bad_sector_rules(lbas, errno_value):
    """blkdebug rules failing every read that touches one of the 2048-byte
    sectors lbas (QEMU counts in 512-byte sectors, four to a CD sector)."""
    out = []
    for lba in sorted(set(lbas)):
        for part in range(SECTOR // 512):
            out.append('[inject-error]\nevent = "read_aio"\nerrno = "%d"\nsector = "%d"\nonce = "off"\n'
                       % (errno_value, lba * (SECTOR // 512) + part))
    return "\n".join(out)
