/*
 * Produces the events table as tab-separated text, the JSON text that describes its columns, and
 * the JSON path that belongs to a table path. formatEventsTsv writes one row per ExportedMark in
 * the order given, so the caller provides the sorting. Each lead's name comes from names. Missing
 * values are written "n/a". eventsJson returns fixed text whose keys match the table's header, and
 * eventsJsonPathFor derives the sidecar's file name from the table's.
 */
#include "results/events_table.h"

#include <charconv>
#include <cstdio>

namespace tracemark {

std::string formatEventsTsv(const std::vector<ExportedMark>& marks, const std::vector<std::string>& names) {
    std::string out = "onset\tduration\tsample\ttrial_type\tchannel\tbeat\tdelay_ms\tdoubtful\treason\n";
    for (const ExportedMark& mark : marks) {
        char onset[32];
        // The onset is the sample in seconds with three decimals: sample 1234 gives "1.234".
        std::snprintf(onset, sizeof onset, "%lld.%03lld", static_cast<long long>(mark.sample / 1000),
                      static_cast<long long>(mark.sample % 1000));
        out += std::string(onset) + "\t0\t" + std::to_string(mark.sample) + "\tactivation\t";
        // names.at throws std::out_of_range when the mark's lead has no entry in names.
        out += names.at(static_cast<std::size_t>(mark.lead - 1)) + "\t";
        // A mark without a beat gets "n/a" in both the beat and the delay column.
        if (mark.beat == kNoBeat) {
            out += "n/a\tn/a\t";
        } else {
            char delay[32];
            // The delay is written in the shortest form that reads back as the same float, for
            // example "12.5".
            const auto written = std::to_chars(delay, delay + sizeof delay, mark.delayMs);
            out += std::to_string(mark.beat) + "\t" + std::string(delay, written.ptr) + "\t";
        }
        // A doubtful mark gets 1 and its ';'-separated codes; any other mark gets 0 and "n/a". The
        // reason field is the row's last field.
        out += mark.reasons != kNotDoubtful ? "1\t" + reasonCodes(mark.reasons) : std::string("0\tn/a");
        out += "\n";
    }
    return out;
}

std::string eventsJson() {
    // The keys appear in the same order as the header's columns. The "reason" levels list the
    // codes that reasonCodes can write.
    return R"({
  "onset": {
    "LongName": "Onset",
    "Description": "Time of the activation mark from the first sample of the recording",
    "Units": "s"
  },
  "duration": {
    "LongName": "Duration",
    "Description": "A mark is an instant: always 0",
    "Units": "s"
  },
  "sample": {
    "LongName": "Sample",
    "Description": "Sample of the mark in the recording at 1000 samples per second, the first sample being 0"
  },
  "trial_type": {
    "LongName": "Event type",
    "Description": "What the row is",
    "Levels": {
      "activation": "The activation time of one lead near one beat, set by the program or corrected by the operator"
    }
  },
  "channel": {
    "LongName": "Channel",
    "Description": "The lead the mark belongs to: its label in the source record, or 'lead N' (N from 1) where the record gives none"
  },
  "beat": {
    "LongName": "Beat",
    "Description": "The number of the beat (a mark of lead 1, numbered from 1 in time order) nearest the mark within 200 msec; n/a when none is that near"
  },
  "delay_ms": {
    "LongName": "Delay after the beat",
    "Description": "The mark's time minus its beat's time; 0 for the marks of lead 1; n/a without a beat",
    "Units": "ms"
  },
  "doubtful": {
    "LongName": "Needs a look",
    "Description": "Whether the program's review rule counts the mark doubtful",
    "Levels": {
      "0": "not doubtful",
      "1": "doubtful: see reason"
    }
  },
  "reason": {
    "LongName": "Why the mark is doubtful",
    "Description": "Codes separated by ';', n/a for a mark that is not doubtful",
    "Levels": {
      "small": "lead 1: the beat's swing is under half the usual size",
      "short": "lead 1: the interval from the previous beat is under 0.6 times the usual",
      "long": "lead 1: the interval from the previous beat is over 1.6 times the usual and a beat may hide in it",
      "delay": "the delay differs from the lead's usual delay for beats of this shape by more than its tolerance",
      "shared": "another mark of the lead belongs to the same beat",
      "no_beat": "no beat lies within 200 msec of the mark"
    }
  }
}
)";
}

std::string eventsJsonPathFor(const std::string& tsvPath) {
    // A ".tsv" suffix is replaced: "x_events.tsv" gives "x_events.json". Any other path gets
    // ".json" appended, so "x.txt" gives "x.txt.json".
    const std::string base = tsvPath.ends_with(".tsv") ? tsvPath.substr(0, tsvPath.size() - 4) : tsvPath;
    return base + ".json";
}

}  // namespace tracemark
