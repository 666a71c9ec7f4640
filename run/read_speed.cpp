// The read-speed test: up to 16 blocks of 32768 bytes from each noted large
// file, no further file begun once more than 91 ticks (5 seconds) have gone.
#include "run/read_speed.h"

#include "run/run_memory.h"
#include "run/run_state.h"
#include "screen/main_screen.h"
#include "services/clock.h"
#include "services/format.h"

namespace {

const int32_t SpeedTimeLimit = 91;        // ticks
const uint32_t SpeedFileLimit = 512000;   // reading stops past this position

Text TestingText() { return PadRight(MakeText("\0Testing "), 18); }

// Reads one file to its limit; returns the bytes read. A read or seek that
// fails, or a read that brings nothing before the end, ends the file's
// reading and is noted in *failed: the loop never repeats a block that did
// not move the position.
int32_t ReadSpeedFile(uint16_t handle, FarBlock buffer, int32_t bytesSoFar,
                      int32_t speedStart, bool* failed) {
    int32_t bytes = bytesSoFar;
    *failed = true;
    for (;;) {
        uint32_t position = 0, end = 0;
        if (FilePositionAndEnd(handle, &position, &end) != 0) break;
        if (!(position < end && position <= SpeedFileLimit)) {
            *failed = false;
            break;
        }
        uint16_t got = 0;
        if (DosRead(handle, buffer, ReadBufferBytes, &got) != 0) break;
        bytes += got;
        ActivityLine = MakeText("Speed Test.....  \0");
        TextAdd(ActivityLine, FormatThousands((uint32_t)bytes, 6));
        TextAdd(ActivityLine, "\0 bytes read in time \0");
        TextAdd(ActivityLine, ElapsedText(speedStart));
        RefreshStatus();
        if (got == 0) break;
    }
    return bytes;
}

}  // namespace

uint16_t FilePositionAndEnd(uint16_t handle, uint32_t* position, uint32_t* end) {
    uint32_t back = 0;
    uint16_t error = DosSeek(handle, kSeekCurrent, 0, position);
    if (error != 0) return error;
    error = DosSeek(handle, kSeekEnd, 0, end);
    if (error != 0) return error;
    return DosSeek(handle, kSeekStart, (int32_t)*position, &back);
}

// bytes / ticks * 18.2 / 1000 (18.2 ticks a second, a KByte of 1000 bytes),
// as the exact fraction bytes * 182 / (ticks * 10000).
Text RateText(uint32_t bytes, uint32_t ticks) {
    return FormatReal((uint64_t)bytes * 182u, (uint64_t)ticks * 10000u, 5, 1);
}

void TestReadSpeed() {
    ActivityLine = MakeText("Speed Test ");
    SpeedText = TestingText();
    RefreshStatus();

    const FarBlock buffer = TakeHeapBlock(ReadBufferBytes);
    const int32_t speedStart = ReadTicks();
    int32_t speedBytes = 0;
    int32_t speedTicks = 0;

    for (int slot = 1; slot <= SpeedFileSlots && speedTicks <= SpeedTimeLimit; ++slot) {
        const Text& path = SpeedFiles[slot - 1];
        if (!IsBlank(path)) {
            char name[256];
            TextToAsciz(path, name);
            uint16_t handle = 0;
            // What fails here is shown by the file test, or, at level 0,
            // by the status.
            if (DosOpen(name, 0, &handle) == 0) {
                bool failed = false;
                speedBytes = ReadSpeedFile(handle, buffer, speedBytes, speedStart, &failed);
                DosClose(handle);
                if (failed) {
                    SpeedFailures[slot - 1] = SpeedReadFailed;
                    NoteFinding(FindingPhase::SpeedTest, FindingKind::ReadError, path.text,
                                path.len, 0);
                }
            } else {
                SpeedFailures[slot - 1] = SpeedOpenFailed;
                NoteFinding(FindingPhase::SpeedTest, FindingKind::OpenError, path.text, path.len, 0);
            }
        }
        speedTicks = TicksSince(speedStart);
    }

    if (speedBytes != 0 && speedTicks != 0) {
        Text t = RateText((uint32_t)speedBytes, (uint32_t)speedTicks);
        TextAdd(t, "\0 KByte/Sec");
        SpeedText = PadRight(t, 18);
    }
    HeapRelease(buffer);
    if (TextEqual(SpeedText, TestingText())) SpeedText = PadRight(MakeText("Not tested"), 18);

    TextClear(ActivityLine);
    RefreshStatus();
}
