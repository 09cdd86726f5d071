#pragma once
// Keeping the operator's marks: what the commands that replace, save or lose
// them say first, the recovery file that holds every unsaved change, and the
// news of the run's latest steps under the chart.
//
// The recovery file is <peakR file>.recovery, the peakR file's own layout. It
// is brought in line with the table before every wait for the operator, so a
// change is on disk before the next one can be made, whatever ends the process
// then; a save, a load and an answer that discards the marks remove it. When a
// recording opens beside a recovery file newer than its peakR file, the window
// offers to restore it.

#include <optional>
#include <string>
#include <vector>

#include "control/peak_file_commands.h"
#include "platform/windows.h"
#include "recording/store.h"
#include "results/peak_file.h"

namespace tracemark {

/// Keeps the recovery file of one recording at a time in line with the table.
class RecoveryKeeper {
public:
    /// Writes the table to the recovery file (whole, then renamed) when it holds
    /// unsaved marks that the file does not hold yet; removes the file this
    /// keeper wrote once the table holds none (after a save or a load).
    void sync(const RecordingStore& store);
    /// Removes the recovery file this keeper wrote: the operator discarded the marks.
    void discard();
    /// Forgets the file written without removing it: the process ends and leaves it for the next run.
    void keep() { path_.clear(), written_.clear(); }
    /// The file the table's unsaved marks are kept in; empty when none is.
    const std::string& keptPath() const { return path_; }

private:
    std::string path_;     // the file written, empty before the first write
    std::string written_;  // its content
};

/// What the run knows about the marks of the recording open, beside the store.
struct MarksGuard {
    RecoveryKeeper recovery;
    std::string ratioChosen = "window";  // how the ratio was chosen, for the metadata file
    std::vector<std::string> news;  // the latest news, under the chart until the next (at most kNewsRows)
    bool fileCorrected = false;     // the peakR file opened holds hand-corrected marks (its metadata says so)
    std::string beatsFile;          // --beats: the file whose beats the marks are made at ("" for detected)

    /// Ready for a recording that opens next.
    void reset(std::string chosen) {
        recovery = RecoveryKeeper();
        ratioChosen = std::move(chosen);
        news.clear();
        fileCorrected = false;
        beatsFile.clear();
    }
};

/// The text row of the news under the chart, and of the counts of marks and doubtful pages.
inline constexpr int kCountsRow = 22;
inline constexpr int kNewsRow = 25;
inline constexpr int kNewsRows = 3;

/// The recovery file of the store's peakR file.
std::string recoveryPathFor(const RecordingStore& store);

/// The line "c" adds over its question when the marks it would replace came
/// from a file, a recovery or a correction; nullopt for marks it calculated itself.
std::optional<std::string> recalculationWarning(const RecordingStore& store);

/// The line a save adds over its question when it would replace a peakR file
/// of hand-corrected marks (its metadata says so, or its marks are not what
/// the calculation gives) that differs from the table; nullopt otherwise.
std::optional<std::string> overwriteWarning(RecordingStore& store);

/// The save command with the warning above and, after a save, the metadata
/// file and the recovery file brought in line.
SaveOutcome guardedSave(RecordingStore& store, MarksGuard& guard, TextWindow& window);

/// True when the table differs from what calculatePeakR gives for the beats found now.
bool differsFromCalculation(RecordingStore& store);

/// Asks in the chart window whether to restore the recovery file of the
/// recording just opened, when there is one newer than its peakR file: "y"
/// restores it (unsaved), "n" removes it, any other answer leaves it for later.
/// Returns true when it asked.
bool offerRecovery(RecordingStore& store, MarksGuard& guard, ChartWindow& chart);

/// The line of counts in the area under the main chart: the marked beats and the doubtful pages.
std::string countsLine(const RecordingStore& store);

/// The news of a calculation: the beats and the leads that got marks.
std::string calculationNews(const RecordingStore& store);

/// Ends the run on a stop signal: one console line (standard error) that says
/// where the unsaved marks are kept, if any; returns the exit status, 1.
int endOnStopSignal(const RecordingStore& store, MarksGuard& guard);

}  // namespace tracemark
