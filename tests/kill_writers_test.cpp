// Every writer killed (SIGKILL) at random points while it runs: under the final
// name there is only ever the old file, byte for byte, or the whole new one,
// never part of one, so no corrected mark is lost; and the temporary files a
// killed run leaves are gone after the next whole run. The runs per writer are
// TRACEMARK_KILL_RUNS (make test: 20 each; make fuzz: 200 each). The writers: the
// batch's peakR file and edit log (which holds only whole entries, and whose
// replay gives the saved peakR file back or refuses it), the export's tables,
// picture, WFDB record, EDF+ file and events table, the replay's peakR file, and
// the import's recording with its sidecar and beat times.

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
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "control/export_command.h"
#include "results/wfdb_files.h"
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

/// Runs the program and kills it after a random part of took (a whole run's
/// time, and a fifth more); whether it was killed while running.
bool runKilled(const std::string& program, const std::vector<std::string>& args,
               std::chrono::steady_clock::duration took, std::mt19937& random) {
    const long spanNs = std::chrono::duration_cast<std::chrono::nanoseconds>(took).count() * 6 / 5;
    const long delay = std::uniform_int_distribution<long>(0, spanNs)(random);
    pid_t pid = testing::startBeside(program, args);
    EXPECT_GT(pid, 0);
    timespec pause{delay / 1'000'000'000, delay % 1'000'000'000};
    nanosleep(&pause, nullptr);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFSIGNALED(status);
}

struct Writer {
    std::string what, program;
    std::vector<std::string> args;
    std::vector<fs::path> targets;  // each written whole, then renamed
};

/// Kills the writer killRuns() times over old files: each target holds the old
/// file or the whole new one after every kill; a whole run then leaves the new ones.
void killWriter(const Writer& writer, std::mt19937& random) {
    const auto began = std::chrono::steady_clock::now();
    ASSERT_EQ(testing::runWholeBeside(writer.program, writer.args), 0) << writer.what;
    const auto took = std::chrono::steady_clock::now() - began;
    std::vector<std::string> fresh;
    for (const fs::path& target : writer.targets) {
        ASSERT_TRUE(fs::exists(target)) << writer.what << " writes " << target;
        fresh.push_back(contentOf(target));
    }
    const std::string old = "an older file, corrected by hand\n";
    int killed = 0, mixed = 0;
    for (int run = 0; run < killRuns(); ++run) {
        for (const fs::path& target : writer.targets) std::ofstream(target, std::ios::trunc) << old;
        if (runKilled(writer.program, writer.args, took, random)) ++killed;
        bool someNew = false, someOld = false;
        for (std::size_t k = 0; k < writer.targets.size(); ++k) {
            const std::string now = contentOf(writer.targets[k]);
            EXPECT_TRUE(now == old || now == fresh[k])
                << writer.what << ": " << writer.targets[k] << " holds part of a file after a kill";
            (now == fresh[k] ? someNew : someOld) = true;
        }
        if (someNew && someOld) ++mixed;
    }
    std::printf("kill test: %s: %d runs, %d killed while running, %d between two of its files\n",
                writer.what.c_str(), killRuns(), killed, mixed);
    ASSERT_EQ(testing::runWholeBeside(writer.program, writer.args), 0) << writer.what;
    for (std::size_t k = 0; k < writer.targets.size(); ++k)
        EXPECT_EQ(contentOf(writer.targets[k]), fresh[k]) << writer.targets[k];
}

TEST(KillWriters, TheStandardFilesAndActivationTablesOfTheExport) {
    ScratchDir dir;
    const fs::path recording = dir.write("rec.txt", contentOf(TRACEMARK_SAMPLE));
    ASSERT_EQ(testing::runWholeBeside("tracemark-batch", {recording.string()}), 0);
    // A sidecar naming the leads and the source's rate, so that REC.lat360 is written too.
    dir.write("rec.json",
              R"({"kind": "tracemark recording", "samples_per_second": 1000, "seconds": 30, "start_ms": 250,)"
              R"( "start": "2003-02-01T10:00:00.250", "leads": [{"lead": 1, "label": "MLII", "unit": "mV",)"
              R"( "source_samples_per_second": 360.0, "source_signal": 1}]})");
    const fs::path out = dir.path() / "out";
    fs::create_directories(out);
    const Writer writer{
        "the export's WFDB record, EDF+ file, events table and activation tables",
        "tracemark-export",
        {"--wfdb", (out / "rec").string(), "--edf", (out / "m.edf").string(), "--events",
         (out / "m_events.tsv").string(), "--beats-summary", (out / "beats.csv").string(), "--groups",
         (out / "groups.csv").string(), "--cycle-lengths", (out / "cycles.csv").string(), "--recording",
         recording.string(), (dir.path() / "recpr.csv").string()},
        {out / "rec.hea", out / "rec.dat", out / "rec.lat", out / "rec.lat360", out / "m.edf",
         out / "m_events.tsv", out / "m_events.json", out / "beats.csv", out / "groups.csv",
         out / "cycles.csv"}};
    std::mt19937 random(331);
    killWriter(writer, random);
    const Writer replay{"the replay's peakR file",
                        "tracemark-export",
                        {"--replay", (dir.path() / "recpr.log").string(), "--recording", recording.string(),
                         (out / "replayedpr.csv").string()},
                        {out / "replayedpr.csv"}};
    killWriter(replay, random);
    EXPECT_EQ(contentOf(out / "replayedpr.csv"), contentOf(dir.path() / "recpr.csv"));
    EXPECT_EQ(temporariesIn(dir.path()), 0) << "temporary files left after the whole runs";
}

