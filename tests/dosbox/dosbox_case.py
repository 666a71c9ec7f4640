#!/usr/bin/env python3
"""End-to-end cases of KORMILAN.COM in headless DOSBox.

Each case builds its discs as ISO 9660 images, runs the program once in
DOSBox (scripts/dosbox-run.py) and checks the exit code, the final screen and
the log file. Screens are checked against the expected screens of the
emulated-PC scenario tests where one exists for the case (tests/golden), so
that the two platforms cannot drift apart, and against the texts listed here.

  dosbox_case.py --list
  dosbox_case.py --case NAME --dos-dir DIR --work DIR [--golden-check TOOL]
                 [--runner KORMILAN]

With --runner, the Linux runner runs the same case on the same images, and the
two final screens are compared cell by cell (the clock fields and the measured
rate left out), and so are the two exit codes.
"""
import argparse
import importlib.util
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
SHARED_DISCS = os.path.join(TOP, "tests", "fixtures", "manifests")   # the emulated PC's discs too
OWN_DISCS = os.path.join(HERE, "discs")


def runner():
    found = importlib.util.spec_from_file_location("dosbox_run", os.path.join(TOP, "scripts", "dosbox-run.py"))
    mod = importlib.util.module_from_spec(found)
    found.loader.exec_module(mod)
    return mod


def disc(name):
    """A disc manifest: the one the emulated PC's tests use when there is one,
    else one of these tests' own."""
    shared = os.path.join(SHARED_DISCS, name + ".disc")
    return shared if os.path.exists(shared) else os.path.join(OWN_DISCS, name + ".disc")


# The typical disc, as ISO 9660 lists it (names sorted in every directory):
# root: DATA, DOCS, README.TXT; DATA: BIG1.BIN, BIG2.BIN, SMALL.DAT, DEEP;
# DOCS: EMPTY.TXT, MANUAL.TXT; DATA\DEEP: INNER.BIN.
TYPICAL_COUNTS = {
    10: "Sub-directory in Root..        2",
    11: "Sub-dir on disk........        4",
    12: "File entries...........        7",
    13: "Apparent file size ....    1,734,136",
}

