#pragma once
#include <stdint.h>
#include "platform/machine.h"
// Measures the read speed on the files the scan noted in SpeedFiles.
void TestReadSpeed();

// The position of an open file and its end, by DOS seek (to the current
// position, to the end, and back). Returns 0 or the DOS error code of the
// seek that failed.
uint16_t FilePositionAndEnd(uint16_t handle, uint32_t* position, uint32_t* end);
