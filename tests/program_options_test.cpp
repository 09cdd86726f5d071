// Every program answers --help and --version on standard output with exit
// status 0, and names the version of the package's changelog.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/version.h"
#include "test_support.h"

namespace tracemark {
namespace {

using testing::runProgramBeside;
using testing::ScratchDir;

// Each name is run twice, once with --help and once with --version, in the same scratch folder.
const char* const kPrograms[] = {"tracemark", "tracemark-batch", "tracemark-export", "tracemark-import"};

TEST(ProgramOptions, EveryProgramAnswersHelpAndVersion) {
    ScratchDir folder;
    for (const std::string program : kPrograms) {
        SCOPED_TRACE(program);
        testing::ProgramRun help = runProgramBeside(program, folder.path(), {"--help"});
        EXPECT_EQ(help.status, 0);
        // rfind with position 0 only matches at the start, so this checks that the help text
        // begins with "Usage: " and the program's name.
        EXPECT_EQ(help.out.rfind("Usage: " + program, 0), 0u) << help.out;
        EXPECT_NE(help.out.find("--version"), std::string::npos);
        EXPECT_EQ(help.err, "");
        testing::ProgramRun version = runProgramBeside(program, folder.path(), {"--version"});
        EXPECT_EQ(version.status, 0);
        // The version answer must be exactly the name, one space, kVersion and a newline, with
        // nothing else.
        EXPECT_EQ(version.out, program + " " + kVersion + "\n");
        EXPECT_EQ(version.err, "");
    }
}

TEST(ProgramOptions, TheVersionIsTheChangelogs) {
    std::ifstream changelog(std::string(TRACEMARK_SOURCE_DIR) + "/packaging/changelog");
    std::string first;
    // If the changelog cannot be opened, first stays empty and the prefix check below fails.
    std::getline(changelog, first);
    EXPECT_EQ(first.rfind(std::string("tracemark (") + kVersion + ")", 0), 0u) << first;
}

}  // namespace
}  // namespace tracemark
