// The chart window gets ready while the first recording given by its path is
// read, once, and the run says and does what it did without that.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

#include "control/program_options.h"
#include "control/run.h"
#include "platform/scripted.h"
#include "test_support.h"

namespace tracemark {
namespace {

using testing::newStore;
using testing::ScratchDir;

/// A 2-lead recording of two seconds with a steep fall on lead 1 every 250 msec.
std::string twoSeconds() {
    std::string text;
    for (int i = 1; i <= 2000; ++i) {
        const float value = i % 250 < 20 ? 1.0f - 0.1f * static_cast<float>(i % 250) : 0.0f;
        text.append(std::to_string(value)).append(" ").append(std::to_string(-value)).append("\n");
    }
    return text;
}

TEST(GivenRecordingsReady, TheWindowGetsReadyOnceWhileTheFirstRecordingIsRead) {
    ScratchDir folder;
    const std::string good = folder.write("good.txt", twoSeconds()).string();
    const std::string other = folder.write("other.txt", twoSeconds()).string();
    const std::string missing = (folder.path() / "missing.txt").string();
    const struct {
        std::vector<std::string> recordings;
        int status;
    } cases[] = {{{good}, 0}, {{missing, good, other}, 1}, {{missing}, 1}};
    for (const auto& c : cases) {
        ProgramOptions options;
        options.recordings = c.recordings;
        auto store = newStore();
        ScriptedConsole console;
        ScriptedChart chart;
        chart.script.addLines({"x", "x"});
        EXPECT_EQ(runGivenRecordings(*store, console, chart, options), c.status);
        EXPECT_EQ(chart.prepareCount, 1) << c.recordings.size();
        // The lines of the reading come whole and in order, as without the window getting ready.
        const std::vector<std::string>& said = console.script.transcript;
        const auto read = std::find(said.begin(), said.end(), " 波形データ" + good + "を読み込みました。");
        EXPECT_EQ(read != said.end(), c.status == 0 || c.recordings.size() > 1);
    }
}

/// The sample's first leads and lines.
std::string sampleCut(int leads, int lines) {
    std::istringstream in(testing::contentOf(std::filesystem::path(TRACEMARK_SAMPLE)));
    std::string text, line;
    for (int n = 0; n < lines && std::getline(in, line); ++n) {
        std::istringstream values(line);
        std::string value;
        for (int j = 0; j < leads && values >> value; ++j) text.append(j ? " " : "").append(value);
        text.push_back('\n');
    }
    return text;
}

TEST(GivenRecordingsReady, ARecordingAfterALargerOneFindsTheStoreAsAFreshOneWouldBe) {
    ScratchDir folder;
    const std::string large = folder.write("large.txt", sampleCut(12, 10000)).string();
    const std::string small = folder.write("small.txt", sampleCut(3, 4000)).string();
    auto run = [](RecordingStore& store, std::vector<std::string> recordings) {
        ProgramOptions options;
        options.recordings = std::move(recordings);
        ScriptedConsole console;
        ScriptedChart chart;
        chart.script.addLines({"x", "x"});
        return runGivenRecordings(store, console, chart, options);
    };
    auto reused = newStore(), fresh = newStore();
    EXPECT_EQ(run(*reused, {large, small}), 0);
    EXPECT_EQ(run(*fresh, {small}), 0);
    EXPECT_EQ(reused->leadCount, 3);
    EXPECT_EQ(std::memcmp(reused->wave.cells.data(), fresh->wave.cells.data(), sizeof fresh->wave.cells), 0);
    EXPECT_EQ(std::memcmp(reused->deriv.cells.data(), fresh->deriv.cells.data(), sizeof fresh->deriv.cells),
              0);
}

}  // namespace
}  // namespace tracemark
