// Host paths as the runner compares them (see host_paths.h).
#include "platform/linux/outputs/host_paths.h"

#include <stdlib.h>
#include <unistd.h>

std::string RealPath(const std::string& path) {
    char* r = realpath(path.c_str(), nullptr);
    if (!r) return std::string();
    std::string s = r;
    free(r);
    return s;
}

std::string AbsolutePath(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    char* here = getcwd(nullptr, 0);
    if (!here) return path;
    std::string s = here;
    free(here);
    std::string rest = path;
    while (rest.size() >= 2 && rest[0] == '.' && rest[1] == '/') rest.erase(0, 2);
    if (rest == ".") rest.clear();
    return s + (s.back() == '/' || rest.empty() ? "" : "/") + rest;
}
