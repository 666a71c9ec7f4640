#!/usr/bin/env python3
"""The real program's failure paths in DOSBox: a sweep with FAULT21.COM.

A level-2 run of KORMILAN.COM on the typical disc (ISO 9660, drive D:) is made
once with the calls only counted; then every counted call N is made to fail
in turn, once with a critical error (INT 24h called as DOS calls it, the
program's handler answering) and once with a plain DOS error code; every
fifth call also with a critical error that DOS allows only to be retried or
ignored, so that the handler ignores it and the call is made. The error
numbers and codes go round tables as N grows, so that the sweep meets each of
them. Many cases run in one DOSBox, from one batch file; a case that
does not end within its time limit is a hang, and a new DOSBox goes on from
the next case.

Each case is checked as far as it can be seen from outside the program:
  - the exit code is one of the program's: 0, 1, 203, 255, a DOS error code
    (2..90) or a critical error (150..162);
  - the interrupt vectors 1Bh, 23h and 24h are back;
  - the current drive and directory (C:\\START) and the disc's own current
    directory (D:\\DOCS) are back;
  - the main screen's frames are intact (the frame cells of the clean run);
  - every log line names the entry whose call failed: the path the call was
    given, the directory of a search or a change of directory, the file of a
    handle; a call that is no access to an entry of the disc logs nothing;
  - a failed read of the disc (find first or next, open, read, seek, change
    directory on D:) never ends with "Done!!!!!!!", a blank Status and an
    empty log.

  fault_sweep.py --dos-dir DIR --work DIR [--part K/P] [--calls N1,N2,...]

--part K/P takes the calls N with N mod P = K - 1, so that P tests side by
side share the sweep; --calls takes only those (for a closer look at a case).
KNOWN_FAULTS lists cases that fail for a fault of the program not yet mended:
they are reported, and only a known case that passes fails the test.
"""
import argparse
import importlib.util
import os
import re
import shutil
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
DISC = os.path.join(TOP, "tests", "fixtures", "manifests", "typical.disc")

# Critical errors 0..12 and plain DOS error codes, taken in turn as N grows.
# No code that a search gives at its normal end (2, 18): a listing cut short
# by one looks like a complete one, to the program as to anyone.
CRITICAL_ERRORS = [2, 8, 11, 0, 1, 3, 4, 5, 6, 7, 9, 10, 12]
ERROR_CODES = [21, 5, 30, 3, 23, 31, 6, 83, 15, 4, 27, 25]

# Calls on the disc that read it: find first and next, open, read, seek,
# change directory.
DISC_READS = {0x4E, 0x4F, 0x3D, 0x3F, 0x42, 0x3B}
PATH_CALLS = {0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x41, 0x43, 0x4E, 0x56, 0x5A, 0x5B}
HANDLE_CALLS = {0x3E, 0x3F, 0x40, 0x42}
TESTED_DRIVE = "D"
START_DIR = "C:\\START"
DISC_START_DIR = "D:\\DOCS"

# DOSBox runs at dosbox-run.py's FAST_CYCLES: a fixed rate well above what a
# host reaches, so that it never waits for its clock (at "max" it idles half
# the time between the cases' programs) and every run's ticks are the same
# whatever the host's load. A case takes a fraction of a second; one that
# takes as long as these is hung.
CASE_SECONDS = 30
FIRST_CASE_SECONDS = 60  # DOSBox's start and the disc image's mount besides

# Faults of the program not mended yet: the call (function, and the path, or
# for 36h and 47h the drive in DL and which of the run's calls of that
# function on that drive it is), the fault the sweep sees there with every
# kind of failure, and what the program does.
KNOWN_FAULTS = []


def dosbox_run():
    found = importlib.util.spec_from_file_location(
        "dosbox_run", os.path.join(TOP, "scripts", "dosbox-run.py"))
    mod = importlib.util.module_from_spec(found)
    found.loader.exec_module(mod)
    return mod


def case_batch(index, arm):
    """The batch lines of one case: the start directories, the vectors, the
    arming, the program, the report, the screen and the vectors again, the
    log. The results are C:\\R\\?INDEX.*."""
    r = "C:\\R\\"
    return [
        "C:",
        "cd \\START",
        "D:",
        "cd \\DOCS",
        "C:",
        "if exist C:\\KORMILAN.LOG del C:\\KORMILAN.LOG",
        "C:\\T\\VECTORS.COM %sA%d.BIN" % (r, index),
        "C:\\T\\FAULT21.COM %s" % arm,
        "C:\\KORMILAN.COM /2",
        "C:\\T\\FAULT21.COM R %sF%d.TXT" % (r, index),
        "C:\\T\\SCRDUMP.COM %sS%d.BIN" % (r, index),
        "if exist C:\\KORMILAN.LOG copy C:\\KORMILAN.LOG %sL%d.LOG >nul" % (r, index),
        "C:\\T\\VECTORS.COM %sB%d.BIN" % (r, index),
    ]


