// Nero images made for the tests as a writer lays them out: the tracks'
// sectors one after another from the image's first byte, then the chunk
// list, then the footer. Each entry of a chunk is written field by field at
// its byte offset from a plain table of them, with nothing shared with the
// reader (platform/discs/cd_images/nrg_layout.*), so that a fault of either shows.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

enum class NrgForm : uint8_t {
    DiscAtOnce,      // CUEX, DAOX, SINF, MTYP, END!; NER5 footer
    DiscAtOnceOld,   // CUES, DAOI, SINF, END!; NERO footer
    TrackAtOnce,     // ETN2, SINF, MTYP, END!; NER5 footer
    TrackAtOnceOld,  // ETNF, SINF, END!; NERO footer
};

// Nero's codes for a track's sectors.
const uint8_t kNrgCooked1 = 0x00;      // Mode 1, 2,048 bytes
const uint8_t kNrgCooked2 = 0x02;      // Mode 2 form 1, 2,048 bytes
const uint8_t kNrgMode2 = 0x03;        // Mode 2, 2,336 bytes
const uint8_t kNrgRaw1 = 0x05;         // Mode 1, 2,352 bytes
const uint8_t kNrgRaw2 = 0x06;         // Mode 2, 2,352 bytes
const uint8_t kNrgAudio = 0x07;        // audio, 2,352 bytes
const uint8_t kNrgRaw1Sub = 0x0F;      // Mode 1, 2,352 bytes and 96 of subchannel
const uint8_t kNrgAudioSub = 0x10;     // audio and its subchannel

struct NrgTrackPlan {
    uint8_t mode = kNrgRaw1;
    uint16_t sectorBytes = 2352;   // as the track's entry gives it
    std::string pregap;            // disc-at-once: the bytes of its index 0, before index 1
    std::string data;              // from its index 1 to its end
    int32_t start = 0;             // the disc's sector of index 1 (disc-at-once: its cue point)
    uint8_t session = 1;
    uint64_t endPast = 0;          // bytes its entry claims beyond its data (a damaged image)
};

struct NrgImagePlan {
    NrgForm form = NrgForm::DiscAtOnce;
    std::vector<NrgTrackPlan> tracks;
    bool sinf = true;   // a SINF chunk per session
    bool end = true;    // the END! chunk
};

struct NrgImage {
    std::string bytes;
    uint64_t chunkList = 0;   // where the chunk list begins
};

NrgImage MakeNrgImage(const NrgImagePlan& plan);
