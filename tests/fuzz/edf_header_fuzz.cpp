// Fuzz target: the check of a fixed EDF/BDF header. The first 8 bytes give the
// file's size, the rest is the head of the file. A header that passes
// describes 1 to 4096 signals and at least one data record, all of whose bytes
// the file holds; one that fails says why, shown as one line.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "control/import_command.h"
#include "recording/import/biosig_reader.h"
#include "tests/fuzz/fuzz_check.h"

using namespace tracemark;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    int64_t fileSize = 0;
    std::memcpy(&fileSize, data, sizeof fileSize);
    std::string_view head(reinterpret_cast<const char*>(data + 8), size - 8);
    (void)looksLikeEdf(head);
    Outcome<EdfLayout> layout = checkEdfHeader(head, fileSize);
    if (!layout.ok()) {
        // The header's own text may hold anything: the import shows it through printableText.
        check(!layout.error().empty(), "a refusal says why");
        check(printableText(layout.error()).find('\n') == std::string::npos,
              "a refusal is shown as one line");
        return 0;
    }
    const EdfLayout& edf = layout.value();
    check(!edf.signals.empty() && edf.signals.size() <= 4096, "1 to 4096 signals");
    check(edf.recordCount >= 1, "at least one data record");
    check(edf.recordSeconds > 0, "a data record lasts");
    int64_t recordBytes = 0;
    for (const EdfLayout::Signal& signal : edf.signals) {
        check(signal.samplesPerRecord >= 1, "every signal has samples");
        recordBytes += signal.samplesPerRecord * (edf.bdf ? 3 : 2);
    }
    int64_t headerBytes = 256 * (static_cast<int64_t>(edf.signals.size()) + 1);
    check(fileSize > headerBytes && edf.recordCount <= (fileSize - headerBytes) / recordBytes,
          "the file holds every data record");
    return 0;
}
