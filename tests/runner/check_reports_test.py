#!/usr/bin/env python3
"""The schemas' test judges: a report and a summary the runner wrote pass,
and each fault a reader would trip on fails them (a member missing, one
misspelt, one of the wrong type, one more than the schema names, a kind or
a phase no table holds, a later version, no JSON at all), and so does a
directory with nothing kept in it.

check_reports_test.py KORMILAN: runs the runner in a directory of its own
for the report and the summary, then check_reports.py (beside this file,
imported) on copies of them made wrong one way at a time.
"""
import copy
import io
import json
import os
import subprocess
import sys
import tempfile
from contextlib import redirect_stdout

HERE = os.path.dirname(os.path.abspath(__file__))
DOCS = os.path.join(HERE, "..", "..", "docs")
sys.path.insert(0, HERE)
import check_reports  # noqa: E402  (beside this file)


def judged(kept):
    """check_reports' status and what it printed, on the directory kept."""
    out = io.StringIO()
    with redirect_stdout(out):
        status = check_reports.main(["check_reports.py", kept, DOCS])
    return status, out.getvalue()


def made(kormilan, work):
    """A report of a run with a failure, and the summary of it."""
    tree = os.path.join(work, "tree")
    os.makedirs(os.path.join(tree, "SUB"))
    for name in ("A.TXT", "SUB/B.TXT"):
        with open(os.path.join(tree, name), "w") as f:
            f.write("some bytes\n")
    report, summary = os.path.join(work, "r.json"), os.path.join(work, "s.json")
    run = subprocess.run([kormilan, "--quiet", tree, "--report", report, "--fail", "read:D:\\A.TXT"],
                         cwd=work, capture_output=True, text=True)
    assert run.returncode == 100, run
    run = subprocess.run([kormilan, "--quiet", "--summary", report, "--report", summary],
                         cwd=work, capture_output=True, text=True)
    assert run.returncode == 100, run
    with open(report) as f, open(summary) as g:
        return json.load(f), json.load(g)


def main():
    kormilan = sys.argv[1]
    failed = []
    with tempfile.TemporaryDirectory(prefix="kormilan-schemas-") as work:
        report, summary = made(kormilan, work)
        assert report["failures"] and report["failures"][0]["kind"] == "read", report

        def verdict(documents):
            """check_reports' status on a directory of these documents (file name: text or object)."""
            kept = tempfile.mkdtemp(dir=work)
            for file, document in documents.items():
                with open(os.path.join(kept, file), "w") as f:
                    f.write(document if isinstance(document, str) else json.dumps(document))
            status, said = judged(kept)
            return status, said

        status, said = verdict({"run-1-report.json": report, "run-1-summary.json": summary})
        if status != 0:
            failed.append("a report and a summary the runner wrote do not pass:\n" + said)

        def wrong(what, kind, change):
            document = copy.deepcopy(report if kind == "report" else summary)
            change(document)
            status, said = verdict({"run-1-%s.json" % kind: document})
            if status == 0:
                failed.append("a %s with %s passes:\n%s" % (kind, what, said))

        wrong("no exitCode", "report", lambda d: d.pop("exitCode"))
        wrong("no schemaVersion", "report", lambda d: d.pop("schemaVersion"))
        wrong("schemaVersion 2", "report", lambda d: d.update(schemaVersion=2))
        wrong("failures misspelt", "report", lambda d: d.update(failure=d.pop("failures")))
        wrong("a member the schema does not name", "report", lambda d: d.update(note="more"))
        wrong("the level as text", "report", lambda d: d.update(level="1"))
        wrong("a count below zero", "report", lambda d: d["entryCounts"].update(failed=-1))
        wrong("a failure of no kind the table holds", "report", lambda d: d["failures"][0].update(kind="red"))
        wrong("a failure of an untested entry's kind", "report", lambda d: d["failures"][0].update(kind="oversized"))
        wrong("a failure in no phase", "report", lambda d: d["failures"][0].update(phase=""))
        wrong("a failure's member missing", "report", lambda d: d["failures"][0].pop("line"))
        wrong("an entry of no kind", "report", lambda d: d["entries"][0].update(kinds=[]))
        wrong("the disc's tree as text", "report", lambda d: d["disc"].update(tree="true"))
        wrong("no discs", "summary", lambda d: d.pop("discs"))
        wrong("a disc's exit code as text", "summary", lambda d: d["discs"][0].update(exitCode="100"))
        wrong("a member the schema does not name", "summary", lambda d: d["discs"][0].update(drive="D:"))

        status, said = verdict({"run-1-report.json": json.dumps(report)[:200]})
        if status == 0:
            failed.append("a report cut short passes:\n" + said)
        status, said = verdict({"run-1.json": report})
        if status == 0:
            failed.append("a file neither a report nor a summary by its name passes:\n" + said)
        status, said = verdict({})
        if status == 0:
            failed.append("a directory with nothing kept passes:\n" + said)
        status, said = judged(os.path.join(work, "never-made"))
        if status == 0:
            failed.append("a directory never made passes:\n" + said)
    for f in failed:
        print(f)
    print("%d of the schemas' verdicts wrong" % len(failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
