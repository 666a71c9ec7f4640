// The runner's report of a run, made from its facts (run_facts.h): the
// plain-text report, the JSON report, the words of the result and the
// reason an early end or a status other than 0 gets on stderr. Text from
// the disc or the host never reaches the output raw (display_text.h).
#pragma once
#include <string>

#include "platform/linux/outputs/json_writer.h"
#include "platform/linux/facts/run_facts.h"
#include "platform/linux/outputs/schema_versions.h"

// The plain-text report: the screen text first when given. Of each kind of
// failure, untested entry and checksum finding it lists the first
// kMostListed (report_lists.h) and counts the rest; a long text is cut
// (DosBrief, HostBrief).
std::string ReportText(const RunReport& r, const std::string& screenText);
// The text report's last line, all that --quiet prints of it: "Result:" and
// the words of the exit status.
std::string ResultLine(const RunReport& r);
// The JSON report, whole, written as it is made; schemaVersion
// (schema_versions.h) its first member.
void WriteReportJson(const RunReport& r, JsonWriter& json);
// The same as a text.
std::string ReportJson(const RunReport& r);
// What the exit status means for this run, in words.
std::string Outcome(const RunReport& r);
// What stderr says at the end, one line each without the runner's name:
// the runner's writes that failed, each drive without a disc, the reason
// for an early end or a status other than 0; empty when there is nothing
// to say.
std::string EndReason(const RunReport& r);
