#!/usr/bin/env python3
"""Judges every JSON report and summary the tests kept by its schema.

check_reports.py KEPT DOCS: each NAME-report.json of the directory KEPT
against DOCS/report.schema.json, each NAME-summary.json against
DOCS/summary.schema.json (JSON Schema, draft 2020-12). Prints what does not
fit, where, and exits 1 when anything does not, when KEPT holds a file of
neither name, or when it holds nothing at all (the tests kept no report:
their harness is broken, or no test that writes one ran); exits 0 when all
fit.
"""
import json
import os
import sys

try:
    import jsonschema
except ImportError:
    # Debian's python3-jsonschema is the system Python's.
    system = "/usr/bin/python3"
    if os.path.realpath(sys.executable) != os.path.realpath(system) and os.path.exists(system):
        os.execv(system, [system] + sys.argv)
    print("no jsonschema for %s: install python3-jsonschema (scripts/install-deps.sh)" % sys.executable)
    sys.exit(1)

KINDS = ("report", "summary")
# Of a document that does not fit, this many of its faults are told.
MOST_TOLD = 5


def kind_of(name):
    for kind in KINDS:
        if name.endswith("-%s.json" % kind):
            return kind
    return None


def faults(validator, path):
    """What does not fit in the document at path, as lines; none when all fits."""
    try:
        with open(path, "rb") as f:
            document = json.loads(f.read().decode("utf-8"))
    except (ValueError, UnicodeDecodeError) as e:
        return ["no JSON: %s" % e]
    found = sorted(validator.iter_errors(document), key=lambda e: [str(p) for p in e.absolute_path])
    told = ["%s at /%s" % (e.message[:300], "/".join(str(p) for p in e.absolute_path)) for e in found[:MOST_TOLD]]
    if len(found) > MOST_TOLD:
        told.append("and %d more" % (len(found) - MOST_TOLD))
    return told


def main(argv):
    if len(argv) != 3:
        print("usage: check_reports.py KEPT DOCS")
        return 2
    kept, docs = argv[1], argv[2]
    validators = {}
    for kind in KINDS:
        with open(os.path.join(docs, "%s.schema.json" % kind)) as f:
            schema = json.load(f)
        jsonschema.Draft202012Validator.check_schema(schema)
        validators[kind] = jsonschema.Draft202012Validator(schema)
    names = sorted(os.listdir(kept)) if os.path.isdir(kept) else []
    if not names:
        print("no report or summary kept in %s: nothing to judge" % kept)
        return 1
    judged = {kind: 0 for kind in KINDS}
    unfit = 0
    for name in names:
        kind = kind_of(name)
        if kind is None:
            print("%s: neither a report nor a summary by its name" % name)
            unfit += 1
            continue
        judged[kind] += 1
        told = faults(validators[kind], os.path.join(kept, name))
        if told:
            unfit += 1
            print("%s does not fit %s.schema.json:" % (name, kind))
            for line in told:
                print("  " + line)
    print("%d reports and %d summaries judged, %d not fitting" % (judged["report"], judged["summary"], unfit))
    return 1 if unfit else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
