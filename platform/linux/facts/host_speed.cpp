// The host's measure of the file test (see host_speed.h).
#include "platform/linux/facts/host_speed.h"

#include <stdio.h>
#include <time.h>

#include <algorithm>
#include <utility>

#include "platform/linux/facts/counted_files.h"
#include "platform/linux/outputs/display_text.h"
#include "run/run_state.h"

namespace {

// What the file test reads of a file at level 1 (file_reading.cpp): its
// first 1024 bytes.
const uint64_t kQuickReadBytes = 1024;

// What the file test reads of a file of size bytes at the run's level.
uint64_t ReadOfFile(uint32_t size) {
    return TestLevel >= 2 ? size : std::min<uint64_t>(size, kQuickReadBytes);
}

// The Read speed field as shown, without its highlight marks and blanks.
std::string SpeedField() {
    std::string s;
    for (int i = 0; i < SpeedText.len; ++i)
        if (SpeedText.text[i] != 0 && SpeedText.text[i] != '\r') s += SpeedText.text[i];
    const size_t first = s.find_first_not_of(' '), last = s.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
}

// Whether the field holds the speed test's result (host_speed.h): the
// speed test is over, and every read from now on is the file test's.
bool SpeedTestOver() {
    const std::string shown = SpeedField();
    return !shown.empty() && shown != "Not yet tested" && shown != "Testing";
}

std::string Printed(const char* form, double value) {
    char b[64];
    snprintf(b, sizeof b, form, value);
    return b;
}

// "3.9 s", "1,234.5 s"; under a tenth of a second in milliseconds, "0.753 ms",
// and under a tenth of a microsecond in nanoseconds, "60 ns".
std::string SecondsWords(uint64_t ns) {
    if (ns >= 99950000u) {
        const uint64_t tenths = (ns + 50000000u) / 100000000u;
        return Thousands(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
    }
    if (ns < 100) return std::to_string(ns) + " ns";
    return Printed("%.3g ms", (double)ns / 1e6);
}

// A time left, to the second under an hour: "42 s", "3 min 05 s", "1 h 08 min".
std::string TimeLeftWords(double seconds) {
    const uint64_t s = (uint64_t)(seconds + 0.5);
    char b[48];
    if (s < 60) snprintf(b, sizeof b, "%u s", (unsigned)s);
    else if (s < 3600) snprintf(b, sizeof b, "%u min %02u s", (unsigned)(s / 60), (unsigned)(s % 60));
    else snprintf(b, sizeof b, "%llu h %02u min", (unsigned long long)(s / 3600), (unsigned)(s % 3600 / 60));
    return b;
}

}  // namespace

uint64_t MonotonicNanoseconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint64_t)t.tv_sec * 1000000000u + (uint64_t)t.tv_nsec;
}

