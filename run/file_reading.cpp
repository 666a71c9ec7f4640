// The file read test: every directory of DirTable is made current and listed
// again, and every file of size above 0 is opened and read (level 1: its
// first 1024 bytes; level 2: all of it in blocks of 32768 bytes). Each
// failure shows on row 20 and goes as one CR LF line into the log.
#include "run/file_reading.h"

#include "platform/machine.h"
#include "run/directory_scan.h"
#include "run/run_end.h"
#include "run/run_memory.h"
#include "run/run_state.h"
#include "run/read_speed.h"
#include "screen/main_screen.h"
#include "screen/text_writer.h"
#include "services/clock.h"
#include "services/drives.h"
#include "services/format.h"

const Text LogFileName = {12, "Kormilan.log"};

namespace {

const uint16_t QuickReadBytes = 1024;
const Text LogIncompleteText = {14, "Log incomplete"};

FindRecord ListRecord RUN_STORAGE;
FarBlock Buffer RUN_STORAGE;
uint16_t LogHandle RUN_STORAGE;
bool LogOpen RUN_STORAGE;          // LogHandle is the program's to close
Text LogPath RUN_STORAGE;
int32_t FileNumber RUN_STORAGE;
uint32_t BytesTested RUN_STORAGE;

// The log could not be written: the report names the DOS error code, and the
// run ends with that code once the start directory is back.
[[noreturn]] void StopOnLogFailure(const char* what, uint16_t error) {
    ActivityLine = MakeText("");
    TextAddAsciz(ActivityLine, what);
    TextAdd(ActivityLine, " : ");
    TextAdd(ActivityLine, LogPath);
    TextAdd(ActivityLine, DosErrorText(error));
    WriteAt(3, 20, PadRight(ActivityLine, 75), 0x74, 0x74);
    RefreshStatus();
    if (Buffer != 0) HeapRelease(Buffer);
    Buffer = 0;
    // A log whose line could not be written is still closed; what the
    // close says adds nothing to the error reported.
    if (LogOpen) DosClose(LogHandle);
    LogOpen = false;
    EndRun(error);
}

// One line and its CR LF. Returns 0 or the DOS error code of the write.
uint16_t WriteLogLine(const Text& line) {
    char bytes[257];
    for (int i = 0; i < line.len; ++i) bytes[i] = line.text[i];
    bytes[line.len] = '\r';
    bytes[line.len + 1] = '\n';
    uint16_t written = 0;
    return DosWrite(LogHandle, bytes, (uint16_t)(line.len + 2), &written);
}

// A failure of a file or a directory: told as a finding, then row 20, the
// screen refresh, the log. Open, read and path lines
// whose write fails are lost; that is no failure of the file under test.
void ReportFailure(FindingKind kind, const Text& path, uint16_t dosError = 0,
                   bool asActivity = false) {
    NoteFinding(FindingPhase::FileTest, kind, path.text, path.len, dosError);
    const Text line = FailureLine(kind, path, dosError);
    if (asActivity) ActivityLine = line;   // a directory's failure: the bottom line too
    WriteAt(3, 20, PadRight(line, 75), 0x74, 0x74);
    RefreshStatus();
    // A lost line is no failure of the file under test, but the log no
    // longer holds every failure: the status says so at the next refresh.
    if (WriteLogLine(line) != 0 && StatusText.len == 0) StatusText = LogIncompleteText;
}

// What the read-speed test met with this file, once: the mark is taken away.
uint8_t TakeSpeedFailure(const Text& path) {
    for (int slot = 0; slot < SpeedFileSlots; ++slot) {
        if (SpeedFailures[slot] == SpeedFileRead) continue;
        if (!TextEqual(SpeedFiles[slot], path)) continue;
        const uint8_t failure = SpeedFailures[slot];
        SpeedFailures[slot] = SpeedFileRead;
        return failure;
    }
    return SpeedFileRead;
}

// The progress row of level 2 is shown after every block, and from one
// block to the next only the kilobytes read change, the bar now and then
// and the total never: what follows the count and the bar are kept from
// one block to the next and made again only when they change. Both fields
// are still written every time.
const uint16_t BarWidth = 57;
struct ProgressRow {
    bool made;
    uint32_t total;              // what the kept texts were made for
    uint16_t barDone;
    CountedString<14> ofTotal;   // "K/", the total's kilobytes in 7 and "K"
    CountedString<BarWidth> bar;
};
ProgressRow Level2Row RUN_STORAGE;

void ShowLevel2Progress() {
    ProgressRow& row = Level2Row;
    if (!row.made || row.total != TotalSize) {
        char* const text = row.ofTotal.text;
        text[0] = 'K';
        text[1] = '/';
        const uint8_t length = FormatLongChars((int32_t)(TotalSize / 1024), 7, ' ', text + 2, 11);
        text[2 + length] = 'K';
        row.ofTotal.len = (uint8_t)(length + 3);
        row.total = TotalSize;
        row.made = false;
    }
    char counts[11 + 14];
    const uint8_t length = FormatLongChars((int32_t)(BytesTested / 1024), 7, ' ', counts, 11);
    __builtin_memcpy(counts + length, row.ofTotal.text, row.ofTotal.len);
    WriteAtChars(3, 18, counts, (uint8_t)(length + row.ofTotal.len), 0x72, 0x73);
    if (!row.made || !BarDoneIs(row.barDone, BytesTested, TotalSize, BarWidth)) {
        row.barDone = BarDone(BytesTested, TotalSize, BarWidth);
        row.bar.len = BarChars(row.barDone, BarWidth, row.bar.text, BarWidth);
        row.made = true;
    }
    WriteAt(21, 18, row.bar, 0x72, 0x73);
}

void ShowProgress() {
    if (TestLevel == 1) {
        Text counts;
        TextClear(counts);
        TextAddLong(counts, FileNumber, 5);
        TextAdd(counts, "/");
        TextAddLong(counts, FileCount, 1);
        WriteAt(3, 18, counts, 0x72, 0x73);
        WriteAt(13, 18, BarText((uint32_t)FileNumber, (uint32_t)FileCount, 65), 0x72, 0x73);
    } else {
        ShowLevel2Progress();
    }
}

// Level 2: every block to the end, unless Esc. Returns false when a read
// failed: a read that reports an error, a seek that fails, or a read that
// brings nothing before the end. Each ends the loop.
bool ReadWholeFile(uint16_t handle) {
    while (!UserAbort) {
        uint32_t position = 0, end = 0;
        if (FilePositionAndEnd(handle, &position, &end) != 0) return false;
        if (position >= end) return true;
        uint16_t got = 0;
        if (DosRead(handle, Buffer, ReadBufferBytes, &got) != 0) return false;
        BytesTested = (got > 0xFFFFFFFFu - BytesTested) ? 0xFFFFFFFFu : BytesTested + got;
        ShowLevel2Progress();
        if (EscWaiting()) UserAbort = true;
        if (got == 0) return false;
    }
    return true;
}

void TestOneFile(const Text& path, uint32_t size) {
    Text line = MakeText("Testing ");
    TextAdd(line, Showable(path));
    TextAdd(line, " (");
    TextAdd(line, FormatThousands(size, 1));
    TextAdd(line, ")  File #");
    TextAddLong(line, FileNumber, 1);
    TextAdd(line, " of ");
    TextAddLong(line, FileCount, 1);
    WriteAt(3, 17, PadRight(line, 75), 0x72, 0x73);
    ActivityLine = Showable(path);

    char name[256];
    TextToAsciz(path, name);
    // A failure the speed test met is reported here, once: unless this
    // test meets one itself, which then stands for both.
    const uint8_t speedFailure = TakeSpeedFailure(path);
    uint16_t handle = 0;
    if (DosOpen(name, 0, &handle) != 0) {
        ReportFailure(FindingKind::OpenError, path);
        return;
    }
    bool readOk;
    if (TestLevel == 1) {
        uint16_t got = 0;
        readOk = DosRead(handle, Buffer, QuickReadBytes, &got) == 0;
    } else {
        readOk = ReadWholeFile(handle);
    }
    if (!readOk)
        ReportFailure(FindingKind::ReadError, path);
    else if (speedFailure == SpeedOpenFailed)
        ReportFailure(FindingKind::OpenError, path);
    else if (speedFailure == SpeedReadFailed)
        ReportFailure(FindingKind::ReadError, path);
    ShowProgress();
    DosClose(handle);
}

// A sub-directory that the scan left out because its path would not fit a
// table entry: reported where the listing meets it.
void ReportPathTooLong(const DirEntry& dir, const char* name) {
    Text path = MakeText(dir);
    TextAddAsciz(path, name);
    TextAddChar(path, '\\');
    ReportFailure(FindingKind::PathTooLong, path);
}

// A directory whose listing failed: with the DOS error, unless the search
// only found nothing.
void ReportUnlisted(const DirEntry& dir, uint16_t error) {
    ReportFailure(FindingKind::DirReadError, MakeText(dir), ListingEnded(error) ? 0 : error, true);
}

void TestDirectory(const DirEntry& dir) {
    Text target = MakeText(dir);
    if (target.len > 0) --target.len;   // D:\ as D:, D:\SUB\ as D:\SUB
    if (ChangeDriveAndDirectory(target) != 0) {
        NoteFinding(FindingPhase::FileTest, FindingKind::ChangeDirError, dir.text, dir.len, 0);
        ActivityLine = FailureLine(FindingKind::ChangeDirError, MakeText(dir), 0);
        WriteAt(3, 20, PadRight(ActivityLine, 75), 0x74, 0x74);
        const uint16_t error = WriteLogLine(ActivityLine);
        if (error != 0) StopOnLogFailure("Log write error", error);
        RefreshStatus();
        return;
    }

    char search[256];
    DirSearchPattern(MakeText(dir), search);
    DosSetDta(&ListRecord);
    uint16_t error = DosFindFirst(search, DirListMask);
    // A sub-directory that yields nothing, not even ".", could not be read;
    // a root that yields nothing is shown by the status.
    if (error != 0) {
        if (dir.len != 3 || !ListingEnded(error)) ReportUnlisted(dir, error);
        return;
    }
    while (error == 0 && !UserAbort) {
        ListRecord.name[12] = 0;
        const uint8_t attr = ListRecord.attr;
        if ((attr & (kAttrVolume | kAttrDirectory)) == 0) {
            ++FileNumber;
            const uint32_t size = ListRecord.size;   // unsigned: 2 GiB and more is a size
            if (size > 0) {
                Text path = MakeText(dir);
                TextAddAsciz(path, ListRecord.name);
                TestOneFile(path, size);
            }
            if (EscWaiting()) UserAbort = true;
        } else if ((attr & kAttrDirectory) != 0 && ListRecord.name[0] != '.' &&
                   DirPathTooLong(dir, ListRecord.name)) {
            ReportPathTooLong(dir, ListRecord.name);
        }
        error = DosFindNext();
        RefreshStatus();
    }
    if (error != 0 && !ListingEnded(error)) ReportUnlisted(dir, error);
}

}  // namespace

