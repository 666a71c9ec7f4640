"""What the real-drive cases damage, run in the guest and expect.

Each bus gets four optical drives, told apart by the revision their INQUIRY
data give (QEMU's ver property, four characters): A holds
the disc with one bad sector in each of five files, B the disc whose
CONFIG.SYS has its last sector bad, C the disc whose GAMES\\LEVELS cannot be
read, D no disc. A case is a few lines for the guest's shell (helpers of
init.sh) and a judge of what came back: a list of what differed from what a
real DOS drive shows, empty when the case passed.
"""
import json
import re

DRIVES = {"A": "KR-A", "B": "KR-B", "C": "KR-C", "D": "KR-D"}

# (file, sector index in the file, where the sector lies in the program's reads)
FILE_DAMAGE = [
    ("GAMES/SETUP.EXE", 0, "the first sector of the first 32 KiB read"),
    ("GAMES/DATA.PAK", 85, "inside the sixth 32 KiB read"),
    ("MEDIA/INTRO.AVI", 15, "the last sector of the first 32 KiB read"),
    ("GAMES/LEVELS/LEVEL1.MAP", 18, "inside the short last read"),
    ("README.TXT", 1, "the file's last, partly used sector"),
]


def bad_sectors(disc):
    """The unreadable disc sectors of each drive's disc, by drive."""
    config = disc.entries["CONFIG.SYS"]
    return {
        "A": [disc.sector_of(path, index) for path, index, _ in FILE_DAMAGE],
        "B": [config.lba + config.sectors - 1],
        "C": [disc.entries["GAMES/LEVELS"].lba],
    }


def describe_damage(disc):
    """Lines saying where each bad sector lies and what shares its page."""
    lines = []
    bad = bad_sectors(disc)
    for drive in sorted(bad):
        for lba in bad[drive]:
            owner = disc.owner_of(lba)
            partner = disc.owner_of(lba ^ 1)
            lines.append("drive %s (%s): sector %d, %s sector %d; its page partner %d is %s" % (
                drive, DRIVES[drive], lba, owner.dos if owner else "nothing",
                lba - owner.lba if owner else 0, lba ^ 1,
                partner.dos if partner else "no entry"))
    return lines


# --- what came back ----------------------------------------------------------

class Run:
    """One runner run of a case: status, report, stdout, stderr."""

    def __init__(self, files, tag):
        self.tag = tag
        self.status = None
        text = files.get(tag + ".status")
        if text is not None and text.strip().lstrip("-").isdigit():
            self.status = int(text.strip())
        self.report = None
        self.report_error = None
        raw = files.get(tag + ".json")
        if raw is None:
            self.report_error = "no report"
        else:
            try:
                self.report = json.loads(raw)
            except ValueError as e:
                self.report_error = "the report is not JSON: %s" % e
        self.stdout = files.get(tag + ".out", "")
        self.stderr = files.get(tag + ".err", "")

    def ran(self):
        return self.status is not None

    def failures(self):
        return (self.report or {}).get("failures") or []

    def host_errors(self):
        return (self.report or {}).get("hostErrors") or []

    def counts(self):
        return (self.report or {}).get("counts") or {}

    def said(self):
        """What the runner said, for a failed case."""
        lines = ["%s: exit status %s" % (self.tag, self.status)]
        for f in self.failures():
            lines.append("  log: " + f.get("line", ""))
        for e in self.host_errors():
            lines.append("  host: %s %s: %s" % (e.get("operation"), e.get("dosPath"), e.get("error")))
        if self.report:
            c = self.counts()
            lines.append("  counts: %s directories, %s files, %s bytes; status field %r" % (
                c.get("directories"), c.get("files"), c.get("bytes"), self.report.get("status")))
        elif self.report_error:
            lines.append("  " + self.report_error)
        for line in self.stderr.splitlines()[:6]:
            lines.append("  stderr: " + line)
        return lines


def entry_path(dos_path):
    """A DOS path as the disc's entry path: no drive, no trailing backslash."""
    p = re.sub(r"^[A-Za-z]:", "", dos_path or "")
    return p.strip("\\").replace("\\", "/")


