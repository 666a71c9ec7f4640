#!/usr/bin/env python3
"""The Linux runner on ISO 9660 images, as DOS reads them.

Equality cases: KORMILAN.COM in DOSBox and the runner run on the same image
(generated here with genisoimage or xorriso, or shipped by a Debian package
and fetched with apt-get download); their final screens must match cell by
cell, the clock fields and the measured read speed left out, and so must the
exit codes and the logs. Where DOSBox's CD-ROM drive is known to answer
otherwise than a real redirector (long level-2 names), the case lists what
DOSBox does instead, and the runner must do what the real one does.

Runner cases: damage from a GNU ddrescue mapfile (a file's sector, a
directory's extent, the root, a mapfile of nothing rescued), malformed
mapfiles, and records DOS shows in its own way (a multi-extent file).

  iso_case.py --list
  iso_case.py --case NAME --work DIR --runner KORMILAN
              [--dos-dir DIR --screen-check TOOL]
Exit code 0 passed, 1 failed, 77 skipped (a package that cannot be fetched).
"""
import argparse
import glob
import importlib.util
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
SKIP = 77


def dosbox_run_module():
    found = importlib.util.spec_from_file_location("dosbox_run", os.path.join(TOP, "scripts", "dosbox-run.py"))
    mod = importlib.util.module_from_spec(found)
    found.loader.exec_module(mod)
    return mod


def pattern(size, seed=0):
    return bytes(((o * 7 + seed) ^ (o >> 9)) & 0xFF for o in range(size))


def write(root, rel, size_or_text, seed=0):
    path = os.path.join(root, *rel.split("/"))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(size_or_text.encode() if isinstance(size_or_text, str) else pattern(size_or_text, seed))


# --- trees -------------------------------------------------------------------

def tree_long_names(root):
    # The level-2 names the facts of a real redirector were measured on, and
    # two names whose 8.3 forms are the same.
    write(root, "LONGDIRECTORYNAME/INSIDE.TXT", 300)
    write(root, "LONGFILENAME.TXT", 1200)
    write(root, "A.LONGEXT", 77)
    write(root, "NOEXTENSIONNAME", 5)
    write(root, "README.TXT", "a disc with long names\r\n")
    write(root, "TWINS/SAMESTART_ONE.DAT", 100)
    write(root, "TWINS/SAMESTART_TWO.DAT", 200)


def tree_deep(root):
    path = ""
    for depth in range(1, 11):
        path += "LEVEL%02d/" % depth
        write(root, path + "FILE%02d.BIN" % depth, depth * 1000)
    write(root, "SIDE/A/B/C/LAST.TXT", "deep\r\n")
    write(root, "BIG/ONE.BIN", 700_000)
    write(root, "BIG/TWO.BIN", 520_000)


def tree_hidden_empty(root):
    write(root, "VISIBLE.TXT", 10)
    write(root, "SECRET.TXT", 20)           # hidden
    write(root, "HIDDIR/INNER.TXT", 30)     # in a hidden directory
    write(root, "EMPTY.DAT", 0)
    write(root, "DOCS/EMPTY2.DAT", 0)
    write(root, "DOCS/NOTE.TXT", 40)
    os.makedirs(os.path.join(root, "EMPTYDIR"))
    os.makedirs(os.path.join(root, "DOCS", "NOTHING"))


def tree_many(root):
    # One directory whose records fill many sectors.
    for i in range(1500):
        write(root, "MANY/F%04d.DAT" % i, i % 97)
    write(root, "MANY/LARGE.BIN", 600_000)
    write(root, "TOP.TXT", 5)


def tree_mixed(root):
    # Rock Ridge and Joliet beside the primary tree: DOS sees only the
    # primary tree's names.
    write(root, "Long File Name.txt", 2000)
    write(root, "lower.txt", 10)
    write(root, "Some Directory/inner file.bin", 600_001)
    write(root, "Some Directory/x.y.z", 3)


def tree_damage(root):
    write(root, "A.TXT", 100)
    write(root, "DATA/BIG.BIN", 700_000)
    write(root, "DATA/SMALL.BIN", 5000)
    write(root, "DATA/DEEP/INNER.BIN", 3000)
    write(root, "DOCS/MANUAL.TXT", 9000)
    write(root, "DOCS/README.TXT", 400)
    write(root, "Z.TXT", 50)


