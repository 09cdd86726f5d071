// Fuzz target: tracemark-export's standard annotation files (--wfdb, --edf,
// --events) of a peakR file and the sidecar beside it, both from the input,
// each file read back from its format's description (a reader written here,
// not the program's): the WFDB annotation stream decodes whole to one
// annotation per mark (lead 1 an N, every other lead a note, its channel the
// lead's), the second one at the source's rate ascends; the header names no
// more signals than it lists; the EDF+ file's header sizes match its data and
// its annotation lists give the same marks; the events table has a row per mark.
//
// Input: byte 0 chooses the source rate (0: the sidecar's), bytes 1-2 the
// length of the peakR file that follows; the rest is the sidecar NAME.json.

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "control/export_command.h"
#include "recording/recording_sidecar.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_folder.h"
#include "tests/tsv_rows.h"

using namespace tracemark;
namespace fs = std::filesystem;

namespace {

struct Annotation {
    int64_t time = 0;
    int type = 0, chan = 0;
    std::string aux;
};

/// The MIT annotation format: 16-bit words, a 6-bit code over a 10-bit number;
/// codes 1-49 are annotations (the number their interval), SKIP (59) a 32-bit
/// interval high half first, NUM/SUB (60/61) fields, CHN (62) the channel of
/// the latest annotation and those after, AUX (63) its text of N bytes (padded
/// to a word); the word 0 ends the file, which must end there.
std::vector<Annotation> decodeMit(const std::string& bytes) {
    std::vector<Annotation> read;
    int64_t time = 0;
    int chan = 0;
    std::size_t at = 0;
    auto word = [&]() {
        check(at + 2 <= bytes.size(), "the annotation file ends inside a word");
        const unsigned w = static_cast<unsigned char>(bytes[at]) |
                           static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8;
        at += 2;
        return w;
    };
    for (;;) {
        const unsigned w = word();
        const int code = static_cast<int>(w >> 10), number = static_cast<int>(w & 0x3ff);
        if (code == 0 && number == 0) break;
        if (code == 59) {
            check(number == 0, "a SKIP word holds no number");
            const unsigned high = word(), low = word();
            const int32_t interval = static_cast<int32_t>(high << 16 | low);
            check(interval >= 0, "no interval goes back in time");
            time += interval;
            const unsigned next = word();
            const int nextCode = static_cast<int>(next >> 10);
            check(nextCode >= 1 && nextCode <= 49 && (next & 0x3ff) == 0,
                  "a SKIP is followed by its annotation at interval 0");
            read.push_back({time, nextCode, chan, ""});
        } else if (code >= 1 && code <= 49) {
            time += number;
            read.push_back({time, code, chan, ""});
        } else if (code == 62) {
            check(!read.empty(), "a channel after an annotation");
            read.back().chan = chan = number;
        } else if (code == 63) {
            check(!read.empty(), "a text after an annotation");
            check(at + static_cast<std::size_t>(number + number % 2) <= bytes.size(),
                  "an annotation's text lies in the file");
            read.back().aux = bytes.substr(at, static_cast<std::size_t>(number));
            at += static_cast<std::size_t>(number + number % 2);
        } else {
            check(false, "no code the writer does not write");
        }
    }
    check(at == bytes.size(), "nothing after the end word");
    return read;
}

std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// A field of the EDF header as a number (blanks around it).
long long edfNumber(const std::string& file, std::size_t at, std::size_t width) {
    const std::string text = file.substr(at, width);
    long long value = -1;
    std::size_t used = 0;
    try {
        value = std::stoll(text, &used);
    } catch (...) {
        check(false, "an EDF header field is a number");
    }
    check(text.find_first_not_of(' ', used) == std::string::npos, "an EDF number field holds nothing else");
    return value;
}

struct EdfMark {
    int64_t sample;
    std::string text;
};

/// The EDF+ file: its header's sizes against its bytes, each record's first
/// annotation list its own start, the marks of the lists after it.
std::vector<EdfMark> readEdf(const std::string& file) {
    check(file.size() >= 512, "an EDF file holds its header");
    for (char c : file.substr(0, 512)) check(c >= 0x20 && c <= 0x7e, "the EDF header is printable ASCII");
    check(edfNumber(file, 184, 8) == 512, "the header's size is two blocks of 256");
    check(file.substr(192, 5) == "EDF+C", "a continuous EDF+ file");
    const long long records = edfNumber(file, 236, 8);
    check(edfNumber(file, 244, 8) == 1 && edfNumber(file, 252, 4) == 1, "records of 1 s, one signal");
    check(file.substr(256, 16) == "EDF Annotations ", "its signal is the annotations");
    const long long samples = edfNumber(file, 256 + 216, 8);
    check(records >= 1 && samples >= 1, "records and samples");
    check(static_cast<long long>(file.size()) == 512 + records * samples * 2,
          "the data is the records the header counts");
    std::vector<EdfMark> marks;
    for (long long r = 0; r < records; ++r) {
        const std::string record = file.substr(static_cast<std::size_t>(512 + r * samples * 2),
                                               static_cast<std::size_t>(samples * 2));
        const std::string keeping = "+" + std::to_string(r) + "\x14\x14";
        check(record.compare(0, keeping.size(), keeping) == 0 && record[keeping.size()] == '\0',
              "each record opens with its own start");
        std::size_t at = keeping.size() + 1;
        while (at < record.size() && record[at] != '\0') {
            const std::size_t end = record.find('\0', at);
            check(end != std::string::npos, "an annotation list ends in its record");
            const std::string list = record.substr(at, end - at);
            at = end + 1;
            const std::size_t onsetEnd = list.find('\x14');
            check(onsetEnd != std::string::npos && list.back() == '\x14', "a list is an onset and texts");
            const std::string onset = list.substr(0, onsetEnd);
            check(onset.size() >= 6 && onset[0] == '+' && onset[onset.size() - 4] == '.',
                  "an onset is +seconds.msec");
            const int64_t seconds = std::stoll(onset.substr(1, onset.size() - 5));
            const int64_t msec = std::stoll(onset.substr(onset.size() - 3));
            check(seconds == r, "a mark lies in its own record's second");
            const std::string text = list.substr(onsetEnd + 1, list.size() - onsetEnd - 2);
            check(text.find_first_of(std::string("\x14\x15\0", 3)) == std::string::npos,
                  "one text a mark, with none of EDF+'s own bytes");
            marks.push_back({seconds * 1000 + msec, text});
        }
        for (; at < record.size(); ++at) check(record[at] == '\0', "a record is padded with zeros");
    }
    return marks;
}

const fs::path& folder() {
    static const fs::path made = fuzzing::makeFuzzFolder("tracemark-fuzz-export-");
    return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const int rateChoice = data[0];
    const std::size_t peakBytes = std::min<std::size_t>(size - 3, data[1] | data[2] << 8);
    const std::string peak(reinterpret_cast<const char*>(data + 3), peakBytes);
    const std::string sidecar(reinterpret_cast<const char*>(data + 3 + peakBytes), size - 3 - peakBytes);
    const fs::path dir = folder();
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove(entry.path());
    std::ofstream(dir / "mpr.csv", std::ios::binary) << peak;
    if (!sidecar.empty()) std::ofstream(dir / "m.json", std::ios::binary) << sidecar;

    std::vector<std::string> args = {"--wfdb",   (dir / "rec").string(),  "--edf", (dir / "m.edf").string(),
                                     "--events", (dir / "m.tsv").string()};
    if (rateChoice % 4 == 1) args.insert(args.end(), {"--source-rate", std::to_string(rateChoice * 997)});
    args.push_back((dir / "mpr.csv").string());
    std::string out, err;
    const int status = runExport(args, out, err);
    check(status == 0 || status == 1, "the export's exit status is 0 or 1");
    if (status != 0) {
        check(!err.empty(), "a failed export says why");
        return 0;
    }
    for (const char* name : {"rec.hea", "rec.lat", "m.edf", "m.tsv", "m.json"})
        check(fs::exists(dir / name), "each file asked for is written");

    const std::vector<Annotation> lat = decodeMit(contentOf(dir / "rec.lat"));
    const std::vector<EdfMark> edf = readEdf(contentOf(dir / "m.edf"));
    const auto rows = testing::tsvRows(contentOf(dir / "m.tsv"));
    check(!rows.empty() && rows[0].size() == 9, "the events table has its header");
    check(lat.size() == edf.size() && lat.size() + 1 == rows.size(), "every file holds every mark");
    for (std::size_t k = 0; k < lat.size(); ++k) {
        const Annotation& a = lat[k];
        check(k == 0 || a.time >= lat[k - 1].time, "annotations in time order");
        check(a.type == (a.chan == 0 ? 1 : 22), "lead 1 is a beat, the others notes");
        check(a.time == edf[k].sample, "the EDF+ file gives each mark's time");
        const auto& row = rows[k + 1];
        check(row.size() == 9, "each row has every column");
        check(row[2] == std::to_string(a.time), "the table gives each mark's sample");
        check(edf[k].text == "LAT@@" + row[4], "each mark's lead named alike");
    }
    // The annotations at the source's rate, when written: a whole stream, ascending, each a mark
    // at (start + sample) x rate / 1000 on its lead's channel, within the 32-bit times of the format.
    std::string why;
    const std::optional<RecordingSidecar> described = parseSidecar(sidecar, why);
    const double startMs = described ? static_cast<double>(described->startMs) : 0.0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("rec.lat") || name == "rec.lat") continue;
        const std::vector<Annotation> source = decodeMit(contentOf(entry.path()));
        check(!source.empty() && source[0].time == 0 && source[0].aux.starts_with("## time resolution: "),
              "the rate's note opens the file");
        const double rate = std::stod(source[0].aux.substr(20));
        check(name == "rec.lat" + source[0].aux.substr(20), "the file is named by its rate");
        std::set<std::pair<int, int64_t>> expected;
        for (const Annotation& a : lat)
            expected.insert({a.chan, static_cast<int64_t>(std::round((startMs + static_cast<double>(a.time)) *
                                                                     rate / 1000.0))});
        for (std::size_t k = 1; k < source.size(); ++k) {
            check(source[k].time >= source[k - 1].time, "in order");
            check(source[k].time <= 2147483647, "within the times of the format");
            check(expected.count({source[k].chan, source[k].time}) == 1,
                  "each at a mark's own time and lead");
        }
        check(source.size() <= lat.size() + 1, "no more marks at the source's rate");
    }
    const std::string header = contentOf(dir / "rec.hea");
    check(header.starts_with("rec 0 1000 "), "a record of no signals at 1000 per second");
    check(header.find('\n') == header.size() - 1, "the header is its record line");
    return 0;
}
