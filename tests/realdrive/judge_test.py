#!/usr/bin/env python3
"""The real-drive cases' own parts, without a virtual machine: the judges
on reports of a right run and of each fault a runner can show, the decoding
of what the guest sends back, the image listing and the blkdebug rules."""
import base64
import io
import json
import os
import sys
import tarfile
import unittest

sys.dont_write_bytecode = True   # nothing written beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import disc as disc_module   # noqa: E402
import guest                 # noqa: E402
import scenarios             # noqa: E402


def fixture_disc():
    d = disc_module.Disc("/nonexistent")
    d.files = [("CONFIG.SYS", 5000)] + disc_module.BASE_FILES
    return d


DISC = fixture_disc()
FULL = DISC.counts()
NO_LEVELS = DISC.counts(without_inside="GAMES/LEVELS")


def run_files(tag="kormilan", status=100, log=(), host=(), counts=FULL, label="REALDRIVE", stderr="",
              gaps=(), entries=None):
    """A run's files as the guest sends them: a failure for each line of the
    log, one not-rescued failure for each path of gaps (a mapfile's), and
    the report's entries, given or (entries None) one for each path, holding
    that path's failures."""
    failures = []
    for line in log:
        path = line.split(" : ", 1)[1].split(" (DOS error")[0]
        failures.append({"kind": "read", "line": line, "dosPath": path, "hostPath": None, "dosError": None})
    for path in gaps:
        failures.append({"kind": "not-rescued", "line": "Not rescued : " + path, "dosPath": path, "hostPath": None,
                         "dosError": None})
    if entries is None:
        paths = []
        for f in failures:
            if f["dosPath"] not in paths:
                paths.append(f["dosPath"])
        entries = [{"dosPath": p, "failed": True,
                    "failures": [k for k, f in enumerate(failures) if f["dosPath"] == p], "notTested": []}
                   for p in paths]
    report = {"label": label, "counts": dict(counts), "failures": failures, "entries": entries,
              "hostErrors": [{"operation": "list", "dosPath": p, "hostPath": "/mnt/x", "error": "Input/output error"}
                             for p in host],
              "status": "", "exitCode": status}
    return {tag + ".status": "%d\n" % status, tag + ".json": json.dumps(report), tag + ".err": stderr,
            tag + ".out": ""}


def with_step(files, tag, status, out=""):
    files = dict(files)
    files[tag + ".status"] = "%d\n" % status
    files[tag + ".out"] = out
    return files


NAMED_ONCE = ["Read error : D:\\GAMES\\SETUP.EXE", "Read error : D:\\GAMES\\DATA.PAK",
              "Read error : D:\\MEDIA\\INTRO.AVI", "Read error : D:\\GAMES\\LEVELS\\LEVEL1.MAP",
              "Read error : D:\\README.TXT"]

