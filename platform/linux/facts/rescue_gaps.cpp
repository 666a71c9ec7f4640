// What a rescue missed of the disc's entries (see rescue_gaps.h).
#include "platform/linux/facts/rescue_gaps.h"

#include <algorithm>

#include "platform/discs/sectors/sector_size.h"
#include "platform/linux/outputs/display_text.h"
#include "platform/linux/reports/report_words.h"

RescueGap RescueGapOf(const std::vector<DiscExtent>& extents, const SectorRuns& unrescued) {
    RescueGap gap;
    for (const DiscExtent& e : extents) {
        const uint64_t first = e.lsn, end = e.lsn + SectorsOf(e.bytes);
        gap.ofSectors += end - first;
        // The runs that end after the extent begins, as long as they begin before it ends.
        auto it = std::upper_bound(unrescued.begin(), unrescued.end(), first,
                                   [](uint64_t v, const std::pair<uint64_t, uint64_t>& r) { return v < r.second; });
        for (; it != unrescued.end() && it->first < end; ++it) {
            const uint64_t from = std::max(first, it->first), to = std::min(end, it->second);
            if (!gap.runs.empty() && gap.runs.back().second == from) gap.runs.back().second = to;
            else gap.runs.emplace_back(from, to);
            gap.sectors += to - from;
            // Every sector holds 2,048 bytes of the extent but its last, which holds the rest.
            const uint64_t lastBytes = e.bytes - (end - 1 - first) * kSector;
            gap.bytes += (to - from) * kSector - (to == end ? kSector - lastBytes : 0);
        }
    }
    return gap;
}

SectorRuns UnrescuedOf(const DiscSource& disc) {
    const SectorDisc* sectors = disc.Sectors();
    if (!sectors) return SectorRuns();
    SectorRuns runs = sectors->UnrescuedRuns();
    const uint64_t end = sectors->SectorCount();
    if (end == 0) return runs;
    while (!runs.empty() && runs.back().first >= end) runs.pop_back();
    if (!runs.empty()) runs.back().second = std::min(runs.back().second, end);
    return runs;
}

uint64_t SectorsIn(const SectorRuns& runs) {
    uint64_t n = 0;
    for (const auto& r : runs) n += r.second - r.first;
    return n;
}

std::string SectorRunsWords(const SectorRuns& runs) {
    const size_t kMostNamed = 3;
    if (runs.empty()) return "no sector";
    const bool one = runs.size() == 1 && runs[0].second - runs[0].first == 1;
    std::string words = one ? "sector " : "sectors ";
    const size_t named = std::min(runs.size(), kMostNamed);
    for (size_t i = 0; i < named; ++i) {
        if (i) words += i + 1 == named && named == runs.size() ? " and " : ", ";
        const uint64_t first = runs[i].first, last = runs[i].second - 1;
        // A sector is named by its number, as the disc's own words name it.
        words += first == last ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(last);
    }
    if (runs.size() > named) words += " and " + Counted(runs.size() - named, "more run", "more runs");
    return words;
}

std::string RescueGapWords(const RescueGap& gap) {
    return "the mapfile marks " + SectorRunsWords(gap.runs) + " unrescued: " + Thousands(gap.sectors) + " of its " +
           Counted(gap.ofSectors, "sector", "sectors") + ", " + Counted(gap.bytes, "byte", "bytes") + " of it";
}

std::string DiscGapWords(const DiscGap& gap) {
    if (!gap.known) return "nothing compared with it: the disc's sectors could not be read";
    if (gap.unrescued == 0) return "every sector of the disc rescued";
    std::string words =
        Thousands(gap.unrescued) + " of the disc's " + Counted(gap.sectors, "sector", "sectors") + " not rescued";
    if (gap.elsewhere) words += ", " + Thousands(gap.elsewhere) + " of them in no file, directory or descriptor the run met";
    return words;
}
