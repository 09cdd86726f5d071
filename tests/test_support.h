#pragma once
// Helpers shared by the tests: a store and its working state on the heap, a scratch drive root,
// a sink for lines no test reads, a file's content, a regular two-lead recording, the programs
// built beside the tests.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "answers/answers.h"
#include "chart/chart_state.h"
#include "control/export_command.h"
#include "peaks/detection.h"
#include "peaks/doubtful.h"
#include "platform/windows.h"
#include "recording/store.h"

extern char** environ;

namespace tracemark::testing {

/// A store with the chart's and the detection's working state beside it, as a
/// run holds them. Hold it as a TestStore: RecordingStore has no virtual destructor.
struct TestStore : RecordingStore {
    ChartState chart;
    DetectionWork detection;
};

// A store as a new run starts with it, and the run's latest answer blank as a new run's is.
inline std::unique_ptr<RecordingStore> newStore() {
    forgetLatestAnswer();
    return std::make_unique<RecordingStore>();
}
inline std::unique_ptr<TestStore> newStoreWithState() {
    forgetLatestAnswer();
    return std::make_unique<TestStore>();
}

/// Every edit log NAMEpr.log a run left in folder (its subfolders too) beside
/// its saved NAMEpr.csv and its recording NAME.txt: the table built again from
/// the recording and the log (tracemark-export --replay) is the saved file,
/// byte for byte. Logs without a save, and those of a table that a test set by
/// its own hand (no calculation or load in the log), are left aside.
void expectLogsReplaySaves(const std::filesystem::path& folder);

/// A fresh folder under the system's temp folder, removed at the end; its
/// edit logs are checked first (expectLogsReplaySaves).
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tracemark-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~ScratchDir() {
        expectLogsReplaySaves(path_);
        std::filesystem::remove_all(path_);
    }
    const std::filesystem::path& path() const { return path_; }

    /// Writes content to a file under the folder, creating its parents.
    std::filesystem::path write(const std::string& relative, const std::string& content) const {
        std::filesystem::path file = path_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }

private:
    std::filesystem::path path_;
};

/// Points the drive root at a folder for the life of the object.
class DriveRoot {
public:
    explicit DriveRoot(const std::filesystem::path& root) { setenv("TRACEMARK_DRIVES", root.c_str(), 1); }
    ~DriveRoot() { unsetenv("TRACEMARK_DRIVES"); }
};

/// The whole content of a file, byte for byte; empty when it cannot be read.
inline std::string contentOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// Ten seconds of two leads: a beat every 800 msec from 500 falling at 0.05 a msec, with or
/// without a T wave 240 msec after each, falling half as steeply.
inline std::string regularBeats(bool tWaves) {
    std::vector<float> wave(10000, 0.0f);
    auto ramp = [&](int from, int to, float startValue, float endValue) {
        for (int i = from; i <= to; ++i)
            wave[i] = startValue + (endValue - startValue) * (i - from) / (to - from);
    };
    for (int beat = 500; beat < 9800; beat += 800) {
        ramp(beat - 20, beat, 0.0f, 1.0f);
        ramp(beat, beat + 20, 1.0f, 0.0f);
        if (tWaves) ramp(beat + 180, beat + 240, 0.0f, 0.5f), ramp(beat + 240, beat + 260, 0.5f, 0.0f);
    }
    std::string text;
    for (float value : wave) text += std::to_string(value) + " " + std::to_string(-value) + "\n";
    return text;
}

/// A peakR table from the marks of each lead (0 = no mark in that row).
struct Marks {
    std::unique_ptr<PeakTable> peakR = std::make_unique<PeakTable>();
    int32_t rows = 0, leads = 0;

    Marks(std::initializer_list<std::vector<float>> byLead) {
        for (const auto& lead : byLead) {
            ++leads;
            int32_t row = 0;
            for (float mark : lead) (*peakR)(++row, leads) = mark;
            rows = std::max(rows, row);
        }
    }
    DoubtfulReview review() const { return reviewMarks(*peakR, rows, leads); }
};

/// What a program run gave: its exit status (-1 when it did not exit) and output.
struct ProgramRun {
    int status = -1;
    std::string out, err;
};

/// The program of that name built beside this test binary.
inline std::filesystem::path besideThisTest(const std::string& name) {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / name;
}

/// Starts the program at path with args (after its own name), its output thrown away; its
/// process id, or -1 when it could not be started.
inline pid_t startQuietly(const std::string& path, std::vector<std::string> args) {
    args.insert(args.begin(), path);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

/// Starts the program built beside this test with args, its output thrown away; its process id.
inline pid_t startBeside(const std::string& program, std::vector<std::string> args) {
    return startQuietly(besideThisTest(program).string(), std::move(args));
}

/// Runs the program built beside this test with args to its end, its output thrown away; its exit
/// status, or -1 when it did not exit.
inline int runWholeBeside(const std::string& program, const std::vector<std::string>& args) {
    const pid_t pid = startBeside(program, args);
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// The temporary files (".tmp-" in their names) that writers left below folder.
inline int temporariesIn(const std::filesystem::path& folder) {
    int found = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.path().filename().string().find(".tmp-") != std::string::npos) ++found;
    return found;
}

/// The runs of each kill test: TRACEMARK_KILL_RUNS (make fuzz sets 200), else 20.
inline int killRuns() {
    const char* runs = std::getenv("TRACEMARK_KILL_RUNS");
    return runs && std::atoi(runs) > 0 ? std::atoi(runs) : 20;
}

/// tracemark-export run in this process, with what it would write to standard output and error.
inline ProgramRun exportRun(const std::vector<std::string>& args) {
    ProgramRun ran;
    ran.status = runExport(args, ran.out, ran.err);
    return ran;
}

/// Runs the program name built beside this test binary with args; its standard
/// output and error go through files in folder.
inline ProgramRun runProgramBeside(const std::string& name, const std::filesystem::path& folder,
                                   std::vector<std::string> args) {
    namespace fs = std::filesystem;
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / name;
    args.insert(args.begin(), program.string());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const fs::path out = folder / (name + ".stdout"), err = folder / (name + ".stderr");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ProgramRun ran;
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        ran.status = WEXITSTATUS(status);
    ran.out = contentOf(out);
    ran.err = contentOf(err);
    fs::remove(out);
    fs::remove(err);
    return ran;
}

inline void expectLogsReplaySaves(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    std::vector<fs::path> logs;
    for (auto it = fs::recursive_directory_iterator(folder, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error))
        if (it->path().string().ends_with("pr.log")) logs.push_back(it->path());
    for (const fs::path& log : logs) {
        const std::string base = log.string().substr(0, log.string().size() - 6);
        const fs::path saved = base + "pr.csv", recording = base + ".txt";
        const std::string entries = contentOf(log);
        // A table that a test set by its own hand, with no calculation or load in the log, cannot be rebuilt.
        if (!fs::exists(saved) || !fs::exists(recording) ||
            entries.find("\"action\":\"save\"") == std::string::npos ||
            (entries.find("\"action\":\"calculate\"") == std::string::npos &&
             entries.find("\"action\":\"load\"") == std::string::npos))
            continue;
        const fs::path rebuilt = folder / "replayed-peak-file.csv";
        std::string out, err;
        const int status = runExport(
            {"--replay", log.string(), "--recording", recording.string(), rebuilt.string()}, out, err);
        EXPECT_EQ(status, 0) << "replaying " << log << ": " << err;
        EXPECT_EQ(contentOf(rebuilt), contentOf(saved))
            << "the replay of " << log << " differs from the saved file";
        fs::remove(rebuilt, error);
    }
}

}  // namespace tracemark::testing
