// The machine interface on a real PC in real mode: DOS (INT 21h), the CD-ROM
// extension (INT 2Fh) and the BIOS (INT 10h, 13h, 16h, 1Ah), for KORMILAN.COM.
// The program is a .COM: one 64 KiB segment holds code, data and stack, with
// CS = DS = ES = SS. The compiler assumes ES = DS everywhere, so every call
// that needs another ES or DS puts the old value back before it returns.
#include "platform/machine.h"

extern "C" {
// Set by the interrupt handlers of start.S.
extern volatile uint16_t CriticalError;
extern volatile uint8_t CriticalErrorSeen;
extern volatile uint8_t BreakFlag;
void DosCriticalHandler();
void DosBreakHandler();
void DosCtrlCHandler();
// The run storage, placed by the linker script.
extern char __start_kstate[];
extern char __stop_kstate[];
void DosStartup();
}

namespace {

// Platform state outside the run storage: it must outlive ClearRunStorage.
uint8_t CommandTail[128];
uint8_t CommandTailLength;
uint32_t SavedVector23;
uint32_t SavedVector24;
uint32_t SavedVector1B;
bool VectorsInstalled;

// The directories ProgramExit puts back (see ProgramSetExitDirectories).
const int ExitPathBytes = 80;
char ExitFirst[ExitPathBytes];
char ExitSecond[ExitPathBytes];
uint8_t ExitDrive = 0xFF;
bool ExitArmed;

const uint16_t PspOffsetEnvironment = 0x2C;

uint16_t CodeSegment() {
    uint16_t cs;
    asm volatile("movw %%cs, %0" : "=r"(cs));
    return cs;
}

uint32_t GetVector(uint8_t number) {
    uint16_t es, bx;
    asm volatile("pushw %%es\n\t"
                 "int $0x21\n\t"
                 "movw %%es, %0\n\t"
                 "popw %%es"
                 : "=r"(es), "=b"(bx)
                 : "a"((uint16_t)(0x3500 | number))
                 : "memory");
    return ((uint32_t)es << 16) | bx;
}

// Sets an interrupt vector to segment:offset.
void SetVector(uint8_t number, uint32_t vector) {
    uint16_t segment = (uint16_t)(vector >> 16);
    uint16_t offset = (uint16_t)vector;
    asm volatile("pushw %%ds\n\t"
                 "movw %w1, %%ds\n\t"
                 "int $0x21\n\t"
                 "popw %%ds"
                 :
                 : "a"((uint16_t)(0x2500 | number)), "r"(segment), "d"(offset)
                 : "memory");
}

uint32_t NearVector(void (*handler)()) {
    return ((uint32_t)CodeSegment() << 16) | (uint16_t)(uintptr_t)handler;
}

// Ctrl-C last: DOS may look for Ctrl-C during each of these calls, and
// until 23h is back it comes to the program's own handler, which restores
// the vectors again, while DOS's own would end the program with 1Bh still
// pointing into it.
void RestoreVectors() {
    if (!VectorsInstalled) return;
    SetVector(0x1B, SavedVector1B);
    SetVector(0x24, SavedVector24);
    SetVector(0x23, SavedVector23);
    VectorsInstalled = false;
}

// Before a DOS call: no critical error seen yet.
inline void ArmCriticalError() { CriticalErrorSeen = 0; }

// The result of a DOS call that reports failure by the carry flag: 0, the
// DOS error code, or, when a critical error failed the call, 150 + the
// critical error number (functions 39h and above) or FFFFh (below).
uint16_t DosResult(uint8_t function, bool carry, uint16_t ax) {
    if (CriticalErrorSeen) {
        CriticalErrorSeen = 0;
        if (function >= 0x39) return (uint16_t)(150 + (CriticalError & 0xFF));
        return 0xFFFF;
    }
    return carry ? ax : 0;
}

// Copies between far memory (segment:offset) and the program's segment.
void CopyFromFar(uint16_t segment, uint16_t offset, void* dst, uint16_t count) {
    uint32_t si = offset, di = (uint16_t)(uintptr_t)dst, cx = count;
    asm volatile("pushw %%ds\n\t"
                 "movw %w3, %%ds\n\t"
                 "rep movsb\n\t"
                 "popw %%ds"
                 : "+S"(si), "+D"(di), "+c"(cx)
                 : "r"(segment)
                 : "memory");
}

void CopyToFar(uint16_t segment, uint16_t offset, const void* src, uint16_t count) {
    uint32_t si = (uint16_t)(uintptr_t)src, di = offset, cx = count;
    asm volatile("pushw %%es\n\t"
                 "movw %w3, %%es\n\t"
                 "rep movsb\n\t"
                 "popw %%es"
                 : "+S"(si), "+D"(di), "+c"(cx)
                 : "r"(segment)
                 : "memory");
}

}  // namespace

