// Fuzz target: the WFDB reader with the whole import behind it. The first two
// bytes give the length of the header text r.hea; the rest is the signal file
// r.dat, in a folder of the fuzzer's own. The listing and the import keep the
// promises of tests/fuzz/import_checks.h.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "tests/fuzz/import_checks.h"

using namespace tracemark;
using namespace tracemark::fuzzing;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    std::size_t headerLength = std::min<std::size_t>(data[0] | data[1] << 8, size - 2);
    std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::string header = scratchFolder() + "/r.hea";
    writeFile(header, bytes.substr(0, headerLength));
    writeFile(scratchFolder() + "/r.dat", bytes.substr(headerLength));
    importAndCheck(header);
    return 0;
}
