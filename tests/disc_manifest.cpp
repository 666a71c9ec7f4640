// The disc manifest loader (format in disc_manifest.h).
#include "tests/disc_manifest.h"

#include <stdio.h>
#include <stdlib.h>

#include <sstream>

#include "platform/discs/source/memory_disc.h"

namespace {

bool Attrs(const std::string& word, uint8_t* attr) {
    *attr = 0;
    for (char c : word) {
        switch (c) {
        case 'r': case 'R': *attr |= kAttrReadOnly; break;
        case 'h': case 'H': *attr |= kAttrHidden; break;
        case 's': case 'S': *attr |= kAttrSystem; break;
        case 'a': case 'A': *attr |= kAttrArchive; break;
        default: return false;
        }
    }
    return true;
}

bool Fail(std::string* error, int line, const std::string& what) {
    if (error) *error = "manifest line " + std::to_string(line) + ": " + what;
    return false;
}

}  // namespace

bool LoadDiscManifest(MemoryDisc& disc, const std::string& text, std::string* error) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        std::istringstream words(line.substr(start));
        std::string kind, path;
        words >> kind >> path;
        if (kind.size() != 1 || path.empty()) return Fail(error, number, "expected a kind and a name");
        uint8_t attr = 0;
        std::string rest;
        switch (kind[0]) {
        case 'L': {   // the rest of the line: a label may hold blanks
            std::string name = path;
            std::getline(words, rest);
            name += rest;
            if (name.size() > 11) return Fail(error, number, "label longer than 11 characters");
            disc.Label(name);
            break;
        }
        case 'D':
            words >> rest;
            if (!Attrs(rest, &attr)) return Fail(error, number, "unknown attribute letters");
            disc.Dir(path, attr);
            break;
        case 'F': {
            std::string sizeText;
            words >> sizeText >> rest;
            char* end = nullptr;
            unsigned long long size = strtoull(sizeText.c_str(), &end, 10);
            if (sizeText.empty() || *end || size > 0xFFFFFFFFull)
                return Fail(error, number, "bad file size");
            if (!Attrs(rest, &attr)) return Fail(error, number, "unknown attribute letters");
            disc.File(path, (uint32_t)size, attr);
            break;
        }
        case 'T': {
            std::string content;
            std::getline(words, content);
            if (!content.empty() && content[0] == ' ') content.erase(content.begin());
            disc.File(path, content);
            break;
        }
        default:
            return Fail(error, number, "unknown kind '" + kind + "'");
        }
    }
    return true;
}

bool LoadDiscManifestFile(MemoryDisc& disc, const std::string& hostPath, std::string* error) {
    FILE* f = fopen(hostPath.c_str(), "rb");
    if (!f) {
        if (error) *error = "cannot read " + hostPath;
        return false;
    }
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    fclose(f);
    return LoadDiscManifest(disc, text, error);
}