def tree_extents(root):
    # Two files whose records become the two records of one multi-extent file.
    write(root, "PART1.BIN", 4096, seed=1)
    write(root, "PART2.BIN", 3000, seed=2)
    write(root, "OTHER.TXT", 10)


def genisoimage(tree, iso, label, extra=()):
    subprocess.run(["genisoimage", "-quiet", "-D", "-o", iso, "-V", label] + list(extra) + [tree], check=True)


def xorriso(tree, iso, label):
    subprocess.run(["xorriso", "-as", "mkisofs", "-quiet", "-R", "-J", "-V", label, "-o", iso, tree],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


FETCH_SECONDS = 300


def debian_iso(package, member, work):
    """The image a Debian package ships, or None when it cannot be fetched."""
    debs = os.path.join(work, "debs")
    os.makedirs(debs, exist_ok=True)
    try:
        # The registry's answer, not the machine's load, decides: a fetch
        # that gets none in this long is skipped, never failed.
        res = subprocess.run(["apt-get", "download", package], cwd=debs, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True, timeout=FETCH_SECONDS)
        said = res.stdout.strip()[-300:]
    except subprocess.TimeoutExpired:
        res, said = None, "no answer within %d s" % FETCH_SECONDS
    found = glob.glob(os.path.join(debs, package + "_*.deb"))
    if res is None or res.returncode != 0 or not found:
        print("skipped: %s cannot be fetched from the package registry: %s" % (package, said))
        return None
    subprocess.run(["dpkg-deb", "-x", found[0], os.path.join(work, "pkg")], check=True)
    return os.path.join(work, "pkg", member)


def isoinfo_extents(iso):
    """ISO path (upper case, no version) -> (LSN, size) from isoinfo -l, a
    reader other than the runner's."""
    out = subprocess.run(["isoinfo", "-l", "-i", iso], stdout=subprocess.PIPE, text=True, check=True).stdout
    where, table = "/", {}
    for line in out.splitlines():
        m = re.match(r"Directory listing of (.*)$", line)
        if m:
            where = m.group(1)
            continue
        m = re.match(r".{26}\s*(\d+) .*\[\s*(\d+) \d+\]\s+(.*?)\s*$", line)
        if m and m.group(3) not in (".", ".."):
            name = m.group(3).split(";")[0].rstrip(".")
            table[(where + name).upper()] = (int(m.group(2)), int(m.group(1)))
    table["/"] = table.get("/", None) or root_extent(out)
    return table


def root_extent(listing):
    m = re.search(r"Directory listing of /\n.*?\[\s*(\d+) \d+\]\s+\.\s*\n", listing)
    return (int(m.group(1)), 2048)


def sectors_of(extent):
    lsn, size = extent
    return lsn, max(1, (size + 2047) // 2048)


def mapfile(bad_sectors, total_sectors, status="+"):
    """A ddrescue mapfile: every sector finished but the (lsn, count) areas."""
    lines = ["# Mapfile. Created by a test", "# current_pos  current_status  current_pass",
             "0x%08X     %s               1" % (total_sectors * 2048, status), "#      pos        size  status"]
    pos = 0
    for lsn, count in sorted(bad_sectors):
        if lsn * 2048 > pos:
            lines.append("0x%08X  0x%08X  +" % (pos, lsn * 2048 - pos))
        lines.append("0x%08X  0x%08X  -" % (lsn * 2048, count * 2048))
        pos = (lsn + count) * 2048
    if pos < total_sectors * 2048:
        lines.append("0x%08X  0x%08X  +" % (pos, total_sectors * 2048 - pos))
    return "\n".join(lines) + "\n"


def merge_multi_extent(iso):
    """Makes PART1.BIN's and PART2.BIN's records the two records of one file
    PART1.BIN: the first gets the multi-extent flag, the second the first's
    name. The names stand once each in the primary tree's root."""
    with open(iso, "r+b") as f:
        data = bytearray(f.read())
        one, two = data.find(b"PART1.BIN;1"), data.find(b"PART2.BIN;1")
        assert one > 0 and two > one and data.find(b"PART1.BIN;1", one + 1) < 0
        data[one - 33 + 25] |= 0x80          # file flags of the first record
        data[two:two + 11] = b"PART1.BIN;1"
        f.seek(0)
        f.write(data)


# --- running -------------------------------------------------------------------

def read_log(directory):
    for name in os.listdir(directory):
        if name.upper() == "KORMILAN.LOG":
            with open(os.path.join(directory, name), "rb") as f:
                lines = f.read().decode("cp437").split("\r\n")
            return lines[:-1] if lines and lines[-1] == "" else lines
    return None


def screen_rows(bin_path):
    with open(bin_path, "rb") as f:
        dump = f.read()
    return ["".join(bytes([dump[(r * 80 + c) * 2]]).decode("cp437") for c in range(80)) for r in range(25)]


# Seconds before a run of the runner or of DOSBox counts as hung: a case's
# runs take seconds.
HANG_SECONDS = 150


def run_guarded(cmd, cwd):
    """The runner run to its end; one that has not ended after HANG_SECONDS
    (every run here takes well under a second) is a hang, and fails."""
    try:
        return subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                              timeout=HANG_SECONDS)
    except subprocess.TimeoutExpired:
        sys.exit("FAIL the runner did not end within %d s: a hang" % HANG_SECONDS)


def run_runner(runner, work, iso, tail, mapfile_path=None):
    rdir = os.path.join(work, "runner")
    shutil.rmtree(rdir, ignore_errors=True)
    os.makedirs(rdir)
    screen = os.path.join(work, "RUNNER.BIN")
    report = os.path.join(work, "runner-report.json")
    cmd = [runner, "--no-show", "--screen", screen, "--report", report, "--cdrom", iso]
    if mapfile_path:
        cmd += ["--mapfile", mapfile_path]
    res = run_guarded(cmd + ["--"] + tail.split(), rdir)
    # The program's own exit code, beside the runner's status (100 when the
    # run found failures); the runner's status where nothing ran.
    res.program = res.returncode
    if os.path.exists(report):
        import json
        with open(report) as f:
            code = json.load(f).get("programExitCode")
        if code is not None:
            res.program = code
    return res, screen, read_log(rdir)


def run_dosbox(args, work, iso, tail):
    mod = dosbox_run_module()
    dwork = os.path.join(work, "dosbox")
    # A fixed emulated speed: DOSBox's run is the same whatever the host's
    # load (its read speed, which may then read "Not tested", is not compared).
    sys.argv = ["dosbox-run.py", "--dos-dir", args.dos_dir, "--work", dwork, "--cd-image", iso,
                "--cycles", mod.FAST_CYCLES, "--timeout", str(HANG_SECONDS), "--"] + tail.split()
    mod.main()
    with open(os.path.join(dwork, "RC.TXT")) as f:
        code = int(f.read().strip())
    return code, os.path.join(dwork, "SCREEN.BIN"), read_log(os.path.join(dwork, "program"))


# Rows whose cells differ when DOSBox lists fewer entries than a real
# redirector: the counts and the progress panel.
COUNT_AND_PROGRESS_ROWS = [11, 12, 13, 17, 18, 19, 20, 21]


def equality(args, case, work, iso):
    faults = []
    tail = case.get("tail", "/2")
    code, dscreen, dlog = run_dosbox(args, work, iso, tail)
    res, rscreen, rlog = run_runner(args.runner, work, iso, tail)
    if res.program != code:
        faults.append("exit code: runner %d, DOSBox %d (%s)" % (res.program, code, res.stderr.strip()))
    known = case.get("dosbox_log")
    if known is None:
        if rlog != dlog:
            faults.append("logs differ:\n  runner %r\n  DOSBox %r" % (rlog, dlog))
        ignored = [(11, 62, 18)]   # the read speed: the runner's reads take no measurable time
    else:
        # DOSBox is known to fail where a real redirector reads everything.
        if dlog != known:
            faults.append("DOSBox's log %r, expected what DOSBox is known to give: %r" % (dlog, known))
        if rlog != case.get("runner_log", []):
            faults.append("runner's log %r, expected %r" % (rlog, case.get("runner_log", [])))
        ignored = [(row, 2, 78) for row in COUNT_AND_PROGRESS_ROWS]
    ignore = [str(v) for cells in ignored for v in ("--ignore",) + cells]
    cmp = subprocess.run([args.screen_check, "--dump", "--main"] + ignore + [rscreen, dscreen],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if cmp.returncode != 0:
        faults.append("screen differs from DOSBox's on the same image:\n" + cmp.stdout)
    rows = screen_rows(rscreen)
    for row, text in sorted(case.get("rows", {}).items()):
        if text not in rows[row - 1]:
            faults.append("runner's row %d: expected %r in %r" % (row, text, rows[row - 1]))
    return faults, rows


def damage(args, case, work, iso):
    table = isoinfo_extents(iso)
    total = os.path.getsize(iso) // 2048
    if case.get("map") == "unknown":
        text = "# nothing rescued yet\n0 ?\n0 0x%X ?\n" % (total * 2048)
    else:
        text = mapfile([sectors_of(table[p]) if isinstance(p, str) else p for p in case["map"]], total)
    mpath = os.path.join(work, "rescued.map")
    with open(mpath, "w") as f:
        f.write(text)
    res, rscreen, rlog = run_runner(args.runner, work, iso, case.get("tail", "/2"), mpath)
    faults = []
    if res.program != case.get("exit", 0):
        faults.append("exit code %d, expected %d (%s)" % (res.program, case.get("exit", 0), res.stderr.strip()))
    rows = screen_rows(rscreen)
    for row, text in sorted(case.get("rows", {}).items()):
        if text not in rows[row - 1]:
            faults.append("row %d: expected %r in %r" % (row, text, rows[row - 1]))
    if rlog != case.get("log"):
        faults.append("log %r, expected %r" % (rlog, case.get("log")))
    return faults, rows


DAMAGE_COUNTS = {10: "Sub-directory in Root..        2", 11: "Sub-dir on disk........        4",
                 12: "File entries...........        7"}

CASES = {
    # --- the runner and DOSBox on the same image ---
    "long_names": dict(kind="equal", tree=tree_long_names, maker="genisoimage", extra=["-iso-level", "2"],
                       label="LONG NAMES", tail="/2",
                       # a real redirector: every name listed in its 8.3 form and read
                       rows={10: "Sub-directory in Root..        2", 11: "Sub-dir on disk........        3",
                             12: "File entries...........        7",
                             17: "Testing D:\\TWINS\\SAMESTAR.DAT"},
                       runner_log=[],
                       # DOSBox: a directory over 8 characters cannot be
                       # entered, a name whose base or extension is too long
                       # is listed (cut to 12 characters) but cannot be opened
                       dosbox_log=["Open error : D:\\A.LONGEXT", "Open error : D:\\NOEXTENSIONN",
                                   "Change directory error : D:\\LONGDIRECTOR\\"]),
    # LEVEL09 and LEVEL10 lie deeper than a path of the program's
    # directory table can reach: both leave them out alike.
    "deep_tree": dict(kind="equal", tree=tree_deep, maker="genisoimage", label="DEEP", tail="/2",
                      rows={11: "Sub-dir on disk........       14", 12: "Status.........    Incomplete"}),
    "deep_tree_level0": dict(kind="equal", tree=tree_deep, maker="genisoimage", label="DEEP", tail="/0"),
    "hidden_and_empty": dict(kind="equal", tree=tree_hidden_empty, maker="genisoimage", label="HIDDEN",
                             extra=["-hidden", "SECRET.TXT", "-hidden", "HIDDIR"], tail="/2",
                             rows={12: "File entries...........        6"}),
    "many_entries": dict(kind="equal", tree=tree_many, maker="genisoimage", label="MANY", tail="/2",
                         rows={12: "File entries...........    1,502"}),
    "many_entries_level1": dict(kind="equal", tree=tree_many, maker="genisoimage", label="MANY", tail="/1"),
    "primary_tree_only": dict(kind="equal", tree=tree_mixed, maker="xorriso", label="Mixed Case Disc",
                              tail="/2", rows={7: "Mixed Case "}),
    "debian_grub_rescue": dict(kind="equal", package="grub-rescue-pc",
                               member="usr/lib/grub-rescue/grub-rescue-cdrom.iso", tail="/2"),
    "debian_ipxe": dict(kind="equal", package="ipxe", member="usr/lib/ipxe/ipxe.iso", tail="/2"),
    # --- damage a mapfile marks (runner only: DOSBox's drive cannot have it) ---
    "map_none_bad": dict(kind="damage", tree=tree_damage, map=[], rows=DAMAGE_COUNTS, log=[]),
    "map_file_sector": dict(kind="damage", tree=tree_damage, map=[(-1, "/DATA/SMALL.BIN")], rows=DAMAGE_COUNTS,
                            log=["Read error : D:\\DATA\\SMALL.BIN"]),
    # one sector in the middle of a large file: the file's read fails there,
    # the read-speed test meets it too and it is reported once
    "map_file_middle": dict(kind="damage", tree=tree_damage, map=[(200, "/DATA/BIG.BIN")], rows=DAMAGE_COUNTS,
                            log=["Read error : D:\\DATA\\BIG.BIN"]),
    # a directory whose extent cannot be read lists nothing, not even ".":
    # what lies below it is not seen, and the program reports the directory
    "map_directory": dict(kind="damage", tree=tree_damage, map=["/DATA"], rows={
                              10: "Sub-directory in Root..        2", 11: "Sub-dir on disk........        3",
                              12: "File entries...........        4     ││ Status.........    Incomplete"},
                          log=["Directory read error : D:\\DATA\\"]),
    # the root lists nothing, but its label comes from the volume descriptor
    "map_root": dict(kind="damage", tree=tree_damage, map=["/"], rows={
                         7: "Volume Name ..........  DAMAGE ", 10: "Sub-directory in Root..        0",
                         12: "File entries...........        0     ││ Status.........    No entries found"},
                     log=[]),
    # nothing rescued, the volume descriptor among it: a drive without a
    # readable disc, not ready (critical error 2, 152 to the program)
    "map_unknown": dict(kind="damage", tree=tree_damage, map="unknown", rows={
                            7: "Volume Name ..........  No Name ",
                            12: "File entries...........        0     ││ Status.........    Incomplete"},
                        log=["Directory read error : D:\\ (DOS error 152)"]),
    # --- records DOS shows in its own way ---
    "multi_extent": dict(kind="extents", tree=tree_extents),
    # --- mapfiles the runner refuses ---
    "bad_mapfiles": dict(kind="bad_mapfiles", tree=tree_damage),
}


def build_image(case, work):
    if case.get("package"):
        iso = debian_iso(case["package"], case["member"], work)
        return iso
    tree = os.path.join(work, "tree")
    shutil.rmtree(tree, ignore_errors=True)
    os.makedirs(tree)
    case["tree"](tree)
    iso = os.path.join(work, "disc.iso")
    if case.get("maker") == "xorriso":
        xorriso(tree, iso, case["label"])
    else:
        genisoimage(tree, iso, case.get("label", "DAMAGE"), case.get("extra", []))
    return iso


def resolve_damage_map(case, iso):
    """(offset, path) entries: one sector at that offset into the path's
    extent (-1: its last sector)."""
    table = isoinfo_extents(iso)
    out = []
    for entry in case["map"] if isinstance(case["map"], list) else []:
        if isinstance(entry, tuple):
            offset, path = entry
            lsn, count = sectors_of(table[path])
            out.append((lsn + (count - 1 if offset < 0 else offset), 1))
        else:
            out.append(entry)
    return out


def multi_extent(args, work, iso):
    merge_multi_extent(iso)
    res, rscreen, rlog = run_runner(args.runner, work, iso, "/2")
    rows = screen_rows(rscreen)
    faults = []
    expect = {12: "File entries...........        2", 13: "Apparent file size ....        7,106",
              17: "Testing D:\\PART1.BIN (7,096)  File #2 of 2"}
    for row, text in expect.items():
        if text not in rows[row - 1]:
            faults.append("row %d: expected %r in %r" % (row, text, rows[row - 1]))
    if res.returncode != 0 or rlog != []:
        faults.append("exit %d, log %r: the file's two extents should read through" % (res.returncode, rlog))
    return faults, rows


BAD_MAPFILES = [
    # (mapfile text, the line the message must name)
    ("", 1),                                              # no status line
    ("# only a comment\n", 2),
    ("0x0 X 1\n", 1),                                     # unknown status
    ("0 + 0\n", 1),                                       # the pass is positive
    ("0 +\n0 0x800 +\n0x1000 0x800 +\n", 3),              # a gap
    ("0 +\n0 0x1000 +\n0x800 0x800 -\n", 3),              # an overlap
    ("0 +\n0 0x800 q\n", 2),                              # unknown block status
    ("0 +\n0 0x800\n", 2),                                # no status
    ("0 +\n# pos size status\n0 12z +\n", 3),             # not a number
    ("0 +\n0 08 +\n", 2),                                 # 8 is no octal digit
    ("0 +\n-5 0x800 +\n", 2),                             # negative
    ("0 +\n1 0xFFFFFFFFFFFFFFFF +\n", 2),                 # ends past 2^64
    ("0 +\n0 0x10000000000000000 +\n", 2),                # more than 64 bits
]


def bad_mapfiles(args, work, iso):
    faults = []
    for i, (text, line) in enumerate(BAD_MAPFILES):
        path = os.path.join(work, "bad%d.map" % i)
        with open(path, "w") as f:
            f.write(text)
        res, _, _ = run_runner(args.runner, work, iso, "/0", path)
        err = res.stderr.strip()
        if res.returncode != 2 or "line %d:" % line not in err or "\n" in err:
            faults.append("mapfile %r: exit %d, message %r (expected exit 2, one line naming line %d)"
                          % (text, res.returncode, err, line))
    res, _, _ = run_runner(args.runner, work, iso, "/0", os.path.join(work, "missing.map"))
    if res.returncode != 2 or "missing.map" not in res.stderr:
        faults.append("a missing mapfile: exit %d, %r" % (res.returncode, res.stderr))
    # What never ends or would block is no mapfile: refused before a byte of
    # it is read (the run's time limit would catch a hang).
    fifo = os.path.join(work, "fifo.map")
    if not os.path.exists(fifo):
        os.mkfifo(fifo)
    for path, what in (("/dev/zero", "is a character device"), (fifo, "is a FIFO")):
        res, _, _ = run_runner(args.runner, work, iso, "/0", path)
        if res.returncode != 2 or path + " " + what not in res.stderr:
            faults.append("mapfile %s: exit %d, %r" % (path, res.returncode, res.stderr))
    # Comments after a blank, decimal and octal numbers, an old status line
    # without the pass, the area past the last block unreadable: a good mapfile.
    good = os.path.join(work, "good.map")
    with open(good, "w") as f:
        f.write("# heading\n0 + # finished\n0 %d +  # decimal\n%s 0 +\n" % (
            os.path.getsize(iso), oct(os.path.getsize(iso)).replace("0o", "0")))
    res, _, rlog = run_runner(args.runner, work, iso, "/2", good)
    if res.returncode != 0 or rlog != []:
        faults.append("a good mapfile: exit %d, log %r, %r" % (res.returncode, rlog, res.stderr))
    # Given before the only image, the mapfile is that image's; before two,
    # it is refused as belonging to neither.
    for discs, code in (([iso], 0), ([iso, iso], 2)):
        res = run_guarded([args.runner, "--no-show", "--mapfile", good] + discs + ["/0"], work)
        if res.returncode != code:
            faults.append("--mapfile before %d image(s): exit %d (expected %d), %r"
                          % (len(discs), res.returncode, code, res.stderr))
    return faults, []


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--list", action="store_true")
    ap.add_argument("--case")
    ap.add_argument("--work")
    ap.add_argument("--runner")
    ap.add_argument("--dos-dir")
    ap.add_argument("--screen-check")
    args = ap.parse_args()
    if args.list:
        kinds = {"equal"} if args.dos_dir else set()
        print(";".join(sorted(n for n, c in CASES.items() if c["kind"] != "equal" or kinds)))
        return 0
    case = dict(CASES[args.case])
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    iso = build_image(case, work)
    if iso is None:
        return SKIP
    if case["kind"] == "equal":
        faults, rows = equality(args, case, work, iso)
    elif case["kind"] == "damage":
        case["map"] = resolve_damage_map(case, iso) if isinstance(case["map"], list) else case["map"]
        faults, rows = damage(args, case, work, iso)
    elif case["kind"] == "extents":
        faults, rows = multi_extent(args, work, iso)
    else:
        faults, rows = bad_mapfiles(args, work, iso)
    if faults:
        if rows:
            print("runner's final screen:")
            print("\n".join(rows))
        print("\n".join("FAIL " + f for f in faults))
        return 1
    print("%s: ok" % args.case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
