/*
 * Guards the operator's peakR marks against loss. calculatedTable runs calculatePeakR on the store
 * and then puts back the table, its row count and the unsaved flag, so differsFromCalculation,
 * overwriteWarning and the metadata can compare with a fresh calculation without changing what the
 * operator holds. RecoveryKeeper mirrors unsaved marks into the recovery file. guardedSave warns,
 * saves, writes the metadata and then syncs the keeper, which removes the file once the save has
 * cleared peakRUnsaved. offerRecovery reads a recovery file newer than the peakR file back into
 * the table, and endOnStopSignal syncs one last time and leaves the file for the next run.
 */
#include "control/marks_guard.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "answers/answers.h"
#include "chart/orientation.h"
#include "peaks/doubtful.h"
#include "peaks/given_beats.h"
#include "platform/file_io.h"
#include "platform/lines.h"
#include "platform/stop_signals.h"
#include "platform/version.h"
#include "recording/file_paths.h"
#include "results/calculation.h"
#include "results/marks_metadata.h"

namespace tracemark {

namespace {

std::string fileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

/// The table's marks as calculatePeakR gives them now, the table itself left as it was.
struct CalculatedTable {
    std::unique_ptr<PeakTable> peakR = std::make_unique<PeakTable>();
    int32_t rowCount = 0;
};

// The copy is taken before calculatePeakR overwrites store.peakR, and NoLines swallows the
// calculation's messages. Only the table, peakRowCount and peakRUnsaved are put back, so the
// caller sees the calculated marks only through the returned struct.
CalculatedTable calculatedTable(RecordingStore& store) {
    CalculatedTable calculated;
    const auto kept = std::make_unique<PeakTable>(store.peakR);
    const int32_t keptCount = store.peakRowCount;
    const bool keptUnsaved = store.peakRUnsaved;
    NoLines discarded;
    calculatePeakR(store, discarded);
    *calculated.peakR = store.peakR;
    calculated.rowCount = store.peakRowCount;
    store.peakR = *kept;
    store.peakRowCount = keptCount;
    store.peakRUnsaved = keptUnsaved;
    return calculated;
}

// read.marks is flat and row-major, with leadCount values per row and rows counted from 1. With
// rowCount 2 and leadCount 3, row 2 lead 2 is marks[4]. Cells are compared for exact equality, and
// a different row count is a difference without looking at any cell.
bool sameMarks(const PeakFileRead& read, const PeakTable& peakR, int32_t rowCount, int32_t leadCount) {
    if (read.rowCount != rowCount) return false;
    std::size_t next = 0;
    for (int row = 1; row <= rowCount; ++row)
        for (int lead = 1; lead <= leadCount; ++lead)
            if (read.marks[next++] != peakR(row, lead)) return false;
    return true;
}

std::string recordingPathOf(const RecordingStore& store) {
    // An explicitly given wave path wins; otherwise the host path of the recording's wave file is
    // recorded.
    return store.givenWavePath.empty() ? waveFileOnHost(store) : store.givenWavePath;
}

void writeMetadataAfterSave(RecordingStore& store, const MarksGuard& guard) {
    MarksMetadata metadata;
    metadata.program = "tracemark";
    metadata.version = kVersion;
    metadata.recording = recordingPathOf(store);
    metadata.leads = store.leadCount;
    metadata.seconds = store.recordSeconds;
    metadata.ratio = store.amplitudeRatio;
    metadata.ratioChosen = guard.ratioChosen;
    // Without a beats file the origin text is built from an empty name and a count of 0, which
    // stands for the detected beats.
    metadata.beats = guard.beatsFile.empty()
                         ? beatsOriginText("", 0, store.amplitudeRatio)
                         : beatsOriginText(guard.beatsFile, beatCountOf(store), store.amplitudeRatio);
    metadata.written = metadataTimeNow();
    // Corrected when the table was hand-changed, when it differs from a fresh calculation (which
    // runs calculatePeakR again), or when it came from a file or recovery that was already
    // corrected.
    metadata.corrected = store.peakRHandChanged || differsFromCalculation(store) ||
                         (store.peakROrigin != PeakOrigin::Calculated && guard.fileCorrected);
    // The marks are saved; a metadata file that cannot be written costs none of them.
    writeMarksMetadata(metadataPathFor(peakFileOnHost(store)), metadata);
}

}  // namespace

// recoveryPathFor follows peakFileOnHost, so a store now pointing at another peakR file changes
// the path and the old keeper's file is removed first.
void RecoveryKeeper::sync(const RecordingStore& store) {
    if (!store.peakRUnsaved) {
        discard();
        return;
    }
    const std::string path = recoveryPathFor(store);
    if (path != path_) {
        discard();  // another recording's
        path_.clear();
    }
    std::string content = formatPeakFile(store);
    // Unchanged content at the same path is not rewritten, so a wait with no new edit costs no
    // disk write.
    if (path == path_ && content == written_) return;
    // On failure the next wait tries again; the marks are still in the table.
    if (replaceFileSafely(path, content).ok()) {
        path_ = path;
        written_ = std::move(content);
    }
}

// Only a file this keeper wrote is removed. Removal errors are ignored, because the file may
// already be gone.
void RecoveryKeeper::discard() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
    path_.clear();
    written_.clear();
}

