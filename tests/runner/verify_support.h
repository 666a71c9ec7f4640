// What the checksums' runner tests share: shell commands and their output,
// files written whole, the runner on a disc with its JSON report read back,
// and the kinds of a report's findings.
#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/runner/runner_support.h"

struct ListRun {
    Result result;
    nlohmann::json report, sums;   // the JSON report and its "checksums"
};
// The runner in t's directory with args, no live view, its log and JSON
// report in t.
ListRun RunOn(const TempDir& t, std::vector<std::string> args);
// The field of each object of j's array.
std::vector<std::string> Kinds(const nlohmann::json& j, const std::string& array, const std::string& field);
