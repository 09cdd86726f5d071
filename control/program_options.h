#pragma once
// The command line of tracemark. With no argument the program holds its
// start-up dialogue; given recordings by their paths (or a queue of them), it
// opens them one after another without the dialogue.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/command_line.h"  // CommandLineMistake, thrown for a mistake

namespace tracemark {

struct ProgramOptions {
    std::vector<std::string> recordings;  // paths of this machine, in the order they are reviewed
    bool queue = false;                   // --queue: the queue line and "q" even for one recording
    int32_t leads = 0;                    // 0: read off each recording
    int32_t seconds = 0;                  // 0: read off each recording
    float ratio = 0.1f;
    bool autoRatio = false;   // --ratio auto: each recording's ratio chosen from its beats
    bool ratioGiven = false;  // --ratio given (a number or auto): it wins over a metadata file's ratio
    std::string beats;  // --beats FILE: the beat times of the one recording, in place of the detected ones
    bool help = false;
    bool version = false;

    /// True when the dialogue is held: no recording was given.
    bool dialogue() const { return recordings.empty() && !queue; }
};

/// Reads the options: recordings by their paths, or --queue DIR|LIST (a folder's
/// *.txt recordings in name order, or the recordings a file lists one a line,
/// relative to its folder), with --leads, --seconds, --ratio, --help and --version.
/// Throws CommandLineMistake, also for a queue that holds no recording.
ProgramOptions parseProgramOptions(int argc, char** argv);

/// The *.txt regular files of folder (links to them too), in name order.
std::vector<std::string> recordingsInFolder(const std::string& folder);

/// The recordings listed in list's content, one a line: blank lines and
/// lines starting with '#' are skipped, a relative path is taken from
/// listFolder.
std::vector<std::string> recordingsListed(const std::string& content, const std::string& listFolder);

/// What --help shows.
const char* programHelp();

}  // namespace tracemark