/// The record of writeRecord and its beats (annotator atr) every 800 msec.
void writeRecordWithBeats(const ScratchDir& dir) {
    writeRecord(dir);
    std::vector<WfdbAnnotation> beats;
    for (int64_t sample = 400; sample < 30000; sample += 800)
        beats.push_back({sample, 0, kWfdbNormalBeat, ""});
    dir.write("w.atr", formatWfdbAnnotations(beats, 0));
}

TEST(KillWriters, TheSidecarAndBeatsOfTheImport) {
    ScratchDir dir;
    writeRecordWithBeats(dir);
    const fs::path map = dir.path() / "drives/d/data/map";
    const Writer writer{"the import's recording, sidecar and beat times",
                        "tracemark-import",
                        {"--force", "--drives", (dir.path() / "drives").string(), "--name", "w",
                         (dir.path() / "w.hea").string()},
                        {map / "w.txt", map / "w.json", map / "w.beats.txt"}};
    std::mt19937 random(332);
    killWriter(writer, random);
    EXPECT_NE(contentOf(map / "w.beats.txt").find("400"), std::string::npos) << "the beats were written";
    EXPECT_EQ(temporariesIn(dir.path()), 0) << "temporary files left after the whole runs";
}

/// Every line of the log a whole entry, and the log ends with its line end.
void expectWholeEntries(const std::string& log, int run) {
    EXPECT_TRUE(log.empty() || log.back() == '\n') << "run " << run << ": the log ends inside an entry";
    std::istringstream in(log);
    int lineNumber = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNumber;
        const nlohmann::json entry = nlohmann::json::parse(line, nullptr, false);
        EXPECT_TRUE(!entry.is_discarded() && entry.is_object() && entry.contains("action"))
            << "run " << run << ": line " << lineNumber << " of the log is no whole entry: " << line;
    }
}

TEST(KillWriters, TheEditLogHoldsWholeEntriesAndReplaysToTheSavedFile) {
    ScratchDir dir;
    const fs::path recording = dir.write("rec.txt", contentOf(TRACEMARK_SAMPLE));
    const fs::path peak = dir.path() / "recpr.csv", log = dir.path() / "recpr.log";
    const fs::path rebuilt = dir.path() / "rebuiltpr.csv";
    // Two ratios that mark the sample differently, run by run: the log must follow the file it saved.
    const std::vector<std::string> args = {"--force", "--ratio", "0.2", recording.string()};
    const std::vector<std::string> otherArgs = {"--force", "--ratio", "0.9", recording.string()};
    const auto began = std::chrono::steady_clock::now();
    ASSERT_EQ(testing::runWholeBeside("tracemark-batch", args), 0);
    const auto took = std::chrono::steady_clock::now() - began;
    const std::string first = contentOf(peak);
    ASSERT_EQ(testing::runWholeBeside("tracemark-batch", otherArgs), 0);
    ASSERT_NE(contentOf(peak), first) << "the two ratios mark the sample alike";
    std::mt19937 random(333);
    int killed = 0, replayed = 0, refused = 0;
    for (int run = 0; run < killRuns(); ++run) {
        // Now and then a first run, killed perhaps before its file or its log is there.
        if (run % 5 == 0) {
            fs::remove(peak);
            fs::remove(log);
        }
        if (runKilled("tracemark-batch", run % 2 ? otherArgs : args, took, random)) ++killed;
        expectWholeEntries(contentOf(log), run);
        fs::remove(rebuilt);
        std::string out, err;
        const int status = runExport(
            {"--replay", log.string(), "--recording", recording.string(), rebuilt.string()}, out, err);
        if (status == 0) {
            ++replayed;
            // A first run ended between its log's save entry and the rename leaves the log and no
            // file yet: the replay then rebuilds the table that run was saving.
            if (fs::exists(peak)) {
                EXPECT_EQ(contentOf(rebuilt), contentOf(peak)) << "run " << run << ": the replay differs";
            }
        } else {
            ++refused;
            EXPECT_EQ(status, 1);
            EXPECT_FALSE(err.empty()) << "run " << run << ": a refused replay says why";
            EXPECT_FALSE(fs::exists(rebuilt)) << "run " << run << ": a refused replay writes nothing";
        }
    }
    std::printf(
        "kill test: the batch's edit log: %d runs, %d killed while running, %d replayed, %d refused\n",
        killRuns(), killed, replayed, refused);
    fs::remove(rebuilt);
    // A whole run removes what the killed ones left, and its entries follow theirs whole.
    ASSERT_EQ(testing::runWholeBeside("tracemark-batch", args), 0);
    expectWholeEntries(contentOf(log), killRuns());
    EXPECT_EQ(temporariesIn(dir.path()), 0) << "temporary files left after the whole run";
}

}  // namespace
}  // namespace tracemark
