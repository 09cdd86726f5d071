// Whole processes of the commands without a window, as an operator runs them: tracemark-import
// writing the 15-lead PTB record (its CPU time per MB of text written is the counter
// cpu_ms_per_MB), and tracemark-batch on a small (2 leads, 5 s) and a large (20 leads, 30 s)
// recording and on the real 15-lead one, with the leads and seconds read off the file (Arg 0)
// and given (Arg 1). Wall time per run (manual time); cpu_ms is the child's user and system
// time. Built beside the programs it runs; TRACEMARK_ORIGINAL_DATA and TRACEMARK_REAL_DATA may
// name the folders of the original and the real recordings.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "recording/store.h"

namespace tracemark {
namespace {

namespace fs = std::filesystem;

/// The program of that name built beside this one.
std::string besideThis(const char* name) {
    return (fs::read_symlink("/proc/self/exe").parent_path() / name).string();
}

/// Runs program with args, its output thrown away; false when it could not run or failed. cpu
/// is its user and system time in seconds.
bool runProcess(const std::string& program, std::vector<std::string> args, double& cpu) {
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = 0;
    struct rusage usage {};
    const bool ran = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0 &&
                     wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    posix_spawn_file_actions_destroy(&actions);
    cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
          static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    return ran;
}

/// Times the runs, with their mean CPU time in msec as the counter cpu_ms.
void timeRuns(benchmark::State& state, const std::string& program, const std::vector<std::string>& args) {
    double cpuTotal = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        double cpu = 0;
        if (!runProcess(program, args, cpu)) return state.SkipWithError("the program failed");
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        cpuTotal += cpu;
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpuTotal * 1e3 / static_cast<double>(state.iterations()));
}

fs::path folderOf(const char* variable, const char* fallback) {
    const char* folder = std::getenv(variable);
    return folder && *folder ? fs::path(folder) : fs::path(fallback);
}

void BM_ImportProcess(benchmark::State& state) {
    const fs::path record = folderOf("TRACEMARK_ORIGINAL_DATA", TRACEMARK_ORIGINAL_DATA_DIR) / "s0010_re.hea";
    if (!fs::exists(record))
        return state.SkipWithError("the PTB record is not at hand (../shared/data/original)");
    const fs::path drives = fs::temp_directory_path() / "tracemark-bench-import";
    timeRuns(state, besideThis("tracemark-import"),
             {"--force", "--drives", drives.string(), "--name", "ptb", record.string()});
    const fs::path written = drives / "d/data/map/ptb.txt";
    if (fs::exists(written))
        state.counters["cpu_ms_per_MB"] = benchmark::Counter(
            state.counters["cpu_ms"] / (static_cast<double>(fs::file_size(written)) / 1e6));
    fs::remove_all(drives);
}
BENCHMARK(BM_ImportProcess)->UseManualTime()->Unit(benchmark::kMillisecond);

/// The first leads and lines of the bundled sample, its leads and lines repeated to fill them.
fs::path recordingOf(int leads, int seconds) {
    std::ifstream sample(TRACEMARK_SOURCE_DIR "/examples/d/data/map/sample.txt");
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(sample, line);) {
        std::istringstream values(line);
        rows.emplace_back();
        for (std::string value; values >> value;) rows.back().push_back(value);
    }
    const fs::path path = fs::temp_directory_path() / ("tracemark-bench-" + std::to_string(leads) + "x" +
                                                       std::to_string(seconds) + ".txt");
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; !rows.empty() && i < seconds * kSamplesPerSecond; ++i) {
        const std::vector<std::string>& row = rows[static_cast<std::size_t>(i) % rows.size()];
        for (int j = 0; j < leads; ++j)
            out << (j ? " " : "") << row[static_cast<std::size_t>(j) % row.size()];
        out << '\n';
    }
    return out && !rows.empty() ? path : fs::path();
}

void batchRuns(benchmark::State& state, const fs::path& recording, int leads, int seconds) {
    if (recording.empty() || !fs::exists(recording))
        return state.SkipWithError("the recording is not at hand");
    const fs::path out = fs::temp_directory_path() / "tracemark-bench-batch";
    fs::create_directories(out);
    std::vector<std::string> args = {"--force", "--out-dir", out.string()};
    if (state.range(0) == 1)
        args.insert(args.end(), {"--leads", std::to_string(leads), "--seconds", std::to_string(seconds)});
    args.push_back(recording.string());
    timeRuns(state, besideThis("tracemark-batch"), args);
    fs::remove_all(out);
}

void BM_BatchProcessSmall(benchmark::State& state) { batchRuns(state, recordingOf(2, 5), 2, 5); }
void BM_BatchProcessLarge(benchmark::State& state) {
    batchRuns(state, recordingOf(kMaxLeads, 30), kMaxLeads, 30);
}
void BM_BatchProcessReal15(benchmark::State& state) {
    batchRuns(state, folderOf("TRACEMARK_REAL_DATA", TRACEMARK_REAL_DATA_DIR) / "ptb_s0010_re_000s_30s.txt",
              15, 30);
}
BENCHMARK(BM_BatchProcessSmall)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchProcessLarge)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchProcessReal15)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tracemark
