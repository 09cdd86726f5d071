#pragma once
// What the sections of an SCP-ECG file say about how its leads are stored,
// read before libbiosig decodes them: libbiosig 2.5 writes leads stored with
// a subtracted reference beat at a quarter of their value with wrong QRS
// shapes, and reads past a lead whose definition promises more samples than
// its rhythm data hold.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tracemark {

struct ScpLayout {
    bool referenceBeatSubtracted = false;  ///< section 3 says so and section 4 is there
    int64_t samplesPromised = 0;           ///< per lead, the fewest section 3 promises
    std::optional<int64_t>
        samplesHeld;  ///< per lead, the fewest section 6 holds (known when not Huffman-coded)
};

/// True when bytes (a file's beginning) begins like SCP-ECG (section 0 marked "SCPECG").
bool looksLikeScp(std::string_view bytes);

/// The layout of a whole SCP-ECG file's bytes; fails with one line when its
/// sections cannot be found.
std::optional<ScpLayout> readScpLayout(std::string_view bytes, std::string& why);

}  // namespace tracemark
