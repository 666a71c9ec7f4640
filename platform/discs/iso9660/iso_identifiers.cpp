// Identifiers as names (see iso_identifiers.h).
#include "platform/discs/iso9660/iso_identifiers.h"
#include "platform/discs/text/utf8.h"

namespace {

// The name without a version: the part after the last ';' when it is
// digits alone.
size_t VersionCut(const std::string& name) {
    const size_t semicolon = name.rfind(';');
    if (semicolon == std::string::npos) return name.size();
    for (size_t i = semicolon + 1; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return name.size();
    return semicolon;
}

const uint32_t kReplacement = 0xFFFD;

}  // namespace

std::string IsoNameWithoutVersion(const char* identifier, size_t length) {
    std::string name(identifier, length);
    name.erase(VersionCut(name));
    if (name.size() > 1 && name.back() == '.') name.pop_back();
    return name;
}

std::string JolietName(const uint8_t* identifier, size_t length) {
    std::string out;
    size_t i = 0;
    for (; i + 2 <= length; i += 2) {
        const uint32_t c = (uint32_t)identifier[i] << 8 | identifier[i + 1];
        if (c >= 0xD800 && c < 0xDC00 && i + 4 <= length) {
            const uint32_t low = (uint32_t)identifier[i + 2] << 8 | identifier[i + 3];
            if (low >= 0xDC00 && low < 0xE000) {
                AddUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        AddUtf8(out, c >= 0xD800 && c < 0xE000 ? kReplacement : c);
    }
    if (i < length) AddUtf8(out, kReplacement);
    out.erase(VersionCut(out));
    return out;
}

bool IsJolietDescriptor(const uint8_t* sector) {
    if (sector[0] != 2 || sector[1] != 'C' || sector[2] != 'D' || sector[3] != '0' || sector[4] != '0' ||
        sector[5] != '1')
        return false;
    const uint8_t* escape = sector + 88;
    return escape[0] == '%' && escape[1] == '/' && (escape[2] == '@' || escape[2] == 'C' || escape[2] == 'E');
}
