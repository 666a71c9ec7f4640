#!/usr/bin/env python3
"""Lists every file of an ISO 9660 image by its names as pycdlib reads them.

Usage: pycdlib_names.py IMAGE
       pycdlib_names.py --extract DIR IMAGE

Prints one line a file and form, tab-separated: the form (rr, joliet, iso),
the file's path from the root ('/' between the names, as UTF-8 where the disc
spells it so, else the bytes as they stand), the first sector of its data and
its size. pycdlib parses the records (Rock Ridge's NM across continuation
areas, CL, RE, PX, SL; XA; Joliet's UCS-2); the paths are put together here:
a Rock Ridge directory moved for depth stands where its placeholder does, the
placeholder is no file, and neither is a symbolic link or any entry whose
mode is no regular file's; versions go from ISO 9660 and Joliet names (after
the last ';', when digits follow), as does the trailing dot an ISO 9660 name
without an extension keeps; a Joliet entry at the path of a Rock Ridge one
that is no regular file is none either. Exits 77 when pycdlib cannot be
imported.

With --extract, writes each file into DIR by its Rock Ridge name, else its
Joliet one, else its ISO 9660 one (the bytes of its extent), and prints
nothing: an extracted tree for an image whose Rock Ridge names other readers
miss (behind XA attribute records).
"""
import os
import stat
import sys

try:
    import pycdlib
except ImportError:
    sys.exit(77)


def without_version(name):
    semicolon = name.rfind(b';')
    if semicolon >= 0 and (name[semicolon + 1:].isdigit() or semicolon + 1 == len(name)):
        return name[:semicolon]
    return name


def iso_name(record):
    name = without_version(record.file_identifier())
    if len(name) > 1 and name.endswith(b'.'):
        name = name[:-1]
    return name


def joliet_name(record):
    text = record.file_identifier().decode('utf-16_be', errors='replace')
    return without_version(text.encode('utf-8'))


def entries(directory):
    """A directory's records but its dots, associated records and the
    further records of a file of several extents."""
    further = False
    for child in directory.children:
        if child is None or child.is_dot() or child.is_dotdot():
            continue
        if further:
            further = bool(child.file_flags & 0x80)
            continue
        if child.file_flags & 0x04:
            continue
        further = not child.is_dir() and bool(child.file_flags & 0x80)
        yield child


def not_regular(record):
    rr = record.rock_ridge
    if rr is None or record.is_dir():
        return False
    if rr.is_symlink():
        return True
    try:
        mode = rr.get_file_mode()
    except Exception:
        return False
    return mode is not None and not stat.S_ISREG(mode) and not stat.S_ISDIR(mode)


def rr_component(record):
    name = record.rock_ridge.name() if record.rock_ridge else b''
    return name if name else iso_name(record)


def put(out, form, path, record):
    out.append((form, path, record.extent_location(), record.get_data_length()))


def walk_iso(directory, path, out, rock_ridge):
    for r in entries(directory):
        if rock_ridge and r.rock_ridge and r.rock_ridge.child_link_record_exists():
            continue
        p = path + [iso_name(r)]
        if r.is_dir():
            walk_iso(r, p, out, rock_ridge)
        elif not (rock_ridge and not_regular(r)):
            put(out, 'iso', p, r)


def walk_rr(directory, path, out, seen, links):
    for r in entries(directory):
        rr = r.rock_ridge
        target = r
        if rr is not None and rr.child_link_record_exists():
            target = rr.cl_to_moved_dr
            if target is None:
                continue
        elif r.is_dir() and rr is not None and rr.relocated_record():
            continue
        p = path + [rr_component(r)]
        if target.is_dir():
            if id(target) in seen:
                continue
            seen.add(id(target))
            walk_rr(target, p, out, seen, links)
        elif not not_regular(r):
            put(out, 'rr', p, r)
        else:
            links.add(b'/'.join(p))


def walk_joliet(directory, path, out, links):
    for r in entries(directory):
        p = path + [joliet_name(r)]
        if r.is_dir():
            walk_joliet(r, p, out, links)
        elif b'/'.join(p) not in links:
            put(out, 'joliet', p, r)


def extract(out, image, into):
    forms = [f for f in ('rr', 'joliet', 'iso') if any(o[0] == f for o in out)]
    with open(image, 'rb') as disc:
        for form, path, lsn, size in out:
            if form != forms[0]:
                continue
            target = os.path.join(into.encode(), *path)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            disc.seek(lsn * 2048)
            with open(target, 'wb') as f:
                f.write(disc.read(size) if size else b'')


def main():
    into = None
    if sys.argv[1] == '--extract':
        into = sys.argv[2]
        del sys.argv[1:3]
    iso = pycdlib.PyCdlib()
    iso.open(sys.argv[1])
    out = []
    rock_ridge = bool(iso.has_rock_ridge())
    root = iso.pvd.root_directory_record()
    links = set()   # Rock Ridge's paths of entries that are no regular files
    if rock_ridge:
        walk_rr(root, [], out, set(), links)
    walk_iso(root, [], out, rock_ridge)
    if iso.has_joliet():
        walk_joliet(iso.joliet_vd.root_directory_record(), [], out, links)
    iso.close()
    if into is not None:
        extract(out, sys.argv[1], into)
        return
    stdout = sys.stdout.buffer
    for form, path, lsn, size in out:
        stdout.write(b'%s\t%s\t%d\t%d\n' % (form.encode(), b'/'.join(path), lsn, size))


if __name__ == '__main__':
    main()