Text FailureLine(FindingKind kind, const Text& path, uint16_t dosError) {
    Text line;
    switch (kind) {
    case FindingKind::ChangeDirError: line = MakeText("Change directory error : "); break;
    case FindingKind::DirReadError: line = MakeText("Directory read error : "); break;
    case FindingKind::OpenError: line = MakeText("Open error : "); break;
    case FindingKind::ReadError: line = MakeText("Read error : "); break;
    default: line = MakeText("Path too long : "); break;
    }
    TextAdd(line, Showable(path));
    if (dosError != 0) TextAdd(line, DosErrorText(dosError));
    return line;
}

void TestFiles() {
    Buffer = TakeHeapBlock(ReadBufferBytes);
    LogPath = ProgramDir();
    TextAdd(LogPath, LogFileName);
    char logName[256];
    TextToAsciz(LogPath, logName);
    const uint16_t created = DosCreate(logName, 0, &LogHandle);
    LogOpen = created == 0;
    if (created != 0) StopOnLogFailure("Log create error", created);

    FileNumber = 0;
    BytesTested = 0;
    DirIndex = 0;
    if (!UserAbort) {
        WriteAt(3, 16, "Read test mode ", 0x72, 0x73);
        if (TestLevel == 1)
            WriteAt(18, 16, "1 - Quick Test (Read 1K block)", 0x72, 0x73);
        else
            WriteAt(18, 16, "2 - Thorough Test (All byte read)", 0x72, 0x73);
    }

    while (DirIndex < DirCount && !UserAbort) {
        ++DirIndex;
        TestDirectory(DirTableEntry(DirIndex));
        // Esc: the status says the test was stopped, as when Esc stops the
        // scan, so that the final screen never looks like a finished run.
        if (UserAbort) {
            ActivityLine = MakeText("Aborted by user");
            NoteTerminated();
            RefreshStatus();
        }
    }

    // A close that fails gives the handle back all the same.
    LogOpen = false;
    const uint16_t closed = DosClose(LogHandle);
    if (closed != 0) StopOnLogFailure("Log close error", closed);
    HeapRelease(Buffer);
    Buffer = 0;
}
