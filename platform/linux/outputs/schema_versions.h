// The versions of the JSON documents the runner writes, each its
// document's first member, schemaVersion: raised when a member is taken
// out or its meaning changes, never when one is added. Their schemas are
// docs/report.schema.json and docs/summary.schema.json.
#pragma once

// The JSON report of a disc's run (script_report.h); a summary reads
// reports up to this one, and takes one without a version for the first.
const int kReportSchemaVersion = 1;
// summary.json, and the --report of --summary (shelf_summary.h).
const int kSummarySchemaVersion = 1;
