// How a host tree's names show on a CD made from it: their 8.3 names and the
// order a directory lists them in.
//
// Host names become upper-case 8.3 names; a name that does not fit, or that
// would clash, gets a mangled name: its first six legal characters, "~" and
// a number, and the first three legal characters of its extension. A
// directory lists its names sorted as a CD-ROM's directory is, not in
// readdir order (which differs between file systems and would make runs
// unrepeatable): by the name before the first dot, then by the rest, each in
// upper case and compared as if filled up with blanks ("A.TXT" before
// "A-B.TXT"); equal keys by the host names themselves.
#pragma once
#include <string>
#include <vector>

// The 8.3 names of one directory's host names, given in listing order: a
// name that fits 8.3 keeps it (the first of equal ones in that order), and
// a mangled name takes the lowest number that no other name of the
// directory has, so that a mangled name never takes a fitting name's place.
// A name with a leading dot is mangled (its dots dropped). Empty where no
// number is left.
std::vector<std::string> HostShortNames(const std::vector<std::string>& hostNames);

// The sort keys of a host name: the name before the first dot and the rest,
// upper case.
void HostSortKeys(const std::string& host, std::string* base, std::string* ext);
// The listing order of two names by their keys and host names.
bool HostKeysBefore(const std::string& baseA, const std::string& extA, const std::string& hostA,
                    const std::string& baseB, const std::string& extB, const std::string& hostB);
bool HostNameBefore(const std::string& a, const std::string& b);
