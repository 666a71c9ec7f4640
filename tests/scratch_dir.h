// A directory of a test's own under /tmp, for tests that need host files.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

// A directory of a test's own under /tmp, removed with all it holds when
// the test's scope ends, however it ends (links in it removed, never
// followed). path is empty when none could be made.
class ScratchDir {
public:
    explicit ScratchDir(const char* prefix = "kormilan-test") {
        std::string tmpl = std::string("/tmp/") + prefix + "-XXXXXX";
        if (mkdtemp(&tmpl[0])) path = tmpl;
    }
    ~ScratchDir() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string operator/(const std::string& rel) const { return path + "/" + rel; }
    std::string path;
};
