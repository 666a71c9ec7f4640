#pragma once
// Reads the command tail and picks the drive under test and the level; ends the
// run after the help text (exit 0) or when there is no drive to test (exit 1).
void ParseCommandLine();
