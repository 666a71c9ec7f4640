// What a drive's disc was read from (see tested_source.h).
#include "platform/linux/facts/tested_source.h"

#include "platform/discs/source/disc_source.h"
#include "platform/discs/source/sector_disc.h"
#include "platform/linux/outputs/display_text.h"
#include "platform/linux/outputs/host_paths.h"

TestedSource TestedSourceOf(const DiscSource& disc) {
    TestedSource s;
    const SectorDisc* sectors = disc.Sectors();
    const std::vector<DiscInputFile> inputs = sectors ? sectors->InputFiles() : std::vector<DiscInputFile>();
    if (inputs.empty()) {
        // A tree is read from no file of its own: its root names it.
        s.disc = disc.HostPath(0);
        s.tree = !s.disc.empty();
        return s;
    }
    for (const DiscInputFile& input : inputs) {
        DiscInputFile f = input;
        f.path = AbsolutePath(f.path);
        switch (f.role) {
        case DiscInputRole::Disc:
            if (s.disc.empty()) s.disc = f.path;
            break;
        case DiscInputRole::Sheet:
            if (s.disc.empty()) s.disc = f.path;
            if (s.sheet.empty()) s.sheet = f.path;
            break;
        case DiscInputRole::Track: s.tracks.push_back(f.path); break;
        case DiscInputRole::Mapfile: s.mapfile = f.path; break;
        }
    }
    return s;
}

std::string TestedWords(const TestedSource& s) {
    if (s.disc.empty()) return std::string();
    if (s.tree) return "the tree " + HostBrief(s.disc);
    std::string words = HostBrief(s.disc);
    if (!s.sheet.empty() && s.sheet != s.disc) words += " through the sheet " + HostBrief(s.sheet);
    if (!s.mapfile.empty()) words += " with the mapfile " + HostBrief(s.mapfile);
    return words;
}
