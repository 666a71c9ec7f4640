#!/usr/bin/env python3
"""The runner's names of a disc's files against pycdlib's, on many images.

Usage: scripts/names-against-pycdlib.py RUNNER [JOBS]

Makes small trees (as pycdlib's own tests make theirs: no file, one file,
one directory, files in directories, long Rock Ridge names, deep trees, hard
links, symbolic links, empty files, names with semicolons and characters of
three and four bytes) into images with genisoimage and xorriso under the
options those tests and users give, runs RUNNER at level 2 with --write-sums
on each image and on a cue sheet over it, and compares what it wrote with
what pycdlib reads: each file by its Rock Ridge name, else its Joliet name,
else its ISO 9660 one, with the SHA-256 of its extent's bytes
(tests/pycdlib_names.py reads the names). Prints the images made, those
pycdlib could not read, and the images whose names differ, by form; with a
line of each such image's first difference. Exits 1 when the names of any
image, in either form, are wrong, else 0. Everything happens in a temporary
directory of its own.
"""
import concurrent.futures
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
HELPER = os.path.join(HERE, '..', 'tests', 'pycdlib_names.py')
PYTHON = '/usr/bin/python3' if os.path.exists('/usr/bin/python3') else sys.executable


def deep(n, leaf='foo'):
    return '/'.join('dir%d' % i for i in range(1, n + 1)) + '/' + leaf


# A tree: (path, size) for files, (path, None) for directories, (path,
# '=target') for hard links and (path, '->target') for symbolic links.
TREES = {
    'nofiles': [],
    'onefile': [('foo', 4)],
    'onedir': [('dir1', None)],
    'twofiles': [('foo', 4), ('bar', 4)],
    'twodirs': [('aa', None), ('bb', None)],
    'onefileonedir': [('foo', 4), ('dir1', None)],
    'onefile_onedirwithfile': [('foo', 4), ('dir1/bar', 4)],
    'tendirs': [('dir%d' % i, None) for i in range(1, 11)],
    'manydirs': [('dir%d' % i, None) for i in range(1, 296)],
    'twoextentfile': [('bigfile', 2049)],
    'twoleveldeepfile': [('dir1/subdir1/foo', 4)],
    'alternating': [('bb', 3), ('cc/sub2', 5), ('aa/sub1', 5), ('dd', 3)],
    'verylongname': [('a' * 255, 3)],
    'manylongname': [(c * 255, 3) for c in 'abcdefgh'],
    'longdirs': [('d' * 200 + '/' + 'e' * 240, 6), ('f' * 150 + '/g', 2)],
    'deep8': [(deep(8), 4)],
    'deep9': [(deep(9), 4), (deep(8, 'bar'), 4)],
    'deep12': [(deep(12), 4), (deep(10, 'x'), 1), ('a/b/c/d/e/f/g/h/i/j/k', 3)],
    'symlink': [('foo', 4), ('sym', '->foo'), ('dir1/foo', 4), ('dir1/up', '->../foo'), ('broken', '->nowhere')],
    'hardlink': [('foo', 4), ('dir1/foo', '=foo'), ('foo2', '=foo'), ('bar', 3)],
    'empties': [('.disk/base_installable', 0), ('data/one', 0), ('data/two', 0), ('data/three', 10),
                ('emptydir', None)],
    'emptyalone': [('only/empty', 0), ('x', 2)],
    'semicolons': [('se;mi.txt', 5), ('v;1', 3), ('two;semi;colons', 4), ('d;x/in;2', 3)],
    'utf8': [('€uro✓.txt', 2), ('日本語のファイル.txt', 6), ('ünïcödé/ß.txt', 3)],
    'wide': [('😀.txt', 3), ('𝄞/notes 𝄢.txt', 4)],
    'everything': [(deep(8, 'bar'), 4), ('boot', 5), ('foo', 4), ('sym', '->foo'), ('dir1/foo', '=foo')],
}

