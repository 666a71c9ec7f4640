// The emulated PC: the timer (its ticks through INT 1Ah and the BIOS data
// area), DOS time, and the host's clock when the machine follows it.
#include "platform/emu/emu_machine.h"

#include <sys/time.h>
#include <time.h>

#include <algorithm>

using namespace emu;

namespace {

// The host's local time of day. The program asks for the time at every
// screen refresh and localtime_r is costly, while its answer changes only
// with the host's second: the last second's conversion is kept, so that a new
// second (midnight among them) is always converted afresh.
struct HostLocalTime {
    int hour = 0, minute = 0, second = 0;
    long usec = 0;
};

HostLocalTime HostNow() {
    static bool known = false;
    static time_t knownSecond = 0;
    static struct tm knownTm;
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    time_t now = tv.tv_sec;
    if (!known || now != knownSecond) {
        localtime_r(&now, &knownTm);
        knownSecond = now;
        known = true;
    }
    HostLocalTime t;
    t.hour = knownTm.tm_hour;
    t.minute = knownTm.tm_min;
    t.second = knownTm.tm_sec;
    t.usec = (long)tv.tv_usec;
    return t;
}

}  // namespace

namespace emu {

uint32_t HostTicks() {
    HostLocalTime lt = HostNow();
    uint64_t us = ((uint64_t)(lt.hour * 3600 + lt.minute * 60 + lt.second)) * 1000000u +
                  (uint64_t)lt.usec;
    return (uint32_t)(us * 1193180u / 65536u / 1000000u) % kEmuTicksPerDay;
}

}  // namespace emu

void EmuPc::Tick(uint32_t n) { AdvanceTicks(*this, n); }

void DosGetTime(DosTime* t) {
    EmuPc& pc = Pc();
    Step(pc);
    if (pc.realTime) {
        HostLocalTime lt = HostNow();
        t->hour = (uint8_t)lt.hour;
        t->minute = (uint8_t)lt.minute;
        t->second = (uint8_t)lt.second;
        t->hundredths = (uint8_t)(lt.usec / 10000);
        return;
    }
    if (pc.dosTimeSet) {
        *t = pc.dosTime;
        return;
    }
    uint64_t cs = (uint64_t)pc.ticks * 6553600u / 1193180u;
    t->hour = (uint8_t)std::min<uint64_t>(cs / 360000u, 23);
    t->minute = (uint8_t)(cs / 6000u % 60u);
    t->second = (uint8_t)(cs / 100u % 60u);
    t->hundredths = (uint8_t)(cs % 100u);
}

uint32_t BiosReadTicks() {
    EmuPc& pc = Pc();
    Step(pc);
    if (pc.realTime) pc.ticks = HostTicks();
    pc.bda[0x70] = 0;   // the BIOS hands the midnight flag to the caller and clears it
    return pc.ticks;
}
