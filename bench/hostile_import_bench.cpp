// tracemark-import as a whole process on records made to hurt: each must end
// (imported or refused) in well under 2 s and 64 MB. Reported per record: the
// time of a run and the most memory the process held (peak_MB: an upper bound,
// as the system counts the benchmark's own pages from before the program started).

#include <FLAC/stream_encoder.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tracemark {
namespace {

namespace fs = std::filesystem;

/// The folder of the records, made once: the records the benchmarks name.
const fs::path& hostileFolder() {
    static const fs::path folder = [] {
        fs::path made = fs::temp_directory_path() / ("tracemark-bench-hostile-" + std::to_string(::getpid()));
        fs::create_directories(made);
        auto write = [&made](const std::string& name, const std::string& text) {
            std::ofstream(made / name, std::ios::binary) << text;
        };
        auto sparse = [&made](const std::string& name, int64_t size) {
            std::ofstream(made / name, std::ios::binary).close();
            fs::resize_file(made / name, static_cast<std::uintmax_t>(size));
        };
        std::string samples;
        for (int i = 0; i < 12000; ++i) samples += std::string{static_cast<char>(100), 0};
        write("a.dat", samples);
        write("a.hea", "a 1 1000\na.dat 16 100/mV 16 0 0 0 0 I\n");
        write("near.hea", "near/3 2 1000\n~ 4611686018427387904\n~ 4611686018427387904\na 4000\n");
        std::string repeated = "rep/100000 1 1000\n";
        for (int s = 0; s < 100000; ++s) repeated += "a 1\n";
        write("rep.hea", repeated);
        std::string many = "many/2396739 1 1000\n";
        for (int s = 0; s < 2396739; ++s) many += "a 1\n";
        write("many.hea", many);
        write("layout.hea", "layout 1 1000\n~ 16 100/mV 16 0 0 0 0 I\n");
        sparse("layout.hea", int64_t{1} << 30);
        write("v.hea", "v/2 1 1000\nlayout 0\na 4000\n");
        sparse("eight.dat", int64_t{2} << 30);
        write("eight.hea", "eight 1 1000\neight.dat 8 100/mV 8 0 0 0 0 I\n");
        sparse("skew.dat", int64_t{2} << 30);
        write("skew.hea",
              "skew 2 1000\nskew.dat 16 100/mV 16 0 0 0 0 I\nskew.dat 16:3 100/mV 16 0 0 0 0 II\n");
        // A FLAC stream of 400 000 000 constant samples in about 100 KB.
        FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
        FLAC__stream_encoder_set_channels(encoder, 1);
        FLAC__stream_encoder_set_bits_per_sample(encoder, 16);
        FLAC__stream_encoder_set_sample_rate(encoder, 1000);
        FLAC__stream_encoder_set_streamable_subset(encoder, false);
        FLAC__stream_encoder_set_blocksize(encoder, 65535);
        FLAC__stream_encoder_set_total_samples_estimate(encoder, 400'000'000);
        FLAC__stream_encoder_init_file(encoder, (made / "bomb.flac").c_str(), nullptr, nullptr);
        std::vector<FLAC__int32> block(65535, 100);
        for (int64_t done = 0; done < 400'000'000; done += 65535)
            FLAC__stream_encoder_process_interleaved(
                encoder, block.data(), static_cast<unsigned>(std::min<int64_t>(65535, 400'000'000 - done)));
        FLAC__stream_encoder_finish(encoder);
        FLAC__stream_encoder_delete(encoder);
        write("bomb.hea", "bomb 1 1000\nbomb.flac 516 100/mV 16 0 0 0 0 I\n");
        return made;
    }();
    return folder;
}

struct Hostile {
    const char* record;
    std::vector<std::string> args;
};

const Hostile kHostile[] = {
    {"near.hea", {}},                                          // segment lengths near 2^62
    {"v.hea", {}},                                             // a layout header of 1 GB
    {"many.hea", {}},                                          // 2 396 739 segments listed
    {"rep.hea", {"--seconds", "30"}},                          // one segment listed 100 000 times
    {"bomb.hea", {"--seconds", "10", "--start", "399000"}},    // 400 M FLAC samples, 10 s at the end
    {"eight.hea", {"--seconds", "10", "--start", "2000000"}},  // 2 GB in format 8, 10 s near the end
    {"skew.hea", {"--seconds", "10", "--start", "500000"}},    // 2 GB with a skewed signal
};

void BM_HostileImport(benchmark::State& state) {
    const Hostile& hostile = kHostile[state.range(0)];
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / "tracemark-import";
    std::vector<std::string> args = {program.string(), "--drives", (hostileFolder() / "drives").string(),
                                     "--force"};
    args.insert(args.end(), hostile.args.begin(), hostile.args.end());
    args.push_back((hostileFolder() / hostile.record).string());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    long peakKb = 0;
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        int status = 0;
        rusage usage{};
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0 ||
            wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status))
            state.SkipWithError("the import did not end by itself");
        posix_spawn_file_actions_destroy(&actions);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        peakKb = std::max(peakKb, usage.ru_maxrss);
    }
    state.counters["peak_MB"] = static_cast<double>(peakKb) / 1024;
    state.SetLabel(hostile.record);
}
BENCHMARK(BM_HostileImport)->DenseRange(0, 6)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tracemark
