/*
 * Zeroes only the wave and deriv cells the last recording used, then rebuilds the store in place
 * over memory that is already zero.
 */
#include "recording/store_reuse.h"

#include <algorithm>
#include <memory>

namespace tracemark {

void renewStore(RecordingStore& store) {
    const auto rows = static_cast<std::size_t>(std::clamp(store.sampleCount, 0, kMaxSamples));
    for (int j = 1; j <= std::clamp(store.leadCount, 0, kMaxLeads); ++j) {
        std::fill_n(store.wave.column(j), rows, 0.0f);
        std::fill_n(store.deriv.column(j), rows, 0.0f);
    }
    // Clearing has to come first, because it uses the old counts.
    std::destroy_at(&store);
    std::construct_at(&store, kAlreadyZero);
    storeMemoryMayHaveChanged(&store);
}

}  // namespace tracemark
