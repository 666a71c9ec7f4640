// CloneCD and Alcohol 120% images made for the tests as those writers lay
// them out, nothing shared with the readers
// (platform/discs/cd_images/ccd_layout.*, mds_layout.*), so that a fault of
// either shows:
// - CloneCD: the .ccd's sections and keys, and the .img of every raw sector
//   from the disc's sector 0 on, the sectors between sessions (their
//   lead-out and lead-in) as zeros;
// - Alcohol: the .mds written field by field at its byte offsets from a
//   plain table of them (header, session blocks, track blocks with their
//   A0, A1 and A2 points, extra blocks, the footer and "*.mdf"), and the
//   .mdf of each track's sectors one after another.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

struct CloneTrackPlan {
    int mode = 1;            // 0 audio, 1 Mode 1, 2 Mode 2
    std::string data;        // its raw sectors from index 1 on
    uint32_t start = 0;      // the disc's sector of its index 1
    uint32_t pregap = 0;     // Alcohol: its pregap's sectors (in the .mdf before it)
    uint8_t session = 1;
};

struct CloneImage {
    std::string descriptor;   // the .ccd's text, or the .mds's bytes
    std::string image;        // the .img, or the .mdf
};

// A CloneCD image: its .ccd and .img.
CloneImage MakeCcdImage(const std::vector<CloneTrackPlan>& tracks);
// An Alcohol 120% image: its .mds and .mdf.
CloneImage MakeMdsImage(const std::vector<CloneTrackPlan>& tracks);
