// The host's own measure of the file test's speed, beside the rate the
// program shows (counted in BIOS ticks of 55 ms, which a fast source
// outruns): the bytes the program read from the disc in its file test over
// the host's monotonic time from the start of the file test's first read to
// the end of its last; and, while the file test runs, the time left at the
// rate so far. A meter among the emulated PC's fileWatchers keeps it, a few
// stores and a clock reading a read.
//
// Which reads are the file test's is told by the run state's Read speed
// field (SpeedText): the main screen puts "Not yet tested" there, the
// speed test "Testing" before its first open and its result (its rate, or
// "Not tested") after its last close, and nothing writes the field again.
// No file is opened before the speed test (the scan only lists), and none
// after the file test. So a read is the file test's exactly when the field
// holds the speed test's result, whatever the disc's names, sizes and order
// (the order of opens could not tell: a speed test's open that fails is
// never seen, and the file test may begin with a file the speed test read;
// the findings' phases name only what failed).
//
// The first read's start is the end of the open before it (the PC tells a
// read once it is done): the file test opens a file and reads it at once.
#pragma once
#include <stdint.h>

#include <functional>
#include <string>

#include "platform/emu/emu_pc.h"

// The host's monotonic clock, in nanoseconds; a test gives the meter a
// clock of its own.
uint64_t MonotonicNanoseconds();
typedef std::function<uint64_t()> HostClock;

struct HostSpeed {
    // What the meter saw of the file test.
    uint64_t reads = 0;         // its reads, those that failed too
    uint64_t bytes = 0;         // what they brought
    uint64_t nanoseconds = 0;   // from the start of the first to the end of the last
    // The run around it (GatherReport).
    bool driveTested = false;
    int level = 1;
    bool stoppedEarly = false;  // Esc, Ctrl-Break, a signal or an error ended the run before its end
};

// What there is to say of it: a rate, or why there is none.
enum class HostSpeedCase : uint8_t {
    Measured,
    NoDrive,        // no drive was tested (the help text)
    LevelZero,      // level 0 reads no file
    StoppedFirst,   // the run stopped before the file test read a byte
    NoBytes,        // the file test read no byte: every file empty, or no read of one succeeded
    NoTime,         // bytes, but in no time the clock could tell
};
HostSpeedCase CaseOf(const HostSpeed& s);
// Whether the file test read anything or ran to its end: its bytes are a
// fact (0 or more); else there are none to give.
bool FileTestSeen(const HostSpeed& s);
// Bytes per second of host time; 0 unless measured.
double BytesPerSecond(const HostSpeed& s);
// The report's words: "312.4 MB/s (1.2 GB in 3.9 s over the file test)", or
// why nothing was measured ("none: level 0 reads no file").
std::string HostSpeedWords(const HostSpeed& s);
// "312.4 MB", "1.2 GB", "512 B": decimal units, one decimal above bytes.
std::string ByteWords(double bytes);

class HostSpeedMeter {
public:
    // Adds itself to pc's watchers; pc must outlive it, and it pc's run.
    explicit HostSpeedMeter(EmuPc& pc, HostClock clock = MonotonicNanoseconds);
    HostSpeedMeter(const HostSpeedMeter&) = delete;
    HostSpeedMeter& operator=(const HostSpeedMeter&) = delete;

    // The file test as far as it has gone (the run's facts fill in the rest).
    HostSpeed Measured() const;
    // The live view's line during the file test, the longest of its forms
    // that is at most width characters: the rate so far and the time left
    // at it, the file test's bytes still to read over that rate
    // ("File test at 312.4 MB/s (host time): 2 min 05 s left"); empty before
    // the file test has read a byte, or when no form fits.
    std::string TimeLeftLine(int width) const;

private:
    void Watch(const EmuFileEvent& e);
    // The bytes the file test is to read, once it begins.
    void Plan(char drive);

    EmuPc& pc_;
    HostClock clock_;
    bool inFileTest_ = false;
    uint64_t reads_ = 0, bytes_ = 0;
    uint64_t openedAt_ = 0, firstAt_ = 0, lastAt_ = 0;
    // Bytes still to read: the plan, less what the files opened so far were
    // to give, plus what the open one has still to give.
    bool planned_ = false;       // the plan is known (the runner's count of files is the program's)
    uint64_t toRead_ = 0;        // what the file test reads of every file counted
    uint64_t begun_ = 0;         // what it reads of the files opened so far
    uint64_t openToRead_ = 0;    // what it reads of the file open now
    uint64_t openRead_ = 0;      // what it has read of it
};
