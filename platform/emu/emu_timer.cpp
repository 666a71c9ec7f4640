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
// with the host's second: each second is converted once, so that a new
// second (midnight among them) is always converted afresh, and its start
// is kept in microseconds since midnight for the tick count.
struct HostSecond {
    bool known = false;
    time_t second = 0;
    int hour = 0, minute = 0, secondOfMinute = 0;
    uint64_t startMicros = 0;
};

HostSecond KnownSecond;

// The host's second now, and the microseconds into it in *usec.
const HostSecond& HostNow(long* usec) {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    if (!KnownSecond.known || tv.tv_sec != KnownSecond.second) {
        const time_t now = tv.tv_sec;
        struct tm t;
        localtime_r(&now, &t);
        KnownSecond.known = true;
        KnownSecond.second = now;
        KnownSecond.hour = t.tm_hour;
        KnownSecond.minute = t.tm_min;
        KnownSecond.secondOfMinute = t.tm_sec;
        KnownSecond.startMicros = (uint64_t)(t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec) * 1000000u;
    }
    *usec = (long)tv.tv_usec;
    return KnownSecond;
}

}  // namespace

namespace emu {

uint32_t HostTicks() {
    long usec;
    const uint64_t us = HostNow(&usec).startMicros + (uint64_t)usec;
    return (uint32_t)(us * 1193180u / 65536u / 1000000u) % kEmuTicksPerDay;
}

}  // namespace emu

void EmuPc::Tick(uint32_t n) { AdvanceTicks(*this, n); }

void DosGetTime(DosTime* t) {
    EmuPc& pc = Pc();
    Step(pc);
    if (pc.realTime) {
        long usec;
        const HostSecond& now = HostNow(&usec);
        t->hour = (uint8_t)now.hour;
        t->minute = (uint8_t)now.minute;
        t->second = (uint8_t)now.secondOfMinute;
        t->hundredths = (uint8_t)(usec / 10000);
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
