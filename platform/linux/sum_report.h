// The checksum facts (sum_facts.h) in the runner's text and JSON reports.
#pragma once
#include <string>

#include <nlohmann/json.hpp>

#include "platform/linux/sum_facts.h"

// The rows of the text report, each "Name:" padded to 14 columns, with the
// files named below them (at most perKind of each kind); empty when no list
// was checked.
std::string SumReportText(const SumFacts& s, size_t perKind);
// The "checksums" object of the JSON report; null when no list was checked.
nlohmann::ordered_json SumReportJson(const SumFacts& s);
