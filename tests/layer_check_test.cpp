// The layer check (tools/check-layers.sh) on small trees of its own: it refuses
// an include that points up the layer order, or into a library of its own from
// outside it, and lets the includes that point down pass.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/test_support.h"

namespace tracemark {
using testing::contentOf;
using testing::ScratchDir;

namespace {

struct LayerCase {
    const char* name;
    const char* file;     ///< the file that includes, in a tree that holds every layer's folder
    const char* include;  ///< its one include line
    const char* refusal;  ///< what the check says; nullptr when it lets the include pass
};

TEST(LayerCheck, RefusesIncludesAgainstTheOrder) {
    const LayerCase cases[] = {
        {"recording includes control", "recording/wave.cpp", "#include \"control/session.h\"",
         "recording/wave.cpp:1:#include \"control/session.h\": recording/ is below control/"},
        {"the readers include the command", "recording/import/wfdb_reader.cpp",
         "#include <control/import_command.h>",
         "recording/import/wfdb_reader.cpp:1:#include <control/import_command.h>: recording/ is below "
         "control/"},
        {"control includes the readers", "control/batch.cpp", "#include \"recording/import/wfdb_reader.h\"",
         "recording/import/ is a library of its own, linked only into its program"},
        {"control includes the import command", "control/run.cpp", "#include \"control/import_command.h\"",
         "control/(import_command|value_text).h is a library of its own, linked only into its program"},
        {"the import command includes the readers", "control/import_command.cpp",
         "#include \"recording/import/source_record.h\"", nullptr},
        {"control includes recording", "control/run.cpp", "#include \"recording/recording_store.h\"",
         nullptr},
        {"the rules include the review's window code", "peaks/planted.h", "#include \"review/correction.h\"",
         "peaks/planted.h:1:#include \"review/correction.h\": peaks/ is below review/"},
        {"the same in angle brackets", "peaks/planted.cpp", "#include <review/overview.h>",
         "peaks/planted.cpp:1:#include <review/overview.h>: peaks/ is below review/"},
        {"the review includes results", "review/planted.h", "#include \"results/peak_file.h\"",
         "review/planted.h:1:#include \"results/peak_file.h\": review/ is below results/"},
        {"the review includes the rules", "review/planted.cpp", "#include \"peaks/doubtful.h\"", nullptr},
        {"results include the review", "results/planted.cpp", "#include \"review/overview.h\"", nullptr},
        {"control includes the review", "control/planted.cpp", "#include \"review/correction.h\"", nullptr},
    };
    for (const LayerCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.write(std::string("tree/") + c.file, std::string(c.include) + "\n");
        for (const char* layer : {"platform", "answers", "regression", "recording", "chart", "peaks",
                                  "review", "results", "control"})
            dir.write(std::string("tree/") + layer + "/keep.h", "#pragma once\n");
        const std::string command = "bash '" + std::string(TRACEMARK_SOURCE_DIR) +
                                    "/tools/check-layers.sh' '" + (dir.path() / "tree").string() +
                                    "' >/dev/null 2>'" + (dir.path() / "err.txt").string() + "'";
        const int status = std::system(command.c_str());
        const std::string err = contentOf(dir.path() / "err.txt");
        if (c.refusal) {
            EXPECT_NE(status, 0);
            EXPECT_NE(err.find(c.refusal), std::string::npos) << err;
        } else {
            EXPECT_EQ(status, 0) << err;
        }
    }
}

}  // namespace
}  // namespace tracemark
