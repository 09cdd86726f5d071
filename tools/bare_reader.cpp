// bare_reader: the plainest way to read a recording, as a yardstick for the batch command when
// whole processes are timed side by side. Reads the whole file with fread and parses every
// number in it with std::from_chars into 32-bit floats, nothing else; prints how many numbers it
// read and their sum.
//
//   bare_reader FILE

#include "tools/bare_reader.h"

#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '-') {
        std::fputs(
            "Usage: bare_reader FILE\nReads every number of FILE with fread and std::from_chars, nothing "
            "else.\n",
            argc == 2 && std::string_view(argv[1]) == "--help" ? stdout : stderr);
        return argc == 2 && std::string_view(argv[1]) == "--help" ? 0 : 2;
    }
    const tracemark::bare::BareRead read = tracemark::bare::readEveryNumber(argv[1]);
    if (!read.ok) {
        std::fprintf(stderr, "bare_reader: %s: cannot be read, or holds something not a number\n", argv[1]);
        return 1;
    }
    std::printf("%ld numbers, sum %.6f\n", read.count, read.sum);
    return 0;
}
