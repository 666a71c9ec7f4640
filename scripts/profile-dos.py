#!/usr/bin/python3
"""Instruction profile of a DOS program of the build on a bench disc.

Runs the flat real-mode binary (KORMILAN.COM or BENCHREF.COM) on a small
emulated PC made with the Unicorn CPU emulator: just the DOS, CD-ROM
extension and BIOS services the program calls, answered here, and a CD-ROM
drive D: holding the benchmark's disc (DIRS directories of FILES files).
Every instruction executed is counted, a string instruction once per
repetition, as DOSBox counts its cycles; BIOS and DOS calls cost nothing
here (in DOSBox they cost a few cycles each, and a cursor set adds the time
of its port writes to the video controller).

Prints the instructions per directory entry: by function on its own, and
including what it calls, and the count of each BIOS and DOS call.

    scripts/profile-dos.py [--program KORMILAN.COM] [--dirs 20] [--files 99]
                           [--varied N] [--per-tick N] [--trace FILE] [--screen FILE]
                           [--build build] [TAIL]
"""
import argparse
import bisect
import collections
import os
import struct
import subprocess
import sys

try:
    from unicorn import Uc, UC_ARCH_X86, UC_MODE_16, UC_HOOK_CODE, UC_HOOK_INTR, UC_HOOK_INSN
    from unicorn.x86_const import (UC_X86_REG_AX, UC_X86_REG_BX, UC_X86_REG_CX, UC_X86_REG_DX,
                                   UC_X86_REG_SI, UC_X86_REG_DI, UC_X86_REG_SP, UC_X86_REG_IP,
                                   UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS,
                                   UC_X86_REG_EFLAGS, UC_X86_REG_EIP, UC_X86_REG_ESP,
                                   UC_X86_INS_IN, UC_X86_INS_OUT)
except ImportError:
    sys.exit("needs the Unicorn emulator's Python module: scripts/install-deps.sh installs it")

SEG = 0x1000            # where the program's PSP lies
BASE = SEG << 4
HEAP_FIRST = 0x2000     # paragraphs handed out by function 48h from here
CARRY, ZERO = 0x0001, 0x0040