# name: discs (CD-ROM drives D:, E:, ...), hard disks, where the program
# lies, Esc typed before the start, the command tail, the exit code, texts
# expected on rows (1-based) of the final screen, and the log: None = no log
# file in the program's directory, else the lines it holds. measured=True:
# the screen shows a measured read speed (its expected screen has one), so
# the case runs at the emulated speed at which the read-speed test takes
# several ticks; every other case runs as fast as the host goes. Both speeds
# are fixed, so that what a case shows does not depend on the host's load.
CASES = {
    "level0": dict(cds=["typical"], tail="/0", exit=0, log=None, measured=True, rows={**TYPICAL_COUNTS, **{
        6: "Drive under test .....  D:  (cd-rom drive)",
        7: "Volume Name ..........  TYPICAL ",
        16: "                                                  ",
        23: "Done!!!!!!!"}}),
    "level1": dict(cds=["typical"], tail="", exit=0, log=[], measured=True, rows={**TYPICAL_COUNTS, **{
        16: "Read test mode 1 - Quick Test (Read 1K block)",
        17: "Testing D:\\DATA\\DEEP\\INNER.BIN (100)  File #7 of 7",
        18: "    7/7   ",
        23: "Done!!!!!!!"}}),
    "level2": dict(cds=["typical"], tail="/2", exit=0, log=[], measured=True, rows={**TYPICAL_COUNTS, **{
        16: "Read test mode 2 - Thorough Test (All byte read)",
        17: "Testing D:\\DATA\\DEEP\\INNER.BIN (100)  File #7 of 7",
        18: "   1693K/   1693K ",
        23: "Done!!!!!!!"}}),
    "help": dict(cds=["typical"], tail="/?", exit=0, log=None, rows={
        4: "A CD contains more than 650MB data on a delicate media.  It is not rare that",
        11: " Syntax :    Kormilan options",
        16: "   /0 /1 /2         Set the test level"}, cursor=(1, 17)),
    "no_cdrom": dict(cds=[], tail="", exit=1, log=None, rows={
        3: "CD-ROM integrity test program.Sorry, no cd-rom driver detected",
        4: "Specify drive letter in command line"}),
    # DOSBox gives a mounted host directory a label of its own ("F_DRIVE");
    # the runner's host directory has none.
    "hard_disk": dict(cds=["typical"], hard={"F": "typical"}, tail="F: /0", exit=0, log=None,
                      runner_ignore=[(7, 27, 23)], rows={
        6: "Drive under test .....  F:  *(not cd-rom drive)",
        11: "Sub-dir on disk........        4",
        23: "Done!!!!!!!"}),
    "second_cdrom": dict(cds=["typical", "second"], tail="E: /1", exit=0, log=[], measured=True, rows={
        6: "Drive under test .....  E:  (cd-rom drive)",
        7: "Volume Name ..........  SECOND ",
        12: "File entries...........        2",
        23: "Done!!!!!!!"}),
    # A label longer than 8 characters comes back from DOS as an 8.3 name,
    # its dot after the eighth character; the screen shows the label whole.
    "long_label": dict(cds=["long_label"], tail="/0", exit=0, log=None, rows={
        7: "Volume Name ..........  SECOND_DISC ",
        12: "File entries...........        2",
        23: "Done!!!!!!!"}),
    # Esc is seen at the first entry of the root (DATA: ISO 9660 lists no "."
    # and ".." there), which still counts.
    # The runner's own status for a run stopped with Esc is 101 (incomplete).
    "esc_during_scan": dict(cds=["typical"], esc=True, tail="", exit=0, runner_exit=101, log=[], rows={
        10: "Sub-directory in Root..        1",
        11: "Sub-dir on disk........        2",
        12: "File entries...........        0     ││ Status.........    Terminated",
        23: "Done!!!!!!!"}),
    # Esc behind another key in the keyboard buffer stops the scan all the
    # same, at the same entry.
    "esc_behind_key": dict(cds=["typical"], esc=True, key_before_esc="x", tail="", exit=0,
                           runner_exit=101, log=[],
                           golden="esc_during_scan", rows={
        12: "File entries...........        0     ││ Status.........    Terminated",
        23: "Done!!!!!!!"}),
    # The label has exactly 8 characters: DOSBox gives it back with a dot behind.
    "dirs_950": dict(cds=["dirs_950"], tail="/0", exit=0, log=None, rows={
        7: "Volume Name ..........  MANYDIRS ",
        10: "Sub-directory in Root..       13",
        11: "Sub-dir on disk........      950",
        12: "File entries...........        1",
        23: "Done!!!!!!!"}),
    # One sub-directory more than the table holds: left out, and said so.
    # The runner names what was left untested and ends 101 (incomplete).
    "dirs_951": dict(cds=["dirs_951"], tail="/1", exit=0, runner_exit=101, log=[], rows={
        11: "Sub-dir on disk........      950",
        12: "Status.........    Incomplete",
        17: "Testing D:\\D12\\S71\\LAST.TXT (4)  File #1 of 1",
        23: "Done!!!!!!!"}),
    # A directory whose path would not fit a table entry (67 characters):
    # the scan leaves it out, the file test logs it.
    "path_too_long": dict(cds=["deep_path"], tail="/1", exit=0, runner_exit=100, rows={
        11: "Sub-dir on disk........        8",
        12: "File entries...........        2",
        20: "Path too long : D:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\AB",
        23: "Done!!!!!!!"},
        log=["Path too long : D:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\ABCDEFG.HI\\"]),
    # No file above 500000 bytes: the speed test reads nothing.
    "no_speed_candidates": dict(cds=["no_candidates"], tail="/0", exit=0, log=None, rows={
        11: "Read speed.....    Not tested        ",
        12: "File entries...........        2",
        23: "Done!!!!!!!"}),
    # Memory for the directory table but not for the reserve behind it: the
    # three lines over the header, exit 203. The free size is DOS's own, so
    # its digits are left out of the comparison with the expected screen.
    "out_of_memory": dict(cds=["typical"], leave_kib=150, tail="", exit=203, log=None,
                          golden_ignore=[(5, 11, 5)], rows={
        3: "Sorry, I run out memory.program.",
        4: "I have to stop now! Needs 64800 bytes"}, have_only=True, runner=False),
    # Less than the program's own 64 KiB segment: it stops before anything.
    "no_segment": dict(cds=["typical"], leave_kib=40, tail="", exit=203, log=None, rows={},
                       anywhere="Sorry, KORMILAN needs 64 KiB of memory to start.", runner=False),
    # The host directories that DOSBox mounts lie below a path with a blank
    # in it, as a checkout's path may.
    "blank_in_path": dict(cds=["typical"], work_dir="with blank", tail="/0", exit=0, log=None,
                          golden="level0", measured=True, rows={**TYPICAL_COUNTS, 23: "Done!!!!!!!"}),
    # Ctrl-Break while the header is being drawn: "^C" at the cursor (it
    # stands at the end of the first rows), exit code 255, nothing further
    # of the run, and the vectors put back.
    "ctrl_break": dict(cds=["typical"], break_after=40, tail="/1", exit=255, log=None, rows={},
                       anywhere="^C", runner=False),
    "log_in_program_dir": dict(cds=["typical"], program_dir="TOOLS", start_dir="C:\\", tail="/1",
                               exit=0, log=[], rows={23: "Done!!!!!!!"}),
    # Started from the disc itself: the log cannot be created there, and the
    # exit code is DOS's error code for the create. DOSBox's CD-ROM drive
    # answers 2 (file not found) where the emulated PC, like a real CD-ROM
    # extension, answers 5 (access denied): the code's digit is all that
    # differs between the two screens.
    "from_cdrom": dict(cds=["typical"], from_cd=True, tail="/1", exit=2, log=None,
                       runner_exit=5, runner_ignore=[(20, 49, 1), (23, 49, 1)], rows={
        12: "File entries...........        8",
        20: "Log create error : D:\\Kormilan.log (DOS error 2)",
        23: "Log create error : D:\\Kormilan.log (DOS error 2)"}),
}


