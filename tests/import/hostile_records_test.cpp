// tracemark-import, run as a program, on records no one would make on
// purpose (tests/fixtures/hostile/, and large or special files made here):
// each ends at once with one printable line, or writes what the program reads.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace tracemark {
namespace {

namespace fs = std::filesystem;
using testing::contentOf;
using testing::ProgramRun;
using testing::ScratchDir;

const fs::path kHostile = fs::path(TRACEMARK_SOURCE_DIR) / "tests/fixtures/hostile";

struct HostileRecords : ::testing::Test {
    ScratchDir dir;
    std::string at(const std::string& name) const { return (dir.path() / name).string(); }
    std::string fixture(const std::string& name) const { return (kHostile / name).string(); }
    fs::path output(const std::string& name) const { return dir.path() / "d/data/map" / (name + ".txt"); }

    ProgramRun import(std::vector<std::string> args) {
        args.insert(args.begin(), {"--drives", dir.path().string()});
        return testing::runProgramBeside("tracemark-import", dir.path(), std::move(args));
    }

    /// A file of size bytes that takes no room: head at its start, and tail at tailAt.
    void sparseFile(const std::string& name, const std::string& head, int64_t size,
                    const std::string& tail = "", int64_t tailAt = 0) {
        int fd = ::open(at(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
        ASSERT_EQ(::ftruncate(fd, size), 0);
        if (!tail.empty()) {
            ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(tailAt)),
                      static_cast<ssize_t>(tail.size()));
        }
        ::close(fd);
    }
};

/// Whether text is lines of printable characters only.
bool printableLines(const std::string& text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\n') || byte == 0x7f;
    });
}

TEST_F(HostileRecords, EachIsRefusedWithOneLineNamingTheFault) {
    // clang-format off
    struct Case { std::string record, error; } cases[] = {
        {"frames.hea", "line 2: the samples per frame in '16x2147483647' lie outside 1 to 1000000"},
        {"sum.hea", "the samples per frame of sum.dat sum to more than 1000000"},
        {"tinygain.hea", "lead II has values beyond ±1000000000 mV (check its gain and unit)"},
        {"fast.hea", "lead I\\x1b[2J\\rX has 1000000000 samples per second, outside 1 to 1000000 per second"},
        {"slow.hea", "lead signal 1 has 1e-300 samples per second, outside 1 to 1000000 per second"},
        // GDF through libbiosig: a data record lasting 0/0 s, and 2^62 data records.
        {"nanrate.gdf", "lead ECG              has 0 samples per second, outside 1 to 1000000 per second"},
        {"huge.gdf", "channel 1 has a sample count out of range (the number of data records is not a count)"},
    };
    // clang-format on
    for (const Case& c : cases) {
        ProgramRun ran = import({fixture(c.record)});
        EXPECT_EQ(ran.status, 1) << c.record;
        EXPECT_EQ(ran.err, "tracemark-import: " + fixture(c.record) + ": " + c.error + "\n");
        EXPECT_EQ(ran.out, "");
    }
    EXPECT_FALSE(fs::exists(dir.path() / "d")) << "nothing written";
}

