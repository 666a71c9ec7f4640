#!/usr/bin/env python3
"""The disc map and the HTML page as a user sees them.

A level-2 run on an image whose file BAD.BIN has a sector that its rescue's
mapfile marks unrescued writes --map, --html and --screen. Then:
- the SVG is parsed as XML: the label and the failing file's name stand in
  its text as the disc gives them (escaped in the file), with the sector
  its read failed at, the bad one; the legend is there, and the cell of the
  bad sector is a rectangle of the unrescued colour (the mapfile's reason
  for the failure);
- rsvg-convert renders it: the pixels of the bad sector's cell, of a good
  file's cell and of the unused system area are their colours;
- a headless Chromium renders the page to a PNG of a fixed size: a cell of
  the screen in the colour the screen file and the default palette give it,
  and the bad sector's cell of the map in the unrescued colour. The page holds
  no address (nothing is loaded from a network) and no script.

  map_render_test.py KORMILAN
Exit 77 (skipped) when rsvg-convert, Chromium or genisoimage is missing.
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zlib

HANG = 300   # seconds: a guard against a hung tool only, never a measure
SVG = "{http://www.w3.org/2000/svg}"

# The map's grid (platform/linux/reports/map_svg.h and .cpp): 100 cells a row of 8
# pixels from (10, 50); a disc this small has one sector a cell.
GRID_LEFT, GRID_TOP, CELL, COLUMNS = 10, 50, 8, 100
UNRESCUED, GOOD, UNUSED = (0xF0, 0x8C, 0x00), (0x2E, 0x9E, 0x44), (0xC8, 0xC8, 0xC8)
# The page (platform/linux/reports/html_report.h): the screen from y 40, its cells
# 9 x 16; the map from y 472.
SCREEN_TOP, CELL_W, CELL_H, MAP_TOP = 40, 9, 16, 472
DEFAULT_PALETTE = [0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63]
LABEL = "A&B<C>'Q\""


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def check(cond, message):
    if not cond:
        fail(message)


def run(args, **kw):
    return subprocess.run(args, timeout=HANG, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)


def png_pixels(path):
    """(width, height, rows of (r, g, b)) of an 8-bit RGB or RGBA PNG."""
    data = open(path, "rb").read()
    check(data[:8] == b"\x89PNG\r\n\x1a\n", path + " is no PNG")
    at, idat, width = 8, b"", 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            check(depth == 8 and colour in (2, 6) and interlace == 0, "unexpected PNG form in " + path)
            bpp = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        f, cur = line[0], bytearray(line[1:])
        for i in range(stride):
            a = cur[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                cur[i] = (cur[i] + a) & 255
            elif f == 2:
                cur[i] = (cur[i] + b) & 255
            elif f == 3:
                cur[i] = (cur[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                cur[i] = (cur[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(cur[x * bpp:x * bpp + 3]) for x in range(width)])
        prev = cur
    return width, height, rows


def ega(value):
    """The 24-bit colour of a 6-bit EGA colour value."""
    def gun(hi, lo):
        return (0xAA if value >> hi & 1 else 0) + (0x55 if value >> lo & 1 else 0)
    return (gun(2, 5), gun(1, 4), gun(0, 3))


def sector_cell(lsn):
    """The centre of the map's cell of a sector, in the SVG's pixels."""
    return GRID_LEFT + (lsn % COLUMNS) * CELL + CELL // 2, GRID_TOP + (lsn // COLUMNS) * CELL + CELL // 2


def file_sectors(iso):
    """ISO path -> first sector, from isoinfo's listing."""
    out = run(["isoinfo", "-l", "-i", iso]).stdout.decode()
    found, directory = {}, ""
    for line in out.splitlines():
        m = re.match(r"Directory listing of (\S+)", line)
        if m:
            directory = m.group(1)
            continue
        m = re.search(r"\[\s*(\d+)\s+\d+\]\s+(\S+);1\s*$", line)
        if m:
            found[directory + m.group(2)] = int(m.group(1))
    return found