std::string ByteWords(double bytes) {
    static const char* const kUnits[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
    if (bytes < 999.5) return Printed("%.0f B", bytes);
    double n = bytes / 1000;
    size_t unit = 0;
    // Rounded to one decimal, a unit holds up to 999.9 of itself.
    while (n >= 999.95 && unit + 1 < sizeof kUnits / sizeof kUnits[0]) {
        n /= 1000;
        ++unit;
    }
    return Printed("%.1f ", n) + kUnits[unit];
}

HostSpeedCase CaseOf(const HostSpeed& s) {
    if (!s.driveTested) return HostSpeedCase::NoDrive;
    if (s.level == 0) return HostSpeedCase::LevelZero;
    if (s.bytes == 0) return s.stoppedEarly ? HostSpeedCase::StoppedFirst : HostSpeedCase::NoBytes;
    if (s.nanoseconds == 0) return HostSpeedCase::NoTime;
    return HostSpeedCase::Measured;
}

bool FileTestSeen(const HostSpeed& s) {
    const HostSpeedCase c = CaseOf(s);
    return c == HostSpeedCase::Measured || c == HostSpeedCase::NoTime || c == HostSpeedCase::NoBytes ||
           (c == HostSpeedCase::StoppedFirst && s.reads > 0);
}

double BytesPerSecond(const HostSpeed& s) {
    if (CaseOf(s) != HostSpeedCase::Measured) return 0;
    return (double)s.bytes / ((double)s.nanoseconds / 1e9);
}

std::string HostSpeedWords(const HostSpeed& s) {
    switch (CaseOf(s)) {
    case HostSpeedCase::NoDrive: return "none: no drive was tested";
    case HostSpeedCase::LevelZero: return "none: level 0 reads no file";
    case HostSpeedCase::StoppedFirst: return "none: the run stopped before the file test read a byte";
    case HostSpeedCase::NoBytes:
        return "none: the file test read no byte (every file was empty, or no read of one succeeded)";
    case HostSpeedCase::NoTime: return "not measured: " + ByteWords((double)s.bytes) + " read in no measurable time";
    case HostSpeedCase::Measured: break;
    }
    return ByteWords(BytesPerSecond(s)) + "/s (" + ByteWords((double)s.bytes) + " in " +
           SecondsWords(s.nanoseconds) + " over the file test" + (s.stoppedEarly ? ", stopped early)" : ")");
}

HostSpeedMeter::HostSpeedMeter(EmuPc& pc, HostClock clock) : pc_(pc), clock_(std::move(clock)) {
    pc_.fileWatchers.push_back([this](const EmuFileEvent& e) { Watch(e); });
}

void HostSpeedMeter::Plan(char drive) {
    DiscSource* disc = pc_.Disc(drive);
    if (!disc) return;
    uint64_t total = 0;
    const int64_t files = ForEachCountedFile(*disc, [&](int32_t node) { total += ReadOfFile(disc->Nodes()[node].size); });
    // Where the runner's files are not the program's, nothing is said of the time left.
    planned_ = files == FileCount;
    toRead_ = total;
}

void HostSpeedMeter::Watch(const EmuFileEvent& e) {
    if (!inFileTest_) {
        if (!SpeedTestOver()) return;
        inFileTest_ = true;
        Plan(e.drive);
    }
    switch (e.kind) {
    case EmuFileEvent::Kind::Opened: {
        if (reads_ == 0) openedAt_ = clock_();
        begun_ += openToRead_;
        DiscSource* disc = pc_.Disc(e.drive);
        openToRead_ = disc && e.node >= 0 && (size_t)e.node < disc->Nodes().size() ? ReadOfFile(disc->Nodes()[e.node].size) : 0;
        openRead_ = 0;
        break;
    }
    case EmuFileEvent::Kind::Read:
    case EmuFileEvent::Kind::Failed: {
        const uint64_t now = clock_();
        if (reads_ == 0) firstAt_ = openedAt_ ? openedAt_ : now;
        ++reads_;
        lastAt_ = now;
        if (e.kind == EmuFileEvent::Kind::Read) {
            bytes_ += e.count;
            openRead_ += e.count;
        }
        break;
    }
    case EmuFileEvent::Kind::Closed:
        break;
    }
}

HostSpeed HostSpeedMeter::Measured() const {
    HostSpeed s;
    s.reads = reads_;
    s.bytes = bytes_;
    s.nanoseconds = reads_ ? lastAt_ - firstAt_ : 0;
    return s;
}

std::string HostSpeedMeter::TimeLeftLine(int width) const {
    if (bytes_ == 0) return std::string();
    const uint64_t now = clock_();
    if (now <= firstAt_) return std::string();
    const double rate = (double)bytes_ / ((double)(now - firstAt_) / 1e9);
    const std::string speed = ByteWords(rate) + "/s";
    std::string forms[3];
    if (planned_) {
        const uint64_t done = begun_ + std::min(openRead_, openToRead_);
        const uint64_t left = toRead_ > done ? toRead_ - done : 0;
        const std::string time = TimeLeftWords((double)left / rate) + " left";
        forms[0] = "File test at " + speed + " (host time): " + time;
        forms[1] = speed + ": " + time;
        forms[2] = time;
    } else {
        forms[0] = "File test at " + speed + " (host time)";
        forms[1] = speed;
    }
    for (const std::string& form : forms)
        if (!form.empty() && (int)form.size() <= width) return form;
    return std::string();
}
