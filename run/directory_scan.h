#pragma once
#include "run/run_state.h"
// Breadth-first walk of the drive under test over DirTable.
void ScanDirectoryTree();

// The status shown when the walk could not take in the whole tree: the table
// was full, a sub-directory's path would not fit a table entry, or a
// directory could not be listed. Ten characters, so that "Terminated"
// covers it completely.
extern const CountedString<11> TreeIncompleteText;
// The status of a root that yields no entry at all (an empty or unreadable
// disc). Only set on a blank status, and never followed by "Terminated": a
// root without entries gives Esc no chance to be seen.
extern const CountedString<17> NoEntriesText;
// Esc stopped the run (the scan or the file test): the status says
// "Terminated", filled out with blanks to cover what it showed before.
void NoteTerminated();
// A directory search's end: 18 (no more files) or 2 (file not found). Any
// other error means the directory could not be listed.
bool ListingEnded(uint16_t error);
// True when a sub-directory of parent named name would make a path that no
// table entry can hold; such a directory is never walked.
bool DirPathTooLong(const DirEntry& parent, const char* name);

// How the scan and the file test list a directory: the pattern "*.*" after the
// directory's path, and the attribute mask 13h (read-only, hidden and
// directory entries beside normal files; no system files, no label).
const uint16_t DirListMask = kAttrReadOnly | kAttrHidden | kAttrDirectory;
void DirSearchPattern(const Text& dir, char buffer[256]);