std::string recoveryPathFor(const RecordingStore& store) { return peakFileOnHost(store) + ".recovery"; }

std::optional<std::string> recalculationWarning(const RecordingStore& store) {
    const std::string name = fileNameOf(peakFileOnHost(store));
    const bool changed = store.peakRHandChanged;
    // Loaded marks always warn, naming the file. Recovered marks always warn. Calculated marks and
    // no marks warn only after a hand correction.
    switch (store.peakROrigin) {
        case PeakOrigin::Loaded:
            return changed ? " 読み込んだpeakR（" + name + "）と手で修正した印を計算し直します。"
                           : " 読み込んだpeakR（" + name + "）を計算し直します。";
        case PeakOrigin::Recovered:
            return std::string(" 復元した未保存のpeakRを計算し直します。");
        case PeakOrigin::Calculated:
        case PeakOrigin::None:
            if (changed) return std::string(" 手で修正した印を計算し直します。");
            return std::nullopt;
    }
    // Reached only for a value outside the enum's listed cases.
    return std::nullopt;
}

// The store is taken non-const only because calculatedTable runs the calculation on it for a
// moment. A different row count answers true without comparing cells.
bool differsFromCalculation(RecordingStore& store) {
    const CalculatedTable calculated = calculatedTable(store);
    if (calculated.rowCount != store.peakRowCount) return true;
    for (int row = 1; row <= store.peakRowCount; ++row)
        for (int lead = 1; lead <= store.leadCount; ++lead)
            if ((*calculated.peakR)(row, lead) != store.peakR(row, lead)) return true;
    return false;
}

std::optional<std::string> overwriteWarning(RecordingStore& store) {
    const std::string path = peakFileOnHost(store);
    std::string content;
    // An unreadable or unparseable file gives no warning, since no marks of its own are known to
    // be lost.
    if (!readWholeFile(path, content, kMaxPeakFileBytes).ok()) return std::nullopt;
    const PeakFileRead read = parsePeakFile(content, store.leadCount);
    if (!read.ok()) return std::nullopt;
    if (sameMarks(read, store.peakR, store.peakRowCount, store.leadCount))
        return std::nullopt;  // nothing lost
    const std::optional<MarksMetadata> metadata = readMarksMetadata(metadataPathFor(path));
    // Metadata decides when present. Without it, a file whose marks match a fresh calculation
    // counts as uncorrected, so a file saved straight after "c" never warns.
    bool corrected = metadata ? metadata->corrected : false;
    if (!metadata) {
        const CalculatedTable calculated = calculatedTable(store);
        corrected = !sameMarks(read, *calculated.peakR, calculated.rowCount, store.leadCount);
    }
    if (!corrected) return std::nullopt;
    return " 保存先の" + fileNameOf(path) + "は修正済みのpeakRです。保存するとその印は置き換わります。";
}

SaveOutcome guardedSave(RecordingStore& store, MarksGuard& guard, TextWindow& window) {
    // The warning is written before savePeakFileCommand asks its question, so it stands above it.
    if (std::optional<std::string> warning = overwriteWarning(store)) window.writeLine(*warning);
    const SaveOutcome outcome = savePeakFileCommand(store, window);
    if (outcome == SaveOutcome::Saved) {
        // The metadata is written before fileCorrected is updated, so its corrected flag reads the
        // guard's value from before this save.
        writeMetadataAfterSave(store, guard);
        guard.fileCorrected = store.peakRHandChanged || guard.fileCorrected;
        // savePeakFileCommand has cleared peakRUnsaved by now, so sync removes the recovery file.
        guard.recovery.sync(store);  // saved: the recovery file goes
    }
    return outcome;
}