// ---------------------------------------------------------------------------
// Start-up, run storage, program

// Called by the start code before the core runs: the command tail lies in the
// PSP's default disk transfer area, which the first directory search would
// overwrite, so it is taken now.
extern "C" void DosStartup() {
    uint8_t n;
    CopyFromFar(CodeSegment(), 0x80, &n, 1);
    if (n > 127) n = 127;
    CopyFromFar(CodeSegment(), 0x81, CommandTail, n);
    CommandTailLength = n;
}

void ClearRunStorage() {
    memset(__start_kstate, 0, (size_t)(__stop_kstate - __start_kstate));
}

uint8_t ProgramCommandTail(char tail[128]) {
    for (uint8_t i = 0; i < CommandTailLength; ++i) tail[i] = (char)CommandTail[i];
    tail[CommandTailLength] = 0;
    return CommandTailLength;
}

uint8_t ProgramFilePath(char path[128]) {
    path[0] = 0;
    uint16_t env;
    CopyFromFar(CodeSegment(), PspOffsetEnvironment, &env, 2);
    if (env == 0) return 0;
    // The environment strings end with an empty string (two NULs in a row);
    // a word count follows (1 under DOS 3 and later), then the program's path.
    uint16_t at = 0;
    uint8_t pair[2];
    for (;;) {
        if (at > 0x7FF0) return 0;   // no end in sight: no path
        CopyFromFar(env, at, pair, 2);
        if (pair[0] == 0 && pair[1] == 0) break;
        ++at;
    }
    at += 2;
    uint8_t count[2];
    CopyFromFar(env, at, count, 2);
    if (count[0] == 0 && count[1] == 0) return 0;   // DOS before 3.0
    at += 2;
    uint8_t n = 0;
    while (n < 127) {
        char c;
        CopyFromFar(env, (uint16_t)(at + n), &c, 1);
        if (c == 0) break;
        path[n++] = c;
    }
    path[n] = 0;
    return n;
}

namespace {

void CopyExitPath(char* dst, const char* src) {
    int n = 0;
    if (src)
        for (; n < ExitPathBytes - 1 && src[n] != 0; ++n) dst[n] = src[n];
    dst[n] = 0;
}

// Disarmed first: a Ctrl-C that DOS notices during these calls comes back
// to ProgramExit through the INT 23h handler, which then only restores the
// vectors. The critical-error handler is still in place, so a drive that
// has gone fails the call instead of asking the user.
void RestoreExitDirectories() {
    if (!ExitArmed) return;
    ExitArmed = false;
    if (ExitFirst[0]) DosChangeDirectory(ExitFirst);
    if (ExitSecond[0]) DosChangeDirectory(ExitSecond);
    if (ExitDrive != 0xFF) DosSelectDisk(ExitDrive);
}

}  // namespace

void ProgramSetExitDirectories(const char* first, const char* second, uint8_t drive) {
    ExitArmed = false;
    CopyExitPath(ExitFirst, first);
    CopyExitPath(ExitSecond, second);
    ExitDrive = drive;
    ExitArmed = true;
}

void ProgramClearExitDirectories() { ExitArmed = false; }

void ProgramExit(uint8_t code) {
    RestoreExitDirectories();
    RestoreVectors();
    asm volatile("int $0x21" : : "a"((uint16_t)(0x4C00 | code)));
    for (;;) {
    }
}

