// A disc of two sessions made by genisoimage (see session_disc_maker.h).
#include "tests/session_disc_maker.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "platform/discs/sectors/sector_size.h"

namespace {


bool ReadWhole(const std::string& path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream s;
    s << in.rdbuf();
    *bytes = s.str();
    return true;
}

}  // namespace

bool MakeSessionDisc(const std::string& dir, SessionDisc* disc, std::string* why) {
    const std::string first = dir + "/s1.iso", second = dir + "/s2.part";
    if (system(("genisoimage -quiet -V FIRST -o '" + first + "' '" + dir + "/s1'").c_str()) != 0 ||
        !ReadWhole(first, &disc->firstOnly) || disc->firstOnly.size() % kSector) {
        *why = "genisoimage made no first session";
        return false;
    }
    disc->firstEnd = (uint32_t)(disc->firstOnly.size() / kSector);
    // 11,400 sectors of lead-out, lead-in and pregap, and the track's run-out.
    disc->secondStart = disc->firstEnd + 11400 + 152;
    std::string part;
    if (system(("genisoimage -quiet -V SECOND -C 0," + std::to_string(disc->secondStart) + " -M '" + first +
                "' -o '" + second + "' '" + dir + "/s2' 2>/dev/null").c_str()) != 0 ||
        !ReadWhole(second, &part) || part.empty() || part.size() % kSector) {
        *why = "genisoimage made no second session";
        return false;
    }
    disc->bytes = disc->firstOnly + std::string((size_t)(disc->secondStart - disc->firstEnd) * kSector, '\0') + part;
    return true;
}
