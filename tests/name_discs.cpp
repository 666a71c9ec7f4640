// Discs of names of every form (see name_discs.h).
#include "tests/name_discs.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#ifndef KORMILAN_SOURCE_DIR
#error "KORMILAN_SOURCE_DIR names the source tree, where tests/pycdlib_names.py lies"
#endif

namespace fs = std::filesystem;

namespace {

std::string Repeat(const std::string& s, size_t n) {
    std::string out;
    while (out.size() < n) out += s;
    return out;
}

std::string Quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The output of a shell command, and whether it exited 0.
bool Output(const std::string& command, std::string* out) {
    out->clear();
    FILE* p = popen(command.c_str(), "r");
    if (!p) return false;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out->append(buffer, n);
    const int status = pclose(p);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

const std::vector<NameTree>& NameTrees() {
    static const std::vector<NameTree> trees = {
        {"mixed", {{"a.txt", 12}, {"Sub Dir/Long Name.bin", 5000}, {"Sub Dir/UPPER.TXT", 300}, {"empty.dat", 0}}},
        // Rock Ridge names of 255 characters: their NM entries go on in
        // continuation areas, several of a directory in one sector.
        {"long_names",
         {{std::string(255, 'a'), 3},
          {std::string(255, 'b'), 4},
          {std::string(200, 'c'), 5},
          {std::string(180, 'd') + "/" + std::string(230, 'e') + ".txt", 6},
          {Repeat("0123456789", 25) + ".dat", 7},
          {"short", 8}}},
        {"deep",
         {{"dir1/dir2/dir3/dir4/dir5/dir6/dir7/dir8/dir9/foo", 4},
          {"dir1/dir2/dir3/dir4/dir5/dir6/dir7/dir8/bar", 5},
          {"dir1/dir2/dir3/dir4/dir5/dir6/dir7/dir8/dir9/dir10/dir11/deepest.txt", 9},
          {"dir1/x.txt", 6},
          {"a/b/c/d/e/f/g/h/i/j/other.txt", 7},
          {"a/b/c/d/e/f/g/h/i/j/empty", 0}},
         false,
         true},
        {"hard_links",
         {{"foo", 4}, {"dir1/foo", 0, "foo"}, {"foo2", 0, "foo"}, {"bar", 7}, {"dir2/sub/bar", 0, "bar"}}},
        // An empty file alone in its directory (as Debian's discs have
        // .disk/base_installable), empty files beside one of data, an
        // empty directory.
        {"empty_files",
         {{".disk/base_installable", 0}, {"data/one", 0}, {"data/two", 0}, {"data/three", 10}, {"emptydir", -1},
          {"z/zero", 0}}},
        {"odd_names",
         {{"se;mi.txt", 5}, {"v;1", 3}, {"two;semi;colons", 4}, {"€uro✓.txt", 2}, {"日本語のファイル.txt", 6},
          {"name with spaces.txt", 7}, {"dir;x/inner;2", 8}}},
        {"wide_characters", {{"😀.txt", 3}, {"𝄞 music/notes 𝄢.txt", 4}, {"plain.txt", 5}}, true},
        {"links", {{"foo", 4}, {"sym", 0, nullptr, "foo"}, {"broken", 0, nullptr, "nowhere"},
                   {"dir/up", 0, nullptr, "../foo"}, {"dir/real", 6}}},
    };
    return trees;
}

const std::vector<NameMaker>& NameMakers() {
    static const std::vector<NameMaker> makers = {
        {"genisoimage", "genisoimage -quiet", false, false, false},
        {"genisoimage_R", "genisoimage -quiet -R", true, false, false},
        {"genisoimage_rational_rock", "genisoimage -quiet -iso-level 1 -rational-rock", true, false, false},
        {"genisoimage_J", "genisoimage -quiet -J", false, true, false},
        {"genisoimage_R_J", "genisoimage -quiet -R -J", true, true, false},
        {"genisoimage_J_long", "genisoimage -quiet -J -joliet-long", false, true, false},
        {"genisoimage_R_XA", "genisoimage -quiet -R -XA", true, false, false, true},
        {"genisoimage_xa_J", "genisoimage -quiet -rational-rock -xa -J", true, true, false, true},
        {"genisoimage_R_D", "genisoimage -quiet -R -J -D", true, true, false},
        {"genisoimage_level4", "genisoimage -quiet -iso-level 4 -R -J", true, true, false},
        {"genisoimage_no_cache_inodes", "genisoimage -quiet -R -J -no-cache-inodes", true, true, false},
        {"xorriso_R_J", "xorriso -report_about SORRY -as mkisofs -quiet -R -J", true, true, true},
        {"xorriso_relocated", "xorriso -report_about SORRY -as mkisofs -quiet -R -J -rr_reloc_dir RR_MOVED", true,
         true, true},
        {"xorriso_hidden_relocation", "xorriso -report_about SORRY -as mkisofs -quiet -R -hide-rr-moved", true,
         false, true},
        {"xorriso_J_long", "xorriso -report_about SORRY -as mkisofs -quiet -J -joliet-long", false, true, true},
    };
    return makers;
}

std::vector<NameCase> NameCases() {
    std::vector<NameCase> out;
    for (const NameTree& t : NameTrees())
        for (const NameMaker& m : NameMakers()) {
            if (t.wideCharacters && (!m.wideCharacters || (!m.rockRidge && !m.joliet))) continue;
            if (t.deep && !m.rockRidge) continue;
            out.push_back(NameCase{&t, &m, std::string(t.name) + "_" + m.name});
        }
    return out;
}

bool MakeNameDisc(const std::string& dir, const NameCase& c, std::string* why) {
    const std::string tree = dir + "/tree";
    std::error_code ec;
    fs::create_directories(tree, ec);
    for (const NameEntry& e : c.tree->entries) {
        const fs::path path = fs::path(tree) / e.path;
        fs::create_directories(e.size < 0 ? path : path.parent_path(), ec);
        if (e.size < 0) continue;
        if (e.hardLinkTo) {
            fs::create_hard_link(fs::path(tree) / e.hardLinkTo, path, ec);
        } else if (e.symlinkTo) {
            fs::create_symlink(e.symlinkTo, path, ec);
        } else {
            // Each file's bytes its own: a name given to another file's
            // bytes is seen.
            std::ofstream(path, std::ios::binary) << Repeat(e.path, (size_t)e.size).substr(0, (size_t)e.size);
        }
        if (ec) {
            *why = "cannot make " + path.string() + ": " + ec.message();
            return false;
        }
    }
    const std::string tool = std::string(c.maker->command).substr(0, std::string(c.maker->command).find(' '));
    std::string out;
    if (!Output("command -v " + tool, &out)) {
        *why = tool + " is not installed";
        return false;
    }
    const std::string command = std::string(c.maker->command) + " -o " + Quoted(dir + "/disc.iso") + " " +
                                Quoted(tree) + " 2>&1";
    if (!Output(command, &out)) {
        *why = command + " failed: " + out;
        return false;
    }
    return true;
}

namespace {

// A Python that imports pycdlib: Debian's package is for the Python Debian
// installs, which another one first on the PATH may not see. Empty: none.
std::string PythonWithPycdlib() {
    std::string out;
    for (const char* python : {"python3", "/usr/bin/python3"})
        if (Output(std::string(python) + " -c 'import pycdlib' 2>/dev/null", &out)) return python;
    return std::string();
}

const char kNoPycdlib[] = "no Python with pycdlib (Debian's python3-pycdlib)";

std::string Helper() { return std::string(KORMILAN_SOURCE_DIR) + "/tests/pycdlib_names.py"; }

}  // namespace

bool ExtractNameDisc(const std::string& dir, const NameMaker& maker, std::string* why) {
    const std::string image = Quoted(dir + "/disc.iso"), into = Quoted(dir + "/extracted");
    std::string out;
    if (maker.xa) {
        const std::string python = PythonWithPycdlib();
        if (python.empty()) {
            *why = kNoPycdlib;
            return false;
        }
        if (!Output(python + " " + Quoted(Helper()) + " --extract " + into + " " + image + " 2>&1", &out)) {
            *why = "pycdlib could not extract the image: " + out;
            return false;
        }
        return true;
    }
    if (!Output("command -v xorriso", &out)) {
        *why = "xorriso is not installed";
        return false;
    }
    if (!Output("xorriso -osirrox on -indev " + image + " -extract / " + into + " 2>&1", &out)) {
        *why = "xorriso cannot read the image: " + out.substr(out.find("FAILURE") == std::string::npos ? 0 : out.find("FAILURE"));
        return false;
    }
    // It extracts the disc's modes: writable, so the test's directory goes.
    return Output("chmod -R u+w " + into, &out);
}

size_t RegularFiles(const NameTree& tree) {
    size_t n = 0;
    for (const NameEntry& e : tree.entries) n += e.size >= 0 && !e.symlinkTo;
    return n;
}

bool PycdlibNames(const std::string& image, std::vector<std::string>* lines, std::string* why) {
    lines->clear();
    const std::string python = PythonWithPycdlib();
    if (python.empty()) {
        *why = kNoPycdlib;
        return false;
    }
    std::string out;
    if (!Output(python + " " + Quoted(Helper()) + " " + Quoted(image), &out)) {
        *why = "pycdlib could not read " + image;
        return false;
    }
    size_t at = 0, end;
    while ((end = out.find('\n', at)) != std::string::npos) {
        std::string line = out.substr(at, end - at);
        at = end + 1;
        // An empty file's sector is none of its own.
        if (line.size() > 2 && line.compare(line.size() - 2, 2, "\t0") == 0) {
            const size_t sector = line.rfind('\t', line.size() - 3);
            line = line.substr(0, sector) + "\t0\t0";
        }
        lines->push_back(line);
    }
    std::sort(lines->begin(), lines->end());
    return true;
}
