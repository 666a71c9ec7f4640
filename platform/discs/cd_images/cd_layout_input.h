// What a reader of a form of CD image (cd_image_formats.h) is given: the
// file the user named (or a descriptor found beside it), whose bytes it
// reads, and through which the files its layout names are opened beside
// it; and what it answers. A reader opens no file itself, so that every
// one is opened one way (input_open.h), and the fuzz target gives readers
// bytes of its own.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "platform/discs/cd_images/cd_sheet.h"

// The file the user named, as a reader of a form sees it.
class CdLayoutInput {
public:
    virtual ~CdLayoutInput();
    // Its name (the last part of its path) and size.
    virtual const std::string& Name() const = 0;
    virtual uint64_t Bytes() const = 0;
    // count bytes from offset (fewer at its end); false with why when they cannot be read.
    virtual bool Read(uint64_t offset, size_t count, std::string* bytes, std::string* why) = 0;
    // The files sheet names (beside it), each opened, and their sizes (a WAVE
    // file's: its data chunk's); false with why (in words after the
    // image's path) when one is not there, lies outside the directory, or
    // is no regular file. Called once, before the sheet is laid out.
    virtual bool Files(const CdSheet& sheet, std::vector<uint64_t>* bytes, std::string* why) = 0;
};

enum class CdLayoutAnswer : uint8_t {
    NotThisForm,   // the file is none of this form
    Laid,          // the sheet is its tracks, laid out
    Refused,       // one of this form that cannot be read (why, in words after the image's path)
};

using CdLayoutReader = CdLayoutAnswer (*)(CdLayoutInput& in, CdSheet* sheet, std::string* why);

// The text of a descriptor that is text (a sheet): false with why when it
// is far too long for one or holds binary bytes.
bool ReadDescriptorText(CdLayoutInput& in, std::string* text, std::string* why);

// The name with its extension put in place of its own ("game.img" from
// "game.ccd" and ".img"; one with none gains it).
std::string WithExtension(const std::string& name, const std::string& extension);