class Pc:
    def __init__(self, image, tail, dirs, files, varied, per_tick):
        self.uc = uc = Uc(UC_ARCH_X86, UC_MODE_16)
        uc.mem_map(0, 0x110000)
        uc.mem_write(BASE + 0x100, image)
        tail_bytes = (" " + tail).encode() if tail else b""
        uc.mem_write(BASE + 0x80, bytes([len(tail_bytes)]) + tail_bytes + b"\r")
        uc.mem_write(BASE + 0x2C, b"\0\0")   # no environment: no program path
        bda = 0x400
        uc.mem_write(bda + 0x4A, struct.pack("<H", 80))
        uc.mem_write(bda + 0x4C, struct.pack("<H", 4096))
        uc.mem_write(bda + 0x84, bytes([24]))
        uc.mem_write(bda + 0x1A, struct.pack("<HH", 0x1E, 0x1E))
        uc.mem_write(bda + 0x80, struct.pack("<HH", 0x1E, 0x3E))
        for r in (UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS):
            uc.reg_write(r, SEG)
        uc.reg_write(UC_X86_REG_SP, 0xFFFE)
        uc.reg_write(UC_X86_REG_IP, 0x100)
        self.heap = HEAP_FIRST
        self.dta = 0x80
        self.searches = {}
        self.calls = collections.Counter()
        self.unknown = collections.Counter()
        self.exit_code = None
        self.instructions = 0
        self.found = 0
        self.drive = 2
        self.per_tick = per_tick
        self.trace = None
        self.handles = {}
        self.cursor = (0, 0)
        self.screen = bytearray(80 * 25 * 2)
        self.label = "BENCH"
        self.tree = {"": [("DIR%02d" % d, 0x10, 0) for d in range(1, dirs + 1)]}
        for d in range(1, dirs + 1):
            self.tree["DIR%02d" % d] = [(".", 0x10, 0), ("..", 0x10, 0)] + [
                ("FILE%02d.DAT" % f, 0x21, 1000 + varied * f * d) for f in range(1, files + 1)]
        self.entries = dirs + sum(len(v) for k, v in self.tree.items() if k)

    # --- registers and memory -------------------------------------------
    def r(self, reg):
        return self.uc.reg_read(reg)

    def w(self, reg, value):
        self.uc.reg_write(reg, value & 0xFFFF)

    def flags(self, carry=None, zero=None):
        f = self.r(UC_X86_REG_EFLAGS)
        # The INT hook runs before the return to the next instruction; the
        # flags it leaves are the caller's.
        if carry is not None:
            f = (f | CARRY) if carry else (f & ~CARRY)
        if zero is not None:
            f = (f | ZERO) if zero else (f & ~ZERO)
        self.uc.reg_write(UC_X86_REG_EFLAGS, f)

    def asciz(self, seg, off):
        data = self.uc.mem_read((seg << 4) + off, 256)
        return data[:data.index(0)].decode("latin-1")

    # The clock moves with the directory entries and file reads, not with
    # the instructions, so that two builds of the program see the same times
    # and make the same BIOS calls: a tick every per_tick of them (about as
    # often as in DOSBox at 10000 cycles), the DOS time as far on.
    def ticks(self):
        return self.found // self.per_tick

    def time_of_day(self):
        hundredths = self.found * 550 // self.per_tick
        seconds = hundredths // 100
        return seconds // 3600 % 24, seconds // 60 % 60, seconds % 60, hundredths % 100

    # --- services ---------------------------------------------------------
    def interrupt(self, uc, number, _):
        ax = self.r(UC_X86_REG_AX)
        ah, al = ax >> 8, ax & 0xFF
        key = "%02Xh/%02Xh" % (number, ah)
        self.calls[key] += 1
        if self.trace is not None and number == 0x10:
            dx = self.r(UC_X86_REG_DX)
            if ax == 0x1002:   # the palette's registers, not where they lie
                dx = self.uc.mem_read((self.r(UC_X86_REG_ES) << 4) + dx, 17).hex()
            else:
                dx = "%04X" % dx
            self.trace.write("%04X %04X %04X %s\n" % (ax, self.r(UC_X86_REG_BX),
                                                     self.r(UC_X86_REG_CX), dx))
        handler = getattr(self, "int%02x" % number, None)
        if handler is None or handler(ah, al) is False:
            self.unknown[key] += 1

    def int10(self, ah, al):
        if ah == 0x02:
            dx = self.r(UC_X86_REG_DX)
            self.cursor = (dx >> 8, dx & 0xFF)
        elif ah == 0x03:
            self.w(UC_X86_REG_DX, (self.cursor[0] << 8) | self.cursor[1])
            self.w(UC_X86_REG_CX, 0x0607)
        elif ah == 0x09:
            row, col = self.cursor
            if row < 25 and col < 80:
                at = (row * 80 + col) * 2
                self.screen[at] = al
                self.screen[at + 1] = self.r(UC_X86_REG_BX) & 0xFF
        elif ah == 0x0F:
            self.w(UC_X86_REG_AX, 0x5003)
        elif ah in (0x06, 0x0E, 0x10, 0x91, 0xCC, 0x00):
            pass
        else:
            return False

    def int16(self, ah, al):
        if ah == 0x01:
            self.flags(zero=True)
        elif ah == 0x00:
            self.w(UC_X86_REG_AX, 0x011B)
        else:
            return False

    def int1a(self, ah, al):
        t = self.ticks()
        self.w(UC_X86_REG_CX, t >> 16)
        self.w(UC_X86_REG_DX, t)
        self.w(UC_X86_REG_AX, 0)

    def int13(self, ah, al):
        self.w(UC_X86_REG_BX, 0)
        self.flags(carry=True)

    def int2f(self, ah, al):
        if ah != 0x15:
            return None
        if al == 0x00:
            self.w(UC_X86_REG_BX, 1)
            self.w(UC_X86_REG_CX, 3)
        elif al == 0x0D:
            self.uc.mem_write((self.r(UC_X86_REG_ES) << 4) + self.r(UC_X86_REG_BX), b"\x03")
        else:
            return False

    def find(self, path, mask):
        path = path.upper()
        if len(path) >= 2 and path[1] == ":":
            path = path[2:]
        folder = path.strip("\\").rsplit("\\", 1)
        folder = folder[0] if len(folder) == 2 else ""
        if mask == 0x08:
            return [(self.label, 0x08, 0)]
        return [e for e in self.tree.get(folder, []) if not (e[1] & 0x08)]

    def put_record(self, entry):
        name, attr, size = entry
        record = bytes(21) + struct.pack("<BHHI", attr, 0, 0, size) + name.encode()[:12].ljust(13, b"\0")
        self.uc.mem_write((SEG << 4) + self.dta, record)

    def int21(self, ah, al):
        ds = self.r(UC_X86_REG_DS)
        dx = self.r(UC_X86_REG_DX)
        ok = True
        if ah == 0x4A or ah == 0x25 or ah == 0x3B or ah == 0x49:
            pass
        elif ah == 0x0E:
            self.drive = dx & 0xFF
        elif ah == 0x35:
            self.w(UC_X86_REG_BX, 0)
            self.w(UC_X86_REG_ES, 0)
        elif ah == 0x19:
            self.w(UC_X86_REG_AX, 0x1900 | self.drive)
        elif ah == 0x47:
            self.uc.mem_write((ds << 4) + self.r(UC_X86_REG_SI), b"\0")
        elif ah == 0x36:
            self.w(UC_X86_REG_AX, 1 if self.r(UC_X86_REG_DX) in (0, 3, 4) else 0xFFFF)
        elif ah == 0x44:
            self.w(UC_X86_REG_DX, 0x1000 if self.r(UC_X86_REG_BX) == 4 else 0)
        elif ah == 0x1A:
            self.dta = dx
        elif ah == 0x4E:
            entries = self.find(self.asciz(ds, dx), self.r(UC_X86_REG_CX))
            self.searches[self.dta] = [entries, 0]
            ok = self.next_entry()
        elif ah == 0x4F:
            ok = self.next_entry()
        elif ah == 0x2C:
            h, m, sec, hs = self.time_of_day()
            self.w(UC_X86_REG_CX, (h << 8) | m)
            self.w(UC_X86_REG_DX, (sec << 8) | hs)
        elif ah == 0x3D:
            path = self.asciz(ds, dx).upper()
            entry = self.lookup(path)
            if entry is None:
                ok = False
                self.w(UC_X86_REG_AX, 2)
            else:
                handle = 5 + len(self.handles)
                self.handles[handle] = [entry[2], 0]
                self.w(UC_X86_REG_AX, handle)
        elif ah == 0x3C:
            self.handles[20] = [0, 0]
            self.w(UC_X86_REG_AX, 20)
        elif ah == 0x3F:
            f = self.handles[self.r(UC_X86_REG_BX)]
            n = min(self.r(UC_X86_REG_CX), f[0] - f[1])
            f[1] += n
            self.w(UC_X86_REG_AX, n)
            self.found += 1
            self.uc.mem_write(0x46C, struct.pack("<I", self.ticks()))
        elif ah == 0x40:
            self.w(UC_X86_REG_AX, self.r(UC_X86_REG_CX))
        elif ah == 0x42:
            f = self.handles[self.r(UC_X86_REG_BX)]
            offset = (self.r(UC_X86_REG_CX) << 16) | dx
            f[1] = [0, f[1], f[0]][al] + offset
            self.w(UC_X86_REG_AX, f[1] & 0xFFFF)
            self.w(UC_X86_REG_DX, f[1] >> 16)
        elif ah == 0x3E:
            self.handles.pop(self.r(UC_X86_REG_BX), None)
        elif ah == 0x0B:
            self.w(UC_X86_REG_AX, 0x0B00)
        elif ah == 0x48:
            bx = self.r(UC_X86_REG_BX)
            if bx == 0xFFFF:
                self.w(UC_X86_REG_BX, 0x9000 - self.heap)
                ok = False
                self.w(UC_X86_REG_AX, 8)
            else:
                self.w(UC_X86_REG_AX, self.heap)
                self.heap += bx
        elif ah == 0x09:
            pass
        elif ah == 0x4C:
            self.exit_code = al
            self.uc.emu_stop()
        else:
            return False
        self.flags(carry=not ok)

    def lookup(self, path):
        if len(path) >= 2 and path[1] == ":":
            path = path[2:]
        folder, _, name = path.strip("\\").rpartition("\\")
        for entry in self.tree.get(folder, []):
            if entry[0] == name:
                return entry
        return None

    def next_entry(self):
        search = self.searches.get(self.dta)
        if not search or search[1] >= len(search[0]):
            self.w(UC_X86_REG_AX, 18)
            return False
        self.put_record(search[0][search[1]])
        search[1] += 1
        self.found += 1
        self.uc.mem_write(0x46C, struct.pack("<I", self.ticks()))
        return True


