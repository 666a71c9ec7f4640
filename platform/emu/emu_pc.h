// The emulated PC: a model of the PC, its BIOS, DOS and the CD-ROM extension
// that implements platform/machine.h for the tests and the Linux runner.
// Hosted C++17. The machine interface acts on the current machine, EmuCurrent,
// which EmuRun and EmuCall set. Its drives hold disc sources (platform/discs:
// in-memory trees, host trees, ISO 9660 images and drives), mounted at a
// letter and called through DiscSource alone, whatever their kind.
//
// A test builds an EmuPc, describes its drives and discs, runs the program (or
// one core procedure) on it and then inspects the screen, files and drives:
//
//   EmuPc pc;
//   pc.Drive('D', EmuDriveKind::Cdrom).Label("MYDISC").Dir("SUB")
//       .File("SUB\\DATA.BIN", 600000).File("A.TXT", "bytes");
//   pc.TypeKeys("\x1b");
//   int code = EmuRun(pc, " D: /2");
//   EXPECT_EQ(0, code);
//   EXPECT_NE(0, pc.FindOnRow(24, "Done!!!!!!!"));
//   EXPECT_EQ(0u, pc.HeapBlocksHeld());
//
// Coordinates given to the inspection helpers are 1-based (column, row), as
// the program's own screen positions are.
#pragma once
#include <stdint.h>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>
#include "platform/discs/source/memory_disc.h"
#include "platform/machine.h"

// Exit result of a run that ended on a violation (an impossible request from
// the program, see EmuPc::violations); never a DOS exit code.
const int kEmuViolation = -2;
// Result of EmuCall when the procedure returned instead of exiting.
const int kEmuReturned = -1;

// The bytes of a far block, which start on a page of their own: a disc's
// reads go straight into them, and the kernel copies into a buffer that
// starts a page at full speed, while one that starts 8 or 16 bytes past a
// 32-byte boundary takes about three times as long.
template <class T>
struct PageAlignedAllocator {
    typedef T value_type;
    static constexpr std::align_val_t kPage{4096};
    PageAlignedAllocator() = default;
    template <class U>
    PageAlignedAllocator(const PageAlignedAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kPage)); }
    void deallocate(T* p, size_t) { ::operator delete(p, kPage); }
    template <class U>
    bool operator==(const PageAlignedAllocator<U>&) const { return true; }
    template <class U>
    bool operator!=(const PageAlignedAllocator<U>&) const { return false; }
};
typedef std::vector<uint8_t, PageAlignedAllocator<uint8_t>> FarBytes;

// Tick count of a whole day (the BIOS wraps here and sets its midnight flag).
const uint32_t kEmuTicksPerDay = 0x1800B0;

enum class EmuDriveKind : uint8_t { Absent, Cdrom, Fixed, Remote };

// Faults that a test can inject. Each one applies to one drive, and either to
// every call on it (path empty) or to one DOS path (a file or a directory,
// full path as "D:\SUB\X.BIN", case-insensitive); Any on a directory strikes
// everything below it too, as a damaged directory would.
enum class EmuFaultKind : uint8_t {
    Any,        // every file, directory and search call on the drive or path
    Open,       // 3Dh
    Read,       // 3Fh, the block-th read call on a handle of the file (from 1); 0 = every read
    ChangeDir,  // 3Bh
    Find,       // 4Eh (listing the directory; path = the directory)
    Create,     // 3Ch
    Close,      // 3Eh
    Write,      // 40h, the block-th write call on a handle of the file (from 1); 0 = every write
    CurrentDir, // 47h, the query of the drive's current directory (path empty)
    // Damage as a real CD-ROM drive, its driver and the redirector answer it
    // (no critical error is raised; `critical` and `code` are not used):
    BadSector,      // the 2048-byte sector holding byte `offset` of the file: the
                    // read that needs it fails with 21 (15h) and moves nothing;
                    // the open succeeds
    UnreadableDir,  // the directory's extent: find first in it answers 18 with
                    // no "." entry; changing into it succeeds; nothing below it
                    // can be found
};
// A fault may give any critical error (kCrit..., disc_answer.h).
struct EmuFault {
    char drive = 0;            // 'A'..'Z'
    std::string path;          // empty: the whole drive
    EmuFaultKind kind = EmuFaultKind::Any;
    uint32_t block = 0;        // Read, Write: which call fails (1 = the first), 0 = every one
    bool critical = true;      // true: critical error `code` (0..12) -> 150+code (FFFFh below 39h)
    uint16_t code = kCritNotReady;  // critical: the critical error number; else the DOS error
    uint32_t offset = 0;       // BadSector: a byte of the bad sector
    uint32_t hits = 0;         // how often it struck (filled in by the machine)
};

