// Fuzz target: an EDF/EDF+/BDF file read by the command's own reader with the
// whole import behind it (the data records' start times of EDF+D included).
// The first byte chooses the kind (its high bit: BDF, else EDF) and where the
// segment starts (its low 7 bits, 0 to 127 s); the rest is the file after its
// first 8 bytes, which are always the kind's own (another file would go to
// libbiosig in a child process, fuzzed elsewhere). The listing and the import
// keep the promises of import_checks.h.

#include <cstdint>
#include <string>
#include <string_view>

#include "tests/fuzz/import_checks.h"

using namespace tracemark;
using namespace tracemark::fuzzing;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string path = scratchFolder() + "/r.edf";
    std::string file = (data[0] & 0x80) ? std::string(
                                              "\xff"
                                              "BIOSEMI")
                                        : std::string("0       ");
    file.append(reinterpret_cast<const char*>(data + 1), size - 1);
    writeFile(path, file);
    importAndCheck(path, {"--start", std::to_string(data[0] & 0x7f)});
    return 0;
}
