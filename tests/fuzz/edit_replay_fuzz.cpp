// Fuzz target: the edit log's reader, tracemark-export --replay LOG --recording
// REC.txt OUT, with the input as the log and a recording of 2 leads of 3 s
// made here. A replay either writes a peakR file that loads back as one of the
// log's leads and saves to the same bytes, or fails with its reason and
// leaves no file under the output's name.

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "control/edit_replay.h"
#include "recording/store.h"
#include "results/peak_file.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_folder.h"

using namespace tracemark;
namespace fs = std::filesystem;

namespace {

/// The folder of this process's files: the recording, made once (a beat every
/// 800 msec on lead 1, 30 msec later on lead 2), then the log and the output.
const fs::path& folder() {
    static const fs::path made = [] {
        const fs::path path = fuzzing::makeFuzzFolder("tracemark-fuzz-replay-");
        std::ofstream recording(path / "rec.txt");
        for (int t = 1; t <= 3000; ++t) {
            const double one = std::exp(-std::pow((t % 800 - 400) / 8.0, 2));
            const double two = std::exp(-std::pow((t % 800 - 430) / 8.0, 2));
            char line[64];
            std::snprintf(line, sizeof line, "%.4f %.4f\n", one, -two);
            recording << line;
        }
        return path;
    }();
    return made;
}

std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const fs::path dir = folder();
    const fs::path log = dir / "recpr.log", output = dir / "outpr.csv";
    std::ofstream(log, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    fs::remove(output);
    std::string err;
    const int status = runReplay(log.string(), (dir / "rec.txt").string(), 0, output.string(), err);
    check(status == 0 || status == 1, "the replay's exit status is 0 or 1");
    if (status == 1) {
        check(!err.empty() && err.back() == '\n', "a refused replay says why in whole lines");
        check(!fs::exists(output), "a refused replay writes no file");
        return 0;
    }
    check(err.empty(), "a replay that writes says nothing");
    const std::string written = contentOf(output);
    static RecordingStore store;
    bool loaded = false;
    for (int leads = 1; leads <= kMaxLeads && !loaded; ++leads) {
        store.leadCount = leads;
        PeakFileRead read;
        if (layoutLeadCount(written, parsePeakFile(written, 0).rowCount) > leads) continue;
        loaded = loadPeakTable(store, written, read);
    }
    check(loaded, "the replayed file loads");
    check(formatPeakFile(store) == written, "the replayed file saves to the same bytes");
    return 0;
}
