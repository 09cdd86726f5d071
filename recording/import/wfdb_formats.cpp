/*
 * Keeps one table row per decoded WFDB format and answers each query by looking the code up in it:
 * whether the format is known or FLAC, its invalid value, how many samples a byte count holds, and
 * the decoded samples through forEachWfdbSample. An unknown code gives nullptr, nullopt, 0 or
 * zero-filled samples, never an error.
 */
#include "recording/import/wfdb_formats.h"

#include <algorithm>

namespace tracemark {

namespace {

constexpr WfdbFormat kFormats[] = {
    // code, packing, bits, group samples, group bytes, bytes the group's samples need
    {8, WfdbPacking::Differences8, 8, 1, 1, {1}},
    {16, WfdbPacking::Little16, 16, 1, 2, {2}},
    {24, WfdbPacking::Little24, 24, 1, 3, {3}},
    {32, WfdbPacking::Little32, 32, 1, 4, {4}},
    {61, WfdbPacking::Big16, 16, 1, 2, {2}},
    {80, WfdbPacking::Offset8, 8, 1, 1, {1}},
    {160, WfdbPacking::Offset16, 16, 1, 2, {2}},
    {212, WfdbPacking::Pairs12, 12, 2, 3, {2, 3}},     // the first sample needs two of the three bytes
    {310, WfdbPacking::Words10, 10, 3, 4, {2, 4, 4}},  // the third sample needs both words
    {311, WfdbPacking::Word10, 10, 3, 4, {2, 3, 4}},
    {508, WfdbPacking::Flac, 8, 1, 1, {}},
    {516, WfdbPacking::Flac, 16, 1, 1, {}},
    {524, WfdbPacking::Flac, 24, 1, 1, {}},
};

}  // namespace

const WfdbFormat* findWfdbFormat(int format) {
    for (const WfdbFormat& row : kFormats)
        if (row.code == format) return &row;
    return nullptr;
}

bool wfdbFormatKnown(int format) { return findWfdbFormat(format) != nullptr; }

bool wfdbFlacFormat(int format) {
    const WfdbFormat* row = findWfdbFormat(format);
    return row && row->packing == WfdbPacking::Flac;
}

std::optional<int> wfdbInvalidValue(int format) {
    const WfdbFormat* row = findWfdbFormat(format);
    // Format 8 stores differences: a sample cannot be marked.
    if (!row || row->packing == WfdbPacking::Differences8) return std::nullopt;
    // For 16 bits this is -32768 and for 12 bits -2048; the shift is done in int64 so that 32 bits
    // gives the least int without overflow.
    return static_cast<int>(-(int64_t{1} << (row->bits - 1)));  // the least value of its bits
}

int64_t wfdbSamplesIn(int format, int64_t bytes) {
    const WfdbFormat* row = findWfdbFormat(format);
    if (!row || row->packing == WfdbPacking::Flac) return 0;
    // A part group at the end still holds its k-th sample when it has bytesFor[k] bytes: for
    // format 212 and 5 bytes, one whole group gives 2 samples and the 2 bytes left give one more,
    // 3 in all.
    const int64_t rest = bytes % row->groupBytes;
    int64_t samples = bytes / row->groupBytes * row->groupSamples;
    for (int k = 0; k < row->groupSamples; ++k)
        if (row->bytesFor[static_cast<std::size_t>(k)] <= rest) ++samples;
    return samples;
}

std::vector<int> decodeWfdbSamples(int format, std::string_view bytes, int64_t count) {
    // Sized to count up front (0 when negative); an unknown format or a FLAC format leaves every
    // sample 0.
    std::vector<int> samples(static_cast<std::size_t>(std::max<int64_t>(count, 0)));
    int* next = samples.data();
    if (const WfdbFormat* row = findWfdbFormat(format))
        forEachWfdbSample(*row, bytes, count, [&next](int value) { *next++ = value; });
    return samples;
}

}  // namespace tracemark
