// The directory scan: DirTable is the walk's queue. Entry DirIndex is listed,
// every sub-directory found is appended, and the walk ends when DirIndex
// reaches DirCount, so the walk is breadth-first and lists each directory
// once.
#include "run/directory_scan.h"

#include "platform/console.h"
#include "platform/machine.h"
#include "run/run_state.h"
#include "screen/main_screen.h"
#include "services/clock.h"
#include "services/format.h"

// Each as long as its text and the literal's NUL.
const CountedString<11> TreeIncompleteText = {10, "Incomplete"};
const CountedString<17> NoEntriesText = {16, "No entries found"};

namespace {

const uint32_t SpeedThreshold = 500000;

void NoteIncomplete() {
    if (StatusText.len == 0) TextSet(StatusText, TreeIncompleteText);
}

FindRecord WalkRecord RUN_STORAGE;
FindRecord LabelRecord RUN_STORAGE;

// The disc's own label: the root's volume-label entry, an 8.3 name whose dot
// after eight characters is no part of the label. A DOS may return normal
// entries beside the label, so only an entry with the label bit counts.
void ReadVolumeLabel() {
    char pattern[256];
    DirSearchPattern(DriveRoot, pattern);
    DosSetDta(&LabelRecord);
    uint16_t error = DosFindFirst(pattern, kAttrVolume);
    while (error == 0 && (LabelRecord.attr & kAttrVolume) == 0) error = DosFindNext();
    if (error != 0) {
        // No label is no failure; a search that broke down is.
        if (!ListingEnded(error)) {
            NoteIncomplete();
            NoteFinding(FindingPhase::Scan, FindingKind::DirReadError, DriveRoot.text,
                        DriveRoot.len, error);
        }
        return;
    }
    LabelRecord.name[12] = 0;
    Text label;
    TextClear(label);
    for (int i = 0; i < 12 && LabelRecord.name[i] != 0; ++i) {
        if (i == 8 && LabelRecord.name[i] == '.') continue;
        TextAddChar(label, LabelRecord.name[i]);
    }
    MakeShowable(label);
    if (label.len > 0) VolumeName = label;
}

void AddSubDirectory(const DirEntry& parent, const char* name) {
    if (parent.len == 3 && RootDirCount < 32767) ++RootDirCount;
    if (DirCount >= DirTableEntries || DirPathTooLong(parent, name)) {
        // Nothing is stored past the table, and a cut path would name another
        // directory: the directory is left out and the screen says so.
        NoteIncomplete();
        Text path = MakeText(parent);
        TextAddAsciz(path, name);
        TextAddChar(path, '\\');
        NoteFinding(FindingPhase::Scan,
                    DirPathTooLong(parent, name) ? FindingKind::PathTooLong : FindingKind::LeftOut,
                    path.text, path.len, 0);
        return;
    }
    DirEntry entry = parent;
    TextAddAsciz(entry, name);
    TextAddChar(entry, '\\');
    ++DirCount;
    SetDirTableEntry(DirCount, entry);
}

void CountFile(const DirEntry& dir, const FindRecord& record) {
    const uint32_t size = record.size;   // DOS gives it unsigned
    TotalSize = (size > 0xFFFFFFFFu - TotalSize) ? 0xFFFFFFFFu : TotalSize + size;
    ++FileCount;
    TextSet(ActivityLine, dir);
    TextAddAsciz(ActivityLine, record.name);
    if (size > SpeedThreshold) {
        Text& slot = SpeedFiles[SpeedFileCount - 1];
        slot = ActivityLine;
        ++SpeedFileCount;
        if (SpeedFileCount > SpeedFileSlots) SpeedFileCount = SpeedFileSlots;
    }
    MakeShowable(ActivityLine);   // the slot keeps the path as DOS opens it
}

}  // namespace

void NoteTerminated() {
    const uint8_t shown = StatusText.len;
    StatusText = PadRight(MakeText("Terminated"), shown > 10 ? shown : 10);
}

void DirSearchPattern(const Text& dir, char buffer[256]) {
    Text pattern = dir;
    TextAdd(pattern, "*.*");
    TextToAsciz(pattern, buffer);
}

bool ListingEnded(uint16_t error) { return error == 18 || error == 2; }

bool DirPathTooLong(const DirEntry& parent, const char* name) {
    return parent.len + strlen(name) + 1 > DirEntryCapacity;
}

void ScanDirectoryTree() {
    ReadVolumeLabel();
    ConsoleWriteLine("");

    char pattern[256];
    while (DirIndex < DirCount) {
        ++DirIndex;
        const DirEntry dir = DirTableEntry(DirIndex);
        DirSearchPattern(MakeText(dir), pattern);
        DosSetDta(&WalkRecord);
        uint16_t error = DosFindFirst(pattern, DirListMask);
        // A sub-directory always holds "." and "..": one that yields nothing
        // could not be read. A root that yields nothing is empty or
        // unreadable; either way the screen says so.
        if (error != 0) {
            if (dir.len == 3 && ListingEnded(error)) {
                if (StatusText.len == 0) TextSet(StatusText, NoEntriesText);
            } else {
                NoteIncomplete();
            }
            NoteFinding(FindingPhase::Scan, FindingKind::DirReadError, dir.text, dir.len,
                        ListingEnded(error) ? 0 : error);
            continue;
        }
        while (error == 0) {
            WalkRecord.name[12] = 0;
            const uint8_t attr = WalkRecord.attr;
            if ((attr & kAttrDirectory) != 0 && WalkRecord.name[0] != '.')
                AddSubDirectory(dir, WalkRecord.name);
            if ((attr & (kAttrVolume | kAttrDirectory)) == 0) CountFile(dir, WalkRecord);
            const bool esc = EscWaiting();
            if (esc) {
                NoteTerminated();
                UserAbort = true;
                DirIndex = DirCount;
            } else {
                error = DosFindNext();
            }
            RefreshStatus();
            if (esc) return;
        }
        if (!ListingEnded(error)) {
            NoteIncomplete();
            NoteFinding(FindingPhase::Scan, FindingKind::DirReadError, dir.text, dir.len, error);
        }
    }
}