// A fault, not yet injected: critical (code 0..12) or a DOS error code.
EmuFault MakeFault(char drive, const std::string& path, EmuFaultKind kind, bool critical,
                   uint16_t code, uint32_t block = 0);

// One failure at a chosen moment of a run, counted over the whole run: the
// anomaly sweep makes each call of a run fail in turn. Each count starts at 1;
// 0 is off. After the run, `struck` tells whether it was met and what it hit.
struct EmuOneShot {
    uint32_t dosCall = 0;      // the n-th DOS call that can fail (see EmuCallCounts)
    bool critical = false;     // ... with critical error `code` (0..12), else DOS error `code`
    uint16_t code = 0;
    uint32_t heapRequest = 0;  // the n-th heap request gets nothing
    uint32_t breakCheck = 0;   // Ctrl-Break is pressed just before the n-th break check
    uint32_t keyPoll = 0;      // Esc is typed just before the n-th look at the keyboard buffer
    // Filled in by the machine:
    bool struck = false;
    uint8_t function = 0;      // the DOS function that failed (dosCall)
    std::string path;          // its full DOS path: the file or directory, the
                               // handle's file, the searched directory
};

// What the program met on a disc (NoteFinding, machine.h), in the order met.
struct EmuFinding {
    FindingPhase phase;
    FindingKind kind;
    std::string path;      // the full DOS path, as the program gave it
    uint16_t dosError;
};

// What a run did, counted as EmuOneShot counts it.
struct EmuCallCounts {
    uint32_t dosCalls = 0;     // 36h, 3Bh..3Fh, 40h, 42h, 47h, 4Eh, 4Fh
    uint32_t heapRequests = 0;
    uint32_t breakChecks = 0;
    uint32_t keyPolls = 0;     // reads of the keyboard buffer's head in the BIOS data area
    uint32_t criticalErrors = 0;  // INT 24h raised (every one is failed by the program's handler)
};

// Something that happens during a run at a chosen moment: after the k-th
// BIOS character write (09h or 0Eh) or when a text appears on a screen row.
struct EmuTrigger {
    uint32_t afterCharWrites = 0;   // 0: not by count
    std::string whenText;           // empty: not by text
    bool pressBreak = false;        // Ctrl-Break: the break flag becomes set
    std::vector<uint16_t> keys;     // keys typed into the BIOS buffer
    bool fired = false;
};

// A drive: its kind, what DOS says of it, and the disc it holds (none for an
// absent drive).
// What the program did with a file it opened on a drive (never with one it
// created), as it did it: for a host that watches the reads, to check
// what was read or to draw where on the disc it lies.
struct EmuFileEvent {
    enum class Kind : uint8_t {
        Opened,   // a DOS open that succeeded
        Read,     // a read that succeeded: count bytes at pos, in data (count 0: at its end)
        Failed,   // a read that failed with dosError: want bytes at pos
        Closed,   // the handle closed
    };
    Kind kind;
    char drive;        // 'A' ...
    uint16_t handle;
    int32_t node;      // the disc's node of the file
    uint32_t pos = 0;
    uint32_t count = 0;
    const uint8_t* data = nullptr;
    uint16_t dosError = 0;
};

struct EmuDrive {
    EmuDriveKind kind = EmuDriveKind::Absent;
    uint16_t ioctlAttr = 0;          // 4409h DX (bit 11 set for remote drives)
    uint16_t sectorsPerCluster = 4;  // 36h AX
    std::unique_ptr<DiscSource> disc;
};

struct EmuPc {
    EmuPc();
    ~EmuPc();
    EmuPc(const EmuPc&) = delete;
    EmuPc& operator=(const EmuPc&) = delete;