def main():
    kormilan = sys.argv[1]
    chromium = shutil.which("chromium-headless-shell") or shutil.which("chromium")
    for tool in ("rsvg-convert", "genisoimage", "isoinfo"):
        if not shutil.which(tool):
            print("skipped: %s is not installed (scripts/install-deps.sh)" % tool)
            return 77
    if not chromium:
        print("skipped: Chromium is not installed (scripts/install-deps.sh)")
        return 77
    work = tempfile.mkdtemp(prefix="kormilan-render-")
    try:
        return case(kormilan, chromium, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def case(kormilan, chromium, work):
    tree = os.path.join(work, "tree")
    os.makedirs(os.path.join(tree, "SUB"))
    for name, size in (("GOOD.BIN", 40000), ("SUB/BAD.BIN", 60000), ("ZED.TXT", 300)):
        with open(os.path.join(tree, name), "wb") as f:
            f.write(bytes((i * 13 + size) & 255 for i in range(size)))
    iso = os.path.join(work, "disc.iso")
    check(run(["genisoimage", "-quiet", "-V", LABEL, "-o", iso, tree]).returncode == 0, "genisoimage failed")
    sectors = file_sectors(iso)
    bad = sectors["/SUB/BAD.BIN"] + 10
    good = sectors["/GOOD.BIN"]
    size = os.path.getsize(iso)
    with open(os.path.join(work, "disc.map"), "w") as f:
        f.write("0 +\n0 %d +\n%d 2048 -\n%d %d +\n" % (bad * 2048, bad * 2048, bad * 2048 + 2048,
                                                    size - bad * 2048 - 2048))
    os.makedirs(os.path.join(work, "c"))
    out = {k: os.path.join(work, k) for k in ("m.svg", "r.html", "screen.bin")}
    r = run([kormilan, "--no-show", "--cdrom", iso, "--mapfile", os.path.join(work, "disc.map"),
             "--map", out["m.svg"], "--html", out["r.html"], "--screen", out["screen.bin"], "--", "/2"],
            cwd=os.path.join(work, "c"))
    check(r.returncode == 100, "the run ended with %d, not 100\n%s" % (r.returncode, r.stderr.decode()))

    # The SVG as XML.
    svg_text = open(out["m.svg"], encoding="utf-8").read()
    check("A&amp;B&lt;C&gt;" in svg_text, "the label is not escaped in the SVG")
    root = ET.fromstring(svg_text)
    texts = ["".join(t.itertext()) for t in root.iter(SVG + "text")]
    check(any(LABEL in t for t in texts), "the label is not in the SVG's text: %r" % texts[:3])
    named = [t for t in texts if t.startswith("D:\\SUB\\BAD.BIN: ")]
    # what the mapfile marks of it, and the sector its read failed at: the bad one
    check(named == ["D:\\SUB\\BAD.BIN: the mapfile marks sector %d unrescued: 1 of its 30 sectors, 2,048 bytes "
                    "of it; read failed at sector %d" % (bad, bad)], "the failing file is not named: %r" % texts)
    check("unrescued (mapfile): 1 sector, 1 file" in texts, "the legend does not count the mapfile's sector")
    check(any(t.startswith("read failed: ") for t in texts) and any(t.startswith("not referenced: ") for t in texts),
          "the legend is missing")
    cx, cy = sector_cell(bad)
    covering = [e for e in root.iter(SVG + "rect")
                if float(e.get("x")) <= cx < float(e.get("x")) + float(e.get("width")) and
                float(e.get("y")) <= cy < float(e.get("y")) + float(e.get("height")) and e.get("fill") != "#ffffff"]
    check(len(covering) == 1 and covering[0].get("fill") == "#f08c00",
          "the bad sector's cell is %r" % [e.attrib for e in covering])

    # The SVG as pixels.
    png = os.path.join(work, "m.png")
    check(run(["rsvg-convert", "-o", png, out["m.svg"]]).returncode == 0, "rsvg-convert failed")
    _, _, px = png_pixels(png)
    for name, lsn, colour in (("bad", bad, UNRESCUED), ("good", good, GOOD), ("system area", 3, UNUSED)):
        x, y = sector_cell(lsn)
        check(px[y][x] == colour, "the %s sector's cell is %r, not %r" % (name, px[y][x], colour))

    # The page: self-contained, no script.
    page = open(out["r.html"], encoding="utf-8").read()
    for needle in ("http:", "https:", "<script", "src=", "<link", "url(", "@import"):
        check(needle not in page.lower(), "the page holds %r" % needle)
    check("A&amp;B&lt;C&gt;" in page, "the label is not escaped in the page")
    check("No checksums were verified" in page, "the checksum section is missing")

    # The page in a browser, a fixed window, no network, a profile of its own.
    shot = os.path.join(work, "page.png")
    env = dict(os.environ, HOME=work)
    r = run([chromium, "--headless", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
             "--hide-scrollbars", "--no-first-run", "--force-device-scale-factor=1", "--window-size=1000,1400", "--user-data-dir=" + work + "/profile",
             "--screenshot=" + shot, "file://" + out["r.html"]], env=env)
    check(os.path.exists(shot), "Chromium made no screenshot: " + r.stderr.decode()[-2000:])
    _, _, px = png_pixels(shot)
    screen = open(out["screen.bin"], "rb").read()
    checked = set()
    for row in range(25):
        for col in range(1, 79):
            cells = [screen[(row * 80 + c) * 2] for c in (col - 1, col, col + 1)]
            if any(ch not in (0x20, 0) for ch in cells):
                continue
            colour = ega(DEFAULT_PALETTE[(screen[(row * 80 + col) * 2 + 1] >> 4) & 7])
            if colour in checked:
                continue
            checked.add(colour)
            x, y = col * CELL_W + CELL_W // 2, SCREEN_TOP + row * CELL_H + CELL_H // 2
            check(px[y][x] == colour, "screen cell (%d, %d) is %r, not %r" % (col + 1, row + 1, px[y][x], colour))
    check(len(checked) >= 2, "the screen shows fewer than two backgrounds: %r" % checked)
    x, y = sector_cell(bad)
    check(px[MAP_TOP + y][x] == UNRESCUED, "the page's bad sector cell is %r" % (px[MAP_TOP + y][x],))
    print("ok: map and page checked (%d screen colours)" % len(checked))
    return 0


if __name__ == "__main__":
    sys.exit(main())