void InstallBreakAndErrorHandlers() {
    if (VectorsInstalled) return;
    SavedVector23 = GetVector(0x23);
    SavedVector24 = GetVector(0x24);
    SavedVector1B = GetVector(0x1B);
    VectorsInstalled = true;
    BreakFlag = 0;
    CriticalErrorSeen = 0;
    SetVector(0x24, NearVector(DosCriticalHandler));
    SetVector(0x23, NearVector(DosCtrlCHandler));
    SetVector(0x1B, NearVector(DosBreakHandler));
}

bool TakeBreakFlag() {
    if (!BreakFlag) return false;
    BreakFlag = 0;
    return true;
}

// ---------------------------------------------------------------------------
// Heap: DOS memory blocks outside the program's segment.

FarBlock HeapAllocate(uint16_t bytes) {
    uint16_t paragraphs = (uint16_t)((bytes >> 4) + ((bytes & 15) ? 1 : 0));
    if (paragraphs == 0) paragraphs = 1;
    uint16_t ax = 0x4800;
    bool carry;
    uint16_t bx = paragraphs;
    asm volatile("int $0x21" : "+a"(ax), "+b"(bx), "=@ccc"(carry) : : "memory");
    return carry ? 0 : ax;
}

void HeapRelease(FarBlock block) {
    if (block == 0) return;
    uint16_t ax = 0x4900;
    asm volatile("pushw %%es\n\t"
                 "movw %w1, %%es\n\t"
                 "int $0x21\n\t"
                 "popw %%es"
                 : "+a"(ax)
                 : "r"(block)
                 : "memory", "cc");
}

uint32_t HeapLargestFree() {
    uint16_t ax = 0x4800, bx = 0xFFFF;
    asm volatile("int $0x21" : "+a"(ax), "+b"(bx) : : "memory", "cc");
    return (uint32_t)bx << 4;
}

void FarRead(FarBlock block, uint16_t offset, void* dst, uint16_t count) {
    CopyFromFar(block, offset, dst, count);
}

void FarWrite(FarBlock block, uint16_t offset, const void* src, uint16_t count) {
    CopyToFar(block, offset, src, count);
}

// ---------------------------------------------------------------------------
// DOS (INT 21h)

uint8_t DosCurrentDrive() {
    uint16_t ax = 0x1900;
    asm volatile("int $0x21" : "+a"(ax) : : "cc");
    return (uint8_t)ax;
}

void DosSelectDisk(uint8_t drive) {
    uint16_t ax = 0x0E00;
    asm volatile("int $0x21" : "+a"(ax) : "d"((uint16_t)drive) : "cc");
}

uint16_t DosGetCurrentDirectory(uint8_t drive, char path[64]) {
    path[0] = 0;
    ArmCriticalError();
    uint16_t ax = 0x4700;
    bool carry;
    asm volatile("int $0x21"
                 : "+a"(ax), "=@ccc"(carry)
                 : "d"((uint16_t)drive), "S"(path)
                 : "memory");
    uint16_t r = DosResult(0x47, carry, ax);
    if (r) path[0] = 0;
    path[63] = 0;
    return r;
}

uint16_t DosChangeDirectory(const char* path) {
    ArmCriticalError();
    uint16_t ax = 0x3B00;
    bool carry;
    asm volatile("int $0x21" : "+a"(ax), "=@ccc"(carry) : "d"(path) : "memory");
    return DosResult(0x3B, carry, ax);
}

uint16_t DosDiskFreeSpace(uint8_t drive) {
    ArmCriticalError();
    uint16_t ax = 0x3600;
    uint16_t dx = drive;
    asm volatile("int $0x21" : "+a"(ax), "+d"(dx) : : "bx", "cx", "cc");
    if (CriticalErrorSeen) {
        CriticalErrorSeen = 0;
        return 0xFFFF;
    }
    return ax;
}

uint16_t DosIoctlRemote(uint8_t drive) {
    ArmCriticalError();
    uint16_t ax = 0x4409, dx = 0;
    asm volatile("int $0x21" : "+a"(ax), "+d"(dx) : "b"((uint16_t)drive) : "cc");
    CriticalErrorSeen = 0;
    return dx;
}

void DosSetDta(FindRecord* dta) {
    uint16_t ax = 0x1A00;
    asm volatile("int $0x21" : "+a"(ax) : "d"(dta) : "memory", "cc");
}

