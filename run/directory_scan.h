#pragma once
#include "run/run_state.h"
// Breadth-first walk of the drive under test over DirTable.
void ScanDirectoryTree();

// The status shown when the walk could not take in the whole tree: the table
// was full, or a sub-directory's path would not fit a table entry. Ten
// characters, so that "Terminated" covers it completely.
extern const Text TreeIncompleteText;
// True when a sub-directory of parent named name would make a path that no
// table entry can hold; such a directory is never walked.
bool DirPathTooLong(const DirEntry& parent, const char* name);

// How the scan and the file test list a directory: the pattern "*.*" after the
// directory's path, and the attribute mask 13h (read-only, hidden and
// directory entries beside normal files; no system files, no label).
const uint16_t DirListMask = kAttrReadOnly | kAttrHidden | kAttrDirectory;
void DirSearchPattern(const Text& dir, char buffer[256]);
