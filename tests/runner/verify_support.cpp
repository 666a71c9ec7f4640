// What the checksums' runner tests share.
#include "tests/runner/verify_support.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <fstream>

// Runs the program with its report sent to a fixed file, then parses that into JSON from which
// Kinds picks single fields.
ListRun RunOn(const TempDir& t, std::vector<std::string> args) {
    for (const char* a : {"--no-show", "--log", "k.log", "--report", "r.json"}) args.push_back(a);
    ListRun r;
    r.result = RunKormilan(args, t.path.string());
    r.report = nlohmann::json::parse(ReadFile(t / "r.json"), nullptr, false);
    // Indexing adds an absent key as null, so a report without checksums leaves sums null.
    if (r.report.is_object()) r.sums = r.report["checksums"];
    EXPECT_EQ(r.result.code, r.report.value("exitCode", -1)) << r.result.out;
    return r;
}

std::vector<std::string> Kinds(const nlohmann::json& j, const std::string& array, const std::string& field) {
    std::vector<std::string> out;
    // No such array gives an empty result; an object lacking the field still adds an empty string.
    if (j.is_object() && j.contains(array))
        for (const auto& e : j[array]) out.push_back(e.value(field, std::string()));
    return out;
}