uint16_t DosFindFirst(const char* pattern, uint16_t attrMask) {
    ArmCriticalError();
    uint16_t ax = 0x4E00;
    bool carry;
    asm volatile("int $0x21"
                 : "+a"(ax), "=@ccc"(carry)
                 : "c"(attrMask), "d"(pattern)
                 : "memory");
    return DosResult(0x4E, carry, ax);
}

uint16_t DosFindNext() {
    ArmCriticalError();
    uint16_t ax = 0x4F00;
    bool carry;
    asm volatile("int $0x21" : "+a"(ax), "=@ccc"(carry) : : "memory");
    return DosResult(0x4F, carry, ax);
}

uint16_t DosCreate(const char* path, uint16_t attr, uint16_t* handle) {
    ArmCriticalError();
    uint16_t ax = 0x3C00;
    bool carry;
    asm volatile("int $0x21"
                 : "+a"(ax), "=@ccc"(carry)
                 : "c"(attr), "d"(path)
                 : "memory");
    uint16_t r = DosResult(0x3C, carry, ax);
    if (r == 0) *handle = ax;
    return r;
}

uint16_t DosOpen(const char* path, uint8_t mode, uint16_t* handle) {
    ArmCriticalError();
    uint16_t ax = (uint16_t)(0x3D00 | mode);
    bool carry;
    asm volatile("int $0x21" : "+a"(ax), "=@ccc"(carry) : "d"(path) : "memory");
    uint16_t r = DosResult(0x3D, carry, ax);
    if (r == 0) *handle = ax;
    return r;
}

uint16_t DosRead(uint16_t handle, FarBlock buffer, uint16_t count, uint16_t* got) {
    ArmCriticalError();
    uint16_t ax = 0x3F00;
    bool carry;
    // DS:DX = buffer:0; DS comes back before anything else reads memory.
    asm volatile("pushw %%ds\n\t"
                 "movw %w4, %%ds\n\t"
                 "int $0x21\n\t"
                 "popw %%ds"
                 : "+a"(ax), "=@ccc"(carry)
                 : "b"(handle), "c"(count), "S"(buffer), "d"((uint16_t)0)
                 : "memory");
    uint16_t r = DosResult(0x3F, carry, ax);
    *got = r ? 0 : ax;
    return r;
}

uint16_t DosWrite(uint16_t handle, const void* data, uint16_t count, uint16_t* written) {
    ArmCriticalError();
    uint16_t ax = 0x4000;
    bool carry;
    asm volatile("int $0x21"
                 : "+a"(ax), "=@ccc"(carry)
                 : "b"(handle), "c"(count), "d"(data)
                 : "memory");
    uint16_t r = DosResult(0x40, carry, ax);
    *written = r ? 0 : ax;
    return r;
}

uint16_t DosSeek(uint16_t handle, uint8_t method, int32_t offset, uint32_t* position) {
    ArmCriticalError();
    uint16_t ax = (uint16_t)(0x4200 | method);
    uint16_t dx = (uint16_t)offset;
    bool carry;
    asm volatile("int $0x21"
                 : "+a"(ax), "+d"(dx), "=@ccc"(carry)
                 : "b"(handle), "c"((uint16_t)((uint32_t)offset >> 16))
                 : "memory");
    uint16_t r = DosResult(0x42, carry, ax);
    if (r == 0) *position = ((uint32_t)dx << 16) | ax;
    return r;
}

uint16_t DosClose(uint16_t handle) {
    ArmCriticalError();
    uint16_t ax = 0x3E00;
    bool carry;
    asm volatile("int $0x21" : "+a"(ax), "=@ccc"(carry) : "b"(handle) : "memory");
    return DosResult(0x3E, carry, ax);
}

void DosGetTime(DosTime* t) {
    uint16_t ax = 0x2C00, cx, dx;
    asm volatile("int $0x21" : "+a"(ax), "=c"(cx), "=d"(dx) : : "cc");
    t->hour = (uint8_t)(cx >> 8);
    t->minute = (uint8_t)cx;
    t->second = (uint8_t)(dx >> 8);
    t->hundredths = (uint8_t)dx;
}