    // --- drives -----------------------------------------------------------
    // Mounts a disc (platform/discs) as drive letter of the given kind, in
    // place of any earlier one; false, and nothing mounted, without a disc.
    bool Mount(char letter, EmuDriveKind kind, std::unique_ptr<DiscSource> disc);
    // A drive with a new in-memory disc of the given kind (replaces any earlier).
    MemoryDisc& Drive(char letter, EmuDriveKind kind = EmuDriveKind::Fixed);
    void RemoveDrive(char letter);
    DiscSource* Disc(char letter);     // nullptr when absent
    MemoryDisc* InMemory(char letter); // the drive's disc when it is an in-memory one
    EmuDrive drives[26];               // A: to Z:
    // CD-ROM extension: present by default; letters in this order (by default
    // every Cdrom drive A..Z). Set cdromOrder to list them in another order.
    bool cdromExtension = true;
    std::vector<char> cdromOrder;
    uint8_t floppyType[2] = {0, 0};    // BIOS 13h/08h BL for A:, B: (0 none, 1..4)
    uint8_t currentDrive = 2;          // 0 = A:
    std::string currentDir[26];        // per drive, no drive, no leading '\', upper case
    void SetCurrent(char letter, const std::string& dir = "");
    uint16_t handleLimit = 20;         // handles 5 .. handleLimit-1

    // --- faults -----------------------------------------------------------
    std::vector<EmuFault> faults;
    EmuFault& Inject(const EmuFault& fault);
    EmuFault& InjectCritical(char drive, const std::string& path, EmuFaultKind kind,
                             uint8_t critical, uint32_t block = 0);
    EmuFault& InjectError(char drive, const std::string& path, EmuFaultKind kind,
                          uint16_t dosError, uint32_t block = 0);
    // A real CD-ROM drive's damage: a bad sector under a file's data (byte
    // offset in the file), an unreadable directory extent, no disc at all
    // (every call raises critical error 2, not ready).
    EmuFault& InjectBadSector(char drive, const std::string& path, uint32_t offset = 0);
    EmuFault& InjectUnreadableDir(char drive, const std::string& path);
    EmuFault& InjectNoDisc(char drive);
    EmuOneShot oneShot;
    EmuCallCounts counts;

    // --- host ---------------------------------------------------------------
    // When set, decides every DOS create on any drive that may be written:
    // 0 with a host descriptor that the file's writes go to (and its host
    // path), or the DOS error the create answers.
    std::function<uint16_t(const std::string& dosPath, int* fd, std::string* hostPath)> hostCreate;
    // When set, called whenever the program looks for Ctrl-Break (before
    // every console write): the host may type keys or press Ctrl-Break here.
    // A plain function, as it is called so often.
    void (*poll)(EmuPc& pc) = nullptr;
    // Each is told every EmuFileEvent, in the order they were added.
    std::vector<std::function<void(const EmuFileEvent&)>> fileWatchers;

    // --- program ----------------------------------------------------------
    std::string commandTail;                     // set by EmuRun
    std::string programPath = "C:\\KORMILAN.COM";
    bool handlersInstalled = false;
    int exitCode = kEmuReturned;
    // What ProgramExit puts back (ProgramSetExitDirectories), and whether it did.
    bool exitDirsArmed = false;
    std::string exitFirst, exitSecond;
    uint8_t exitDrive = 0xFF;
    bool exitDirsRestored = false;
    // Every DOS path the program created or wrote to, in order.
    std::vector<std::string> filesWritten;
    // Character writes with the cursor outside the 80 x 25 screen.
    uint32_t offScreenWrites = 0;

    // --- video ------------------------------------------------------------
    uint8_t vram[4000];
    uint8_t cursorRow = 0, cursorColumn = 0;     // 0-based
    uint8_t videoMode = 3;
    uint8_t palette[17];
    bool paletteSet = false;
    uint32_t beeps = 0;
    uint64_t charWrites = 0;                     // 09h and 0Eh writes so far
    char CharAt(int column, int row) const;      // 1-based
    uint8_t AttrAt(int column, int row) const;
    std::string RowText(int row) const;          // the 80 characters of a row
    std::string ScreenText() const;              // 25 rows joined by '\n'
    // 1-based column of the first occurrence of text on a row, 0 when absent.
    int FindOnRow(int row, const std::string& text) const;
    int CursorColumn() const { return cursorColumn + 1; }
    int CursorRow() const { return cursorRow + 1; }