# (what, judge, the case's files, what a difference must say; None: passes)
CASES = [
    ("files: each named once", scenarios.judge_files, run_files(log=NAMED_ONCE), None),
    ("files: a short read taken for a whole one", scenarios.judge_files,
     run_files(log=NAMED_ONCE[:2]), "not named: MEDIA/INTRO.AVI"),
    ("files: named twice", scenarios.judge_files,
     run_files(log=NAMED_ONCE + NAMED_ONCE[:1], entries=[]), "named more than once: GAMES/SETUP.EXE"),
    ("files: a read error and the mapfile's gap of each file, one entry each", scenarios.judge_files,
     run_files(log=NAMED_ONCE, gaps=[line.split(" : ")[1] for line in NAMED_ONCE]), None),
    ("files: a file's two findings in two entries", scenarios.judge_files,
     run_files(log=NAMED_ONCE, gaps=["D:\\README.TXT"],
               entries=[{"dosPath": "D:\\README.TXT", "failed": True, "failures": [4]},
                        {"dosPath": "D:\\README.TXT", "failed": True, "failures": [5]}]),
     "named more than once: README.TXT"),
    ("files: status 0 with every file named", scenarios.judge_files,
     run_files(status=0, log=NAMED_ONCE), "exit status 0 (want 100)"),
    ("files: the runner never ran", scenarios.judge_files, {}, "kormilan did not run"),
    ("files: a report that is no JSON", scenarios.judge_files,
     {"kormilan.status": "100\n", "kormilan.json": "{"}, "not JSON"),
    ("config: CONFIG.SYS alone", scenarios.judge_config,
     run_files(log=["Read error : D:\\CONFIG.SYS"]), None),
    ("config: its page partner named too", scenarios.judge_config,
     run_files(log=["Read error : D:\\CONFIG.SYS", "Read error : D:\\FIRST.DAT"]),
     "named though readable: FIRST.DAT"),
    ("levels: LEVELS alone, the rest counted", scenarios.judge_levels,
     run_files(log=["Directory read error : D:\\GAMES\\LEVELS\\"], counts=NO_LEVELS), None),
    ("levels: MEDIA lost with it", scenarios.judge_levels,
     run_files(log=["Directory read error : D:\\GAMES\\LEVELS\\", "Directory read error : D:\\MEDIA\\"],
               counts=dict(NO_LEVELS, files=NO_LEVELS["files"] - 3)),
     "named though readable: MEDIA"),
    ("levels: the root named", scenarios.judge_levels,
     run_files(log=["Directory read error : D:\\GAMES\\LEVELS\\", "Directory read error : D:\\ (DOS error 152)"],
               counts=NO_LEVELS), "named though readable: (the root)"),
    # A kernel mount gives no type: LEVELS, whose stat fails, is a file of
    # 1 byte whose open fails.
    ("mounted: LEVELS a file that does not open", scenarios.judge_mounted,
     with_step(run_files(log=["Open error : D:\\GAMES\\LEVELS"],
                         counts=dict(NO_LEVELS, directories=NO_LEVELS["directories"] - 1,
                                     files=NO_LEVELS["files"] + 1, bytes=NO_LEVELS["bytes"] + 1)),
               "mount", 0), None),
    ("mounted: LEVELS logged and counted", scenarios.judge_mounted,
     with_step(run_files(log=["Directory read error : D:\\GAMES\\LEVELS\\"], counts=NO_LEVELS), "mount", 0), None),
    ("mounted: the whole of GAMES lost", scenarios.judge_mounted,
     with_step(run_files(log=["Directory read error : D:\\GAMES\\"], host=["D:\\GAMES\\"],
                         counts={"directories": 3, "files": 7, "bytes": 386620}), "mount", 0),
     "not named: GAMES/LEVELS"),
    ("mounted: two directories missing from the counts", scenarios.judge_mounted,
     with_step(run_files(host=["D:\\GAMES\\LEVELS\\"],
                         counts=dict(NO_LEVELS, directories=NO_LEVELS["directories"] - 2)), "mount", 0),
     "directories"),
    ("mounted: the mount failed", scenarios.judge_mounted,
     with_step({}, "mount", 32, "mount: mounting /dev/sr2 on /mnt failed: No medium found"), "mount failed"),
    ("no disc: said on stderr", scenarios.judge_no_disc,
     run_files(status=1, counts={}, label=None, stderr="kormilan: /dev/sr3: no disc in the drive\n"), None),
    ("no disc: a root that cannot be read", scenarios.judge_no_disc,
     run_files(log=["Directory read error : D:\\ (DOS error 152)"], counts={"directories": 1, "files": 0, "bytes": 0}),
     "says there is no disc"),
    ("no disc: status 0", scenarios.judge_no_disc,
     run_files(status=0, counts={}, stderr="no disc\n"), "exit status 0"),
]


def loop_files(loop, image):
    files = with_step({}, "losetup", 0)
    files.update(loop)
    files.update(image)
    return files


CASES += [
    ("loop: the image's counts", scenarios.judge_loop,
     loop_files(run_files("loop", status=0), run_files("image", status=0)), None),
    ("loop: read as a drive without a disc", scenarios.judge_loop,
     loop_files(run_files("loop", log=["Directory read error : D:\\ (DOS error 152)"], label=None,
                          counts={"directories": 1, "files": 0, "bytes": 0}),
                run_files("image", status=0)), "loop device: files 0, the image file 14"),
    ("loop: another label", scenarios.judge_loop,
     loop_files(run_files("loop", status=0, label="OTHER"), run_files("image", status=0)), "label"),
    ("loop: losetup failed", scenarios.judge_loop, with_step({}, "losetup", 1, "losetup: no such device"),
     "losetup failed"),
]