class DosBox:
    """One DOSBox with the program directory C: (KORMILAN.COM, the tools in
    C:\\T, the results in C:\\R) and the disc image as D:."""

    def __init__(self, mod, dos_dir, work, iso):
        self.mod = mod
        self.work = work
        self.root = os.path.join(work, "c")
        self.results = os.path.join(self.root, "R")
        os.makedirs(os.path.join(self.root, "START"))
        os.makedirs(os.path.join(self.root, "T"))
        os.makedirs(self.results)
        shutil.copy(os.path.join(dos_dir, "KORMILAN.COM"), self.root)
        for tool in ("FAULT21.COM", "SCRDUMP.COM", "VECTORS.COM"):
            shutil.copy(os.path.join(dos_dir, tool), os.path.join(self.root, "T"))
        self.iso = iso

    def done(self, index):
        return os.path.exists(os.path.join(self.results, "B%d.BIN" % index))

    def run(self, cases):
        """Runs [(index, arm)] in order; returns {index: what went wrong} for
        the cases that did not end. After such a case DOSBox is stopped and
        started again on the rest."""
        hung = {}
        while cases:
            bat = ["@echo off"]
            for index, arm in cases:
                bat += case_batch(index, arm)
            bat.append("exit")
            with open(os.path.join(self.root, "RUN.BAT"), "w", newline="\r\n") as f:
                f.write("\n".join(bat) + "\n")
            mounts = ["mount c %s" % self.mod.host_arg(self.root),
                      "imgmount d %s -t iso" % self.mod.host_arg(self.iso)]
            conf = os.path.join(self.work, "dosbox.conf")
            with open(conf, "w") as f:
                f.write(self.mod.dosbox_conf(self.mod.FAST_CYCLES, mounts, "C"))
            with open(os.path.join(self.work, "dosbox.out"), "a") as out:
                proc = subprocess.Popen(["dosbox", "-conf", conf, "-exit"], stdout=out,
                                        stderr=subprocess.STDOUT, cwd=self.work,
                                        env=self.mod.dosbox_env(self.work),
                                        start_new_session=True)
            position = 0
            deadline = time.monotonic() + FIRST_CASE_SECONDS
            what = "DOSBox ended during the case"
            while True:
                while position < len(cases) and self.done(cases[position][0]):
                    position += 1
                    deadline = time.monotonic() + CASE_SECONDS
                if proc.poll() is not None:
                    break
                if time.monotonic() > deadline:
                    os.killpg(proc.pid, signal.SIGKILL)
                    proc.wait()
                    limit = FIRST_CASE_SECONDS if position == 0 else CASE_SECONDS
                    what = "no end within %d s: a hang" % limit
                    break
                time.sleep(0.05)
            while position < len(cases) and self.done(cases[position][0]):
                position += 1
            if position < len(cases):
                hung[cases[position][0]] = what
                position += 1
            cases = cases[position:]
        return hung


def read_report(path):
    """FAULT21's report as a dict: exit, type, calls, current, cwd (drive
    letter to directory), fired (None or the fields), path."""
    rep = {"cwd": {}, "fired": None, "path": None}
    with open(path, encoding="latin-1", newline="") as f:
        for line in f.read().split("\r\n"):
            word, _, rest = line.partition(" ")
            if word == "exit":
                w = rest.split()
                rep["exit"], rep["type"] = int(w[0]), int(w[2])
            elif word == "calls":
                rep["calls"] = int(rest)
            elif word == "current":
                rep["current"] = rest
            elif word == "cwd":
                rep["cwd"][rest[0]] = rest
            elif word == "fired" and rest != "none":
                w = rest.split()
                fields = {"count": int(w[0])}
                for k in range(1, len(w) - 1, 2):
                    fields[w[k]] = w[k + 1]
                rep["fired"] = fields
            elif word == "path":
                rep["path"] = rest
            elif word == "trace":
                rep["trace"] = [tuple(int(v, 16) for v in w.split(":")) for w in rest.split()]
    return rep


def failed_entry(fired, path):
    """The entry a failed call names, as the program's lines write it: a file
    path, or a directory with its trailing backslash; None for a call on no
    entry (36h, 47h)."""
    func = int(fired["func"], 16)
    if not path:
        return None
    path = path.upper()
    if func in (0x4E, 0x4F):
        return path[:path.rfind("\\") + 1]   # the searched directory
    if func == 0x3B:
        return path if path.endswith("\\") else path + "\\"
    return path


