// Drive and CD-ROM services: thin, stateless queries over DOS, the BIOS disk
// service and the CD-ROM extension.
#pragma once
#include "platform/counted_string.h"

uint8_t CurrentDrive();                      // 1 = A:
Text CurrentDirectory(uint8_t drive);        // 0 = current; full path ending in '\', empty on failure
Text CurrentDirectory(uint8_t drive, uint16_t* error);   // the same; *error: 0 or the DOS error
Text ProgramDir();                           // up to its last '\' (or its colon), possibly empty
bool CdromPresent();
Text CdromDriveLetters();                    // one upper-case letter per CD-ROM drive
Text BuildDriveKindMap();                    // 26 characters: 'x', '1'..'4', 'C', 'H', 'R'
// Makes a directory current: selects the drive of path (its first character),
// confirms it (DOS error 15 when it did not become current), then, when the
// path is longer than "X:", changes to the path. Returns 0 or the DOS error.
// The path is taken as given: a root as "D:" or "D:\", a directory below the
// root without its trailing backslash ("D:\SUB"). An empty path or one that
// does not begin with a drive letter gives error 15.
uint16_t ChangeDriveAndDirectory(const Text& path);