GENISO = ['genisoimage', '-quiet', '-no-pad']
MAKERS = {
    'iso1': GENISO + ['-iso-level', '1'],
    'iso4': GENISO + ['-iso-level', '4'],
    'joliet': GENISO + ['-iso-level', '1', '-J'],
    'joliet_long': GENISO + ['-J', '-joliet-long'],
    'rr': GENISO + ['-iso-level', '1', '-rational-rock'],
    'R': GENISO + ['-R'],
    'rr_joliet': GENISO + ['-iso-level', '1', '-rational-rock', '-J'],
    'rr_joliet_iso4': GENISO + ['-iso-level', '4', '-rational-rock', '-J'],
    'xa': GENISO + ['-iso-level', '1', '-xa'],
    'rr_xa': GENISO + ['-iso-level', '1', '-xa', '-rational-rock'],
    'R_XA': GENISO + ['-R', '-XA'],
    'xa_joliet_rr': GENISO + ['-iso-level', '4', '-xa', '-J', '-rational-rock'],
    'rr_D': GENISO + ['-R', '-J', '-D'],
    'rr_no_cache': GENISO + ['-R', '-J', '-no-cache-inodes'],
    'xorriso_rr_joliet': ['xorriso', '-report_about', 'SORRY', '-as', 'mkisofs', '-quiet', '-R', '-J'],
    'xorriso_reloc': ['xorriso', '-report_about', 'SORRY', '-as', 'mkisofs', '-quiet', '-R', '-J',
                      '-rr_reloc_dir', 'RR_MOVED'],
    'xorriso_hide_reloc': ['xorriso', '-report_about', 'SORRY', '-as', 'mkisofs', '-quiet', '-R',
                           '-hide-rr-moved'],
    'xorriso_joliet': ['xorriso', '-report_about', 'SORRY', '-as', 'mkisofs', '-quiet', '-J', '-joliet-long'],
}


def make_tree(root, entries):
    os.makedirs(root)
    for path, what in entries:
        full = os.path.join(root, path)
        if what is None:
            os.makedirs(full, exist_ok=True)
            continue
        os.makedirs(os.path.dirname(full), exist_ok=True)
        if isinstance(what, str) and what.startswith('='):
            os.link(os.path.join(root, what[1:]), full)
        elif isinstance(what, str):
            os.symlink(what[2:], full)
        else:
            with open(full, 'wb') as f:
                f.write((path.encode() * (what // max(1, len(path)) + 1))[:what])


def judge(image):
    """pycdlib's names, each file by its preferred name, with its digest."""
    out = subprocess.run([PYTHON, HELPER, image], capture_output=True)
    if out.returncode != 0:
        return None
    rows = [line.split(b'\t') for line in out.stdout.splitlines()]
    forms = [f for f in (b'rr', b'joliet', b'iso') if any(r[0] == f for r in rows)]
    lines = set()
    with open(image, 'rb') as disc:
        for form, path, lsn, size in rows:
            if forms and form != forms[0]:
                continue
            disc.seek(int(lsn) * 2048)
            data = disc.read(int(size)) if int(size) else b''
            lines.add(hashlib.sha256(data).hexdigest().encode() + b'  ' + path)
    return lines


def written(runner, disc, work):
    sums = os.path.join(work, 'sums')
    if os.path.exists(sums):
        os.remove(sums)
    subprocess.run([runner, disc, '/2', '--no-show', '--log', os.path.join(work, 'k.log'), '--write-sums', sums],
                   capture_output=True, cwd=work)
    if not os.path.exists(sums):
        return set()
    with open(sums, 'rb') as f:
        return set(f.read().splitlines())


def one(args):
    runner, tree, maker, base = args
    work = os.path.join(base, tree + '-' + maker)
    os.makedirs(work)
    make_tree(os.path.join(work, 'tree'), TREES[tree])
    image = os.path.join(work, 'disc.iso')
    made = subprocess.run(MAKERS[maker] + ['-o', image, os.path.join(work, 'tree')], capture_output=True)
    if made.returncode != 0 or not os.path.exists(image):
        return (tree, maker, 'not made', None)
    expected = judge(image)
    if expected is None:
        return (tree, maker, 'pycdlib cannot read', None)
    with open(os.path.join(work, 'disc.cue'), 'w') as f:
        f.write('FILE "disc.iso" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n')
    result = {}
    for form, disc in (('iso', image), ('cue', os.path.join(work, 'disc.cue'))):
        got = written(runner, disc, work)
        result[form] = None if got == expected else (sorted(expected - got)[:1], sorted(got - expected)[:1])
    shutil.rmtree(work, ignore_errors=True)
    return (tree, maker, 'judged', result)


def main():
    runner = os.path.abspath(sys.argv[1])
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else os.cpu_count()
    with tempfile.TemporaryDirectory() as base:
        cases = [(runner, t, m, base) for t in TREES for m in MAKERS]
        with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
            results = list(pool.map(one, cases))
    judged = [r for r in results if r[2] == 'judged']
    print('images made: %d' % sum(1 for r in results if r[2] != 'not made'))
    print('pycdlib cannot read: %d' % sum(1 for r in results if r[2] == 'pycdlib cannot read'))
    print('judged: %d' % len(judged))
    any_wrong = False
    for form in ('iso', 'cue'):
        wrong = [r for r in judged if r[3][form] is not None]
        print('names wrong as .%s: %d' % (form, len(wrong)))
        for tree, maker, _, result in wrong:
            missing, extra = result[form]
            print('  %s %s: expected %s, wrote %s' % (tree, maker, missing, extra))
        any_wrong = any_wrong or bool(wrong)
    return 1 if any_wrong else 0


if __name__ == '__main__':
    sys.exit(main())
