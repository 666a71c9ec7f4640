#!/usr/bin/env python3
"""Runs KORMILAN.COM once in headless DOSBox and collects what it left.

Discs are built as ISO 9660 images from disc manifests (the in-memory
discs' format: L label, D dir, F file SIZE, T file TEXT; see
tests/disc_manifest.h) and mounted as DOSBox's CD-ROM drives D:,
E:, ... in the order given. The program
and the test tools lie in a host directory mounted as C: (or another letter);
after the run the result directory holds:

  SCREEN.BIN   80 x 25 cells of character and attribute, then the cursor's
               column and row (0-based), then the 16 palette registers and
               the border, as the screen was when the program had ended
  RC.TXT       the program's exit code in decimal
  VECTORS.BIN  the interrupt vectors 1Bh, 23h and 24h before the program
               (12 bytes) and after it (12 more)
  TICKS.TXT    with --time: the BIOS ticks from just before the program's
               start to just after its end
  the log file, when the program wrote one, and dosbox.conf, RUN.BAT

Used by the DOSBox tests (tests/dosbox), the demo and the benchmark.
"""
import argparse
import os
import shutil
import subprocess
import sys


def pattern_bytes(size):
    """The content of a manifest file without a given text: byte at offset
    o is (o * 7) ^ (o >> 9) ^ (o >> 17), cut to 8 bits."""
    return bytes(((o * 7) ^ (o >> 9) ^ (o >> 17)) & 0xFF for o in range(size))


