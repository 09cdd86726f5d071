// tracemark-import: a recording in a standard format (EDF, BDF, GDF, SCP-ECG,
// HL7 aECG, WFDB) becomes a recording the program opens. The work is in
// recording/import/; `tracemark-import --help` explains the options.

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "control/import_command.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string out, err;
    int status = 1;
    try {
        status = tracemark::runImport(args, out, err);
    } catch (const std::exception& failure) {  // memory running out, above all
        out.clear();
        err = std::string("tracemark-import: ") + failure.what() + "\n";
    }
    std::fputs(out.c_str(), stdout);
    std::fputs(err.c_str(), stderr);
    return status;
}