TEST_F(HostileRecords, SpecialFilesAreRefusedWithoutWaiting) {
    // A FIFO nobody writes to: opening it to read would wait for good.
    ASSERT_EQ(::mkfifo(at("x.edf").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo(at("f.hea").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo(at("w.dat").c_str(), 0644), 0);
    dir.write("w.hea", "w 1 1000\nw.dat 16\n");
    struct Case {
        std::string record, error;
    } cases[] = {
        {at("x.edf"), "is not a regular file (a FIFO, a device or a socket)"},
        {at("f.hea"), "cannot be read (not a regular file)"},
        {at("w.hea"), "w.dat is not a regular file"},
        {"/dev/zero", "is not a regular file (a FIFO, a device or a socket)"},
    };
    for (const Case& c : cases) {
        ProgramRun ran = import({c.record});
        EXPECT_EQ(ran.status, 1) << c.record;
        EXPECT_EQ(ran.err, "tracemark-import: " + c.record + ": " + c.error + "\n");
    }
}

TEST_F(HostileRecords, RecordTextIsShownEscapedOnOneLineEach) {
    // Labels and units with ESC [2J, CR, BEL, NUL, a C1 control, and a label of 300 bytes.
    ProgramRun ran = import({"--list", fixture("control.hea")});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_TRUE(printableLines(ran.out)) << ran.out;
    std::istringstream lines(ran.out);
    std::vector<std::string> listed;
    for (std::string line; std::getline(lines, line);) listed.push_back(line);
    ASSERT_EQ(listed.size(), 5u) << ran.out;
    EXPECT_EQ(listed[2], "   1  I\\x1b[2J\\rX       mV      1000                200             16");
    EXPECT_EQ(
        listed[3],
        "   2  \\u009b2J\\x00Z     m\\x07V  1000                200             16  (not a voltage: written "
        "only when named in --leads)");
    EXPECT_EQ(listed[4],
              "   3  " + std::string(300, 'V') + " mV      1000                200             16");

    ProgramRun written = import({"--leads", "1-3", fixture("control.hea")});
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_TRUE(printableLines(written.out)) << written.out;
    EXPECT_NE(written.out.find("columns: I\\x1b[2J\\rX, \\u009b2J\\x00Z, VVV"), std::string::npos)
        << written.out;
}

TEST_F(HostileRecords, AConstantLeadStaysConstantAtEveryRate) {
    // 40 s of 1.234 mV at 1, 10 and 50 samples per second.
    for (const char* rate : {"1", "10", "50"}) {
        std::string name = std::string("constant") + rate;
        ProgramRun ran = import({"--seconds", "30", "--start", "5", fixture(name + ".hea")});
        ASSERT_EQ(ran.status, 0) << ran.err;
        std::string expected;
        for (int i = 0; i < 30000; ++i) expected += "1.2340\n";
        EXPECT_TRUE(contentOf(output(name)) == expected) << rate << " per second";
    }
}

TEST_F(HostileRecords, LargeFilesAreBoundedAndReadOnlyAsFarAsNeeded) {
    // A header of 3 GB is refused unread.
    sparseFile("big.hea", "big 1 1000\nbig.dat 16\n", int64_t{3} << 30);
    ProgramRun header = import({at("big.hea")});
    EXPECT_EQ(header.status, 1);
    EXPECT_EQ(header.err, "tracemark-import: " + at("big.hea") +
                              ": cannot be read (larger than any valid file of its kind)\n");

    // A signal file of 3 GB (1.5 G samples at 1000 per second, sparse): 2 s near its end.
    const int64_t size = int64_t{3} << 30;
    const int64_t lastSecond = size / 2 / 1000 - 2;
    std::string tail;
    for (int i = 0; i < 2000; ++i) tail += std::string{static_cast<char>(i % 200), 0};
    sparseFile("huge.dat", "", size, tail, lastSecond * 1000 * 2);
    dir.write("huge.hea", "huge 1 1000\nhuge.dat 16 100/mV\n");
    ProgramRun ran = import({"--start", std::to_string(lastSecond), "--seconds", "2", at("huge.hea")});
    ASSERT_EQ(ran.status, 0) << ran.err;
    std::string expected;
    for (int i = 0; i < 2000; ++i)
        expected += (i % 200 ? std::to_string((i % 200) / 100.0).substr(0, 6) : "0.0000") + "\n";
    EXPECT_TRUE(contentOf(output("huge")) == expected);
}

TEST_F(HostileRecords, AHeaderOfManySignalsIsCheckedAtOnce) {
    // 200 000 signal lines of one file that holds no sample.
    std::string header = "many 200000 1000\n";
    for (int k = 0; k < 200000; ++k) header += "many.dat 16\n";
    dir.write("many.hea", header);
    dir.write("many.dat", "");
    ProgramRun ran = import({at("many.hea")});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err, "tracemark-import: " + at("many.hea") + ": the record holds no samples\n");
}

}  // namespace
}  // namespace tracemark
