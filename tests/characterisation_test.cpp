// The bits of the automatic part on the sample recording, frozen: the slope of
// every lead at every msec, the beats found on lead 1 and the peakR file the
// calculation makes. The other tests of these steps allow some slack or
// compare two forms of the same arithmetic; this one fails on a change of one
// bit anywhere on the way (the regression's reciprocal root, the slope windows,
// the detection's thresholds, the rounding of a mark). When a change of the
// results is intended and checked by other means, its new digests replace these.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

#include "control/pipeline.h"
#include "recording/wave_reader.h"
#include "results/calculation.h"
#include "results/peak_file.h"
#include "test_support.h"

namespace tracemark {
namespace {

/// 64-bit FNV-1a: enough to tell any two of these results apart, and a few lines.
class Digest {
public:
    void add(std::string_view bytes) {
        for (unsigned char byte : bytes) addByte(byte);
    }
    /// A value's bits, lowest byte first.
    void add(uint32_t word) {
        for (int shift = 0; shift < 32; shift += 8) addByte(static_cast<unsigned char>(word >> shift));
    }
    uint64_t value() const { return hash_; }

private:
    void addByte(unsigned char byte) { hash_ = (hash_ ^ byte) * 0x100000001b3u; }
    uint64_t hash_ = 0xcbf29ce484222325u;
};

TEST(Characterisation, TheSamplesSlopesBeatsAndPeakRFileToTheBit) {
    // The sample as the operator opens it: 12 leads, 10 seconds, amplitude ratio 0.1.
    auto store = testing::newStoreWithState();
    store->leadCount = 12;
    store->recordSeconds = 10;
    store->sampleCount = 10 * kSamplesPerSecond;
    store->amplitudeRatio = 0.1f;
    ASSERT_EQ(readWaveFile(TRACEMARK_SAMPLE, store->leadCount, store->sampleCount, store->wave).status,
              WaveReadResult::Status::Ok);
    NoLines console;
    analyseRecording(*store, store->detection, console);
    calculatePeakR(*store, console);

    Digest slopes;
    for (int lead = 1; lead <= store->leadCount; ++lead)
        for (int i = 1; i <= store->sampleCount; ++i)
            slopes.add(std::bit_cast<uint32_t>(store->deriv(i, lead)));
    Digest beats;
    int beatCount = 0;
    for (int b = 1; b <= kMaxBeats && store->beatList(b) != 0.0f; ++b, ++beatCount)
        beats.add(std::bit_cast<uint32_t>(store->beatList(b)));
    Digest peakFile;
    const std::string content = formatPeakFile(*store);
    peakFile.add(content);

    // A few values in the open, so that a failure shows at once what moved.
    EXPECT_EQ(store->deriv(1000, 1), -0x1.7936f8p-8f);
    EXPECT_EQ(store->deriv(2345, 7), 0x1.95332ap-11f);
    EXPECT_EQ(beatCount, 12);
    EXPECT_EQ(store->beatList(1), 0x1.b58p+12f);  // 7000 msec, the first beat found
    EXPECT_EQ(store->peakRowCount, 13);           // the beats and the empty row before them
    const std::size_t row2 = content.find('\n', content.find('\n') + 1) + 1;
    EXPECT_EQ(content.substr(row2, content.find('\n', row2) - row2),
              "    433.,    437.,    440.,    459.,    447.,    451.,    455.,    458.,    478.,    465.,    "
              "469.,    472.,");
    // Every bit.
    EXPECT_EQ(slopes.value(), 0xf48fe611d54fee39u) << std::hex << slopes.value();
    EXPECT_EQ(beats.value(), 0xf93c326904df06afu) << std::hex << beats.value();
    EXPECT_EQ(peakFile.value(), 0xc29384bb50c7ad8cu) << std::hex << peakFile.value();
}

}  // namespace
}  // namespace tracemark
