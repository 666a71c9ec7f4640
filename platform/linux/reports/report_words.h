// The small rules of the reports' words, each written once: a count and
// its noun, a row of the text report, what a list that names only the
// first few leaves out.
#pragma once
#include <stdint.h>

#include <string>

// The noun of a count: one for 1, many for any other.
const char* PluralOf(uint64_t n, const char* one, const char* many);
// "1 file", "1,234 files": the count in thousands (Thousands) and its noun.
std::string Counted(uint64_t n, const char* one, const char* many);
// "1 directory and 12 files": what an entry left untested holds.
std::string DirectoriesAndFiles(uint64_t directories, uint64_t files);

// A row of the text report: "Name:" padded to 14 columns (one blank after
// a longer name), its value and a line end.
std::string TextRow(const std::string& name, const std::string& value);

// What a list that names only the first few leaves out: "and 1,000 more
// read (all of them in --report)"; what empty: "and 3 more (all of them in
// --report)".
std::string MoreWords(uint64_t n, const std::string& what);
