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

Rescue cases: mapfiles of a few shapes (an area inside one file, at sector
edges, across two files, over a directory, the volume's structures, the
image's end, areas of every status), each run at levels 0, 1 and 2 and
judged against what the mapfile itself says (which bytes were not rescued,
so which sectors cannot be read) and where isoinfo -l says each entry lies:
the text report, the JSON report, the map and the page must name each entry
the rescue missed once, with the sectors it lost, and agree with each other
and with the mapfile on every count.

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


# --- what a mapfile and isoinfo say, for the rescue cases -------------------------

SECTOR = 2048


def isoinfo_entries(iso):
    """ISO path (upper case, no version; a directory's ends in /) -> (LSN,
    size), from isoinfo -l: a reader other than the runner's."""
    out = subprocess.run(["isoinfo", "-l", "-i", iso], stdout=subprocess.PIPE, text=True, check=True).stdout
    where, table = "/", {}
    for line in out.splitlines():
        m = re.match(r"Directory listing of (.*)$", line)
        if m:
            where = m.group(1)
            continue
        m = re.match(r"(.).{25}\s*(\d+) .*\[\s*(\d+) \d+\]\s+(.*?)\s*$", line)
        if not m:
            continue
        name = m.group(4)
        if name == ".." or (name == "." and where != "/"):
            continue
        name = name if name == "." else name.split(";")[0].rstrip(".")
        path = "/" if name == "." else where + name + ("/" if m.group(1) == "d" else "")
        table[path.upper()] = (int(m.group(3)), int(m.group(2)))
    return table


def dos_path(iso_path):
    return "D:" + iso_path.replace("/", "\\")


def entry_sectors(extent):
    lsn, size = extent
    return list(range(lsn, lsn + (size + SECTOR - 1) // SECTOR))


def rescue_mapfile(areas, size, tail_rescued=True):
    """A ddrescue mapfile of an image of size bytes: the (begin, end, status)
    byte areas as given, every other byte finished ('+'), but what lies past
    the last block when the tail is not rescued."""
    blocks, pos = [], 0
    for begin, end, status in sorted(areas):
        if begin > pos:
            blocks.append((pos, begin - pos, "+"))
        blocks.append((begin, end - begin, status))
        pos = end
    if tail_rescued and pos < size:
        blocks.append((pos, size - pos, "+"))
    lines = ["# Mapfile. Created by a test", "0x%08X     +               1" % pos]
    lines += ["0x%08X  0x%08X  %s" % b for b in blocks]
    return "\n".join(lines) + "\n"


def unreadable_sectors(text, image_sectors):
    """The sectors of the image holding a byte the mapfile does not mark
    finished: read from the mapfile's own lines, as ddrescue writes them."""
    lines = [l.split("#")[0].split() for l in text.splitlines()]
    blocks = [(int(w[0], 0), int(w[1], 0), w[2]) for w in [l for l in lines if l][1:]]
    good, bad = set(), set()
    end = 0
    for pos, size, status in blocks:
        if status == "+":
            good.update(range(pos // SECTOR, (pos + size) // SECTOR))   # the sectors wholly inside
        end = pos + size
    for s in range(image_sectors):
        inside = any(pos <= s * SECTOR and (s + 1) * SECTOR <= pos + size for pos, size, st in blocks if st == "+")
        if not inside or (s + 1) * SECTOR > end:
            bad.add(s)
    return bad


def volume_sectors(image, unreadable):
    """The descriptor set from sector 16 as far as it reads, to its
    terminator, and the type L and M path tables the primary descriptor names."""
    out, s = [], 16
    while s not in unreadable and image[s * SECTOR + 1:s * SECTOR + 6] == b"CD001":
        out.append(s)
        if image[s * SECTOR] == 255:
            break
        s += 1
    pvd = image[16 * SECTOR:17 * SECTOR]
    size = int.from_bytes(pvd[132:136], "little")
    for at in (int.from_bytes(pvd[140:144], "little"), int.from_bytes(pvd[148:152], "big")):
        out += range(at, at + (size + SECTOR - 1) // SECTOR)
    return out


def runs_of(sectors):
    """Sectors in the entry's order as [first, count] runs."""
    runs = []
    for s in sectors:
        if runs and runs[-1][0] + runs[-1][1] == s:
            runs[-1][1] += 1
        else:
            runs.append([s, 1])
    return runs


def expected_gaps(table, unreadable, size_of):
    """DOS path -> (runs, sectors, of sectors, bytes) of each entry the run
    can meet whose sectors the mapfile marks: those whose directories above
    could be read (a directory of one sector, as these are, lists nothing
    when it cannot)."""
    def reachable(path):
        parent = path.rstrip("/").rsplit("/", 1)[0] + "/"
        return path == "/" or (table["/"][0] not in unreadable and
                               (parent == "/" or (reachable(parent) and table[parent][0] not in unreadable)))
    gaps = {}
    for path, extent in table.items():
        if not reachable(path):
            continue
        mine = entry_sectors(extent)
        lost = [s for s in mine if s in unreadable]
        if lost:
            lsn, size = extent
            bytes_lost = sum(min(SECTOR, size - (s - lsn) * SECTOR) for s in lost)
            gaps[dos_path(path)] = (runs_of(lost), len(lost), len(mine), bytes_lost)
    return gaps, [p for p in table if reachable(p)]


GAP_WORDS = re.compile(r"the mapfile marks sectors? ([0-9, and-]+?)(?: and ([0-9,]+) more runs?)? unrescued: "
                       r"([0-9,]+) of its ([0-9,]+) sectors?, ([0-9,]+) bytes? of it")


def number(text):
    return int(text.replace(",", ""))


def gap_of_words(words):
    """(runs, sectors, of sectors, bytes) from the runner's words of a gap."""
    m = GAP_WORDS.search(words)
    if not m:
        return None
    runs = []
    for part in re.split(r", | and ", m.group(1)):
        first, _, last = part.partition("-")
        runs.append([int(first), int(last or first) - int(first) + 1])
    return runs, number(m.group(3)), number(m.group(4)), number(m.group(5))


def text_entries(out):
    """The text report's failed entries: each first line with the lines
    below it that belong to it."""
    entries, inside = [], False
    for line in out.splitlines():
        if line.startswith("Failures:"):
            inside = True
        elif inside and line.startswith("    ") and entries:
            entries[-1].append(line)
        elif inside and line.startswith("  "):
            entries.append([line])
        elif inside:
            inside = False
    return entries


def svg_texts(path):
    import xml.etree.ElementTree as ET
    root = ET.fromstring(open(path, encoding="utf-8").read())
    return ["".join(t.itertext()) for t in root.iter("{http://www.w3.org/2000/svg}text")]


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


def rescue(args, case, work, iso):
    """A rescue case at each level: every report against the mapfile and
    isoinfo, and against each other."""
    with open(iso, "rb") as f:
        image = f.read()
    sectors = len(image) // SECTOR
    table = isoinfo_entries(iso)
    areas = case["areas"](table, len(image))
    text = rescue_mapfile(areas, len(image), case.get("tail_rescued", True))
    mpath = os.path.join(work, "rescued.map")
    with open(mpath, "w") as f:
        f.write(text)
    unreadable = unreadable_sectors(text, sectors)
    no_disc = 16 in unreadable
    gaps, reachable = ({}, []) if no_disc else expected_gaps(table, unreadable, len(image))
    volume = [] if no_disc else [s for s in volume_sectors(image, unreadable) if s in unreadable]
    held = set(volume)
    for path in reachable:
        held.update(entry_sectors(table[path]))
    elsewhere = len([s for s in unreadable if s not in held])
    failing = bool(gaps or volume or no_disc)
    faults = []
    for level in ("/0", "/1", "/2"):
        faults += ["%s: %s" % (level, f) for f in rescue_run(args, case, work, iso, mpath, level, dict(
            gaps=gaps, volume=volume, unreadable=unreadable, sectors=sectors, elsewhere=elsewhere,
            no_disc=no_disc, failing=failing, table=table))]
    if case.get("expect_failing") is not None and case["expect_failing"] != failing:
        faults.append("the case's mapfile %s, expected it to %s" % ("cuts an entry" if failing else "cuts none",
                                                                    "cut one" if case["expect_failing"] else "cut none"))
    return faults, []


def rescue_run(args, case, work, iso, mpath, level, x):
    import json
    rdir = os.path.join(work, "run" + level[1:])
    shutil.rmtree(rdir, ignore_errors=True)
    os.makedirs(rdir)
    report, svg, page = (os.path.join(rdir, n) for n in ("r.json", "m.svg", "p.html"))
    res = run_guarded([args.runner, "--no-show", iso, "--mapfile", mpath, "--report", report, "--map", svg,
                       "--html", page, level], rdir)
    faults = []
    want = 100 if x["failing"] else 0
    if res.returncode != want:
        return ["exit status %d, expected %d\n%s%s" % (res.returncode, want, res.stdout, res.stderr)]
    j = json.load(open(report))
    gaps = x["gaps"]
    # What was tested is named.
    disc = j["disc"]
    if disc["path"] != iso or disc["mapfile"] != mpath:
        faults.append("the JSON names %r with %r" % (disc["path"], disc["mapfile"]))
    whole = None if x["no_disc"] else {"sectors": len(x["unreadable"]), "ofSectors": x["sectors"],
                                       "inNoEntry": x["elsewhere"]}
    if disc["unrescued"] != whole:
        faults.append("the JSON's unrescued sectors %r, the mapfile's %r" % (disc["unrescued"], whole))
    # Each entry the rescue missed, with what it lost, in the JSON.
    named = {}
    for f in j["failures"]:
        if f["kind"] == "not-rescued" and f["dosPath"]:
            u = f["unrescued"]
            named[f["dosPath"]] = ([[r["first"], r["count"]] for r in u["runs"]], u["sectors"], u["ofSectors"],
                                   u["bytes"])
    if named != gaps:
        faults.append("the JSON's entries not rescued %r, the mapfile and isoinfo say %r" % (named, gaps))
    volume_named = [f for f in j["failures"] if f["kind"] == "not-rescued" and not f["dosPath"]]
    volume_lost = [] if not volume_named else [s for r in volume_named[0]["unrescued"]["runs"]
                                               for s in range(r["first"], r["first"] + r["count"])]
    if sorted(volume_lost) != sorted(x["volume"]):
        faults.append("the volume's sectors not rescued %r, expected %r" % (volume_lost, x["volume"]))
    # Each entry once, in the JSON's entries, the text and the page.
    failed = [e["dosPath"] for e in j["entries"] if e["failed"]]
    if sorted(set(failed)) != sorted(failed) or not set(gaps) <= set(failed):
        faults.append("the JSON's failed entries %r, expected each of %r once" % (failed, sorted(gaps)))
    # The path table's finding (its sectors cut) stands at the root.
    table_at_root = any(e["dosPath"] == "D:\\" and set(e["kinds"]) <= {"path-table"} for e in j["entries"])
    extra = set(failed) - set(gaps) - ({"D:\\"} if x["no_disc"] or table_at_root else set())
    if extra:
        faults.append("entries failed that the mapfile does not cut: %r" % sorted(extra))
    # A failure of no entry (the volume's structures; a directory only the
    # path table names, below one that could not be read) is one of its own.
    of_entries = {i for e in j["entries"] for i in e["failures"]}
    lone = len(j["failures"]) - len(of_entries)
    if j["entryCounts"]["failed"] != len(failed) + lone:
        faults.append("the JSON counts %d failed entries, it lists %d" % (j["entryCounts"]["failed"],
                                                                          len(failed) + lone))
    out, html = res.stdout, open(page, encoding="utf-8").read()
    for path in gaps:
        shown = len(re.findall(re.escape(path) + r"(?=[\s)]|$)", out))
        cells = html.count(">" + path.replace("&", "&amp;") + "</td>")
        if shown != 1 or cells != 1:
            faults.append("%s named %d times in the text, %d on the page" % (path, shown, cells))
    if not re.search(r"^Failures: +%s$" % format(j["entryCounts"]["failed"], ","), out, re.M):
        faults.append("the text's Failures row does not count %d entries" % j["entryCounts"]["failed"])
    # The text's words of each gap are the mapfile's; its read errors name
    # the first sector lost, as the map does.
    read_at = {}
    for lines in text_entries(out):
        head = lines[0]
        path = next((p for p in gaps if re.search(re.escape(p) + r"(?=[\s)]|$)", head)), None)
        if path is None:
            continue
        words = gap_of_words("\n".join(lines))
        if words != gaps[path]:
            faults.append("the text words %s's gap as %r, expected %r" % (path, words, gaps[path]))
        m = re.search(r"sector (\d+) cannot be read", "\n".join(lines))
        if m:
            read_at[path] = int(m.group(1))
            if read_at[path] != gaps[path][0][0][0]:
                faults.append("%s: the text's read failed at %d, its first sector lost is %d" % (
                    path, read_at[path], gaps[path][0][0][0]))
    if not x["no_disc"]:
        m = re.search(r"^Mapfile: +%s: (.*)$" % re.escape(mpath), out, re.M)
        said = m.group(1) if m else ""
        counts = re.match(r"([0-9,]+) of the disc's ([0-9,]+) sectors not rescued(?:, ([0-9,]+) of them)?", said)
        got = (number(counts.group(1)), number(counts.group(2)), number(counts.group(3) or "0")) if counts else \
            ((0, x["sectors"], 0) if said == "every sector of the disc rescued" else None)
        if got != (len(x["unreadable"]), x["sectors"], x["elsewhere"]):
            faults.append("the text's Mapfile row %r, the mapfile says %d of %d, %d in no entry" % (
                said, len(x["unreadable"]), x["sectors"], x["elsewhere"]))
    # The map: the mapfile's count, each file the text names with the same
    # words and the same sector of its failed read.
    texts = svg_texts(svg)
    title = texts[0] if texts else ""
    if iso not in title or mpath not in title:
        faults.append("the map's title %r does not name the image and the mapfile" % title)
    if iso not in html.split("</title>")[0] or mpath not in html.split("</title>")[0]:
        faults.append("the page's title does not name the image and the mapfile")
    files = [p for p in gaps if not p.endswith("\\")]
    legend = next((t for t in texts if t.startswith("unrescued (mapfile): ")), "")
    want_legend = "unrescued (mapfile): %s sector%s" % (format(0 if x["no_disc"] else len(x["unreadable"]), ","),
                                                        "" if len(x["unreadable"]) == 1 else "s")
    if files:
        want_legend += ", %d file%s" % (len(files), "" if len(files) == 1 else "s")
    if not x["no_disc"] and legend != want_legend:
        faults.append("the map's legend %r, expected %r" % (legend, want_legend))
    for path in files:
        line = next((t for t in texts if t.startswith(path + ": ")), None)
        if line is None or gap_of_words(line) != gaps[path]:
            faults.append("the map names %s as %r, expected its gap %r" % (path, line, gaps[path]))
            continue
        m = re.search(r"read failed at sector (\d+)", line)
        if (int(m.group(1)) if m else None) != read_at.get(path):
            faults.append("%s: the map's read failed at %r, the text's at %r" % (path, m and m.group(1),
                                                                                read_at.get(path)))
    return faults


def file_area(table, path, first, end, status="-"):
    """Bytes [first, end) of an entry's extent, as an area of the mapfile."""
    lsn = table[path][0]
    return (lsn * SECTOR + first, lsn * SECTOR + end, status)


def sector_area(lsn, count=1, status="-"):
    return (lsn * SECTOR, (lsn + count) * SECTOR, status)


def path_table_l(image_path):
    with open(image_path, "rb") as f:
        f.seek(16 * SECTOR + 140)
        return int.from_bytes(f.read(4), "little")


RESCUE_CASES = {
    # an area that begins and ends inside sectors of one file: every sector
    # it touches is lost, and a level that reads only its first 1024 bytes
    # names it all the same
    "inside_one_file": dict(areas=lambda t, n: [file_area(t, "/DOCS/MANUAL.TXT", SECTOR + 100, 3 * SECTOR + 7)],
                            expect_failing=True),
    # an area from one sector's first byte to another's last: those alone
    "at_sector_edges": dict(areas=lambda t, n: [file_area(t, "/DOCS/MANUAL.TXT", SECTOR, 3 * SECTOR)],
                            expect_failing=True),
    # a byte over each edge: a sector more on each side
    "a_byte_over_each_edge": dict(areas=lambda t, n: [file_area(t, "/DOCS/MANUAL.TXT", SECTOR - 1, 3 * SECTOR + 1)],
                                  expect_failing=True),
    # from inside one file's last sector into the next file's first
    "across_two_files": dict(areas=lambda t, n: [file_area(t, "/DOCS/MANUAL.TXT", 4 * SECTOR + 1500,
                                                           5 * SECTOR + 10)], expect_failing=True),
    # beyond the first 512,000 bytes the read-speed test reads: only the
    # mapfile tells at levels 0 and 1
    "deep_in_a_large_file": dict(areas=lambda t, n: [file_area(t, "/DATA/BIG.BIN", 600000, 620000)],
                                 expect_failing=True),
    # a directory's extent: the directory is named, what lies below it is not seen
    "a_directory": dict(areas=lambda t, n: [sector_area(t["/DATA/"][0])], expect_failing=True),
    # the type L path table: the volume's structures are named
    "the_path_table": dict(areas=lambda t, n: [sector_area(PATH_TABLE[0])], expect_failing=True),
    # the descriptor set's terminator: no entry holds it, and it is counted
    "the_terminator": dict(areas=lambda t, n: [sector_area(17)], expect_failing=False),
    # the primary volume descriptor: a drive without a readable disc
    "the_volume_descriptor": dict(areas=lambda t, n: [sector_area(16, 2)], expect_failing=True),
    # the mapfile ends 1,000 bytes before the image does: the last sector,
    # the image's padding, is counted
    "the_image_end": dict(areas=lambda t, n: [(0, n - 1000, "+")], tail_rescued=False, expect_failing=False),
    # from inside the last file's second sector to the image's end, past
    # the mapfile's last block
    "the_last_file_to_the_end": dict(areas=lambda t, n: [(0, t["/DATA/DEEP/INNER.BIN"][0] * SECTOR + SECTOR + 5,
                                                          "+")],
                                     tail_rescued=False, expect_failing=True),
    # every status of a block but finished, each over a file of its own
    "every_status": dict(areas=lambda t, n: [file_area(t, "/A.TXT", 10, 20, "?"), file_area(t, "/Z.TXT", 0, 1, "*"),
                                             file_area(t, "/DOCS/README.TXT", 300, 2048, "/"),
                                             file_area(t, "/DATA/SMALL.BIN", 2 * SECTOR, 2 * SECTOR + 1, "-")],
                         expect_failing=True),
}
PATH_TABLE = []   # the type L path table's sector, read from the image before its case's areas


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
CASES.update({"rescue_" + name: dict(kind="rescue", tree=tree_damage, **c) for name, c in RESCUE_CASES.items()})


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
    elif case["kind"] == "rescue":
        PATH_TABLE.append(path_table_l(iso))
        faults, rows = rescue(args, case, work, iso)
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
