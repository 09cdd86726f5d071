// Fuzz target: the import's own SCP-ECG reader on any bytes. A file it
// decodes has leads of one length at a rate above 0, their values finite
// (or missing before a lead's first sample); one it refuses says why on one
// line. (A CRC of 0 counts as none written, so the fuzzer reaches past the checks.)

#include <cmath>
#include <cstdint>
#include <string_view>

#include "control/import_command.h"
#include "recording/import/scp_reader.h"
#include "tests/fuzz/fuzz_check.h"

using namespace tracemark;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)looksLikeScpFile(bytes.substr(0, 32), size);
    Outcome<ScpEcg> ecg = decodeScpEcg(bytes);
    if (!ecg.ok()) {
        check(!ecg.error().empty(), "a refusal says why");
        check(printableText(ecg.error()).find('\n') == std::string::npos, "a refusal is shown as one line");
        return 0;
    }
    check(!ecg->leads.empty(), "a decoded file has leads");
    check(ecg->samplesPerSecond > 0 && std::isfinite(ecg->samplesPerSecond), "a rate above 0");
    int64_t total = 0;
    for (const ScpEcg::Lead& lead : ecg->leads) {
        check(lead.microvolts.size() == ecg->leads.front().microvolts.size(), "leads of one length");
        total += static_cast<int64_t>(lead.microvolts.size());
        bool started = false;
        for (double value : lead.microvolts) {
            started = started || !std::isnan(value);
            check(started ? std::isfinite(value) : std::isnan(value), "values finite after the lead's start");
        }
    }
    check(total <= kScpMaxSamples, "no more samples than the reader takes");
    return 0;
}
