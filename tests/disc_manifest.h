// Disc manifests: a small text description of an in-memory disc, shared by
// the emulated PC's tests and the discs built as images for tests on a real
// DOS.
//
// One entry a line; blank lines and lines starting with '#' are ignored, and
// blanks at the end of a line do not count:
//   L NAME                 the volume label: the rest of the line, up to 11
//                          characters (blanks allowed)
//   D PATH [attrs]         a directory, e.g. "D SUB\DEEP"
//   F PATH SIZE [attrs]    a file of SIZE bytes (decimal, up to 4294967295)
//                          whose content is the deterministic pattern
//                          DiscPatternByte(offset)
//   T PATH TEXT...         a file whose content is the rest of the line
// PATH is relative to the root, with '\' (or '/') between names, 8.3 names,
// case-insensitive. Missing parent directories are created. attrs is a word
// of letters: r read-only, h hidden, s system, a archive.
#pragma once
#include <string>

class MemoryDisc;

// The entries of a manifest's text added to disc; false and "manifest line
// N: what" in *error (when given) on a malformed line.
bool LoadDiscManifest(MemoryDisc& disc, const std::string& text, std::string* error);
// Reads a manifest file from the host; false when it cannot be read.
bool LoadDiscManifestFile(MemoryDisc& disc, const std::string& hostPath, std::string* error);
