// Fuzz target: records of several segments, with the whole import behind them.
// The input is cut at each "@@" into the files of one record: the record's
// header r.hea, the segment headers a.hea and b.hea, the layout header l.hea,
// and the signal files a.dat and b.dat (a part that is not there leaves its file
// out). Segment lengths, gaps, names that lead out of the folder, segments listed
// many times: the listing and the import keep the promises of import_checks.h.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fuzz/import_checks.h"

using namespace tracemark;
using namespace tracemark::fuzzing;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const char* const kFiles[] = {"r.hea", "a.hea", "b.hea", "l.hea", "a.dat", "b.dat"};
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    for (const char* name : kFiles) {
        const std::string path = scratchFolder() + "/" + name;
        if (rest.data() == nullptr) {
            std::remove(path.c_str());
            continue;
        }
        std::size_t cut = rest.find("@@");
        writeFile(path, rest.substr(0, cut));
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 2);
    }
    importAndCheck(scratchFolder() + "/r.hea");
    return 0;
}
