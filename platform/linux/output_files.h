// The files the runner writes: the program's log, the screen file and the
// JSON report. None of them may lie inside a tree under test, and the log is
// created without following a symbolic link and never replaces anything but
// a regular file.
#pragma once
#include <string>
#include <vector>

// The real path an output would be written at: the link target for an
// existing link when follow is set (the user named it), else the real path
// of its directory and its own name. Empty and a message when its directory
// does not exist or the name names no file.
std::string OutputRealPath(const std::string& path, bool follow, std::string* error);
// The tree (of trees, real paths) that holds realPath, or nullptr.
const std::string* TreeHolding(const std::vector<std::string>& trees, const std::string& realPath);

// The host file the program's Kormilan.log goes to. Checked before the run;
// created when the program creates its log.
struct LogFile {
    std::string path;        // as given
    std::string realPath;    // where it is written
    int fd = -1;             // the runner's own descriptor, kept to the end
    int createError = 0;     // errno of a create that failed
    bool created = false;
    bool wasEmpty = false;   // the last create found an empty file there

    // Refuses a link or a non-regular file at the path: false and a message.
    bool Check(std::string* error);
    // Creates or truncates the file for the program; returns a descriptor
    // of its own for the program's handle, or -1 with createError set.
    int Create();
    // Flushes it to the disk (unless it was empty before the create and
    // still is) and closes it; 0 or the errno of the failure.
    int Finish();
};

// Writes all of bytes to fd; 0 or the errno.
int WriteAll(int fd, const void* bytes, size_t count);
// Opens an output file for writing (created, truncated): -1 and errno on failure.
int OpenOutput(const std::string& path);
// The same for an output that, like the log, is never written through a link
// and replaces nothing but a regular file: -1 and why (words to follow its
// name) on failure.
int OpenOutputNoLink(const std::string& realPath, std::string* error);
