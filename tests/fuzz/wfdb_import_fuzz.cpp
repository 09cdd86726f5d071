// Fuzz target: the WFDB reader with the whole import behind it. The first two
// bytes give the length of the header text r.hea; the rest is the signal file
// r.dat, in a folder of the fuzzer's own. The listing and the import end with
// 0 or with one printable line on standard error (1), never a usage error; an
// import that ends with 0 wrote a recording of finite numbers the program
// reads, as many per line as the leads it names, one line per msec.

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "answers/list_values.h"
#include "control/import_command.h"
#include "tests/fuzz/fuzz_check.h"

using namespace tracemark;

namespace {

const std::string& folder() {
    static const std::string made = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "tracemark-fuzz-XXXXXX").string();
        return std::string(mkdtemp(pattern.data()));
    }();
    return made;
}

void writeFile(const std::string& path, std::string_view content) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(content.data(), std::streamsize(content.size()));
}

/// One printable line: what every refusal is, after the warnings (each a printable line of its own,
/// "tracemark-import: warning: ...") of what was read before it.
bool oneLine(const std::string& text) {
    if (text.empty() || text.back() != '\n') return false;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        const std::string_view line(text.data() + start, end - start);
        for (char c : line)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) == 0x7f) return false;
        const bool warning = line.rfind("tracemark-import: warning: ", 0) == 0;
        if (end + 1 == text.size()) return !warning;  // the last line: the refusal itself
        if (!warning) return false;
        start = end + 1;
    }
}

/// Every line of the written recording holds `leads` finite numbers; there are `lines` lines.
void checkRecording(const std::string& path, int leads, int lines) {
    std::ifstream file(path, std::ios::binary);
    std::string line;
    int count = 0;
    while (std::getline(file, line)) {
        ++count;
        ListScanner scanner(line);
        int values = 0;
        for (ListItem item = scanner.next(); item.kind != ListItem::Kind::EndOfLine; item = scanner.next()) {
            float value = 0;
            check(item.kind == ListItem::Kind::Value && parseReal(item.text, value) && std::isfinite(value),
                  "every value written is a finite number the program reads");
            ++values;
        }
        check(values == leads, "one value per lead on every line");
    }
    check(count == lines, "one line per msec");
}

int number(const std::string& text, const std::string& after) {
    std::size_t at = text.find(after);
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + after.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    std::size_t headerLength = std::min<std::size_t>(data[0] | data[1] << 8, size - 2);
    std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::string header = folder() + "/r.hea";
    writeFile(header, bytes.substr(0, headerLength));
    writeFile(folder() + "/r.dat", bytes.substr(headerLength));

    std::string out, err;
    int listed = runImport({"--list", header}, out, err);
    check(listed == 0 || (listed == 1 && oneLine(err)), "the listing: 0, or 1 with one printable line");

    out.clear();
    err.clear();
    int status = runImport({"--drives", folder(), "--force", "--name", "out", header}, out, err);
    check(status == 0 || (status == 1 && oneLine(err)), "the import: 0, or 1 with one printable line");
    if (status != 0) return 0;
    // "answers: y, y, out, LEADS, SECONDS"
    int leads = number(out, "answers: y, y, out, ");
    int seconds = number(out, "answers: y, y, out, " + std::to_string(leads) + ", ");
    check(leads >= 1 && leads <= 20 && seconds >= 1 && seconds <= 30,
          "the answers name the leads and seconds");
    checkRecording(folder() + "/d/data/map/out.txt", leads, seconds * 1000);
    return 0;
}
