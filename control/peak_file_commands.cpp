/*
 * Runs the y/n dialogues of the save and load commands in a text window. The file at
 * peakFileOnHost is written or read, while the operator is shown shownPeakFilePath. A save writes
 * the whole file before it takes its name and logs the save just before that rename. A load stamps
 * the file first and keeps the stamp only when the table was replaced.
 */
#include "control/peak_file_commands.h"

#include <string>
#include <string_view>

#include "answers/answers.h"
#include "platform/file_io.h"
#include "platform/lines.h"
#include "recording/edit_log.h"
#include "recording/file_paths.h"
#include "results/peak_file.h"

namespace tracemark {

namespace {

std::string_view pathOf(const RecordingStore& store) { return shownPeakFilePath(store); }

}  // namespace

// "n" declines and anything but "y" is Undecided, at both the first question and the overwrite
// question that follows a change elsewhere.
SaveOutcome savePeakFileCommand(RecordingStore& store, TextWindow& window) {
    say(window, "peakRデータを", pathOf(store), "に保存します。");
    say(window, "いいですか? <y/n>");
    FixedText<10> answer = readAnswer(window);
    if (answered(answer, 'n')) return SaveOutcome::Declined;
    if (!answered(answer, 'y')) return SaveOutcome::Undecided;
    if (peakFileChangedElsewhere(store)) {
        say(window, "peakRデータ", pathOf(store), "は他で変更されています。上書きしますか? <y/n>");
        answer = readAnswer(window);
        if (answered(answer, 'n')) return SaveOutcome::Declined;
        if (!answered(answer, 'y')) return SaveOutcome::Undecided;
    }
    // The log's entry is written when the file is whole, just before it takes its name: a kill between
    // the two leaves no saved table the log lacks.
    FileResult written =
        writeFileSafelyThen(peakFileOnHost(store), formatPeakFile(store), true, [&store] { logSave(store); });
    if (!written.ok()) {
        say(window, "peakRデータ", pathOf(store), "に保存できません。", fileErrorReason(written.error), "。");
        return SaveOutcome::Failed;
    }
    // Cleared only after a successful write, so a failed save leaves the marks counted as unsaved.
    store.peakRUnsaved = false;
    rememberPeakFile(store);
    say(window, "peakRデータ", pathOf(store), "を保存しました。");
    // The file is saved, so this is a note and the outcome is still Saved.
    if (written.ownerNotKept)
        say(window, "ファイルの所有者とグループを保てず、保存した利用者のものになりました。");
    return SaveOutcome::Saved;
}

bool loadPeakFileCommand(RecordingStore& store, TextWindow& window) {
    say(window, "peakRデータを", pathOf(store), "から読込みます。");
    say(window, "未保存のATは消去されます。いいですか? <y/n>");
    // Any answer but "y" changes nothing and returns false.
    if (!answered(readAnswer(window), 'y')) return false;
    // A change elsewhere is only reported here; the load goes on.
    if (peakFileChangedElsewhere(store))
        say(window, "peakRデータ", pathOf(store), "は前回の読込み・保存の後に他で変更されています。");
    // Stamped before it is read: a change while it is read counts as a change since.
    const std::string path = peakFileOnHost(store), stamp = fileStamp(path);
    std::string content;
    FileResult opened = readWholeFile(path, content, kMaxPeakFileBytes);
    if (!opened.ok()) {
        say(window, "peakRデータ", pathOf(store), "を読込めません。", fileErrorReason(opened.error), "。");
        return false;
    }
    PeakFileRead read;
    if (!loadPeakTable(store, content, read)) {
        say(window, "peakRデータ", pathOf(store), "を読込めません。", std::to_string(read.faultLine),
            "行目: ", read.fault, "。");
        return false;
    }
    // The stamp is taken before the read but stored only after loadPeakTable succeeds, so a failed
    // load keeps the previous stamp.
    store.peakStampPath = path;
    store.peakStamp = stamp;
    say(window, "peakRデータ", pathOf(store), "を読込みました。");
    return true;
}

}  // namespace tracemark