def frame_cells(dump):
    """The cells (row, column) of the main screen's frames: box-drawing
    characters."""
    return [(i // 80, i % 80) for i in range(2000) if 0xB3 <= dump[2 * i] <= 0xDA]


def allowed_exit(code):
    return code in (0, 1, 203, 255) or 2 <= code <= 90 or 150 <= code <= 162


LINE = re.compile(r"^[A-Za-z ]+ : (.*?)(?: \(DOS error \d+\))?$")


def check_case(case, results, clean, mod):
    """The faults of one case; [] when it keeps every invariant."""
    index = case["index"]
    faults = []
    rep = read_report(os.path.join(results, "F%d.TXT" % index))
    fired = rep["fired"]
    if fired is None or fired["count"] != case["n"]:
        return ["the armed call %d was not made (%s calls): the run is not the counted one"
                % (case["n"], rep.get("calls"))], rep
    if (int(fired["func"], 16), int(fired["dx"][2:], 16)) != clean["trace"][case["n"] - 1]:
        return ["call %d is %sh, DL %s, where the counted run made %02Xh, DL %02X"
                % ((case["n"], fired["func"], fired["dx"][2:]) + clean["trace"][case["n"] - 1])], rep
    code = rep["exit"]
    if not allowed_exit(code):
        faults.append("exit code %d is none of the program's" % code)

    with open(os.path.join(results, "A%d.BIN" % index), "rb") as f:
        before = f.read()
    with open(os.path.join(results, "B%d.BIN" % index), "rb") as f:
        after = f.read()
    for k, number in enumerate(("1Bh", "23h", "24h")):
        if before[4 * k:4 * k + 4] != after[4 * k:4 * k + 4]:
            faults.append("interrupt vector %s not restored: %s before, %s after"
                          % (number, before[4 * k:4 * k + 4].hex(), after[4 * k:4 * k + 4].hex()))

    with open(os.path.join(results, "S%d.BIN" % index), "rb") as f:
        dump = f.read()
    rows = mod.screen_rows(dump)

    # A directory may stay moved only when the call that was to put it back
    # failed, and the program says so and ends with an error code.
    put_back = (int(fired["func"], 16) == 0x3B and (rep["path"] or "").upper() in (START_DIR, DISC_START_DIR)
                and code != 0 and "not restored" in rows[22])
    if rep.get("current") != START_DIR and not put_back:
        faults.append("current directory %s, not %s" % (rep.get("current"), START_DIR))
    if rep["cwd"].get(TESTED_DRIVE) != DISC_START_DIR and not put_back:
        faults.append("the disc's current directory is %s, not %s"
                      % (rep["cwd"].get(TESTED_DRIVE), DISC_START_DIR))
    broken = [(r + 1, c + 1) for r, c in clean["frame"]
              if dump[(r * 80 + c) * 2:(r * 80 + c) * 2 + 2] != clean["dump"][(r * 80 + c) * 2:(r * 80 + c) * 2 + 2]]
    if broken:
        faults.append("frame broken at %d cells, first at row %d, column %d" % ((len(broken),) + broken[0]))

    log = []
    log_path = os.path.join(results, "L%d.LOG" % index)
    if os.path.exists(log_path):
        with open(log_path, "rb") as f:
            log = [l for l in f.read().decode("cp437").split("\r\n") if l != ""]
    entry = failed_entry(fired, rep["path"])
    on_disc = entry is not None and entry.startswith(TESTED_DRIVE + ":")
    for line in log:
        m = LINE.match(line)
        if not on_disc:
            faults.append("log line %r, but the failed call was on no entry of the disc" % line)
        elif not m or m.group(1).upper() != entry:
            faults.append("log line %r does not name %s" % (line, entry))

    # Failed, or ignored: the program's handler was told of the error all the
    # same. A retry is a call that went well at the second go.
    func = int(fired["func"], 16)
    failed = fired["action"] in ("00", "03")
    drive = fired["drive"]
    if (failed and func in DISC_READS and drive == TESTED_DRIVE and "Done!!!!!!!" in rows[22]
            and rows[11][61:78].strip() == "" and not log):
        faults.append("a failed read of the disc ends with Done!!!!!!!, a blank Status and an empty log")
    return faults, rep


def known_call(case, rep, trace):
    """The entry of KNOWN_FAULTS for the case's failed call, or None."""
    fired = rep.get("fired")
    if not fired:
        return None
    func, dl = trace[case["n"] - 1]
    occurrence = trace[:case["n"]].count((func, dl))
    for i, known in enumerate(KNOWN_FAULTS):
        if known["func"] != func:
            continue
        if "path" in known and (rep["path"] or "").upper() == known["path"]:
            return i
        if "dl" in known and known["dl"] == dl and known["occurrence"] == occurrence:
            return i
    return None


def describe(case, rep):
    fired = rep.get("fired") or {}
    what = {"C": "critical error %d", "E": "error code %d",
            "I": "critical error %d, only retry and ignore allowed"}[case["kind"]] % case["value"]
    return "call %d (%sh %s%s), %s: exit %s" % (
        case["n"], fired.get("func", "??"),
        rep.get("path") or "", (" handle %s" % fired["bx"]) if fired.get("func") and int(fired["func"], 16) in HANDLE_CALLS else "",
        what, rep.get("exit"))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--dos-dir", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--part", default="1/1", help="K/P: the calls N with N mod P = K - 1")
    ap.add_argument("--calls", help="only these calls, comma-separated")
    args = ap.parse_args()
    k, p = (int(v) for v in args.part.split("/"))
    mod = dosbox_run()
    work = os.path.abspath(args.work)
    if os.path.exists(work):
        shutil.rmtree(work)
    os.makedirs(work)
    started = time.monotonic()
    iso, _ = mod.build_iso(DISC, work, "typical")

    # The clean run: how many calls, and the frames.
    count_box = DosBox(mod, args.dos_dir, os.path.join(work, "count"), iso)
    if count_box.run([(0, "T")]):
        print("FAIL the clean run did not end")
        return 1
    clean_rep = read_report(os.path.join(count_box.results, "F0.TXT"))
    with open(os.path.join(count_box.results, "S0.BIN"), "rb") as f:
        clean_dump = f.read()
    clean = {"dump": clean_dump, "frame": frame_cells(clean_dump), "trace": clean_rep["trace"]}
    calls = clean_rep["calls"]
    if calls > len(clean["trace"]):
        print("FAIL %d calls, more than FAULT21.COM traces" % calls)
        return 1
    if clean_rep["exit"] != 0 or "Done!!!!!!!" not in mod.screen_rows(clean_dump)[22] or not clean["frame"]:
        print("FAIL the clean run did not end well: exit %d" % clean_rep["exit"])
        print("\n".join(mod.screen_rows(clean_dump)))
        return 1

    wanted = range(1, calls + 1)
    if args.calls:
        wanted = [int(v) for v in args.calls.split(",")]
    cases = []
    for n in wanted:
        if (n - 1) % p != k - 1:
            continue
        crit = CRITICAL_ERRORS[(n - 1) % len(CRITICAL_ERRORS)]
        code = ERROR_CODES[(n - 1) % len(ERROR_CODES)]
        cases.append(dict(n=n, kind="C", value=crit, arm="C %d %d" % (n, crit)))
        cases.append(dict(n=n, kind="E", value=code, arm="E %d %d" % (n, code)))
        if n % 5 == 0:
            # DOS allows only retry and ignore: the program's handler ignores.
            cases.append(dict(n=n, kind="I", value=crit, arm="C %d %d 48" % (n, crit)))
    for i, case in enumerate(cases):
        case["index"] = i + 1

    box = DosBox(mod, args.dos_dir, os.path.join(work, "sweep"), iso)
    hung = box.run([(c["index"], c["arm"]) for c in cases])

    bad = known_cases = 0
    known_seen = set()
    known_passed = set()
    for case in cases:
        if case["index"] in hung:
            faults, rep = [hung[case["index"]]], {}
        else:
            faults, rep = check_case(case, box.results, clean, mod)
        known = known_call(case, rep, clean["trace"]) if rep else None
        if faults and known is not None and all(f.startswith(KNOWN_FAULTS[known]["fault"]) for f in faults):
            known_seen.add(known)
            known_cases += 1
            print("known %s" % describe(case, rep))
            for fault in faults:
                print("     " + fault)
            continue
        if faults:
            bad += 1
            print("FAIL %s" % describe(case, rep))
            for fault in faults:
                print("     " + fault)
        elif known is not None:
            known_passed.add(known)   # the fault has been mended
    for i in sorted(known_passed - known_seen):
        bad += 1
        print("FAIL the known fault %r passes in this part: take it out of KNOWN_FAULTS" % KNOWN_FAULTS[i])
    print("%d calls counted; part %d/%d: %d cases, %d failed, %d known, in %.0f s"
          % (calls, k, p, len(cases), bad, known_cases, time.monotonic() - started))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