def named(run):
    """How often each entry is named among the report's failures: a failed
    entry of its entries once, whatever findings it gathers (a read error
    and what a mapfile marks of the same file are one entry), and each
    failure no entry holds."""
    seen, held = {}, set()
    for e in (run.report or {}).get("entries") or []:
        if not e.get("failed"):
            continue
        held.update(e.get("failures") or [])
        p = entry_path(e.get("dosPath"))
        seen[p] = seen.get(p, 0) + 1
    for k, f in enumerate(run.failures()):
        if k in held:
            continue
        p = entry_path(f.get("dosPath"))
        seen[p] = seen.get(p, 0) + 1
    return seen


def check_names(run, damaged, differences, host_errors_allowed=False):
    """Every damaged entry named exactly once by the log, nothing else named
    by the log or among the host errors."""
    seen = named(run)
    missing = [p for p in damaged if seen.get(p, 0) == 0]
    twice = [p for p in damaged if seen.get(p, 0) > 1]
    extra = sorted(p for p in seen if p not in damaged)
    if missing:
        differences.append("not named: " + ", ".join(missing))
    if twice:
        differences.append("named more than once: " + ", ".join(twice))
    if extra:
        differences.append("named though readable: " + ", ".join(p or "(the root)" for p in extra))
    wrong_host = sorted({entry_path(e.get("dosPath")) for e in run.host_errors()} - set(damaged))
    if wrong_host:
        differences.append("host errors for readable entries: " + ", ".join(wrong_host))


def check_status(run, want, differences):
    if run.status != want:
        differences.append("exit status %s (want %d)" % (run.status, want))


def check_counts(run, want, differences, directories_from=None):
    got = run.counts()
    for key in ("files", "bytes"):
        if got.get(key) != want[key]:
            differences.append("%s %s (want %d)" % (key, got.get(key), want[key]))
    dirs_ok = (got.get("directories") in directories_from if directories_from
               else got.get("directories") == want["directories"])
    if not dirs_ok:
        differences.append("directories %s (want %s)" % (
            got.get("directories"), " or ".join(str(d) for d in (directories_from or [want["directories"]]))))


def check_ran(run, differences):
    if not run.ran():
        differences.append("%s did not run" % run.tag)
        return False
    if run.report is None:
        differences.append("%s: %s" % (run.tag, run.report_error))
        return False
    return True


# --- the cases -----------------------------------------------------------------

def judge_drive(damaged, lost_inside=None):
    """The judge of a damaged drive: each damaged entry named exactly once,
    nothing else named, every file counted but those inside lost_inside (a
    directory that lists nothing), status 100."""
    def judge(disc, files):
        run = Run(files, "kormilan")
        d = []
        if check_ran(run, d):
            check_names(run, damaged, d)
            check_counts(run, disc.counts(without_inside=lost_inside), d)
            check_status(run, 100, d)
        return d, [run]
    return judge


judge_files = judge_drive([p for p, _, _ in FILE_DAMAGE])
judge_config = judge_drive(["CONFIG.SYS"])
# LEVELS lists nothing: what lies in it is not counted, all else is.
judge_levels = judge_drive(["GAMES/LEVELS"], lost_inside="GAMES/LEVELS")


def judge_mounted(disc, files):
    d = []
    mount = files.get("mount.status", "").strip()
    if mount != "0":
        d.append("mount failed: " + files.get("mount.out", "").strip())
        return d, []
    run = Run(files, "kormilan")
    if check_ran(run, d):
        seen = named(run)
        host = {entry_path(e.get("dosPath")) for e in run.host_errors()}
        if seen.get("GAMES/LEVELS", 0) == 0 and "GAMES/LEVELS" not in host:
            d.append("not named: GAMES/LEVELS")
        if seen.get("GAMES/LEVELS", 0) > 1:
            d.append("named more than once: GAMES/LEVELS")
        extra = sorted(p for p in set(seen) | host if p != "GAMES/LEVELS")
        if extra:
            d.append("named though readable: " + ", ".join(p or "(the root)" for p in extra))
        # The rest of GAMES listed and read. How LEVELS itself counts
        # depends on what the host could learn of it (its stat fails): a
        # directory when the listing gives its type, else a file of 1 byte
        # that the program opens and names (a kernel iso9660 mount gives no
        # type).
        want = disc.counts(without_inside="GAMES/LEVELS")
        as_file = dict(want, directories=want["directories"] - 1, files=want["files"] + 1,
                       bytes=want["bytes"] + 1)
        shapes = [want, as_file]
        got = run.counts()
        if not any(all(got.get(k) == w[k] for k in ("directories", "files", "bytes")) for w in shapes):
            d.append("counts %s directories, %s files, %s bytes (want %s)" % (
                got.get("directories"), got.get("files"), got.get("bytes"),
                " or ".join("%d, %d, %d" % (w["directories"], w["files"], w["bytes"]) for w in shapes)))
        check_status(run, 100, d)
    return d, [run]