bool offerRecovery(RecordingStore& store, MarksGuard& guard, ChartWindow& chart) {
    const std::string path = recoveryPathFor(store);
    std::error_code error;
    const auto recoveryTime = std::filesystem::last_write_time(path, error);
    // No recovery file means no question.
    if (error) return false;
    const auto peakTime = std::filesystem::last_write_time(peakFileOnHost(store), error);
    // A missing peakR file leaves error set and skips this check, so the recovery is offered.
    if (!error && peakTime > recoveryTime) return false;  // saved since: the recovery file is old
    std::string content;
    PeakFileRead read;
    if (!readWholeFile(path, content, kMaxPeakFileBytes).ok() ||
        !(read = parsePeakFile(content, store.leadCount)).ok())
        return false;
    chart.moveTextToRow(kBelowChartDialogueRow);
    say(chart, "前回保存されなかったpeakRの修正が残っています(", path, ")。");
    say(chart, "復元しますか? <y/n>");
    const FixedText<10> answer = readAnswer(chart);
    if (answered(answer, 'y')) {
        // The restored table is unsaved and marked Recovered, and hand changes are reset so
        // recalculationWarning treats it as a recovery. The next sync rewrites the file under this
        // keeper.
        replacePeakTable(store, read);
        store.peakRUnsaved = true;
        store.peakROrigin = PeakOrigin::Recovered;
        store.peakRHandChanged = false;
        guard.news = {" 前回保存されなかったpeakRを復元しました(未保存)。保存はsで。"};
    } else if (answered(answer, 'n')) {
        std::filesystem::remove(path, error);
        guard.news = {" 前回保存されなかったpeakRを消去しました。"};
    }
    return true;
}

// marks counts every nonzero cell; marked counts rows whose lead-1 cell is nonzero. With rows
// (5,0,7) and (0,3,0) over 3 leads, marks is 3 and marked is 1.
std::string countsLine(const RecordingStore& store) {
    int marks = 0;
    for (int row = 1; row <= store.peakRowCount; ++row)
        for (int lead = 1; lead <= store.leadCount; ++lead) marks += store.peakR(row, lead) != 0.0f;
    int marked = 0;  // rows with a lead-1 mark: the beats marked
    for (int row = 1; row <= store.peakRowCount; ++row) marked += store.peakR(row, 1) != 0.0f;
    const std::size_t doubtful = reviewMarks(store).doubtfulPages(store.recordSeconds).size();
    char line[160];
    std::snprintf(line, sizeof line, " 印をつけた心拍 %d (印 %d)  要確認ページ %zu%s", marked, marks,
                  doubtful, store.peakRUnsaved ? "  未保存の変更あり" : "");
    return line;
}

std::string calculationNews(const RecordingStore& store) {
    int leads = 0;
    // The break counts each lead once, at its first nonzero row.
    for (int lead = 1; lead <= store.leadCount; ++lead)
        for (int row = 1; row <= store.peakRowCount; ++row)
            if (store.peakR(row, lead) != 0.0f) {
                ++leads;
                break;
            }
    char line[160];
    // The beats shown are peakRowCount minus one: with 11 rows the line says 10.
    std::snprintf(line, sizeof line, " 計算しました: 心拍 %d、印をつけた誘導 %d/%d", store.peakRowCount - 1,
                  leads, store.leadCount);
    return line;
}

int endOnStopSignal(const RecordingStore& store, MarksGuard& guard) {
    // The sync puts the latest change on disk. keptPath is read before keep clears it, and keep
    // forgets the file without removing it, so offerRecovery finds it next run.
    guard.recovery.sync(store);
    const std::string kept = guard.recovery.keptPath();
    guard.recovery.keep();
    if (!kept.empty() && store.peakRUnsaved)
        std::fprintf(stderr, "tracemark: シグナル%dで終了します。未保存のpeakRは%sに残しました。\n",
                     stopSignal(), kept.c_str());
    else
        std::fprintf(stderr, "tracemark: シグナル%dで終了します。\n", stopSignal());
    return 1;
}

}  // namespace tracemark
