// The machine interface: the DOS, BIOS and CD-ROM extension services the
// program uses, in typed functions, plus the heap, far memory and program exit.
// One header, two implementations chosen at link time:
//   platform/dos/   real-mode MS-DOS (INT 21h, 2Fh, 10h, 13h, 16h, 1Ah)
//   platform/emu/   the emulated PC the tests drive (and the Linux runner uses)
// Conventions: DOS calls return 0 on success and the DOS error code (AX after
// a set carry) on failure. Drive numbers follow each service: 0 = A: where the
// service counts from A:, 0 = current drive where DOS does. Screen positions
// given to the BIOS are 0-based (row, column) as the BIOS takes them.
#pragma once
#include <stdint.h>
#include <stddef.h>

// ---------------------------------------------------------------------------
// Run storage. Every mutable module-level variable of the program carries
// RUN_STORAGE, so that "the run's storage is cleared" is one call, both in the
// DOS program and when the emulated PC runs the program many times in one
// process. Variables must be zero-initialised (constants are `const`).
#define RUN_STORAGE __attribute__((section("kstate")))
void ClearRunStorage();

// ---------------------------------------------------------------------------
// Program
// The DOS command tail (PSP:80h), at most 127 bytes, copied to tail; returns
// its length.
uint8_t ProgramCommandTail(char tail[128]);
// The full path of the program file (behind the environment strings), cut to
// 127 bytes, NUL-terminated; returns its length (0 when DOS gives none).
uint8_t ProgramFilePath(char path[128]);
// INT 21h 4Ch. Never returns. Before it, on every exit path (Ctrl-Break and
// Ctrl-C included), the directories set by ProgramSetExitDirectories are put
// back, then the interrupt vectors.
[[noreturn]] void ProgramExit(uint8_t code);
// What the exit puts back: each non-empty path ("X:\DIR" or "X:\", ASCIZ,
// copied) becomes its drive's current directory (3Bh), first then second;
// then drive (0 = A:) becomes the current drive, unless it is 0xFF. Null or
// empty paths are skipped; ProgramClearExitDirectories puts nothing back.
void ProgramSetExitDirectories(const char* first, const char* second, uint8_t drive);
void ProgramClearExitDirectories();
// Puts the critical-error (INT 24h: fail the call), Ctrl-C (INT 23h: exit
// 255) and Ctrl-Break (INT 1Bh: set the break flag) handling in place; the
// DOS build restores the vectors on every exit path.
void InstallBreakAndErrorHandlers();
// True once when Ctrl-Break was pressed since the last call (clears the flag).
bool TakeBreakFlag();

// ---------------------------------------------------------------------------
// Findings: what the run met on the disc, told to the platform as it goes, so
// that a host can report it from the facts rather than from the log's text.
// The DOS program keeps nothing (the call is compiled away there). path is
// the full DOS path of the file or directory (a directory's with its
// trailing backslash), length characters, as DOS knows it; dosError is the
// DOS error code when the finding has one, else 0.
enum class FindingPhase : uint8_t { Scan, SpeedTest, FileTest };
enum class FindingKind : uint8_t {
    ChangeDirError,   // the directory cannot be made current
    DirReadError,     // the directory's listing failed (dosError), or yielded nothing (0)
    OpenError,        // the file cannot be opened
    ReadError,        // a read of the file failed
    PathTooLong,      // a directory whose path no DOS path can hold
    LeftOut,          // a directory the full directory table could not take
};
#if __STDC_HOSTED__
void NoteFinding(FindingPhase phase, FindingKind kind, const char* path, uint8_t length,
                 uint16_t dosError);
#else
inline void NoteFinding(FindingPhase, FindingKind, const char*, uint8_t, uint16_t) {}
#endif

// ---------------------------------------------------------------------------
// Heap and far memory. A FarBlock names one block (a segment under DOS);
// 0 is no block.
typedef uint16_t FarBlock;
FarBlock HeapAllocate(uint16_t bytes);  // 0 when it cannot be had
void HeapRelease(FarBlock block);
uint32_t HeapLargestFree();             // bytes the heap could still give in one block
void FarRead(FarBlock block, uint16_t offset, void* dst, uint16_t count);
void FarWrite(FarBlock block, uint16_t offset, const void* src, uint16_t count);

// ---------------------------------------------------------------------------
// DOS (INT 21h)
uint8_t DosCurrentDrive();                       // 19h: 0 = A:
void DosSelectDisk(uint8_t drive);               // 0Eh: 0 = A:
// 47h: drive 0 = current, 1 = A:; fills path (64 bytes, no drive, no leading
// backslash, NUL-terminated). Returns 0 or the error code.
uint16_t DosGetCurrentDirectory(uint8_t drive, char path[64]);
uint16_t DosChangeDirectory(const char* path);   // 3Bh, ASCIZ
uint16_t DosDiskFreeSpace(uint8_t drive);        // 36h: drive 0 = current, 1 = A:; returns AX (FFFFh: invalid drive)
uint16_t DosIoctlRemote(uint8_t drive);          // 4409h: BL = drive (1 = A:); returns DX (the carry is not looked at)

// The find-first data area (DTA), 43 bytes as DOS lays it out.
struct __attribute__((packed)) FindRecord {
    uint8_t reserved[21];   // the search's own state
    uint8_t attr;
    uint16_t time;
    uint16_t date;
    uint32_t size;
    char name[13];          // 8.3 with its dot, NUL-terminated
};
static_assert(sizeof(FindRecord) == 43, "DOS DTA layout");

