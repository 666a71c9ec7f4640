// The scratched test file system (tests/scratched_fs) mounted for a test of
// damaged host trees, in a temporary directory of its own, and unmounted
// when the mount goes out of scope, whatever the test did. No gtest here:
// the emulated PC's tests and the runner's use it alike.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

class ScratchedMount {
public:
    // Mounts the tree with the file system program at tool. When that cannot
    // be done here (no /dev/fuse, no right to mount), WhyNot says why.
    explicit ScratchedMount(const std::string& tool);
    ~ScratchedMount();
    ScratchedMount(const ScratchedMount&) = delete;
    ScratchedMount& operator=(const ScratchedMount&) = delete;

    bool Mounted() const { return whyNot_.empty(); }
    const std::string& WhyNot() const { return whyNot_; }
    // The mount point, and a directory beside it for a test's own files.
    const std::string& Root() const { return root_; }
    const std::string& Work() const { return work_; }
    // The lines of the file system's access log so far ("getattr PATH",
    // "open PATH", "read PATH OFFSET COUNT", paths from the mount point on:
    // "/DATA/GOOD.DAT").
    std::vector<std::string> Accesses() const;

private:
    bool StillMounted() const;

    std::string dir_, root_, work_, accessLog_;
    std::string whyNot_;
    pid_t server_ = -1;
};
