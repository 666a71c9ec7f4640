#pragma once
#include <stdint.h>
#include "platform/counted_string.h"
#include "platform/machine.h"
// Measures the read speed on the files the scan noted in SpeedFiles.
void TestReadSpeed();

// The rate shown for bytes read in ticks (not 0): KByte/Sec (1000 bytes) with
// one decimal, right-aligned in 5, from the exact value bytes / ticks * 18.2
// / 1000, rounded as FormatReal rounds.
Text RateText(uint32_t bytes, uint32_t ticks);

// The position of an open file and its end, by DOS seek (to the current
// position, to the end, and back). Returns 0 or the DOS error code of the
// seek that failed.
uint16_t FilePositionAndEnd(uint16_t handle, uint32_t* position, uint32_t* end);
