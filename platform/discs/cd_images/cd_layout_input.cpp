// What a CD image's reader is given (see cd_layout_input.h).
#include "platform/discs/cd_images/cd_layout_input.h"

namespace {

const size_t kLargestText = 1 << 20;

}  // namespace

CdLayoutInput::~CdLayoutInput() = default;

bool ReadDescriptorText(CdLayoutInput& in, std::string* text, std::string* why) {
    if (!in.Read(0, kLargestText + 1, text, why)) return false;
    if (text->size() > kLargestText) {
        *why = "is not a disc image: far too long for a sheet, and no ISO 9660 volume";
        return false;
    }
    if (text->find('\0') != std::string::npos) {
        *why = "is not a disc image: no sheet (it holds binary bytes) and no ISO 9660 volume";
        return false;
    }
    return true;
}

std::string WithExtension(const std::string& name, const std::string& extension) {
    const size_t dot = name.rfind('.');
    return (dot == std::string::npos || dot == 0 ? name : name.substr(0, dot)) + extension;
}