RATE = re.compile(r"Read speed\.+ +[0-9]+\.[0-9] KByte/Sec")

# Seconds before a DOSBox run counts as hung: a case takes a few seconds.
HANG_SECONDS = 150


def check(case, work, mod, golden_tool):
    faults = []
    with open(os.path.join(work, "RC.TXT")) as f:
        code = int(f.read().strip())
    if code != case["exit"]:
        faults.append("exit code %d, expected %d" % (code, case["exit"]))
    with open(os.path.join(work, "SCREEN.BIN"), "rb") as f:
        dump = f.read()
    rows = mod.screen_rows(dump)
    for row, text in sorted(case["rows"].items()):
        if text.strip() == "":
            if row_inner(rows[row - 1]).strip() != "":
                faults.append("row %d should be blank inside its frame: %r" % (row, rows[row - 1]))
        elif text not in rows[row - 1]:
            faults.append("row %d: expected %r in %r" % (row, text, rows[row - 1]))
    if case.get("measured") and not RATE.search(rows[10]):
        faults.append("row 11 should show a measured read speed: %r" % rows[10])
    # Anywhere on the screen, read row after row as the console writes on.
    if case.get("anywhere") and case["anywhere"] not in "".join(rows):
        faults.append("%r is nowhere on the screen" % case["anywhere"])
    if case.get("have_only"):
        # The largest block DOS could still give, less than the reserve asked for.
        m = re.match(r"Have only (\d+) bytes *$", rows[4])
        if not m or int(m.group(1)) >= 64800:
            faults.append("row 5 should tell the free memory: %r" % rows[4])
    column, row = dump[4000] + 1, dump[4001] + 1
    expected_cursor = case.get("cursor", (1, 24) if case["exit"] == 0 else None)
    if expected_cursor and (column, row) != expected_cursor:
        faults.append("cursor at column %d, row %d, expected %s" % (column, row, expected_cursor))

    # DOS puts back 23h and 24h at the exit, not 1Bh: the program must.
    with open(os.path.join(work, "VECTORS.BIN"), "rb") as f:
        vectors = f.read()
    for k, number in enumerate(("1Bh", "23h", "24h")):
        before, after = vectors[4 * k:4 * k + 4], vectors[12 + 4 * k:16 + 4 * k]
        if before != after:
            faults.append("interrupt vector %s not restored: %s before, %s after" %
                          (number, before.hex(), after.hex()))

    progdir = os.path.join(work, "program", case.get("program_dir", ""))
    logs = [n for n in os.listdir(progdir) if n.upper() == "KORMILAN.LOG"]
    if case["log"] is None:
        if logs:
            faults.append("a log file was written: %s" % logs)
    elif not logs:
        faults.append("no log file in the program's directory")
    else:
        with open(os.path.join(progdir, logs[0]), "rb") as f:
            lines = f.read().decode("cp437").split("\r\n")
        if lines and lines[-1] == "":
            lines.pop()
        if lines != case["log"]:
            faults.append("log holds %r, expected %r" % (lines, case["log"]))
    if case.get("program_dir"):
        stray = [n for n in os.listdir(os.path.join(work, "program")) if n.upper() == "KORMILAN.LOG"]
        if stray:
            faults.append("a log file was written in the current directory, not the program's")

    golden = os.path.join(TOP, "tests", "golden", case.get("golden", case["name"]) + ".screen")
    if golden_tool and os.path.exists(golden):
        import subprocess
        ignore = [str(v) for cells in case.get("golden_ignore", []) for v in ("--ignore",) + cells]
        res = subprocess.run([golden_tool] + ignore + [golden, os.path.join(work, "SCREEN.BIN")],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if res.returncode != 0:
            faults.append("screen differs from %s:\n%s" % (os.path.relpath(golden, TOP), res.stdout))
    return faults, rows


def run_runner(case, work, runner_path, golden_tool):
    """The same case on the emulated PC through the Linux runner; returns the
    faults found comparing it with DOSBox's run."""
    import subprocess
    rdir = os.path.join(work, "runner")
    os.makedirs(rdir, exist_ok=True)
    cmd = [runner_path, "--no-show", "--screen", os.path.join(work, "RUNNER.BIN"),
           "--log", os.path.join(rdir, "Kormilan.log")]
    # The very images DOSBox mounted, read as DOS reads them.
    for i in range(len(case["cds"])):
        cmd += ["--cdrom", os.path.join(work, "cd%d.iso" % (i + 1))]
    for letter in case.get("hard", {}):
        cmd += ["--drive", "%s=%s" % (letter, os.path.join(work, "hard" + letter))]
    if case.get("from_cd"):
        cmd += ["--program-dir", "D:\\"]
    elif case.get("program_dir"):
        os.makedirs(os.path.join(rdir, case["program_dir"]), exist_ok=True)
        cmd += ["--program-dir", "C:\\%s\\" % case["program_dir"]]
    if case.get("esc"):
        cmd += ["--keys", case.get("key_before_esc", "") + "\\e"]
    cmd += ["--"] + case["tail"].split()
    # The runner takes the machine's mounted optical discs when no disc is
    # named: it is given a mount table of no mount, so that it sees the
    # case's discs alone, as DOSBox does.
    mounts = os.path.join(rdir, "mountinfo")
    open(mounts, "w").close()
    env = dict(os.environ, KORMILAN_MOUNTINFO=mounts)
    res = subprocess.run(cmd, cwd=rdir, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    faults = []
    if res.returncode != case.get("runner_exit", case["exit"]):
        faults.append("the Linux runner ended with %d: %s" % (res.returncode, res.stdout.strip()))
    main_screen = case["exit"] == 0 and case["name"] != "help" or case.get("from_cd")
    # A difference by nature: the runner's reads take no measurable time, so
    # its rate may read "Not tested" where DOSBox measured one.
    ignored = ([(11, 62, 18)] if main_screen else []) + case.get("runner_ignore", [])
    ignore = [str(v) for cells in ignored for v in ("--ignore",) + cells]
    cmp = subprocess.run([golden_tool, "--dump"] + (["--main"] if main_screen else []) + ignore +
                         [os.path.join(work, "RUNNER.BIN"), os.path.join(work, "SCREEN.BIN")],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if cmp.returncode != 0:
        faults.append("screen differs from the Linux runner's on the same image:\n" + cmp.stdout)
    return faults


def row_inner(text):
    return text[1:79]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--list", action="store_true")
    ap.add_argument("--case")
    ap.add_argument("--dos-dir")
    ap.add_argument("--work")
    ap.add_argument("--golden-check", help="the tool that compares a screen dump with an expected screen")
    ap.add_argument("--runner", help="the Linux runner, to run the same case on the emulated PC")
    args = ap.parse_args()
    if args.list:
        print(";".join(sorted(CASES)))
        return 0
    case = dict(CASES[args.case], name=args.case)
    mod = runner()
    work = os.path.abspath(args.work)
    if case.get("work_dir"):
        work = os.path.join(work, case["work_dir"])
    os.makedirs(os.path.dirname(work), exist_ok=True)

    cds = []
    for name in case["cds"]:
        cds.append(disc(name))
    cycles = mod.MEASURED_CYCLES if case.get("measured") else mod.FAST_CYCLES
    argv = ["--dos-dir", args.dos_dir, "--work", work, "--cycles", cycles,
            "--timeout", str(HANG_SECONDS)]
    for c in cds:
        argv += ["--cd", c]
    for letter, name in case.get("hard", {}).items():
        argv += ["--hard", "%s=%s" % (letter, disc(name))]
    if case.get("program_dir"):
        argv += ["--program-dir", case["program_dir"]]
    if case.get("start_dir"):
        argv += ["--start-dir", case["start_dir"]]
    if case.get("from_cd"):
        argv.append("--from-cd")
    if case.get("esc"):
        argv.append("--esc")
        if case.get("key_before_esc"):
            argv += ["--key-before-esc", case["key_before_esc"]]
    if case.get("break_after") is not None:
        argv += ["--break-after", str(case["break_after"])]
    if case.get("leave_kib") is not None:
        argv += ["--leave-kib", str(case["leave_kib"])]
    argv += ["--"] + case["tail"].split()
    sys.argv = ["dosbox-run.py"] + argv
    mod.main()

    faults, rows = check(case, work, mod, args.golden_check)
    if args.runner and args.golden_check and case.get("runner", True):
        faults += run_runner(case, work, args.runner, args.golden_check)
    if faults:
        print("final screen:")
        print("\n".join(rows))
        print("\n".join("FAIL " + f for f in faults))
        return 1
    print("%s: ok" % args.case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
