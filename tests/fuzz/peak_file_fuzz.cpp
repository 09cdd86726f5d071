// Fuzz target: the peakR file reader. The first byte gives the lead count
// (1 to 20), the rest is the file. What loads saves to a file that loads to
// the same table and saves the same again; a refused file changes nothing.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "recording/store.h"
#include "results/peak_file.h"
#include "tests/fuzz/fuzz_check.h"

using namespace tracemark;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static RecordingStore store, before, again;
    const int leads = data[0] < 1 ? 1 : data[0] > kMaxLeads ? kMaxLeads : data[0];
    std::string_view content(reinterpret_cast<const char*>(data + 1), size - 1);

    // A table that a refused file must leave alone.
    store.leadCount = leads;
    for (int row = 1; row <= kMaxPeakRows; ++row)
        for (int lead = 1; lead <= kMaxLeads; ++lead)
            store.peakR(row, lead) = static_cast<float>(row * 100 + lead);
    store.peakRowCount = 7;
    store.peakRUnsaved = true;
    before.peakR = store.peakR;

    PeakFileRead read;
    if (!loadPeakTable(store, content, read)) {
        check(!read.ok() && read.faultLine >= 1, "a refused file names its line");
        check(std::memcmp(&store.peakR, &before.peakR, sizeof store.peakR) == 0,
              "a refused file changes no mark");
        check(store.peakRowCount == 7 && store.peakRUnsaved, "a refused file changes nothing");
        return 0;
    }
    check(!store.peakRUnsaved, "a load leaves nothing unsaved");
    const std::string saved = formatPeakFile(store);
    check(saved.find('*') == std::string::npos, "every loaded mark fits its field");
    again.leadCount = leads;
    PeakFileRead back;
    check(loadPeakTable(again, saved, back), "what loads saves to a file that loads");
    check(again.peakRowCount == store.peakRowCount, "the row count comes back");
    check(formatPeakFile(again) == saved, "what loads saves back the same");
    return 0;
}