    // --- BIOS data area and keyboard ---------------------------------------
    uint8_t bda[256];
    void TypeKeys(const std::string& chars);     // ASCII, each with its scan code
    bool PushKey(uint16_t ax);                   // false when the buffer is full (15 keys)
    std::vector<uint16_t> WaitingKeys() const;
    void ClearKeys();
    std::vector<EmuTrigger> triggers;
    void BreakAfterCharWrites(uint32_t k);
    void BreakWhenText(const std::string& text);
    void KeysWhenText(const std::string& text, const std::string& chars);
    void PressBreak() { breakFlag = true; }
    bool breakFlag = false;

    // --- timer ------------------------------------------------------------
    uint32_t ticks = 0;                // since midnight, wraps at kEmuTicksPerDay
    uint32_t callsPerTick = 64;        // machine calls per tick on its own; 0 = off
    uint64_t callBudget = 0;           // machine calls a run may make, then a violation; 0 = any
    uint32_t ticksPerBlockRead = 0;    // added on each DOS read
    bool realTime = false;             // ticks and DOS time follow the host clock
    bool dosTimeSet = false;           // DOS time fixed by the test
    DosTime dosTime = {0, 0, 0, 0};
    void Tick(uint32_t n = 1);

    // --- ports ------------------------------------------------------------
    std::vector<std::pair<uint16_t, uint8_t>> portWrites;
    // The keyboard controller: after each byte written to port 60h, its
    // status (port 64h) shows the input buffer full for kbcBusyReads reads;
    // then the keyboard's acknowledgement waits in the output buffer for
    // kbcAckReads reads, until the BIOS keyboard handler takes it and sets
    // its flag (0040:0097 bit 4). A stuck controller never takes a byte.
    uint32_t kbcBusyReads = 3;
    uint32_t kbcAckReads = 2;
    bool kbcStuck = false;
    uint32_t kbcWritesWhileBusy = 0;   // bytes written while the input buffer was full

    // --- heap -------------------------------------------------------------
    uint32_t heapLimit = 500000;
    std::map<FarBlock, FarBytes> heapBlocks;             // held blocks
    std::vector<std::pair<FarBlock, uint16_t>> allocations;  // every allocation (block, size)
    std::vector<FarBlock> releases;                        // every release
    uint32_t HeapUsed() const;
    size_t HeapBlocksHeld() const { return heapBlocks.size(); }

    // --- resident Chinese display system -----------------------------------
    uint8_t chineseDialect = 0;        // 0 none, 1 or 2
    uint16_t chineseAnswer91 = 0xC000; // dialect 2's answer (C000h or 4000h)
    uint16_t chineseAnswerCC00 = 1;    // dialect 1's answer (non-zero)
    std::vector<uint16_t> resReply;    // dialect 1: keys put in the buffer on "(RES)"
    std::vector<std::string> chineseCommands;  // received, without the ESC

    // --- findings (NoteFinding) -------------------------------------------------
    std::vector<EmuFinding> findings;

    // --- violations -------------------------------------------------------
    std::vector<std::string> violations;

    // --- inspection of files ----------------------------------------------
    bool FileExists(const std::string& dosPath);
    std::string FileBytes(const std::string& dosPath);  // whole file (pattern or content)
    bool DirExists(const std::string& dosPath);
    char CurrentDriveLetter() const { return (char)('A' + currentDrive); }
    std::string CurrentDirOf(char letter) const;        // as 47h gives it
    size_t OpenHandles() const;

    // --- internals (the machine interface's implementation) ----------------
    struct Impl;
    std::unique_ptr<Impl> impl;
};

extern EmuPc* EmuCurrent;

// Runs the program with the command tail on pc: pc becomes current, the run's
// storage is cleared, KormilanMain runs; returns the exit code (0..255) or
// kEmuViolation.
int EmuRun(EmuPc& pc, const std::string& commandTail);
// Runs one procedure with pc current (run storage is not cleared): the exit
// code if it exited, kEmuReturned if it returned, kEmuViolation on a violation.
int EmuCall(EmuPc& pc, const std::function<void()>& fn);
