// Directory entries' times and dates as DOS packs them (see dos_date_time.h).
#include "platform/dos_rules/dos_date_time.h"

#include <algorithm>

uint16_t DosFileTime(int hour, int minute, int second) {
    return (uint16_t)(((hour % 24) << 11) | ((minute % 60) << 5) | ((second % 60) / 2));
}

uint16_t DosFileDate(int year, int month, int day) {
    const int years = std::max(0, std::min(127, year - 1980));
    if (month < 1 || month > 12) month = 1;
    if (day < 1 || day > 31) day = 1;
    return (uint16_t)((years << 9) | (month << 5) | day);
}

// Files of one directory mostly share a handful of seconds, and localtime_r
// is costly, so the conversions of recent seconds are kept (each slot holds
// one exact second). A host tree's listing runs on the program's thread only.
void DosFileTimeOfHost(time_t when, uint16_t* time, uint16_t* date) {
    struct Slot { bool used; time_t second; uint16_t time, date; };
    static Slot slots[64];
    Slot& slot = slots[(uint64_t)when % 64u];
    if (!slot.used || slot.second != when) {
        struct tm lt;
        localtime_r(&when, &lt);
        slot.used = true;
        slot.second = when;
        slot.time = DosFileTime(lt.tm_hour, lt.tm_min, lt.tm_sec);
        slot.date = DosFileDate(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday);
    }
    *time = slot.time;
    *date = slot.date;
}
