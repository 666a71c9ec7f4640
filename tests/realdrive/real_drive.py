#!/usr/bin/env python3
"""The runner on a real Linux block-device stack, in a virtual machine.

Builds an ISO 9660 image from a generated tree, boots a Debian kernel in
QEMU (KVM when /dev/kvm works, else TCG) with optical drives on one bus
(IDE, AHCI or SCSI) that hold the image with chosen sectors unreadable
(QEMU's blkdebug driver), runs the runner inside the guest on each drive,
on the damaged disc mounted and on a loop device, and judges on the host
what each run reported against what a real DOS drive shows:

  a  one bad sector in each of five files: each named once, status 100
  b  the last sector of CONFIG.SYS bad: CONFIG.SYS named, FIRST.DAT (the
     other sector of its 4 KiB page) not
  c  the extent of GAMES\\LEVELS unreadable: LEVELS named, MEDIA (whose
     extent shares LEVELS's page) and all else read, not named
  d  no disc in the drive: said so, status not 0
  e  the disc of (c) mounted and tested as a tree: LEVELS named, the rest
     of GAMES listed and read
  f  a read-only loop device of the good image: status 0, the counts of
     the image file

  real_drive.py [--runner KORMILAN] [--bus ide,ahci,scsi] [--accel auto|kvm|tcg]
                [--errno N] [--jobs N] [--keep DIR]

Prints one line per case and bus, PASS or FAIL with what differed, then
what the runner said in each failed case. Exit status 0 when all passed,
1 when one failed, 77 when no virtual machine can be started here, 2 when
the cases could not be set up.
"""
import argparse
import concurrent.futures
import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True   # nothing written beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import disc as disc_module      # noqa: E402
import guest                    # noqa: E402
import scenarios                # noqa: E402

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SKIP = 77
BUSES = ("ide", "ahci", "scsi")
TOOLS = ["qemu-system-x86_64", "xorriso", "isoinfo", "modinfo", "cpio", "dpkg-deb", "apt-get", "ldd"]


def parse_args():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--runner", default=os.path.join(TOP, "build", "kormilan"),
                   help="the runner binary to test (default: build/kormilan of this checkout)")
    p.add_argument("--bus", default=",".join(BUSES), help="buses to test, comma-separated")
    p.add_argument("--accel", default="auto", choices=("auto", "kvm", "tcg"))
    p.add_argument("--errno", type=int, default=61,
                   help="the error a bad sector's read gets from the medium: 61 (ENODATA) is a "
                        "SCSI drive's MEDIUM ERROR, 5 (EIO) its ABORTED COMMAND; IDE answers "
                        "ILLEGAL REQUEST to either")
    p.add_argument("--jobs", type=int, default=0, help="machines at once (default: one per two cores)")
    p.add_argument("--keep", metavar="DIR",
                   help="work in DIR (made new, left in place) instead of a temporary directory")
    args = p.parse_args()
    args.buses = [b for b in args.bus.split(",") if b]
    bad = [b for b in args.buses if b not in BUSES]
    if bad or not args.buses:
        p.error("--bus: one or more of " + ", ".join(BUSES))
    return args


def work_directory(keep):
    if not keep:
        return tempfile.mkdtemp(prefix="kormilan-realdrive-"), True
    if os.path.lexists(keep):
        sys.exit("real_drive: %s exists: --keep makes a new directory" % keep)
    os.makedirs(keep)
    return os.path.abspath(keep), False


class Machine:
    """One bus's virtual machine: its drives, its plan, its run."""

    def __init__(self, bus, work, image, bad, errno_value, with_loop):
        self.bus = bus
        self.dir = os.path.join(work, "vm-" + bus)
        os.makedirs(self.dir)
        self.blockdevs, drives = [], []
        for letter in sorted(scenarios.DRIVES):
            rev = scenarios.DRIVES[letter]
            if letter in bad:
                rules = os.path.join(self.dir, "bad-%s.conf" % letter)
                with open(rules, "w") as f:
                    f.write(disc_module.bad_sector_rules(bad[letter], errno_value))
                node = "cd" + letter
                self.blockdevs.append(guest.drive_node(node, image, rules))
                drives.append((rev, node))
            else:
                drives.append((rev, None))
        self.devices = guest.bus_devices(bus, drives)
        self.revisions = [r for r, _ in drives]
        self.cases = [(c, "%s-%s" % (c.key, bus)) for c in scenarios.CASES if c.per_bus]
        if with_loop:
            self.cases += [(c, c.key) for c in scenarios.CASES if not c.per_bus]
        self.console = os.path.join(self.dir, "console.log")
        self.results = os.path.join(self.dir, "results.txt")
        self.seconds = 0.0
        self.problem = None

    def plan(self):
        return scenarios.guest_plan(self.cases)

    def run(self, kernel, initramfs, accel, limit):
        cmd = guest.qemu_command(kernel, initramfs, accel, self.blockdevs, self.devices,
                                 self.console, self.results)
        start = time.monotonic()
        try:
            res = subprocess.run(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, universal_newlines=True, timeout=limit)
            if res.returncode != 0:
                self.problem = "QEMU ended with status %d: %s" % (res.returncode, res.stdout.strip()[-400:])
        except subprocess.TimeoutExpired:
            self.problem = "the machine had not powered off after %d seconds" % limit
        self.seconds = time.monotonic() - start
        return self

    def outcome(self):
        text = ""
        if os.path.exists(self.results):
            with open(self.results, "rb") as f:
                text = f.read().decode("utf-8", "replace")
        return guest.decode_results(text)


