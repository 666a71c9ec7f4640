// Small helpers shared by the unit tests: texts to and from std::string, the
// characters of a screen row, a machine whose console has started, and work
// done as the unprivileged user.
#pragma once
#include <gtest/gtest.h>

#include <errno.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/counted_string.h"
#include "platform/discs/host_io/host_read.h"
#include "platform/emu/emu_pc.h"
#include "platform/machine.h"
#include "tests/as_nobody.h"
#include "tests/scratch_dir.h"

// A parameterised test's case printed by its name where gtest shows it,
// not as the raw bytes of the struct: put beside the case's struct, in its
// namespace.
#define PRINT_CASE_AS(Case, field) \
    inline void PrintTo(const Case& c, std::ostream* os) { *os << c.field; }

inline std::string TextStr(const Text& t) { return std::string(t.text, t.len); }

inline Text TextOf(const std::string& s) {
    Text t;
    TextSetChars(t, s.data(), (int)s.size());
    return t;
}

// count characters of a row from column on (1-based).
inline std::string CellsOf(const EmuPc& pc, int column, int row, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += (char)pc.CharAt(column + i, row);
    return s;
}

// A host file of these bytes at path (its directories made): a test's tree.
inline void PutHostFile(const std::string& path, const std::string& bytes) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f) << path;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// The bytes of a host file; empty when it cannot be read.
inline std::string HostFileBytes(const std::string& path) {
    std::string bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    char buf[65536];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
    fclose(f);
    return bytes;
}

// A small image of directories in directories, made by genisoimage from
// the tree dir/tree into dir/disc.iso: A.TXT, DIR1/B.TXT, DIR2/C.TXT,
// DIR2/SUB/D.TXT, DIR3/DEEP/E.TXT and an empty EMPTY, the same bytes from
// run to run (the times fixed). Its bytes; empty when it cannot be made.
inline std::string NestedImage(const std::string& dir) {
    for (const char* f : {"A.TXT", "DIR1/B.TXT", "DIR2/C.TXT", "DIR2/SUB/D.TXT", "DIR3/DEEP/E.TXT"})
        PutHostFile(dir + "/tree/" + f, std::string(1, (char)('a' + strlen(f) % 26)));
    std::error_code ec;
    std::filesystem::create_directories(dir + "/tree/EMPTY", ec);
    if (ec || system(("find '" + dir + "/tree' -exec touch -h -d @946728000 {} + && TZ=UTC genisoimage -quiet -o '" +
                      dir + "/disc.iso' '" + dir + "/tree'").c_str()) != 0)
        return std::string();
    return HostFileBytes(dir + "/disc.iso");
}

// Reads a DOS file whole on pc in blocks of block bytes, as the program does:
// its bytes into *bytes; 0, or the DOS error of the open or of the first read
// that failed.
inline uint16_t DosReadWhole(EmuPc& pc, const std::string& path, std::string* bytes, uint16_t block) {
    uint16_t result = 0;
    EXPECT_EQ(kEmuReturned, EmuCall(pc, [&] {
                  uint16_t h;
                  result = DosOpen(path.c_str(), 0, &h);
                  if (result) return;
                  FarBlock b = HeapAllocate(block);
                  for (;;) {
                      uint16_t got = 0;
                      result = DosRead(h, b, block, &got);
                      if (result || got == 0) break;
                      std::vector<char> part(got);
                      FarRead(b, 0, part.data(), got);
                      bytes->append(part.data(), got);
                  }
                  HeapRelease(b);
                  DosClose(h);
              }));
    return result;
}

// A PC whose program storage is cleared and whose console has started, in
// attribute 07h, on a cleared screen.
class ConsoleFixture : public ::testing::Test {
protected:
    EmuPc pc;
    void SetUp() override {
        ASSERT_EQ(kEmuReturned, EmuCall(pc, [] {
                      ClearRunStorage();
                      ConsoleStart();
                      CurrentAttr = 0x07;
                      ConsoleClear();
                  }));
    }
    std::string Cells(int column, int row, int count) const { return CellsOf(pc, column, row, count); }
};

// The lines fn gives, made in a child process that runs as the unprivileged
// user (nobody) when the tests run as root, for what only permissions show
// (the superuser may search any directory; a test skips where
// WhyNobodyCannotBeHad says why it cannot). fn must not assert: its lines
// are compared afterwards. A child that cannot change user or does not end
// well gives one line that says so.
inline std::vector<std::string> LinesAsNobody(const std::function<std::vector<std::string>()>& fn) {
    int out[2];
    if (pipe(out) != 0) return {"no pipe"};
    const pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        if (!BecomeNobody()) _exit(126);
        std::string text;
        for (const std::string& line : fn()) text += line + "\n";
        for (size_t at = 0; at < text.size();) {
            const ssize_t n = write(out[1], text.data() + at, text.size() - at);
            if (n <= 0) _exit(125);
            at += (size_t)n;
        }
        _exit(0);
    }
    close(out[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ReadRetried(out[0], buf, sizeof buf)) > 0;) text.append(buf, (size_t)n);
    close(out[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {"the child as nobody did not end well (status " + std::to_string(status) + ")"};
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    return lines;
}
