// The time and date of a directory entry as DOS packs them: the time in
// hours, minutes and two-second steps, the date in years from 1980 (up to
// 2107), months and days. Every source's times come through here.
#pragma once
#include <stdint.h>
#include <time.h>

// Hours, minutes and seconds out of range are taken modulo 24, 60 and 60.
uint16_t DosFileTime(int hour, int minute, int second);
// A year before 1980 is 1980 and one after 2107 is 2107; a month or a day
// out of range (1..12, 1..31) is the first.
uint16_t DosFileDate(int year, int month, int day);
// A host modification time in the host's local time.
void DosFileTimeOfHost(time_t when, uint16_t* time, uint16_t* date);