def keep_case_files(directory, cases):
    """Each case's files as the guest sent them, in cases/NAME/ of a kept
    work directory (plain names only: decode_results takes no other)."""
    for name, files in cases.items():
        d = os.path.join(directory, "cases", name)
        os.makedirs(d)
        for file_name, text in files.items():
            with open(os.path.join(d, file_name), "w") as f:
                f.write(text)


def iso_case_module():
    found = importlib.util.spec_from_file_location("iso_case", os.path.join(TOP, "tests", "iso", "iso_case.py"))
    mod = importlib.util.module_from_spec(found)
    found.loader.exec_module(mod)
    return mod


def mapfile_controls(disc, runner, work, bad):
    """The same damage as a ddrescue mapfile of the image, run by the runner
    on the host: the emulated PC's model of a DOS drive, which the judges
    must pass. {case key: the case's files, as the guest sends them}."""
    mapfile = iso_case_module().mapfile
    total = os.path.getsize(disc.image) // disc_module.SECTOR
    out = {}
    for case in scenarios.CASES:
        letter = scenarios.MAPFILE_CONTROLS.get(case.key)
        if letter is None:
            continue
        d = os.path.join(work, "map-" + case.key)
        os.makedirs(d)
        with open(os.path.join(d, "bad.map"), "w") as f:
            f.write(mapfile([(lba, 1) for lba in bad[letter]], total))
        # A run of the host takes a second; one that has not ended in ten
        # minutes is a hang, and its case fails saying so (no status).
        try:
            res = subprocess.run([runner, disc.image, "--mapfile", os.path.join(d, "bad.map"), "/2",
                                  "--report", os.path.join(d, "kormilan.json"),
                                  "--log", os.path.join(d, "kormilan.log")],
                                 cwd=d, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, timeout=600)
        except subprocess.TimeoutExpired:
            out[case.key] = {"kormilan.err": "kormilan did not end within 600 s: a hang\n"}
            continue
        files = {"kormilan.status": "%d\n" % res.returncode,
                 "kormilan.out": res.stdout.decode("utf-8", "replace"),
                 "kormilan.err": res.stderr.decode("utf-8", "replace")}
        if os.path.exists(os.path.join(d, "kormilan.json")):
            with open(os.path.join(d, "kormilan.json")) as f:
                files["kormilan.json"] = f.read()
        out[case.key] = files
    return out


def can_start(kernel, accel, work):
    """Whether QEMU boots the kernel here with this accelerator: a guest with
    no initramfs, which panics at once and so powers off. Under KVM that
    takes a second or two; a nested KVM that cannot run the guest hangs in
    its early boot, and is given up after half a minute."""
    log = os.path.join(work, "probe-%s.log" % accel)
    cmd = guest.qemu_command(kernel, None, accel, [], [], log, os.devnull)
    cmd[cmd.index("-append") + 1] = "console=ttyS0 panic=-1 root=/dev/nothing"
    try:
        res = subprocess.run(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, universal_newlines=True,
                             timeout=30 if accel == "kvm" else 900)
    except subprocess.TimeoutExpired:
        return False, "a guest under %s did not boot to its end" % accel.upper()
    with open(log, "rb") as f:
        panicked = b"Kernel panic" in f.read()
    if res.returncode != 0 or not panicked:
        return False, res.stdout.strip()[-300:] or "the guest's kernel did not start"
    return True, ""