enum : uint8_t {
    kAttrReadOnly = 0x01, kAttrHidden = 0x02, kAttrSystem = 0x04,
    kAttrVolume = 0x08, kAttrDirectory = 0x10, kAttrArchive = 0x20,
};

void DosSetDta(FindRecord* dta);                         // 1Ah
uint16_t DosFindFirst(const char* pattern, uint16_t attrMask); // 4Eh; 18 = no (more) entries
uint16_t DosFindNext();                                  // 4Fh

uint16_t DosCreate(const char* path, uint16_t attr, uint16_t* handle);  // 3Ch
uint16_t DosOpen(const char* path, uint8_t mode, uint16_t* handle);     // 3Dh (mode 0 = read)
// 3Fh: reads up to count bytes into the far block at offset 0.
uint16_t DosRead(uint16_t handle, FarBlock buffer, uint16_t count, uint16_t* got);
// 40h: writes count bytes from a near buffer.
uint16_t DosWrite(uint16_t handle, const void* data, uint16_t count, uint16_t* written);
enum : uint8_t { kSeekStart = 0, kSeekCurrent = 1, kSeekEnd = 2 };
// 42h: the new position (DX:AX, unsigned) in *position.
uint16_t DosSeek(uint16_t handle, uint8_t method, int32_t offset, uint32_t* position);
uint16_t DosClose(uint16_t handle);                      // 3Eh

struct DosTime { uint8_t hour, minute, second, hundredths; };
void DosGetTime(DosTime* t);                             // 2Ch
bool DosInputReady();                                    // 0Bh: AL = FFh
uint8_t DosReadCharNoEcho();                             // 08h (acts on Ctrl-C as DOS does)

// ---------------------------------------------------------------------------
// CD-ROM extension (INT 2Fh)
uint16_t CdromInstallCheck();                            // 1500h, BX = 0 in: returns BX
void CdromGetDriveLetters(uint8_t letters[26]);          // 150Dh: one byte per drive, 0 = A:

// ---------------------------------------------------------------------------
// BIOS video (INT 10h), page 0
void BiosSetCursor(uint8_t row, uint8_t column);         // 02h, 0-based
void BiosGetCursor(uint8_t* row, uint8_t* column);       // 03h
void BiosWriteCharAttr(uint8_t ch, uint8_t attr);        // 09h, count 1; the cursor does not move
// A row of characters in one attribute: for each, 02h to its cell (column,
// column + 1, ...), then 09h with count 1; the first cursor set is left out
// when cursorThere. The BIOS cursor is left on the last character's cell.
// Exactly the calls of that loop of BiosSetCursor and BiosWriteCharAttr.
void BiosWriteCharsAt(uint8_t row, uint8_t column, const uint8_t* chars, uint16_t count,
                      uint8_t attr, bool cursorThere);
void BiosTeletype(uint8_t ch);                           // 0Eh (used for the beep, code 7)
// 06h: scroll the window (0-based, inclusive) up by lines; new rows blank in attr.
void BiosScrollUp(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left,
                  uint8_t bottom, uint8_t right);
void BiosSetPalette(const uint8_t registers[17]);        // 1002h: 16 registers, then the border
uint8_t BiosGetVideoMode();                              // 0Fh: AL
void BiosSetVideoMode(uint8_t mode);                     // 00h
uint16_t BiosQuery91();                                  // AH = 91h, DX = 0 in: returns DX
uint16_t BiosQueryCC00();                                // AX = CC00h, BX = 0 in: returns BX

// BIOS keyboard (INT 16h)
uint16_t BiosReadKey();                                  // 00h: AH scan code, AL character
bool BiosKeyStatus(uint16_t* key);                       // 01h: true when a key waits (ZF clear); key = AX

// BIOS timer (INT 1Ah) and disk (INT 13h)
uint32_t BiosReadTicks();                                // 00h: CX:DX
uint8_t BiosDriveType(uint8_t biosDrive);                // 13h/08h: returns BL

// BIOS data area, segment 0040h
uint8_t BdaReadByte(uint16_t offset);
void BdaWriteByte(uint16_t offset, uint8_t value);
uint16_t BdaReadWord(uint16_t offset);
void BdaRead(uint16_t offset, void* dst, uint16_t count);
void BdaWrite(uint16_t offset, const void* src, uint16_t count);
enum : uint16_t {
    kBdaKeyboardHead = 0x1A, kBdaKeyboardTail = 0x1C, kBdaKeyboardRing = 0x1E,
    kBdaColumns = 0x4A, kBdaRegenSize = 0x4C, kBdaRowsMinusOne = 0x84,
};

// I/O ports: the keyboard data port 60h and the controller's status 64h.
void PortWrite(uint16_t port, uint8_t value);
uint8_t PortRead(uint16_t port);

// ---------------------------------------------------------------------------
// The core's freestanding helpers: the DOS build provides them; a hosted
// build takes them from its C library.
#if __STDC_HOSTED__
#include <string.h>
#else
extern "C" {
void* memcpy(void* dst, const void* src, size_t n);
void* memset(void* dst, int value, size_t n);
void* memmove(void* dst, const void* src, size_t n);
int memcmp(const void* a, const void* b, size_t n);
size_t strlen(const char* s);
}
#endif
