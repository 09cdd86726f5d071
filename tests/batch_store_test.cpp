// A worker's store between recordings: only the cells a recording used are
// cleared, and a smaller recording after a larger one must find the store as
// a fresh one would be.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "control/batch.h"
#include "peaks/detection.h"
#include "test_support.h"

namespace tracemark {
namespace {

namespace fs = std::filesystem;
using namespace testing;

/// The sample's first leads and lines: a recording of another size.
std::string sampleCut(int leads, int lines) {
    std::istringstream in(contentOf(fs::path(TRACEMARK_SAMPLE)));
    std::string text, line;
    for (int n = 0; n < lines && std::getline(in, line); ++n) {
        std::istringstream values(line);
        std::string value;
        for (int j = 0; j < leads && values >> value; ++j) text.append(j ? " " : "").append(value);
        text.push_back('\n');
    }
    return text;
}

bool sameTable(const WaveTable& a, const WaveTable& b) {
    return std::memcmp(a.cells.data(), b.cells.data(), sizeof a.cells) == 0;
}

TEST(BatchStore, ARecordingAfterOthersFindsTheStoreAsAFreshOneWouldBe) {
    ScratchDir scratch;
    // Larger, then smaller in both leads and seconds, then a failure half-way through its values.
    struct Recording {
        const char* name;
        std::string text;
    } recordings[] = {{"large", sampleCut(12, 10000)},
                      {"small", sampleCut(2, 3000)},
                      {"ragged", sampleCut(5, 2500) + "1 2\n"},
                      {"last", sampleCut(3, 4000)}};
    for (const Recording& recording : recordings)
        std::ofstream(scratch.path() / (std::string(recording.name) + ".txt")) << recording.text;
    BatchOptions options;
    options.force = true;
    auto reused = newStore();
    auto detection = std::make_unique<DetectionWork>();
    for (const Recording& recording : recordings) {
        const std::string path = (scratch.path() / recording.name).string();
        RecordingOutcome outcome =
            markRecording(*reused, *detection, options, path + ".txt", path + "pr.csv");
        const std::string onReused = contentOf(path + "pr.csv");
        auto fresh = newStore();
        auto freshDetection = std::make_unique<DetectionWork>();
        RecordingOutcome alone =
            markRecording(*fresh, *freshDetection, options, path + ".txt", path + "pr.csv");
        EXPECT_EQ(outcome.line, alone.line) << recording.name;
        EXPECT_EQ(onReused, contentOf(path + "pr.csv")) << recording.name;
        EXPECT_TRUE(sameTable(reused->wave, fresh->wave)) << recording.name;
        EXPECT_TRUE(sameTable(reused->deriv, fresh->deriv)) << recording.name;
    }
}

}  // namespace
}  // namespace tracemark
