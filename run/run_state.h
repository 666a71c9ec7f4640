// The run state: the module-level variables through which the phases and the
// main screen share what the run has found so far. All of it is run storage,
// cleared before the first start-up step.
#pragma once
#include "platform/counted_string.h"
#include "platform/machine.h"

const uint16_t DirTableEntries = 950;
const uint8_t DirEntryCapacity = 67;
typedef CountedString<67> DirEntry;     // a full path ending in '\'
const uint16_t DirTableBytes = DirTableEntries * sizeof(DirEntry);   // 64600
const uint16_t ReserveBlockBytes = 64800;
const uint16_t ReadBufferBytes = 32768;
const int SpeedFileSlots = 10;

extern FarBlock DirTable;           // heap block of 950 entries, numbered 1 to 950
extern uint16_t DirCount;
extern uint16_t DirIndex;
extern bool UserAbort;
extern int32_t FileCount;
extern uint32_t TotalSize;          // unsigned: sizes of 2 GiB and more, totals past 2^31 - 1
extern int16_t RootDirCount;
extern Text VolumeName;
extern Text ActivityLine;
extern Text StatusText;
extern Text SpeedText;
extern Text DriveRoot;
extern bool DriveIsCdrom;
extern int16_t TestLevel;
extern Text SpeedFiles[SpeedFileSlots];   // slot k is SpeedFiles[k - 1]
extern int16_t SpeedFileCount;
extern int32_t StartTicks;
extern Text StartDir;
extern FarBlock ReserveBlock;
// The drive the run started on (1 = A:), and the tested drive's own current
// directory at the start when that is another drive (empty when unknown):
// both are put back at the end of the run, whatever ends it.
extern uint8_t StartDrive;
extern Text TestedDir;
extern uint16_t TestedDirError;   // the DOS error when the query of TestedDir failed
// What the read-speed test could not do with the file of each slot, so that
// the file test reports it even when its own reading of the file succeeds.
enum : uint8_t { SpeedFileRead = 0, SpeedOpenFailed = 1, SpeedReadFailed = 2 };
extern uint8_t SpeedFailures[SpeedFileSlots];

DirEntry DirTableEntry(uint16_t number);                    // 1-based
void SetDirTableEntry(uint16_t number, const DirEntry& entry);