def symbols(elf):
    out = subprocess.run(["nm", "-n", "-C", "--defined-only", elf], capture_output=True,
                         text=True, check=True).stdout
    starts, names = [], []
    for line in out.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[1] in "tTwW":
            starts.append(int(parts[0], 16))
            name = parts[2].replace("(anonymous namespace)::", "")
            names.append(name.split("(")[0])
    return starts, names


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--program", default="KORMILAN.COM")
    ap.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    ap.add_argument("--dirs", type=int, default=20)
    ap.add_argument("--files", type=int, default=99)
    ap.add_argument("--varied", type=int, default=0, metavar="N",
                    help="file F of directory D holds 1000 + N * F * D bytes (default: 1000)")
    ap.add_argument("--per-tick", type=int, default=30, metavar="N",
                    help="entries and reads a timer tick takes (default: 30)")
    ap.add_argument("--top", type=int, default=30, help="functions listed")
    ap.add_argument("--screen", help="write the final screen (4000 bytes) here")
    ap.add_argument("--trace", help="write every BIOS video call (AX BX CX DX) here")
    ap.add_argument("tail", nargs="*")
    args = ap.parse_args()
    dos = os.path.join(args.build, "platform", "dos")
    com = os.path.join(dos, args.program)
    with open(com, "rb") as f:
        image = f.read()
    starts, names = symbols(com + ".elf")
    pc = Pc(image, " ".join(args.tail), args.dirs, args.files, args.varied, args.per_tick)
    if not args.tail and args.program == "BENCHREF.COM":
        pc = Pc(image, str(pc.entries), args.dirs, args.files, args.varied, args.per_tick)
    elif not args.tail:
        pc = Pc(image, "/0", args.dirs, args.files, args.varied, args.per_tick)
    uc = pc.uc
    if args.trace:
        pc.trace = open(args.trace, "w")

    own = collections.Counter()        # instructions by address
    frames = []                        # [entry, return address, count at call]
    inclusive = collections.Counter()
    calls_to = collections.Counter()
    state = {"call_next": None}

    def code(uc_, address, size, _):
        pc.instructions += 1
        ip = address - BASE
        own[ip] += 1
        pending = state["call_next"]
        if pending is not None:
            state["call_next"] = None
            if ip != pending:           # a call went somewhere: a new frame
                frames.append((ip, pending, pc.instructions))
                calls_to[ip] += 1
        while frames and frames[-1][1] == ip:
            entry, _, since = frames.pop()
            inclusive[entry] += pc.instructions - since
        opcode = uc_.mem_read(address, min(size, 3))
        if opcode[0] == 0x66:
            opcode = opcode[1:]
        if opcode and (opcode[0] == 0xE8 or (opcode[0] == 0xFF and len(opcode) > 1
                                             and (opcode[1] >> 3) & 7 == 2)):
            state["call_next"] = ip + size

    uc.hook_add(UC_HOOK_CODE, code)
    uc.hook_add(UC_HOOK_INTR, pc.interrupt)
    uc.hook_add(UC_HOOK_INSN, lambda uc_, port, size, _: 0x01, None, 1, 0, UC_X86_INS_IN)
    uc.hook_add(UC_HOOK_INSN, lambda uc_, port, size, value, _: None, None, 1, 0, UC_X86_INS_OUT)
    uc.emu_start(BASE + 0x100, 0, count=0)
    if pc.trace:
        pc.trace.close()
    if args.screen:
        with open(args.screen, "wb") as f:
            f.write(pc.screen)

    def name_of(ip):
        i = bisect.bisect_right(starts, ip) - 1
        return names[i] if i >= 0 else "?"

    by_function = collections.Counter()
    for ip, n in own.items():
        by_function[name_of(ip)] += n
    incl = collections.Counter()
    for ip, n in inclusive.items():
        incl[name_of(ip)] += n
    ncalls = collections.Counter()
    for ip, n in calls_to.items():
        ncalls[name_of(ip)] += n
    e = pc.entries
    print("%s %s: exit code %s, %d instructions, %d entries: %.0f a entry"
          % (args.program, " ".join(args.tail), pc.exit_code, pc.instructions, e,
             pc.instructions / e))
    print("%-28s %10s %10s %8s" % ("function", "own/entry", "incl/entry", "calls/e"))
    for name, n in sorted(by_function.items(), key=lambda kv: -max(kv[1], incl[kv[0]]))[:args.top]:
        print("%-28s %10.1f %10.1f %8.2f" % (name[:28], n / e, incl[name] / e, ncalls[name] / e))
    print("services per entry:", ", ".join("INT %s %.2f" % (k, v / e)
                                          for k, v in sorted(pc.calls.items())))
    if pc.unknown:
        print("not answered:", dict(pc.unknown))


if __name__ == "__main__":
    main()
