#pragma once
// Measures the read speed on the files the scan noted in SpeedFiles.
void TestReadSpeed();
