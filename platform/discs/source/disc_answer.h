// What a disc source answers a request, in the terms DOS gives a program:
// done, a DOS error code, or a critical error (INT 24h) that DOS raises for
// the drive, with the numbers of the critical errors and the DOS errors the
// sources give. The machine above the sources turns an answer into what its
// call returns.
#pragma once
#include <stdint.h>

// Critical error numbers (INT 24h).
enum : uint8_t {
    kCritWriteProtect = 0, kCritUnknownUnit = 1, kCritNotReady = 2,
    kCritBadCommand = 3, kCritCrc = 4, kCritBadLength = 5, kCritSeek = 6,
    kCritUnknownMedia = 7, kCritSectorNotFound = 8, kCritPaperOut = 9,
    kCritWriteFault = 10, kCritReadFault = 11, kCritGeneral = 12,
};

// DOS error codes a disc source gives.
enum : uint16_t {
    kDosFileNotFound = 2,
    kDosTooManyOpen = 4,
    kDosAccessDenied = 5,
    kDosNoMoreFiles = 18,
    // 15h, drive not ready: what the CD-ROM extension answers for a sector
    // the drive cannot read (no critical error is raised).
    kDosUnreadable = 21,
};

struct DiscAnswer {
    uint16_t code = 0;       // the DOS error, or the critical error's number
    bool critical = false;   // code is a critical error's number
    bool Failed() const { return critical || code != 0; }
};

inline DiscAnswer DiscDone() { return DiscAnswer(); }
inline DiscAnswer DiscError(uint16_t dosError) { return DiscAnswer{dosError, false}; }
inline DiscAnswer DiscCritical(uint8_t number) { return DiscAnswer{number, true}; }
