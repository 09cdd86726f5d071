#pragma once
// The plainest way to read a recording, a yardstick for the batch command: the whole file with
// one fread, then every number in it with std::from_chars into a 32-bit float, nothing else.

#include <charconv>
#include <cstdio>
#include <vector>

namespace tracemark::bare {

struct BareRead {
    bool ok = false;
    long count = 0;  // numbers read
    double sum = 0;  // their sum, so that no reading can be left out
};

inline BareRead readEveryNumber(const char* path) {
    BareRead result;
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return result;
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    std::vector<char> text(size > 0 ? static_cast<std::size_t>(size) : 0);
    text.resize(std::fread(text.data(), 1, text.size(), file));
    std::fclose(file);
    const char* at = text.data();
    const char* const end = at + text.size();
    while (at < end) {
        if (*at == ' ' || *at == '\t' || *at == '\r' || *at == '\n' || *at == ',') {
            ++at;
            continue;
        }
        float value = 0;
        auto [next, ec] = std::from_chars(at, end, value);
        if (ec != std::errc()) return result;
        result.sum += value;
        ++result.count;
        at = next;
    }
    result.ok = true;
    return result;
}

}  // namespace tracemark::bare