NO_DISC_WORDS = re.compile(r"\bno (disc|disk|medium)\b", re.I)


def judge_no_disc(disc, files):
    run = Run(files, "kormilan")
    d = []
    if not run.ran():
        d.append("the runner did not run")
        return d, [run]
    if run.status == 0:
        d.append("exit status 0")
    said = run.stderr + "\n" + (json.dumps(run.report) if run.report else "")
    if not NO_DISC_WORDS.search(said):
        d.append("neither stderr nor the report says there is no disc")
    return d, [run]


def judge_loop(disc, files):
    d = []
    if files.get("losetup.status", "").strip() != "0":
        d.append("losetup failed: " + files.get("losetup.out", "").strip())
        return d, []
    loop, image = Run(files, "loop"), Run(files, "image")
    ok_loop, ok_image = check_ran(loop, d), check_ran(image, d)
    if ok_image:
        check_status(image, 0, d)
        check_counts(image, disc.counts(), d)
    if ok_loop:
        check_status(loop, 0, d)
        if ok_image:
            for key in ("directories", "files", "bytes"):
                if loop.counts().get(key) != image.counts().get(key):
                    d.append("loop device: %s %s, the image file %s" % (
                        key, loop.counts().get(key), image.counts().get(key)))
            if loop.report.get("label") != image.report.get("label"):
                d.append("loop device: label %r, the image file %r" % (
                    loop.report.get("label"), image.report.get("label")))
        if loop.failures():
            d.append("the loop device names: " + ", ".join(f.get("line", "") for f in loop.failures()))
    return d, [loop, image]


class Case:
    def __init__(self, key, title, script, judge, per_bus=True):
        self.key = key
        self.title = title
        self.script = script     # the guest's lines; %(X)s stands for drive X's revision
        self.judge = judge
        self.per_bus = per_bus


CASES = [
    Case("a", "bad sectors in five files", [
        'dev=$(device %(A)s) && run kormilan "$dev" /2'], judge_files),
    Case("b", "CONFIG.SYS's last sector bad, FIRST.DAT beside it", [
        'dev=$(device %(B)s) && run kormilan "$dev" /2'], judge_config),
    Case("c", "GAMES\\LEVELS unreadable", [
        'dev=$(device %(C)s) && run kormilan "$dev" /2'], judge_levels),
    Case("e", "the disc of (c) mounted, tested as a tree", [
        'dev=$(device %(C)s) && step mount mount -t iso9660 -o ro "$dev" /mnt && run kormilan /mnt /2',
        'umount /mnt 2>/dev/null'], judge_mounted),
    Case("d", "no disc in the drive", [
        'dev=$(device %(D)s) && run kormilan "$dev" /2'], judge_no_disc),
    Case("f", "a loop device of the good image", [
        'step losetup losetup -r /dev/loop0 /disc/disc.iso && run loop /dev/loop0 /2',
        'run image /disc/disc.iso /2',
        'losetup -d /dev/loop0 2>/dev/null'], judge_loop, per_bus=False),
]


# The cases whose damage a ddrescue mapfile of the image can mark too, with
# the drive whose damage it marks: the runner's model of a DOS drive on the
# host, which a judge must pass.
MAPFILE_CONTROLS = {"a": "A", "b": "B", "c": "C"}


def guest_plan(cases):
    """The guest's plan: each case's lines between case_begin and case_end."""
    out = []
    for case, name in cases:
        out.append("case_begin %s" % name)
        for line in case.script:
            out.append(line % DRIVES)
        out.append("case_end")
    return "\n".join(out) + "\n"
