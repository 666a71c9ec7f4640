// Host paths as the runner compares them (see host_paths.h).
#include "platform/linux/host_paths.h"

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

SplitPath SplitHostPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return SplitPath{".", path};
    return SplitPath{slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string WithoutEndSlashes(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    return trimmed;
}