bool DosInputReady() {
    uint16_t ax = 0x0B00;
    asm volatile("int $0x21" : "+a"(ax) : : "memory", "cc");
    return (uint8_t)ax == 0xFF;
}

uint8_t DosReadCharNoEcho() {
    uint16_t ax = 0x0800;
    asm volatile("int $0x21" : "+a"(ax) : : "memory", "cc");
    return (uint8_t)ax;
}

// ---------------------------------------------------------------------------
// CD-ROM extension (INT 2Fh)

uint16_t CdromInstallCheck() {
    uint16_t ax = 0x1500, bx = 0;
    asm volatile("int $0x2F" : "+a"(ax), "+b"(bx) : : "cx", "dx", "memory", "cc");
    return bx;
}

void CdromGetDriveLetters(uint8_t letters[26]) {
    uint16_t ax = 0x150D;
    asm volatile("int $0x2F" : "+a"(ax) : "b"(letters) : "memory", "cc");
}

// ---------------------------------------------------------------------------
// BIOS video (INT 10h), page 0. BP is kept across the calls: some BIOSes
// destroy it in the scroll functions.

void BiosSetCursor(uint8_t row, uint8_t column) {
    uint16_t ax = 0x0200, bx = 0, dx = (uint16_t)((row << 8) | column);
    asm volatile("int $0x10" : "+a"(ax), "+b"(bx), "+d"(dx) : : "cc");
}

void BiosGetCursor(uint8_t* row, uint8_t* column) {
    uint16_t ax = 0x0300, bx = 0, cx, dx;
    asm volatile("int $0x10" : "+a"(ax), "+b"(bx), "=c"(cx), "=d"(dx) : : "cc");
    *row = (uint8_t)(dx >> 8);
    *column = (uint8_t)dx;
}

void BiosWriteCharAttr(uint8_t ch, uint8_t attr) {
    uint16_t ax = (uint16_t)(0x0900 | ch), bx = attr, cx = 1;
    asm volatile("int $0x10" : "+a"(ax), "+b"(bx), "+c"(cx) : : "cc");
}

// The loop in one piece: DH:DL is the cell, SI the next character, CX the
// characters left; BX (the attribute, page 0) stays as it is.
void BiosWriteCharsAt(uint8_t row, uint8_t column, const uint8_t* chars, uint16_t count,
                      uint8_t attr, bool cursorThere) {
    if (count == 0) return;
    uint16_t ax = cursorThere, cx = count, dx = (uint16_t)((row << 8) | column);
    asm volatile("testb %%al, %%al\n\t"
                 "jnz 2f\n"
                 "1:\n\t"
                 "movb $0x02, %%ah\n\t"
                 "int $0x10\n"
                 "2:\n\t"
                 "movb (%%esi), %%al\n\t"
                 "incl %%esi\n\t"
                 "movb $0x09, %%ah\n\t"
                 "pushw %%cx\n\t"
                 "movw $1, %%cx\n\t"
                 "int $0x10\n\t"
                 "popw %%cx\n\t"
                 "incb %%dl\n\t"
                 "loop 1b"
                 : "+a"(ax), "+S"(chars), "+c"(cx), "+d"(dx)
                 : "b"((uint16_t)attr)
                 : "cc", "memory");
}

void BiosTeletype(uint8_t ch) {
    uint16_t ax = (uint16_t)(0x0E00 | ch), bx = 0;
    asm volatile("pushl %%ebp\n\t"
                 "int $0x10\n\t"
                 "popl %%ebp"
                 : "+a"(ax), "+b"(bx)
                 :
                 : "cx", "dx", "cc");
}

void BiosScrollUp(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left,
                  uint8_t bottom, uint8_t right) {
    uint16_t ax = (uint16_t)(0x0600 | lines), bx = (uint16_t)(attr << 8);
    uint16_t cx = (uint16_t)((top << 8) | left), dx = (uint16_t)((bottom << 8) | right);
    asm volatile("pushl %%ebp\n\t"
                 "int $0x10\n\t"
                 "popl %%ebp"
                 : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx)
                 :
                 : "memory", "cc");
}

void BiosSetPalette(const uint8_t registers[17]) {
    uint16_t ax = 0x1002;
    asm volatile("pushl %%ebp\n\t"
                 "int $0x10\n\t"
                 "popl %%ebp"
                 : "+a"(ax)
                 : "d"(registers)
                 : "bx", "memory", "cc");
}