def build_tree(manifest_path, tree):
    """Makes the host directory tree a manifest describes. Returns the
    volume label (or None) and the host paths of hidden entries."""
    label = None
    hidden = []
    if os.path.exists(tree):
        shutil.rmtree(tree)
    os.makedirs(tree)
    cache = {}
    with open(manifest_path, encoding="latin-1") as f:
        for raw in f:
            line = raw.rstrip("\r\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            kind, _, rest = line.strip().partition(" ")
            rest = rest.strip()
            if kind == "L":
                label = rest
                continue
            if kind == "T":
                path, _, text = rest.partition(" ")
                attrs = ""
            else:
                words = rest.split()
                path = words[0]
                attrs = ""
                if kind == "D" and len(words) > 1:
                    attrs = words[1]
                if kind == "F" and len(words) > 2:
                    attrs = words[2]
            host = os.path.join(tree, *path.replace("\\", "/").upper().split("/"))
            if kind == "D":
                os.makedirs(host, exist_ok=True)
            else:
                os.makedirs(os.path.dirname(host), exist_ok=True)
                with open(host, "wb") as out:
                    if kind == "T":
                        out.write(text.encode("latin-1"))
                    else:
                        size = int(words[1])
                        if size not in cache:
                            cache[size] = pattern_bytes(size)
                        out.write(cache[size])
            if "h" in attrs.lower():
                hidden.append(host)
    return label, hidden


def build_iso(manifest_path, work, name):
    tree = os.path.join(work, name + ".tree")
    label, hidden = build_tree(manifest_path, tree)
    iso = os.path.join(work, name + ".iso")
    cmd = ["genisoimage", "-quiet", "-D", "-o", iso]   # -D: trees deeper than ISO 9660 allows
    if label:
        cmd += ["-V", label]
    for h in hidden:
        cmd += ["-hidden", os.path.relpath(h, tree)]
    cmd.append(tree)
    subprocess.run(cmd, check=True)
    return iso, tree


# Code page 437 glyphs of the control codes 01h..1Fh and 7Fh, which Python's
# codec keeps as controls.
CP437_LOW = (" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼")


def cp437(ch):
    if ch < 32:
        return CP437_LOW[ch]
    if ch == 0x7F:
        return "⌂"
    return bytes([ch]).decode("cp437")


def ega_rgb(value):
    """The colour of a 6-bit EGA palette value: bits 0..2 blue, green, red
    at two thirds, bits 3..5 at one third."""
    def level(hi, lo):
        return 0xAA * ((value >> hi) & 1) + 0x55 * ((value >> lo) & 1)
    return level(2, 5), level(1, 4), level(0, 3)


def render_screen(dump):
    """The dump as terminal text in its colours (24-bit ANSI escapes)."""
    palette = dump[4002:4018] if len(dump) >= 4018 else bytes(range(8)) + bytes(range(56, 64))
    lines = []
    for row in range(25):
        out = []
        last = None
        for col in range(80):
            ch, attr = dump[(row * 80 + col) * 2], dump[(row * 80 + col) * 2 + 1]
            if attr != last:
                fg = ega_rgb(palette[attr & 15])
                bg = ega_rgb(palette[(attr >> 4) & 7])
                out.append("\x1b[38;2;%d;%d;%dm\x1b[48;2;%d;%d;%dm" % (fg + bg))
                last = attr
            out.append(cp437(ch))
        out.append("\x1b[0m")
        lines.append("".join(out))
    return "\n".join(lines)


def screen_rows(dump):
    """The screen's characters, one text per row (for checks)."""
    return ["".join(cp437(dump[(r * 80 + c) * 2]) for c in range(80)) for r in range(25)]


def host_arg(path):
    """A host path as DOSBox's mount commands take it: in double quotes, so
    that blanks in it do not split it."""
    if '"' in path:
        sys.exit("dosbox-run: a host path with a double quote cannot be mounted: %s" % path)
    return '"%s"' % path


def exit_ladder(result_drive):
    """A descending errorlevel ladder that writes the exit code to RC.TXT:
    DOSBox itself always ends with status 0."""
    lines = []
    for n in range(255, 0, -1):
        lines.append("if errorlevel %d goto e%d" % (n, n))
    lines.append("echo 0>%s\\RC.TXT" % result_drive)
    lines.append("goto done")
    for n in range(255, 0, -1):
        lines.append(":e%d" % n)
        lines.append("echo %d>%s\\RC.TXT" % (n, result_drive))
        lines.append("goto done")
    lines.append(":done")
    return lines


# Emulated speeds for the tests. At a fixed speed DOSBox's clock counts the
# emulated instructions, not the host's time: a run's ticks, and so all the
# program does by them, are the same from run to run whatever the host's
# load ("max" follows the host, and a tick boundary falls anywhere).
# FAST_CYCLES is more than a host reaches, so that DOSBox never waits for its
# clock; the read-speed test's reads (DOSBox's CD-ROM drive takes no
# emulated time for them) then end within a tick and it shows "Not tested".
# MEASURED_CYCLES is slow enough that one file's 512,000 bytes of the
# read-speed test take about four ticks, so that a rate shows.
FAST_CYCLES = "fixed 1000000"
MEASURED_CYCLES = "fixed 500"


def dosbox_conf(cycles, mounts, drive):
    """DOSBox's configuration: an S3 card, no sound, the mounts, then the
    batch file RUN.BAT of the given drive."""
    return """[sdl]
output=surface
usescancodes=false
[dosbox]
machine=svga_s3
memsize=16
[render]
frameskip=0
[cpu]
core=normal
cputype=auto
cycles={cycles}
[mixer]
nosound=true
[speaker]
pcspeaker=false
[serial]
serial1=disabled
serial2=disabled
[autoexec]
@echo off
{mounts}
{drive}:
{drive}:\\RUN.BAT
""".format(cycles=cycles, mounts="\n".join(mounts), drive=drive.lower())


def dosbox_env(work, window=False):
    """The environment DOSBox runs in: without a window unless asked."""
    env = dict(os.environ)
    if not window:
        env["SDL_VIDEODRIVER"] = "dummy"
        env["SDL_AUDIODRIVER"] = "dummy"
    env["HOME"] = work   # DOSBox writes its own default configuration there
    return env


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--dos-dir", required=True, help="where KORMILAN.COM and the tools are built")
    ap.add_argument("--work", required=True, help="result directory (emptied first)")
    ap.add_argument("--cd", action="append", default=[], help="a disc manifest, one per CD-ROM drive")
    ap.add_argument("--cd-tree", action="append", default=[],
                    help="LABEL=DIR: a host directory as a further disc, after the manifests'")
    ap.add_argument("--cd-image", action="append", default=[],
                    help="an ISO 9660 image file as a further disc, after the trees'")
    ap.add_argument("--hard", action="append", default=[],
                    help="LETTER=MANIFEST: a disc manifest mounted as a hard disk")
    ap.add_argument("--program-drive", default="C", help="drive of the program's directory")
    ap.add_argument("--program-dir", default="", help="sub-directory of it for KORMILAN.COM, e.g. TOOLS")
    ap.add_argument("--from-cd", action="store_true",
                    help="put KORMILAN.COM on the first disc and start it from there")
    ap.add_argument("--start-dir", default="", help="DOS directory to start in (default: the program's)")
    ap.add_argument("--esc", action="store_true", help="put Esc into the keyboard buffer first")
    ap.add_argument("--key-before-esc", default="",
                    help="with --esc: this character waits in the buffer before the Esc")
    ap.add_argument("--leave-kib", type=int,
                    help="leave only about this much conventional memory free for the program")
    ap.add_argument("--break-after", type=int,
                    help="press Ctrl-Break at the program's N-th BIOS character write")
    ap.add_argument("--program", default="KORMILAN.COM", help="the DOS program to run")
    ap.add_argument("--cycles", default="max", help="DOSBox cycles setting, e.g. 'fixed 30000'")
    ap.add_argument("--timeout", type=int, default=60,
                    help="seconds before DOSBox is stopped as hung")
    ap.add_argument("--time", action="store_true", help="count the BIOS ticks the program takes")
    ap.add_argument("--window", action="store_true", help="show DOSBox's window and wait for a key at the end")
    ap.add_argument("--show", action="store_true",
                    help="print the final screen in colour, the exit code and the log")
    ap.add_argument("tail", nargs=argparse.REMAINDER, help="-- then the program's command tail")
    args = ap.parse_args()

    tail = args.tail[1:] if args.tail[:1] == ["--"] else args.tail
    work = os.path.abspath(args.work)
    if os.path.exists(work):
        shutil.rmtree(work)
    os.makedirs(work)
    progroot = os.path.join(work, "program")
    progdir = os.path.join(progroot, args.program_dir) if args.program_dir else progroot
    os.makedirs(progdir)
    tools = os.path.join(progroot, "TOOLS$")
    os.makedirs(tools)
    for tool in ("SCRDUMP.COM", "ESCKEY.COM", "TICKS.COM", "VECTORS.COM", "EATMEM.COM", "BREAKAT.COM"):
        shutil.copy(os.path.join(args.dos_dir, tool), tools)

    pd = args.program_drive.upper()
    mounts = ["mount %s %s" % (pd.lower(), host_arg(progroot))]
    for hard in args.hard:
        letter, _, manifest = hard.partition("=")
        tree = os.path.join(work, "hard" + letter.upper())
        build_tree(manifest, tree)
        mounts.append("mount %s %s" % (letter.lower(), host_arg(tree)))

    cd_letters = []
    for i, manifest in enumerate(args.cd):
        iso_name = "cd%d" % (i + 1)
        tree = os.path.join(work, iso_name + ".tree")
        if args.from_cd and i == 0:
            label, hidden = build_tree(manifest, tree)
            shutil.copy(os.path.join(args.dos_dir, args.program), os.path.join(tree, args.program))
            iso = os.path.join(work, iso_name + ".iso")
            cmd = ["genisoimage", "-quiet", "-D", "-o", iso] + (["-V", label] if label else [])
            for h in hidden:
                cmd += ["-hidden", os.path.relpath(h, tree)]
            subprocess.run(cmd + [tree], check=True)
        else:
            iso, _ = build_iso(manifest, work, iso_name)
        letter = chr(ord("D") + i)
        cd_letters.append(letter)
        mounts.append("imgmount %s %s -t iso" % (letter.lower(), host_arg(iso)))

    for cd_tree in args.cd_tree:
        label, _, tree = cd_tree.rpartition("=")
        iso = os.path.join(work, "cd%d.iso" % (len(cd_letters) + 1))
        subprocess.run(["genisoimage", "-quiet", "-D", "-o", iso] + (["-V", label] if label else []) +
                       [os.path.abspath(tree)], check=True)
        letter = chr(ord("D") + len(cd_letters))
        cd_letters.append(letter)
        mounts.append("imgmount %s %s -t iso" % (letter.lower(), host_arg(iso)))

    for image in args.cd_image:
        letter = chr(ord("D") + len(cd_letters))
        cd_letters.append(letter)
        mounts.append("imgmount %s %s -t iso" % (letter.lower(), host_arg(os.path.abspath(image))))

    if args.from_cd:
        if not cd_letters:
            sys.exit("--from-cd needs a --cd disc")
        program = "%s:\\%s" % (cd_letters[0], args.program)
    else:
        shutil.copy(os.path.join(args.dos_dir, args.program), progdir)
        program = "%s:\\%s%s" % (pd, args.program_dir + "\\" if args.program_dir else "", args.program)
    start = args.start_dir or "%s:\\%s" % (pd, args.program_dir)

    # Everything after the mounts runs from a batch file on the program drive.
    result = pd + ":\\"
    bat = ["@echo off", "%s:" % start[0], "cd %s" % start]
    if args.esc:
        bat.append(("%s:\\TOOLS$\\ESCKEY.COM %s" % (pd, args.key_before_esc)).rstrip())
    if args.leave_kib is not None:
        bat.append("%s:\\TOOLS$\\EATMEM.COM %d" % (pd, args.leave_kib))
    bat.append("%s:\\TOOLS$\\VECTORS.COM %sV0.BIN" % (pd, result))
    if args.break_after is not None:
        bat.append("%s:\\TOOLS$\\BREAKAT.COM %d" % (pd, args.break_after))
    if args.time:
        bat.append("%s:\\TOOLS$\\TICKS.COM %sT0.BIN" % (pd, result))
    bat.append(("%s %s" % (program, " ".join(tail))).rstrip())
    if args.time:
        bat.append("%s:\\TOOLS$\\TICKS.COM %sT1.BIN" % (pd, result))
    bat += exit_ladder(pd + ":")
    bat.append("%s:\\TOOLS$\\SCRDUMP.COM %sSCREEN.BIN" % (pd, result))
    bat.append("%s:\\TOOLS$\\VECTORS.COM %sV1.BIN" % (pd, result))
    if args.window:
        bat.append("pause >nul")
    bat.append("exit")
    with open(os.path.join(progroot, "RUN.BAT"), "w", newline="\r\n") as f:
        f.write("\n".join(bat) + "\n")

    conf = dosbox_conf(args.cycles, mounts, pd)
    conf_path = os.path.join(work, "dosbox.conf")
    with open(conf_path, "w") as f:
        f.write(conf)

    env = dosbox_env(work, args.window)
    with open(os.path.join(work, "dosbox.out"), "w") as out:
        proc = subprocess.run(["timeout", str(args.timeout), "dosbox", "-conf", conf_path, "-exit"],
                              stdout=out, stderr=subprocess.STDOUT, env=env, cwd=work)
    if proc.returncode == 124:
        sys.exit("DOSBox did not finish within %d s: a hang (a program waiting for a key?)" % args.timeout)

    # Bring the results to the top of the result directory, names as DOS made them.
    found = False
    for name in os.listdir(progroot):
        full = os.path.join(progroot, name)
        if os.path.isfile(full) and name.upper() in ("SCREEN.BIN", "RC.TXT"):
            shutil.copy(full, os.path.join(work, name.upper()))
            found = found or name.upper() == "SCREEN.BIN"
    if not found:
        sys.exit("DOSBox left no screen dump; see %s/dosbox.out" % work)
    with open(os.path.join(work, "VECTORS.BIN"), "wb") as out:
        for name in ("V0.BIN", "V1.BIN"):
            with open(os.path.join(progroot, name), "rb") as f:
                out.write(f.read())
    if args.time:
        t = []
        for name in ("T0.BIN", "T1.BIN"):
            with open(os.path.join(progroot, name), "rb") as f:
                t.append(int.from_bytes(f.read(4), "little"))
        ticks = (t[1] - t[0]) % 0x1800B0   # a day has 1800B0h ticks
        with open(os.path.join(work, "TICKS.TXT"), "w") as f:
            f.write("%d\n" % ticks)
    if args.show:
        with open(os.path.join(work, "SCREEN.BIN"), "rb") as f:
            print(render_screen(f.read()))
        with open(os.path.join(work, "RC.TXT")) as f:
            print("exit code:", f.read().strip())
        logs = [os.path.join(d, n) for d in (progroot, progdir) for n in os.listdir(d)
                if n.upper() == "KORMILAN.LOG"]
        for log in sorted(set(logs)):
            print("--- %s ---" % os.path.relpath(log, progroot))
            with open(log, "rb") as f:
                sys.stdout.write(f.read().decode("cp437"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
