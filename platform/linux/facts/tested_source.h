// What a drive's disc was read from, for every report to name: the image,
// block device or sheet the user named (a tree by its root), the files a
// sheet names, the rescue's mapfile; and those names in the few words a
// title has room for.
#pragma once
#include <string>
#include <vector>

class DiscSource;

struct TestedSource {
    std::string disc;                  // the image, block device or sheet named; a tree's root; empty: none
    bool tree = false;                 // disc is a host tree's root
    std::string sheet;                 // the sheet read (the disc itself when it is one); empty: none
    std::vector<std::string> tracks;   // the files the sheet names (the disc itself left out)
    std::string mapfile;               // empty: none
};

// What the disc source says it was read from (SectorDisc::InputFiles, made
// absolute as they are spelled; a tree's root, HostPath(0)).
TestedSource TestedSourceOf(const DiscSource& disc);
// "rescued.img with the mapfile rescued.map", "game.bin through the sheet
// game.cue", "the tree /media/cdrom", each path cut when long (HostBrief);
// empty when nothing names the disc.
std::string TestedWords(const TestedSource& s);
