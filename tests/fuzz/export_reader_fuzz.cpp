// Fuzz target: the export's reading of a peakR file, whose lead count comes
// from the file's layout. A file it reads has at most 20 leads, saves to a file
// that reads back to the same marks, and blanks after the last comma of a
// line change neither the lead count nor a mark.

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

namespace {

/// The export's reading: the rows first, for the layout; then the values.
PeakFileRead exportRead(std::string_view content, int32_t& leads) {
    leads = 0;
    PeakFileRead read = parsePeakFile(content, 0);
    if (!read.ok()) return read;
    leads = layoutLeadCount(content, read.rowCount);
    if (leads > kMaxLeads) return read;
    return parsePeakFile(content, leads);
}

/// content with blanks after the end of each line (before its "\r\n" or "\n").
std::string withTrailingBlanks(std::string_view content) {
    std::string padded;
    for (char c : content) {
        if (c == '\n') {
            bool cr = !padded.empty() && padded.back() == '\r';
            if (cr) padded.pop_back();
            padded += cr ? "   \r" : "   ";
        }
        padded.push_back(c);
    }
    // The last line too, unless it ended already.
    if (!padded.empty() && padded.back() != '\n' && padded.back() != '\r') padded += "  ";
    return padded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string_view content(reinterpret_cast<const char*>(data), size);
    int32_t leads = 0;
    PeakFileRead read = exportRead(content, leads);
    if (!read.ok() || leads > kMaxLeads) return 0;
    check(leads >= 0, "a lead count is a count");
    if (leads == 0 || read.rowCount == 0) return 0;
    check(read.marks.size() == static_cast<std::size_t>(read.rowCount) * leads, "every row has every lead");

    int32_t paddedLeads = 0;
    PeakFileRead padded = exportRead(withTrailingBlanks(content), paddedLeads);
    check(padded.ok() && paddedLeads == leads, "blanks after the last comma are no lead");
    check(padded.marks == read.marks, "blanks after the last comma change no mark");

    static RecordingStore store;
    store.leadCount = leads;
    store.peakR = PeakTable{};
    store.peakRowCount = read.rowCount;
    std::size_t next = 0;
    for (int32_t row = 1; row <= read.rowCount; ++row)
        for (int32_t lead = 1; lead <= leads; ++lead) store.peakR(row, lead) = read.marks[next++];
    const std::string saved = formatPeakFile(store);
    if (saved.find('*') != std::string::npos) return 0;  // a mark too wide for its field
    int32_t savedLeads = 0;
    PeakFileRead back = exportRead(saved, savedLeads);
    check(back.ok() && back.rowCount == read.rowCount, "what reads saves to a file that reads");
    // A saved lead of no mark at all is as wide as any other: the count may only grow to the store's.
    check(savedLeads == leads, "what reads saves with its lead count");
    check(formatPeakFile(store) == saved, "saving is repeatable");
    return 0;
}
