#pragma once
// The marks as an events table in the manner of BIDS: a tab-separated table,
// one row per mark in time order, and a JSON file that describes its columns.

#include <string>
#include <vector>

#include "results/exported_marks.h"

namespace tracemark {

/// The exact bytes of the table: the header
/// "onset\tduration\tsample\ttrial_type\tchannel\tbeat\tdelay_ms\tdoubtful\treason",
/// then one row per mark: onset in seconds (3 decimals) from the recording's
/// first sample, duration 0, the sample (from 0, 1000 per second), trial_type
/// "activation", the lead's name, the beat number, the delay in msec, 1 or 0,
/// the codes of the doubt ';'-separated; "n/a" for a value that is missing.
/// names[lead - 1] names each lead.
std::string formatEventsTsv(const std::vector<ExportedMark>& marks, const std::vector<std::string>& names);

/// The exact bytes of the JSON file that describes every column of the table.
std::string eventsJson();

/// The JSON file of a table: FILE.json for FILE.tsv (x_events.json beside
/// x_events.tsv, as BIDS pairs a table with its description).
std::string eventsJsonPathFor(const std::string& tsvPath);

}  // namespace tracemark
