#include "control/startup.h"

#include "control/pipeline.h"
#include "platform/host_path.h"
#include "platform/lines.h"
#include "recording/answers.h"
#include "recording/preprocess.h"
#include "recording/wave_reader.h"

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
void acknowledgeReport(RecordingStore& store, TextWindow& console) {
    say(console, kStarLine);
    say(console, "何か入力してください。");
    readText(console, store.answer);
}

}  // namespace

void composePaths(RecordingStore& store, const TypedNames& names) {
    std::string path(names.driveLetter.view());
    path += ":\\data\\map\\";
    path += names.dataName.view();
    FixedText<30> padded(path);
    std::string_view full = padded.view();
    std::string_view stem = full.substr(0, full.find(' '));
    store.wavePath.assign(std::string(stem) + ".txt");
    store.peakFilePath.assign(std::string(stem) + "pr.csv");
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
    readText(console, store.answer);
    if (answered(store.answer, 'n')) {
        askName(console, "ドライブ(c,dなど一文字）:", names.driveLetter);
    }
    say(console, "2)振幅比0.1-1.0 (=検出電位微分値：最大電位微分値でいいですか？<y/n>");
    readText(console, store.answer);
    if (answered(store.answer, 'n')) askReal(console, "振幅比(0.0-1.0) :", store.amplitudeRatio);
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
    acknowledgeReport(store, console);
    return false;
}

bool acceptPreparedLeads(RecordingStore& store, TextWindow& console) {
    const int lead = firstNonFiniteLead(store);
    if (lead == 0) return true;
    say(console, kStarLine);
    say(console, std::string(store.wavePath.view()), "の誘導", std::to_string(lead),
        "は値が大きすぎて平均または傾きが求められません。");
    acknowledgeReport(store, console);
    return false;
}

void loadRecording(RecordingStore& store, TextWindow& console) {
    writeBanner(console);
    do askParameters(store, console);
    while (!readRecording(store, console));
}

void loadAndAnalyseRecording(RecordingStore& store, DetectionWork& detection, TextWindow& console) {
    writeBanner(console);
    for (;;) {
        askParameters(store, console);
        if (!readRecording(store, console)) continue;
        analyseRecording(store, detection, console);
        if (acceptPreparedLeads(store, console)) return;
    }
}

}  // namespace tracemark
