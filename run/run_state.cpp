// The run state. Everything here is run storage: cleared before the first
// start-up step, so each variable starts as zero, false or the empty text
// until the run sequence gives it its start value.
#include "run/run_state.h"

FarBlock DirTable RUN_STORAGE;
uint16_t DirCount RUN_STORAGE;
uint16_t DirIndex RUN_STORAGE;
bool UserAbort RUN_STORAGE;
int32_t FileCount RUN_STORAGE;
uint32_t TotalSize RUN_STORAGE;
int16_t RootDirCount RUN_STORAGE;
Text VolumeName RUN_STORAGE;
Text ActivityLine RUN_STORAGE;
Text StatusText RUN_STORAGE;
Text SpeedText RUN_STORAGE;
Text DriveRoot RUN_STORAGE;
bool DriveIsCdrom RUN_STORAGE;
int16_t TestLevel RUN_STORAGE;
Text SpeedFiles[SpeedFileSlots] RUN_STORAGE;
int16_t SpeedFileCount RUN_STORAGE;
int32_t StartTicks RUN_STORAGE;
Text StartDir RUN_STORAGE;
FarBlock ReserveBlock RUN_STORAGE;
uint8_t StartDrive RUN_STORAGE;
Text TestedDir RUN_STORAGE;
uint16_t TestedDirError RUN_STORAGE;
uint8_t SpeedFailures[SpeedFileSlots] RUN_STORAGE;

static_assert(sizeof(DirEntry) == 68, "a table entry is a length byte and 67 characters");
static_assert(DirTableBytes == 64600, "950 entries of 68 bytes");

namespace {

// Entry n lies at (n - 1) * 68; numbers outside 1..950 have no place.
bool EntryInTable(uint16_t number) { return number >= 1 && number <= DirTableEntries; }

uint16_t EntryOffset(uint16_t number) {
    return (uint16_t)((number - 1) * (uint16_t)sizeof(DirEntry));
}

}  // namespace

DirEntry DirTableEntry(uint16_t number) {
    DirEntry entry;
    entry.len = 0;
    if (!EntryInTable(number) || DirTable == 0) return entry;
    FarRead(DirTable, EntryOffset(number), &entry, (uint16_t)sizeof(DirEntry));
    if (entry.len > DirEntryCapacity) entry.len = DirEntryCapacity;
    return entry;
}

void SetDirTableEntry(uint16_t number, const DirEntry& entry) {
    if (!EntryInTable(number) || DirTable == 0) return;
    FarWrite(DirTable, EntryOffset(number), &entry, (uint16_t)sizeof(DirEntry));
}
