// A disc of two sessions as a recorder writes one, made by genisoimage: the
// first session (-V FIRST) of the tree dir/s1, the second (-V SECOND, -C/-M)
// of dir/s2 from where a recorder puts it after a first session written a
// track at a time, its tree naming the first's files too. The bytes as the
// disc holds them: the gap between the sessions (lead-out, lead-in and
// pregap, which no drive reads) as zeros.
#pragma once
#include <stdint.h>

#include <string>

struct SessionDisc {
    std::string bytes;             // the whole disc
    std::string firstOnly;         // the first session alone, a disc of its own
    uint32_t firstEnd = 0;         // the first session's sectors
    uint32_t secondStart = 0;      // the second session's first sector
};

// Makes the disc from the trees under dir (into files of dir): false, with
// what failed in *why, when genisoimage cannot.
bool MakeSessionDisc(const std::string& dir, SessionDisc* disc, std::string* why);
