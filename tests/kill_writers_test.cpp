// Every writer killed (SIGKILL) at random points while it runs: under the final
// name there is only ever the old file, byte for byte, or the whole new one,
// never part of one, so no corrected mark is lost; and the temporary files a
// killed run leaves are gone after the next whole run. The runs per writer are
// TRACEMARK_KILL_RUNS (make test: 20 each; make fuzz: 200 each).

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "test_support.h"

namespace tracemark {
namespace {

namespace fs = std::filesystem;
using testing::contentOf;
using testing::killRuns;
using testing::ScratchDir;
using testing::temporariesIn;

/// A WFDB record of 2 leads at 1000 per second, 30 s, with no frame count (so no checksum to keep).
void writeRecord(const ScratchDir& dir) {
    std::string samples;
    for (int i = 0; i < 60000; ++i) {
        const int value = (i * 37) % 2000 - 1000;
        samples.push_back(static_cast<char>(value & 0xff));
        samples.push_back(static_cast<char>((value >> 8) & 0xff));
    }
    dir.write("w.dat", samples);
    dir.write("w.hea", "w 2 1000\nw.dat 16 200/mV 16 0 0 0 0 I\nw.dat 16 200/mV 16 0 0 0 0 II\n");
}

TEST(KillWriters, TheFinalNameHoldsTheOldFileOrTheWholeNewOne) {
    ScratchDir dir;
    const fs::path recording = dir.write("rec.txt", contentOf(TRACEMARK_SAMPLE));
    writeRecord(dir);
    const fs::path peak = dir.path() / "recpr.csv";
    const std::string drives = (dir.path() / "drives").string();
    struct Writer {
        std::string what, program;
        std::vector<std::string> args;
        std::vector<fs::path> targets;  // each written whole, then renamed
    } writers[] = {
        {"the batch's peakR file", "tracemark-batch", {"--force", recording.string()}, {peak}},
        {"the export's CSV, pages and PNG",
         "tracemark-export",
         {"--csv", (dir.path() / "m.csv").string(), "--pages", (dir.path() / "p.csv").string(), "--png",
          (dir.path() / "m.png").string(), "--recording", recording.string(), peak.string()},
         {dir.path() / "m.csv", dir.path() / "p.csv", dir.path() / "m.png"}},
        {"the import's recording",
         "tracemark-import",
         {"--force", "--drives", drives, "--name", "w", (dir.path() / "w.hea").string()},
         {fs::path(drives) / "d/data/map/w.txt"}},
    };
    std::mt19937 random(33);
    for (Writer& writer : writers) {
        // The new files, from a whole run; the old ones are something else, as a corrected file would be.
        const auto began = std::chrono::steady_clock::now();
        ASSERT_EQ(testing::runWholeBeside(writer.program, writer.args), 0) << writer.what;
        const auto took = std::chrono::steady_clock::now() - began;
        std::vector<std::string> fresh, old;
        for (const fs::path& target : writer.targets) {
            fresh.push_back(contentOf(target));
            old.push_back("an older file, corrected by hand\n");
        }
        int killed = 0, mixed = 0;
        const long spanNs = std::chrono::duration_cast<std::chrono::nanoseconds>(took).count() * 6 / 5;
        for (int run = 0; run < killRuns(); ++run) {
            for (std::size_t k = 0; k < writer.targets.size(); ++k) {
                std::ofstream(writer.targets[k], std::ios::trunc) << old[k];
            }
            const long delay = std::uniform_int_distribution<long>(0, spanNs)(random);
            pid_t pid = testing::startBeside(writer.program, writer.args);
            ASSERT_GT(pid, 0);
            timespec pause{delay / 1'000'000'000, delay % 1'000'000'000};
            nanosleep(&pause, nullptr);
            kill(pid, SIGKILL);
            int status = 0;
            waitpid(pid, &status, 0);
            if (WIFSIGNALED(status)) ++killed;
            bool someNew = false, someOld = false;
            for (std::size_t k = 0; k < writer.targets.size(); ++k) {
                const std::string now = contentOf(writer.targets[k]);
                EXPECT_TRUE(now == old[k] || now == fresh[k])
                    << writer.what << ": " << writer.targets[k] << " holds part of a file after a kill at "
                    << delay << " ns";
                (now == fresh[k] ? someNew : someOld) = true;
            }
            if (someNew && someOld) ++mixed;
        }
        std::printf("kill test: %s: %d runs, %d killed while running, %d between two of its files\n",
                    writer.what.c_str(), killRuns(), killed, mixed);
        // A whole run removes what the killed ones left.
        ASSERT_EQ(testing::runWholeBeside(writer.program, writer.args), 0) << writer.what;
        for (std::size_t k = 0; k < writer.targets.size(); ++k)
            EXPECT_EQ(contentOf(writer.targets[k]), fresh[k]);
    }
    EXPECT_EQ(temporariesIn(dir.path()), 0) << "temporary files left after the whole runs";
}

}  // namespace
}  // namespace tracemark