def main():
    args = parse_args()
    missing = [t for t in TOOLS if shutil.which(t) is None]
    if missing:
        print("skipped: missing " + ", ".join(missing) + " (scripts/test-real-drive.sh installs them)")
        return SKIP
    runner = os.path.abspath(args.runner)
    if not os.path.isfile(runner) or not os.access(runner, os.X_OK):
        print("real_drive: no runner binary at %s (build it, or name one with --runner)" % runner)
        return 2
    started = time.monotonic()
    work, temporary = work_directory(args.keep)
    try:
        return run_all(args, runner, work, started, temporary)
    finally:
        if temporary:
            subprocess.run(["rm", "-rf", "--one-file-system", work])


def run_all(args, runner, work, started, temporary):
    disc = disc_module.Disc(work)
    try:
        disc.build()
    except (RuntimeError, subprocess.CalledProcessError) as e:
        print("real_drive: %s" % e)
        return 2
    bad = scenarios.bad_sectors(disc)
    print("runner: %s" % runner)
    print("disc: %s, %d sectors; unreadable sectors:" % (disc_module.LABEL, os.path.getsize(disc.image) // 2048))
    for line in scenarios.describe_damage(disc):
        print("  " + line)

    try:
        kernel = guest.Kernel(guest.fetch(guest.kernel_package(), work))
        busybox = guest.fetch("busybox-static", work)
    except (guest.FetchError, subprocess.CalledProcessError) as e:
        print("skipped: the guest cannot be had: %s" % e)
        return SKIP
    accel = args.accel
    if accel == "auto":
        accel = "kvm" if guest.kvm_works() else "tcg"
    ok, said = can_start(kernel, accel, work)
    if not ok and args.accel == "auto" and accel == "kvm":
        print("KVM: %s; TCG instead" % said)
        accel = "tcg"
        ok, said = can_start(kernel, accel, work)
    if not ok:
        print("skipped: QEMU cannot start a virtual machine here: %s" % said)
        return SKIP
    print("guest: Debian kernel %s, QEMU with %s" % (kernel.release, accel.upper()))

    machines = [Machine(bus, work, disc.image, bad, args.errno, with_loop=(i == 0))
                for i, bus in enumerate(args.buses)]
    # A guard against a guest that hangs, far above a run's time.
    run_limit = 300 if accel == "kvm" else 1200
    vm_limit = run_limit * (len(scenarios.CASES) + 2)
    images = {}
    for m in machines:
        try:
            images[m.bus] = guest.build_initramfs(m.dir, kernel, busybox, runner, disc.image, m.plan(),
                                                  m.revisions, run_limit)
        except (guest.FetchError, OSError, subprocess.CalledProcessError) as e:
            print("real_drive: the initramfs cannot be made: %s" % e)
            return 2
    controls = mapfile_controls(disc, runner, work, bad)
    jobs = args.jobs or max(1, len(os.sched_getaffinity(0)) // 2)
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        list(pool.map(lambda m: m.run(kernel, images[m.bus], accel, vm_limit), machines))

    passed = failed = 0
    details = []
    rows = [(case, "map", files, None) for case in scenarios.CASES
            for key, files in controls.items() if key == case.key]
    for m in machines:
        cases, done = m.outcome()
        if not temporary:
            keep_case_files(m.dir, cases)
        for case, name in m.cases:
            rows.append((case, m.bus if case.per_bus else "loop", cases.get(name), (m, done)))
    for case, bus, files, machine in rows:
        if files is None:
            m, done = machine
            differences, runs = [m.problem or ("the guest sent nothing back" if done else
                                               "the guest ended before this case")], []
        else:
            differences, runs = case.judge(disc, files)
            if files.get("notes"):
                differences.append(files["notes"].strip())
        if differences:
            failed += 1
            print("FAIL  %s  %-5s %s: %s" % (case.key, bus, case.title, "; ".join(differences)))
            said = [line for run in runs for line in run.said()]
            if said:
                details.append(["%s %s:" % (case.key, bus)] + ["  " + s for s in said])
        else:
            passed += 1
            print("PASS  %s  %-5s %s" % (case.key, bus, case.title))
    if details:
        print("\nWhat the runner said in the failed cases:")
        for block in details:
            print("\n".join(block))
    print("\nmachines: " + ", ".join("%s %.1f s" % (m.bus, m.seconds) for m in machines) +
          "; whole run %.1f s (%s)" % (time.monotonic() - started, accel.upper()))
    if not temporary:
        print("work directory kept: %s (each case's report, output and kernel messages in "
              "vm-BUS/cases/)" % work)
    print("real drive: %d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
