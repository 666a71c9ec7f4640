// What the checksums' runner tests share.
#include "tests/runner/verify_support.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <fstream>

std::string Quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string Output(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
        ADD_FAILURE() << command;
        return out;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    EXPECT_EQ(0, pclose(p)) << command;
    return out;
}

int StatusOf(const std::string& command) {
    const int status = system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveTool(const std::string& name) { return StatusOf("command -v " + name + " >/dev/null 2>&1") == 0; }

void Save(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

ListRun RunOn(const TempDir& t, std::vector<std::string> args) {
    for (const char* a : {"--no-show", "--log", "k.log", "--report", "r.json"}) args.push_back(a);
    ListRun r;
    r.result = RunKormilan(args, t.path.string());
    r.report = nlohmann::json::parse(ReadFile(t / "r.json"), nullptr, false);
    if (r.report.is_object()) r.sums = r.report["checksums"];
    EXPECT_EQ(r.result.code, r.report.value("exitCode", -1)) << r.result.out;
    return r;
}

std::vector<std::string> Kinds(const nlohmann::json& j, const std::string& array, const std::string& field) {
    std::vector<std::string> out;
    if (j.is_object() && j.contains(array))
        for (const auto& e : j[array]) out.push_back(e.value(field, std::string()));
    return out;
}
