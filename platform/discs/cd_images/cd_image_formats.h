// Every form of CD image read, in one table: what each is called, the name
// its descriptor ends in (or none, for a form known by its bytes whatever
// its name), the files it goes with, how it is told, and its reader. The
// choice of reader (cd_image.cpp), its refusals and the fuzz target of the
// layouts all go by this table: a form is added here, with its reader.
//
// A reader is given the file the user named through CdLayoutInput
// (cd_layout_input.h) and gives the disc's tracks as a laid-out sheet.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "platform/discs/cd_images/cd_layout_input.h"

// How a form is told from the file the user names.
enum class CdTold : uint8_t {
    ByName,        // its descriptor's name (an image named beside such a descriptor is read through it)
    ByBytes,       // its bytes, whatever its name
    ByBytesAlone,  // its bytes, when no descriptor of it lies beside it
};

struct CdImageFormat {
    const char* name;          // "a cue sheet"
    CdTold told;
    const char* extension;     // ByName: its descriptor's name ends so, in any case (".cue")
    const char* companions;    // the files it goes with, in words
    const char* knownBy;       // how it is told, in words
    CdLayoutReader read;
};

// Every form, in the order they are tried within each way of telling them.
const std::vector<CdImageFormat>& CdImageFormats();


