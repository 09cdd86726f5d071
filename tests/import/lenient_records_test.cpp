// What the import reads on past with a warning, where the formats let their
// readers go on: a WFDB checksum of 0 or one that does not match its samples
// (--strict refuses the record).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "recording/import/import_command.h"
#include "tests/import/record_writers.h"
#include "tests/test_support.h"

namespace tracemark {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

struct Ran {
    int status = 0;
    std::string out, err;
};

Ran import(const ScratchDir& dir, std::vector<std::string> args) {
    args.insert(args.begin(), {"--drives", (dir.path() / "drives").string()});
    Ran ran;
    ran.status = runImport(args, ran.out, ran.err);
    return ran;
}

TEST(WfdbChecksums, AWrongOrPlaceholderSumIsAWarningAndStrictRefusesIt) {
    // Two leads, 2 s at 1000 per second; lead I's checksum as each case gives it.
    std::vector<int> frames, lead1;
    for (int i = 0; i < 2000; ++i) {
        frames.push_back(i % 200 - 100);
        frames.push_back(50);
        lead1.push_back(i % 200 - 100);
    }
    const int sum = testing::wfdbChecksum(lead1), sum2 = testing::wfdbChecksum(std::vector<int>(2000, 50));
    for (const int given : {0, sum + 1}) {
        ScratchDir dir;
        std::string header = "r 2 1000 2000\nr.dat 16 1000 16 0 -100 " + std::to_string(given) +
                             " 0 I\nr.dat 16 1000 16 0 50 " + std::to_string(sum2) + " 0 II\n";
        dir.write("r.hea", header);
        dir.write("r.dat", testing::wfdbBytes(16, frames));
        const std::string path = (dir.path() / "r.hea").string();
        const std::string mismatch = "signal 1 (I) fails its checksum: the header says " +
                                     std::to_string(given) + ", the samples in r.dat sum to " +
                                     std::to_string(sum);
        Ran ran = import(dir, {path});
        ASSERT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(ran.err, "tracemark-import: warning: " + path + ": " + mismatch +
                               "; its values are read on (--strict refuses the record)\n");
        EXPECT_TRUE(fs::exists(dir.path() / "drives/d/data/map/r.txt"));

        Ran strict = import(dir, {"--strict", "--name", "s", path});
        EXPECT_EQ(strict.status, 1);
        EXPECT_EQ(strict.err, "tracemark-import: " + path + ": " + mismatch + "\n");
        EXPECT_FALSE(fs::exists(dir.path() / "drives/d/data/map/s.txt"));
    }
}

}  // namespace
}  // namespace tracemark
