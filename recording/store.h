#pragma once
// The recording store: the one body of state a run shares between its parts.
//
// Every table has a fixed size and starts at 0. Indexes start at 1, and in the
// two-index tables the first index runs fastest, so the values of one lead lie
// together: wave(i, j) is lead j at i msec.

#include <array>
#include <cassert>
#include <cstdint>
#include <string>

#include "answers/fixed_text.h"

namespace tracemark {

inline constexpr int kMaxLeads = 20;
inline constexpr int kMaxSamples = 30000;  // 30 s at 1000 samples per second
inline constexpr int kMaxPeakRows = 200;
inline constexpr int kMaxBeats = 200;  // detection fills at most 199, so a 0 always ends the list
inline constexpr int kSamplesPerSecond = 1000;

/// The tag of the constructors that leave a big table's cells as the memory
/// holds them, for a store made in memory that is all zero already (a
/// BigBlock): a recording then touches only the cells it uses.
struct AlreadyZero {};
inline constexpr AlreadyZero kAlreadyZero{};

/// A fixed Rows x Cols table with 1-based, column-major operator()(i, j).
template <typename T, int Rows, int Cols>
struct Table {
    std::array<T, Rows * Cols> cells;

    constexpr Table() : cells{} {}
    explicit Table(AlreadyZero) {}

    T& operator()(int i, int j) {
        assert(i >= 1 && i <= Rows && j >= 1 && j <= Cols && "table index out of range");
        return cells[static_cast<std::size_t>(j - 1) * Rows + (i - 1)];
    }
    const T& operator()(int i, int j) const {
        assert(i >= 1 && i <= Rows && j >= 1 && j <= Cols && "table index out of range");
        return cells[static_cast<std::size_t>(j - 1) * Rows + (i - 1)];
    }
    /// Address of element (1, j): the values of column j lie together from here.
    T* column(int j) { return &(*this)(1, j); }
    const T* column(int j) const { return &(*this)(1, j); }

    static constexpr int rows = Rows;
    static constexpr int cols = Cols;
};

/// A fixed vector of N entries with 1-based operator()(i).
template <typename T, int N>
struct Vec {
    std::array<T, N> cells{};

    T& operator()(int i) {
        assert(i >= 1 && i <= N && "vector index out of range");
        return cells[static_cast<std::size_t>(i - 1)];
    }
    const T& operator()(int i) const {
        assert(i >= 1 && i <= N && "vector index out of range");
        return cells[static_cast<std::size_t>(i - 1)];
    }
    /// Address of entry 1, for routines that take a plain array.
    T* data() { return cells.data(); }
    const T* data() const { return cells.data(); }

    static constexpr int size = N;
};

using WaveTable = Table<float, kMaxSamples, kMaxLeads>;
using PeakTable = Table<float, kMaxPeakRows, kMaxLeads>;

/// Where the marks of the peakR table came from, so that a command that would
/// replace them can say what they are.
enum class PeakOrigin {
    None,        // nothing yet (or only what a start-up leaves)
    Calculated,  // the calculation
    Loaded,      // a peakR file
    Recovered,   // the recovery file of an earlier run that ended unsaved
};

struct RecordingStore {
    RecordingStore() = default;
    /// The store in memory that holds only zeros: wave and deriv keep them untouched.
    explicit RecordingStore(AlreadyZero zero) : wave(zero), deriv(zero) {}

    // Parameters of the start-up dialogue.
    int32_t leadCount = 0;
    int32_t recordSeconds = 0;
    int32_t sampleCount = 0;  // always recordSeconds * 1000
    float amplitudeRatio = 0;
    FixedText<30> wavePath;
    FixedText<33> peakFilePath;
    // The recording and its peakR file as paths of this machine, of any length, when the run was
    // given the recording by its path: messages show them as they are and the files are opened by
    // them. Empty after the dialogue, whose drive paths above name the files.
    std::string givenWavePath, givenPeakFilePath;

    WaveTable wave;   // samples; centred in place by the preprocessing
    WaveTable deriv;  // slope of every lead at every msec, value per msec
    // The first lead the preprocessing left a value that is not finite in; 0 = none.
    int32_t nonFiniteLead = 0;

    Vec<float, kMaxBeats> beatList;     // beats in the order found, 0 = empty
    Vec<int32_t, kMaxBeats> beatTimes;  // the same beats, latest first, ended by 0

    PeakTable peakR;  // peakR(r, j): mark time in msec of row r on lead j, 0 = no mark
    int32_t peakRowCount = 0;
    // Set by the calculation and by every change of a mark, cleared by a save or a load.
    bool peakRUnsaved = false;
    // The peakR file as this run last loaded or saved it: its path on this machine and its stamp
    // (fileStamp), so that a save over a file another program changed since asks first.
    std::string peakStampPath, peakStamp;
    PeakOrigin peakROrigin = PeakOrigin::None;
    // Set when a correction changed marks since the calculation, load or save; cleared by those.
    bool peakRHandChanged = false;
};

}  // namespace tracemark
