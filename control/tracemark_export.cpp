// tracemark-export: a peakR file as a CSV of its marks, a CSV of the pages the
// correction visits and a PNG of the activation overview, with no window (see
// control/export_command.h); `tracemark-export --help` explains the options.

#include <cstdio>
#include <string>
#include <vector>

#include "control/export_command.h"

int main(int argc, char** argv) {
    std::string out, err;
    const int status = tracemark::runExport({argv + 1, argv + argc}, out, err);
    std::fputs(out.c_str(), stdout);
    std::fputs(err.c_str(), stderr);
    return status;
}