class Judges(unittest.TestCase):
    def test_table(self):
        for what, judge, files, want in CASES:
            with self.subTest(what):
                differences, _ = judge(DISC, files)
                if want is None:
                    self.assertEqual([], differences)
                else:
                    self.assertTrue(any(want in d for d in differences), differences)


def tar_of(members):
    buf = io.BytesIO()
    with tarfile.open(fileobj=buf, mode="w") as tar:
        for name, data, kind in members:
            info = tarfile.TarInfo(name)
            if kind == "link":
                info.type, info.linkname = tarfile.SYMTYPE, "/etc/passwd"
            else:
                info.size = len(data)
            tar.addfile(info, io.BytesIO(data) if kind != "link" else None)
    return base64.b64encode(buf.getvalue()).decode()


class Results(unittest.TestCase):
    def test_only_the_case_directorys_own_files(self):
        text = tar_of([("./kormilan.status", b"100\n", "file"), ("./../escape", b"x", "file"),
                       ("./sub/inner", b"y", "file"), ("./link", b"", "link")])
        lines = "=== case a-ide\r\n" + "\r\n".join(text[i:i + 76] for i in range(0, len(text), 76)) + \
                "\r\n=== end a-ide\r\n=== done\r\n"
        cases, done = guest.decode_results(lines)
        self.assertTrue(done)
        self.assertEqual({"a-ide": {"kormilan.status": "100\n"}}, cases)

    def test_damaged_or_cut_short(self):
        # A case whose text lost a character, and one the guest never ended.
        text = tar_of([("./kormilan.status", b"0\n", "file")])
        cases, done = guest.decode_results("=== case b-scsi\n" + text[:-3] + "\n=== end b-scsi\n"
                                           "=== case c-scsi\n" + text)
        self.assertFalse(done)
        self.assertIn("damaged", cases["b-scsi"]["notes"])
        self.assertNotIn("c-scsi", cases)


LISTING = """
Directory listing of /
d---------   0    0    0            2048 Dec 25 2025 [     20 02]  .
d---------   0    0    0            2048 Dec 25 2025 [     20 02]  ..
----------   0    0    0            5000 Dec 25 2025 [     38 00]  CONFIG.SYS;1
d---------   0    0    0            2048 Dec 25 2025 [     21 02]  GAMES
----------   0    0    0               0 Dec 25 2025 [    873 00]  EMPTY.;1

Directory listing of /GAMES/
d---------   0    0    0            2048 Dec 25 2025 [     21 02]  .
d---------   0    0    0            2048 Dec 25 2025 [     20 02]  ..
d---------   0    0    0            4096 Dec 25 2025 [     24 02]  LEVELS
"""


class Image(unittest.TestCase):
    def test_listing(self):
        e = disc_module.parse_isoinfo_listing(LISTING)
        self.assertEqual(["CONFIG.SYS", "EMPTY", "GAMES", "GAMES/LEVELS"], sorted(e))
        self.assertEqual((38, 3, False), (e["CONFIG.SYS"].lba, e["CONFIG.SYS"].sectors, e["CONFIG.SYS"].is_dir))
        self.assertEqual((24, 2, True), (e["GAMES/LEVELS"].lba, e["GAMES/LEVELS"].sectors, e["GAMES/LEVELS"].is_dir))
        self.assertEqual(1, e["EMPTY"].sectors)

    def test_rules_cover_each_sector_in_512_byte_units(self):
        rules = disc_module.bad_sector_rules([25, 3, 25], 61)
        sectors = [int(line.split('"')[1]) for line in rules.splitlines() if line.startswith("sector")]
        self.assertEqual([12, 13, 14, 15, 100, 101, 102, 103], sectors)
        self.assertEqual(8, rules.count('errno = "61"'))


if __name__ == "__main__":
    unittest.main()
