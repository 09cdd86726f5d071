// Every file written whole and renamed is durable as well as atomic: after the
// rename (or the link of a file that must be new) the folder is flushed to the
// disk too, so a power cut after a save cannot bring the old file back. Seen
// from outside with strace, which lists the system calls of each writer.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "tests/test_support.h"

namespace tracemark {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

const char* const kStrace = "/usr/bin/strace";

/// The system calls of the program built beside this test, run with args: rename, link, fsync and
/// openat, one per line ("" when strace cannot trace here).
std::string traced(const std::string& program, std::vector<std::string> args, const fs::path& log) {
    args.insert(args.begin(), {"-f", "-qq", "-e", "trace=rename,renameat,renameat2,link,linkat,fsync,openat",
                               "-o", log.string(), testing::besideThisTest(program).string()});
    const pid_t pid = testing::startQuietly(kStrace, std::move(args));
    int status = -1;
    if (pid > 0) waitpid(pid, &status, 0);
    return testing::contentOf(log);
}

/// Whether the trace renames (or links) a temporary file to target and then syncs target's folder.
bool folderSyncedAfterRename(const std::string& trace, const fs::path& target) {
    std::string quoted = "\"";
    quoted += target.string();
    quoted += "\")";
    std::size_t renamed = trace.find(quoted);
    if (renamed == std::string::npos) return false;
    const std::string folder = target.parent_path().string();
    std::smatch opened;
    std::string after = trace.substr(renamed);
    const std::regex open("openat\\(AT_FDCWD, \"" + folder + "\", [^)]*O_DIRECTORY[^)]*\\) = ([0-9]+)");
    if (!std::regex_search(after, opened, open)) return false;
    const std::regex sync("fsync\\(" + opened[1].str() + "\\) += 0");  // strace pads before the result
    return std::regex_search(after.substr(static_cast<std::size_t>(opened.position(0))), sync);
}

TEST(DurableSave, EveryWriterSyncsTheFolderAfterItsRename) {
    if (!fs::exists(kStrace)) GTEST_SKIP() << "strace is not installed";
    ScratchDir dir;
    const fs::path recording = dir.write("rec.txt", testing::contentOf(TRACEMARK_SAMPLE));
    const fs::path peakFile = dir.path() / "recpr.csv";
    struct Case {
        std::string what, program;
        std::vector<std::string> args;
        fs::path target;
    } cases[] = {
        {"a new peakR file (linked)", "tracemark-batch", {recording.string()}, peakFile},
        {"a peakR file replaced", "tracemark-batch", {"--force", recording.string()}, peakFile},
        {"the CSV of the marks",
         "tracemark-export",
         {"--csv", (dir.path() / "m.csv").string(), peakFile.string()},
         dir.path() / "m.csv"},
    };
    for (const Case& c : cases) {
        std::string trace = traced(c.program, c.args, dir.path() / "trace");
        if (trace.empty()) GTEST_SKIP() << "strace cannot trace here";
        EXPECT_TRUE(fs::exists(c.target)) << c.what;
        EXPECT_TRUE(folderSyncedAfterRename(trace, c.target)) << c.what << "\n" << trace;
    }
}

TEST(DurableSave, SyncFolderSaysWhenTheFolderIsNotThere) {
    ScratchDir dir;
    EXPECT_TRUE(syncFolder(dir.path().string()).ok());
    EXPECT_EQ(syncFolder((dir.path() / "gone").string()).error, ENOENT);
}

}  // namespace
}  // namespace tracemark
