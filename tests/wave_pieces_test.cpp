// Reading a recording a piece at a time gives what reading its whole text gives.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "platform/big_memory.h"
#include "recording/wave_reader.h"
#include "test_support.h"

namespace tracemark {
namespace {

using testing::newStore;
using testing::ScratchDir;

/// Reads content from a file in pieces and as a whole text, each into a store whose samples
/// start at 9; the results and every sample of the first rows and leads must be the same.
void expectPiecesReadAsTheWhole(const std::string& what, const std::string& content, int leads, int samples) {
    SCOPED_TRACE(what);
    ScratchDir dir;
    const std::string path = dir.write("rec.txt", content).string();
    static const auto whole = newStore(), pieces = newStore();  // fresh stores cost more than the reads
    for (int j = 1; j <= leads; ++j)
        for (int i = 1; i <= samples + 1 && i <= kMaxSamples; ++i) whole->wave(i, j) = pieces->wave(i, j) = 9;
    const WaveReadResult expected = parseWave(content, leads, samples, whole->wave);
    const WaveReadResult got = readWaveFileInPieces(path, leads, samples, pieces->wave);
    EXPECT_EQ(got.status, expected.status);
    EXPECT_EQ(got.line, expected.line);
    for (int j = 1; j <= leads; ++j)
        EXPECT_EQ(std::memcmp(whole->wave.column(j), pieces->wave.column(j), sizeof(float) * (samples + 1)),
                  0)
            << "lead " << j;
}

TEST(WavePieces, ReadTheValueRulesAsTheWholeText) {
    const struct {
        const char* what;
        const char* content;
        int leads, samples;
    } cases[] = {
        {"plain", "1 2\n3 4\n", 2, 2},
        {"no line end at the end", "1 2\n3 4", 2, 2},
        {"CRLF", "1 2\r\n3 4\r\n", 2, 2},
        {"commas, nulls, slash, exponents", "1,,\n-3e1 , +4.5 /\n", 2, 2},
        {"values continue on later lines", "1\n\n2 99\n3 4\n", 2, 2},
        {"text on line 2", "1 2\n3 x\n", 2, 2},
        {"ends early", "1 2\n3 4\n", 2, 3},
        {"ends in the middle of a time step", "1 2\n3", 2, 2},
        {"empty", "", 1, 1},
        {"only line ends", "\n\n\n", 1, 1},
    };
    for (const auto& c : cases) expectPiecesReadAsTheWhole(c.what, c.content, c.leads, c.samples);
}

TEST(WavePieces, LinesAcrossPiecesAndLongerThanAPiece) {
    // About 1.4 MB: many piece boundaries fall inside lines, and line 1500 alone is 300 KB.
    std::mt19937 random(14);
    std::string content;
    char value[32];
    for (int i = 1; i <= 3000; ++i) {
        for (int j = 0; j < 20; ++j) {
            const double x = (double(random()) / random.max() - 0.5) * 20.0;
            std::snprintf(value, sizeof value, j % 7 == 6 ? "%.3e" : "%.4f", x);
            content += (j ? std::string(i == 1500 ? 15000 : 1, ' ') : std::string()) + value;
        }
        content += '\n';
    }
    content.pop_back();  // no line end after the last line
    expectPiecesReadAsTheWhole("20 leads", content, 20, 3000);
    expectPiecesReadAsTheWhole("past the end", content, 20, 3001);
}

TEST(WavePieces, AMissingFileCannotBeOpened) {
    auto store = newStore();
    const WaveReadResult result = readWaveFileInPieces("/nonexistent/x.txt", 1, 1, store->wave);
    EXPECT_EQ(result.status, WaveReadResult::Status::OpenFailed);
    EXPECT_FALSE(result.detail.empty());
}

TEST(BigMemory, AStoreThereStartsAtZeroAsAnyOther) {
    BigObject<RecordingStore> store;
    const std::vector<float> zeros(WaveTable::rows * WaveTable::cols, 0.0f);
    EXPECT_EQ(std::memcmp(store->wave.cells.data(), zeros.data(), sizeof(float) * zeros.size()), 0);
    EXPECT_EQ(std::memcmp(store->deriv.cells.data(), zeros.data(), sizeof(float) * zeros.size()), 0);
    EXPECT_EQ(store->leadCount, 0);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(store.get()) % 4096, 0u);
}

}  // namespace
}  // namespace tracemark