uint8_t BiosGetVideoMode() {
    uint16_t ax = 0x0F00;
    asm volatile("int $0x10" : "+a"(ax) : : "bx", "cc");
    return (uint8_t)ax;
}

void BiosSetVideoMode(uint8_t mode) {
    uint16_t ax = mode;
    asm volatile("pushl %%ebp\n\t"
                 "int $0x10\n\t"
                 "popl %%ebp"
                 : "+a"(ax)
                 :
                 : "bx", "cx", "dx", "memory", "cc");
}

uint16_t BiosQuery91() {
    uint16_t ax = 0x9100, dx = 0;
    asm volatile("pushl %%ebp\n\t"
                 "int $0x10\n\t"
                 "popl %%ebp"
                 : "+a"(ax), "+d"(dx)
                 :
                 : "bx", "cx", "memory", "cc");
    return dx;
}

uint16_t BiosQueryCC00() {
    uint16_t ax = 0xCC00, bx = 0;
    asm volatile("pushl %%ebp\n\t"
                 "int $0x10\n\t"
                 "popl %%ebp"
                 : "+a"(ax), "+b"(bx)
                 :
                 : "cx", "dx", "memory", "cc");
    return bx;
}

// ---------------------------------------------------------------------------
// BIOS keyboard (INT 16h)

uint16_t BiosReadKey() {
    uint16_t ax = 0x0000;
    asm volatile("int $0x16" : "+a"(ax) : : "cc");
    // A word of 0000h or 03h is handed on as it is: Ctrl-Break itself comes
    // through INT 1Bh, and the only keys the program reads are a resident
    // system's reply, which may hold such words.
    return ax;
}

bool BiosKeyStatus(uint16_t* key) {
    uint16_t ax = 0x0100;
    bool zero;
    asm volatile("int $0x16" : "+a"(ax), "=@ccz"(zero) : : "memory");
    if (zero) return false;
    *key = ax;
    return true;
}

// ---------------------------------------------------------------------------
// BIOS timer (INT 1Ah) and disk (INT 13h)

uint32_t BiosReadTicks() {
    uint16_t ax = 0, cx, dx;
    asm volatile("int $0x1A" : "+a"(ax), "=c"(cx), "=d"(dx) : : "cc");
    return ((uint32_t)cx << 16) | dx;
}

uint8_t BiosDriveType(uint8_t biosDrive) {
    // 08h also hands back a parameter table in ES:DI.
    uint16_t ax = 0x0800, bx = 0, dx = biosDrive;
    asm volatile("pushw %%es\n\t"
                 "pushl %%ebp\n\t"
                 "int $0x13\n\t"
                 "popl %%ebp\n\t"
                 "popw %%es"
                 : "+a"(ax), "+b"(bx), "+d"(dx)
                 :
                 : "cx", "di", "memory", "cc");
    return (uint8_t)bx;
}

// ---------------------------------------------------------------------------
// BIOS data area, segment 0040h

const uint16_t BdaSegment = 0x40;

uint8_t BdaReadByte(uint16_t offset) {
    uint8_t v;
    CopyFromFar(BdaSegment, offset, &v, 1);
    return v;
}

void BdaWriteByte(uint16_t offset, uint8_t value) { CopyToFar(BdaSegment, offset, &value, 1); }

uint16_t BdaReadWord(uint16_t offset) {
    uint16_t v;
    CopyFromFar(BdaSegment, offset, &v, 2);
    return v;
}

void BdaRead(uint16_t offset, void* dst, uint16_t count) { CopyFromFar(BdaSegment, offset, dst, count); }

void BdaWrite(uint16_t offset, const void* src, uint16_t count) { CopyToFar(BdaSegment, offset, src, count); }

void PortWrite(uint16_t port, uint8_t value) {
    asm volatile("outb %b0, %w1" : : "a"(value), "d"(port) : "memory");
}

uint8_t PortRead(uint16_t port) {
    uint8_t value;
    asm volatile("inb %w1, %b0" : "=a"(value) : "d"(port) : "memory");
    return value;
}
