#include "control/startup.h"

#include <cerrno>

#include "answers/answers.h"
#include "control/pipeline.h"
#include "platform/host_path.h"
#include "platform/lines.h"
#include "recording/file_paths.h"
#include "recording/preprocess.h"
#include "recording/recording_shape.h"
#include "recording/wave_reader.h"
#include "results/peak_file.h"

namespace tracemark {

namespace {

const char* const kPlusLine = "+++++++++++++++++++++++++++++++++++++++++++++++++++++++";
const char* const kStarLine = "****************************************";

/// Asks for a whole number until one in [low, high] is given; the tables
/// cannot hold more leads or seconds than that.
void askIntegerInRange(TextWindow& console, const std::string& question, int32_t& field, int low, int high,
                       const std::string& rangeMessage) {
    for (;;) {
        askInteger(console, question, field);
        if (field >= low && field <= high) return;
        say(console, rangeMessage);
    }
}

/// The end of every framed report: the closing line, then an answer that
/// tells the operator has read it.
void acknowledgeReport(TextWindow& console) {
    say(console, kStarLine);
    say(console, "何か入力してください。");
    static_cast<void>(readAnswer(console));  // any value will do
}

/// Why a recording's leads and seconds do not fit, in one line; empty when they do.
std::string misfit(const std::string& path, const RecordingFit& fit, const GivenRecording& given) {
    using Status = RecordingFit::Status;
    const std::string perLine = std::to_string(fit.valuesPerLine);
    switch (fit.status) {
        case Status::Ok:
            return {};
        case Status::Empty:
            return path + "には値がありません。";
        case Status::Ragged:
            return path + "の" + std::to_string(fit.line) + "行目の値は" + std::to_string(fit.valuesOnLine) +
                   "個で、他の行の" + perLine + "個と違います（誘導点数が決まりません）。";
        case Status::TooManyLeads:
            return path + "は1行に" + perLine +
                   "個の値があり、誘導点数の上限20を超えています（--leadsで選べます）。";
        case Status::TooShort:
            return path + "は" + std::to_string(fit.lines) + "行で、1秒（1000行）に足りません。";
        case Status::TooLong:
            return path + "は30秒（30000行）を超えています（--seconds 30で最初の30秒を読めます）。";
        case Status::MoreLeadsThanFile:
            return path + "は1行に" + perLine + "個の値しかなく、--leads " + std::to_string(given.leads) +
                   "と合いません。";
        case Status::MoreSecondsThanFile:
            return path + "は" + std::to_string(fit.lines) + "行（" +
                   std::to_string(fit.lines / kSamplesPerSecond) + "秒）しかなく、--seconds " +
                   std::to_string(given.seconds) + "と合いません。";
    }
    return {};
}

/// Why the values of a recording could not be read, in one line.
std::string unreadValues(const std::string& path, const WaveReadResult& read) {
    if (read.status == WaveReadResult::Status::FormatError)
        return path + "の" + std::to_string(read.line) + "行目に数値でない値があります（ERR）。";
    return path + "は" + std::to_string(read.line) + "行目で終わっています（EOF）。";
}

/// Loads the recording's peakR file when there is one; a file that is there
/// but cannot be loaded is said, and the marks stay empty.
void loadExistingPeakFile(RecordingStore& store, LineSink& console) {
    std::string content;
    const std::string stamp = fileStamp(peakFileOnHost(store));  // before the read, as `o` takes it
    const FileResult opened = readWholeFile(peakFileOnHost(store), content, kMaxPeakFileBytes);
    if (opened.error == ENOENT) return;
    const std::string path(shownPeakFilePath(store));
    if (!opened.ok()) {
        say(console, "peakRデータ", path, "を読込めません。", fileErrorReason(opened.error), "。");
        return;
    }
    PeakFileRead read;
    if (!loadPeakTable(store, content, read)) {
        say(console, "peakRデータ", path, "を読込めません。", std::to_string(read.faultLine),
            "行目: ", read.fault, "。");
        return;
    }
    store.peakStampPath = peakFileOnHost(store);
    store.peakStamp = stamp;
    say(console, "peakRデータ", path, "を読込みました。");
}

/// The framed report of a recording refused after reading for a lead that is
/// not finite, acknowledged by the operator.
void reportNonFiniteLead(RecordingStore& store, TextWindow& console) {
    say(console, kStarLine);
    say(console, refusalLine(Refusal::NonFiniteLead, std::string(shownWavePath(store)), store,
                             RefusalWording::Operator));
    acknowledgeReport(console);
}

/// Reads a recording given by its path into store, with the leads and seconds
/// given or read off the file; every failure is one line on console.
bool readGivenRecording(RecordingStore& store, LineSink& console, const GivenRecording& given) {
    const std::string& path = given.path;
    std::string content;
    const FileResult opened = readWholeFile(path, content, kMaxRecordingFileBytes);
    if (!opened.ok()) {
        say(console, path, "が読めません（", fileErrorReason(opened.error), "）。");
        return false;
    }
    const RecordingFit fit = fitRecording(content, given.leads, given.seconds);
    if (!fit.ok()) {
        say(console, misfit(path, fit, given));
        return false;
    }
    store.leadCount = fit.leadCount;
    store.recordSeconds = fit.seconds;
    store.sampleCount = fit.seconds * kSamplesPerSecond;
    if (store.leadCount == 1) say(console, "誘導点は１です。");
    const WaveReadResult read = parseWave(content, store.leadCount, store.sampleCount, store.wave);
    if (read.status != WaveReadResult::Status::Ok) {
        say(console, unreadValues(path, read));
        return false;
    }
    say(console, "波形データ", path, "を読み込みました。");
    say(console, "誘導点数", intItem(store.leadCount), "、秒数", intItem(store.recordSeconds));
    return true;  // the text, which may be megabytes, goes with content
}

}  // namespace

void composePaths(RecordingStore& store, const TypedNames& names) {
    std::string path(names.driveLetter.view());
    path += ":\\data\\map\\";
    path += names.dataName.view();
    FixedText<30> padded(path);
    std::string_view full = padded.view();
    std::string_view stem = full.substr(0, full.find(' '));
    const std::string wavePath = std::string(stem) + ".txt";
    store.wavePath.assign(wavePath);
    store.peakFilePath.assign(peakFileFor(wavePath, ""));
}

void writeBanner(LineSink& console) {
    say(console, kPlusLine);
    say(console, "30秒以内のTXT形式EPS波形データ横n誘導、縦m時間を読み込み");
    say(console, "peakRを自動認識、視認修正、データ保存を行うものです。");
    say(console, "動かす前に****.txtがドライブd:のフォルダ\\data\\mapに");
    say(console, "あることを確認してください。");
    say(console, kPlusLine);
}

void askParameters(RecordingStore& store, TextWindow& console) {
    TypedNames names;
    store.amplitudeRatio = 0.1f;
    names.driveLetter.assign("d");
    say(console, "可変設定条件");
    say(console, "1)ドライブ:dでいいですか？<y/n>");
    // One answer for both questions: a slash to the second keeps the first's.
    FixedText<10> answer = readAnswer(console);
    if (answered(answer, 'n')) {
        askName(console, "ドライブ(c,dなど一文字）:", names.driveLetter);
    }
    say(console, "2)振幅比0.1-1.0 (=検出電位微分値：最大電位微分値でいいですか？<y/n>");
    answer = readAnswer(console);
    if (answered(answer, 'n')) askReal(console, "振幅比(0.0-1.0) :", store.amplitudeRatio);
    askName(console, "TXT形式のファイル名を入力してください。 (xxx.txt):", names.dataName);
    composePaths(store, names);
    askIntegerInRange(console, "記録した誘導点数を入力してください。", store.leadCount, 1, kMaxLeads,
                      "誘導点数は1から20の範囲で入力してください。");
    askIntegerInRange(console, "記録した秒数を入力してください。", store.recordSeconds, 1,
                      kMaxSamples / kSamplesPerSecond, "秒数は1から30の範囲で入力してください。");
    store.sampleCount = store.recordSeconds * kSamplesPerSecond;
}

bool readRecording(RecordingStore& store, TextWindow& console) {
    if (store.leadCount == 1) say(console, "誘導点は１です。");
    WaveReadResult result =
        readWaveFile(hostPath(store.wavePath.view()), store.leadCount, store.sampleCount, store.wave);
    std::string path(store.wavePath.view());
    switch (result.status) {
        case WaveReadResult::Status::Ok:
            say(console, "波形データ", path, "を読み込みました。");
            return true;
        case WaveReadResult::Status::OpenFailed:
            // Where on this machine the file was sought, ahead of the report
            // itself, so that a wrong drive root or a cut name shows at once.
            say(console, "このマシンでは", hostPathUnder(absoluteDriveRoot(), path),
                "を開こうとしました（ドライブのルート: ", absoluteDriveRoot(), "）。");
            say(console, kStarLine);
            say(console, path, "が読めません。考えられるのは、");
            say(console, "　ファイルが指定のドライブのフォルダにない。");
            say(console, "　ファイルが他で使用中または、TXT形式でない。");
            say(console, "　誘導点数、記録時間(30秒以内）が間違えているなど。");
            break;
        case WaveReadResult::Status::FormatError:
            say(console, kStarLine);
            say(console, path);
            say(console, "の読み込みエラー（ERR)です。");
            say(console, "ファイルの形式はTXTですか？");
            break;
        case WaveReadResult::Status::EndOfFile:
            say(console, kStarLine);
            say(console, path);
            say(console, "の読み込みエラー（EOF)です。、");
            say(console, "誘導点数、記録時間(30秒以内）に間違えはありませんか。");
            break;
    }
    acknowledgeReport(console);
    return false;
}

bool loadGivenRecording(RecordingStore& store, DetectionWork& detection, LineSink& console,
                        const GivenRecording& given) {
    // Only the rows the recording before used are cleared: the rest of the tables is zero still.
    resetForRecording(store, detection);
    const std::string& path = given.path;
    store.givenWavePath = path;
    store.givenPeakFilePath = peakFileFor(path, "");
    store.amplitudeRatio = given.ratio;
    const Refusal refusal = prepareRecording(store, detection, console,
                                             [&] { return readGivenRecording(store, console, given); });
    if (refusal != Refusal::None) {
        // The read step said why itself; the others get their one line.
        if (refusal != Refusal::Unread)
            say(console, refusalLine(refusal, path, store, RefusalWording::Operator));
        return false;
    }
    loadExistingPeakFile(store, console);
    return true;
}

void loadAndAnalyseRecording(RecordingStore& store, DetectionWork& detection, TextWindow& console) {
    writeBanner(console);
    for (;;) {
        askParameters(store, console);
        const Refusal refusal =
            prepareRecording(store, detection, console, [&] { return readRecording(store, console); });
        // A recording with no signal goes on to the chart, which says so.
        if (refusal == Refusal::None || refusal == Refusal::NoSignal) return;
        if (refusal == Refusal::NonFiniteLead) reportNonFiniteLead(store, console);
    }
}

}  // namespace tracemark
