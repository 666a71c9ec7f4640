#include "platform/linux/host_paths.h"

#include <stdlib.h>

std::string RealPath(const std::string& path) {
    char* r = realpath(path.c_str(), nullptr);
    if (!r) return std::string();
    std::string s = r;
    free(r);
    return s;
}
