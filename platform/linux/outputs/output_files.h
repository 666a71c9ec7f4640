// The files the runner writes (the program's log, --screen, --report, --map,
// --html, --write-sums) and the one rule they all obey: every file the run
// reads is an input, and no output may be one, nor lie inside a tree under
// test, nor be written through a symbolic link, nor be anything but a
// regular file, nor share its file with another output. Each output is
// checked against the inputs and the other outputs before anything is
// opened for writing; its directory is then opened and the file created in
// it with no link followed, checked again by what the open gave, and
// emptied only once every output has passed.
#pragma once
#include <stdint.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/linux/outputs/mount_table.h"

// A host file or tree the run reads.
struct RunInput {
    std::string named;        // in the runner's words: "the disc image game.cue", "--verify sums.txt"
    std::string realPath;     // empty when it has none (a pipe)
    uint64_t device = 0, inode = 0;
    bool known = false;       // device and inode are its own
    bool tree = false;        // a directory under test: nothing in it or below it is written
    FsPlace place;            // a tree's, within its file system (another mount of it may show a part)
};

// An output as the user named it, checked (PlanOutput) and then opened.
struct OutputPlan {
    std::string named;        // "--report r.json", "the log Kormilan.log"
    std::string path;         // as given
    std::string directory;    // the real path of the directory that holds it
    std::string name;         // its name there
    std::string realPath;     // directory and name
    bool exists = false;      // a regular file is there already
    bool toStdout = false;    // "-": the runner's stdout
    uint64_t device = 0, inode = 0;   // the existing file's
};

class OutputRule {
public:
    // An input the run reads: a file (known by what stat says of path; a
    // pipe or a path that names nothing is kept by name alone) or a tree.
    void AddInput(const std::string& named, const std::string& path);
    void AddTree(const std::string& named, const std::string& path);
    // An input known by the descriptor the reader opened it with.
    void AddInputFile(const std::string& named, const std::string& path, uint64_t device, uint64_t inode);
    const std::vector<RunInput>& Inputs() const { return inputs_; }

    // Checks the output named (how the report names it) at path against the
    // inputs and the outputs planned before it: true and the plan, or false
    // and the message, which names both files of a clash.
    bool Plan(const std::string& named, const std::string& path, OutputPlan* plan, std::string* error);

    // Checks a directory the runner is to make or write in: never a link,
    // never in a tree under test (nor one itself), its parent there.
    bool PlanDirectory(const std::string& named, const std::string& path, std::string* error) const;

    // Opens a planned output for writing, without emptying it: its
    // directory by its real path, the file in it with no link followed and
    // no wait on a FIFO, found a regular file that is no input and no other
    // output opened through this rule. -1 and the message on failure. An
    // output made by this open and then refused is removed again.
    int Open(const OutputPlan& plan, std::string* error);
    // Removes the files Open made (after a refusal, before the run).
    void RemoveMade();
    // Whether the runner's stdout or stderr (fd, named "stdout") is a
    // regular file the run reads, one inside a tree under test or the file
    // of an output planned: false and the message when it is. After the
    // outputs' plans.
    bool CheckStream(int fd, const std::string& named, std::string* error) const;

private:
    struct Opened {
        uint64_t device, inode;
        std::string named;
        int directory;        // the directory it was made in, while made is true
        std::string name;
        bool made;
    };
    const RunInput* InputAt(const std::string& realPath, uint64_t device, uint64_t inode, bool known) const;
    const RunInput* TreeHolding(int directory) const;

    std::vector<RunInput> inputs_;
    std::vector<MountEntry> mounts_;   // read with the first tree
    bool mountsRead_ = false;
    std::vector<OutputPlan> planned_;
    std::vector<Opened> opened_;
};

// The host file the program's Kormilan.log goes to: planned before the run,
// opened through the rule (and emptied) when the program creates its log.
struct LogFile {
    OutputPlan plan;
    OutputRule* rule = nullptr;
    std::string path;        // as given
    std::string realPath;    // where it is written
    int fd = -1;             // the runner's own descriptor, kept to the end
    int createError = 0;     // errno of a create that failed
    std::string createWhy;   // the rule's words, when it refused the file
    bool created = false;
    bool wasEmpty = false;   // the last create found an empty file there

    // Creates or empties the file for the program; returns a descriptor of
    // its own for the program's handle, or -1 with createError set.
    int Create();
    // Flushes it to the disk (unless it was empty before the create and
    // still is) and closes it; 0 or the errno of the failure.
    int Finish();
};

// Writes all of bytes to fd; 0 or the errno.
int WriteAll(int fd, const void* bytes, size_t count);
