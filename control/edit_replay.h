#pragma once
// tracemark-export --replay LOG --recording REC.txt PEAKFILE_OUT: the saved
// peakR table built again from the recording and the edit log
// (recording/edit_log.h): the calculations made again at the beats the log
// names, the tables loaded and the changes of the marks put back, up to the
// log's last save (or the save before, when the peakR file beside the log
// holds that one: a run ended between the last save's entry and its rename);
// the table is then written as the program saves it.

#include <cstdint>
#include <string>
#include <vector>

namespace tracemark {

/// Refuses (throws CommandLineMistake) a replay without --recording or
/// without exactly one output file, with the options that write other
/// files, or whose output is the log or the recording.
void checkReplayOptions(const std::string& log, const std::string& recording,
                        const std::vector<std::string>& outputs, bool otherFiles);

/// The replay; its exit status (0 written, 1 the log or the recording refused
/// or the file not written), the lines of its failures to err. seconds 0: the
/// log's.
int runReplay(const std::string& log, const std::string& recording, int32_t seconds,
              const std::string& output, std::string& err);

}  // namespace tracemark
