// What the import's report and --list say of a record: the segment's start
// in the record's time (with an EDF+ start within a second), a start date
// that is no date shown as the header gives it, the unit of each column
// written, the sign of an inverted lead, a negative WFDB gain.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/import_command.h"
#include "recording/import/wfdb_reader.h"
#include "tests/import/record_writers.h"
#include "tests/test_support.h"

namespace tracemark {
namespace {

using testing::EdfSignal;
using testing::ScratchDir;

// Each test builds a record in its own ScratchDir, runs the import command through the `import`
// helper, and searches the captured report for one expected line. A `Ran` holds the exit status
// and the output and error text that `runImport` filled in. EDF+ records come from `edfPlus`. WFDB
// records are written directly as a header and a `.dat` file. The last test calls `openWfdbRecord`
// itself so it can compare the exact error text.
struct Ran {
    int status = 0;
    std::string out, err;
};

// Puts `--drives` in front of the caller's arguments so that everything the import writes stays
// inside the scratch directory. `args` is taken by value, so the caller's vector is left
// unchanged.
Ran import(const ScratchDir& dir, std::vector<std::string> args) {
    args.insert(args.begin(), {"--drives", (dir.path() / "drives").string()});
    Ran ran;
    ran.status = runImport(args, ran.out, ran.err);
    return ran;
}

/// An EDF+ file of lead I and a lead in degrees at 500 per second, 4 s, its
/// first data record starting `onset` after the header's start time.
std::string edfPlus(const std::string& onset) {
    EdfSignal lead, angle, notes;
    lead.samplesPerRecord = 500;
    angle.label = "angle";
    angle.unit = "\xb0";
    angle.samplesPerRecord = 500;
    // There are 2000 samples per signal: 4 data records of 500 each. The lead ramps from 0 to 249
    // and the angle stays at 90.
    for (int i = 0; i < 2000; ++i) lead.samples.push_back(i % 250), angle.samples.push_back(90);
    notes.label = "EDF Annotations";
    notes.unit = "";
    // Eight 16-bit samples per record give the 16 bytes of annotation text that `resize(16)` pads
    // to.
    notes.samplesPerRecord = 8;
    for (int r = 0; r < 4; ++r) {
        // Record 0 carries the requested onset and record r carries r seconds. The two 0x14 bytes
        // close each EDF+ time-stamped annotation.
        std::string text = "+" + (r ? std::to_string(r) : onset) + "\x14\x14";
        text.resize(16, '\0');
        // Packs each pair of text bytes into one sample, with the first byte low.
        for (std::size_t k = 0; k < text.size(); k += 2)
            notes.samples.push_back(static_cast<unsigned char>(text[k]) |
                                    static_cast<unsigned char>(text[k + 1]) << 8);
    }
    return testing::edfFile({lead, angle, notes}, 4);
}

TEST(ImportReport, TheSegmentsStartInTheRecordsTime) {
    ScratchDir dir;
    const std::string path = dir.write("p.edf", edfPlus("0.25")).string();
    Ran listed = import(dir, {"--list", path});
    // With the header start of 12:44:02 that `edfFile` writes, the 0.25 s onset gives a listed
    // start of 12:44:02.25.
    EXPECT_NE(listed.out.find("\nstart: 2009-12-10 12:44:02.25\n"), std::string::npos) << listed.out;
    Ran ran = import(dir, {"--start", "1.5", "--seconds", "2", path});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_NE(ran.out.find("\nsegment start: 2009-12-10 12:44:03.75 (the record's start 2009-12-10 "
                           "12:44:02.25 plus 1.5 s)\n"),
              std::string::npos)
        << ran.out;
    // Over midnight and the month's end.
    std::string late = edfPlus("0");
    // Bytes 168 to 183 are the EDF header's start date (dd.mm.yy) and start time (hh.mm.ss). Year
    // 99 is expected to be read as 1999, so 23:59:59 plus 2 s rolls over to 2000-01-01 00:00:01.
    late.replace(168, 16,
                 "31.12.99"
                 "23.59.59");
    Ran turned = import(
        dir, {"--start", "2", "--seconds", "1", "--name", "late", dir.write("late.edf", late).string()});
    ASSERT_EQ(turned.status, 0) << turned.err;
    EXPECT_NE(turned.out.find(
                  "\nsegment start: 2000-01-01 00:00:01 (the record's start 1999-12-31 23:59:59 plus 2 s)\n"),
              std::string::npos)
        << turned.out;
}

TEST(ImportReport, TheSegmentsStartOfAWfdbRecord) {
    ScratchDir dir;
    std::vector<int> samples;
    for (int i = 0; i < 1000; ++i) samples.push_back(i % 100);
    dir.write("w.dat", testing::wfdbBytes(16, samples));
    // The first header gives a time and a date, which is shown in full. The second gives only a
    // time, so the report shows only a time.
    for (const auto& [when, shown] :
         {std::pair{"23:59:59 31/12/2020",
                    "2021-01-01 00:00:00.5 (the record's start 31/12/2020 23:59:59 plus 1.5 s)"},
          std::pair{"10:00:00.25", "10:00:01.75 (the record's start 10:00:00.25 plus 1.5 s)"}}) {
        // The header declares record w with 1 signal at 250 per second and 1000 samples. The
        // signal line declares format 16, gain 200, 16-bit resolution, zero 0, first value 0, the
        // real checksum, block size 0 and the description I.
        dir.write("w.hea", std::string("w 1 250 1000 ") + when + "\nw.dat 16 200 16 0 0 " +
                               std::to_string(testing::wfdbChecksum(samples)) + " 0 I\n");
        Ran ran =
            import(dir, {"--force", "--start", "1.5", "--seconds", "2", (dir.path() / "w.hea").string()});
        ASSERT_EQ(ran.status, 0) << ran.err;
        EXPECT_NE(ran.out.find(std::string("\nsegment start: ") + shown + "\n"), std::string::npos)
            << ran.out;
    }
}

TEST(ImportReport, AStartDateThatIsNoDateIsShownAsTheHeaderGivesIt) {
    ScratchDir dir;
    std::string file = edfPlus("0");
    // February 31 and 25:61 are not real, so the listing repeats both fields exactly as written.
    // The import still exits 0 but prints no segment start.
    file.replace(168, 16,
                 "31.02.09"
                 "25.61.00");
    const std::string path = dir.write("d.edf", file).string();
    Ran listed = import(dir, {"--list", path});
    EXPECT_NE(listed.out.find("\nstart: 31.02.09 25.61.00\n"), std::string::npos) << listed.out;
    Ran ran = import(dir, {"--leads", "I", path});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out.find("segment start"), std::string::npos) << ran.out;
}

TEST(ImportReport, TheUnitOfEachColumnWhenOneIsNoVoltage) {
    ScratchDir dir;
    const std::string path = dir.write("u.edf", edfPlus("0")).string();
    // The angle column keeps its own unit from the record, and the report marks it as such.
    Ran ran = import(dir, {"--leads", "I,angle", "--unit", "uV", path});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_NE(ran.out.find("\ncolumns: I, angle\nunits: uV, \xc2\xb0 (as the record gives it)\n"),
              std::string::npos)
        << ran.out;
    Ran voltages = import(dir, {"--leads", "I", "--name", "v", path});
    // When every column written is a voltage, no units line is printed.
    EXPECT_EQ(voltages.out.find("units:"), std::string::npos) << voltages.out;
}

TEST(ImportReport, AnInvertedLeadShowsItsSignInTheList) {
    ScratchDir dir;
    EdfSignal lead;
    // Setting the physical minimum above the physical maximum inverts the lead. The expected row
    // shows this as a negated figure.
    lead.physicalMin = "32.767";
    lead.physicalMax = "-32.768";
    lead.samples.assign(2000, 5);
    Ran listed = import(dir, {"--list", dir.write("i.edf", testing::edfFile({lead}, 2)).string()});
    EXPECT_NE(listed.out.find("\n   1  I                 mV      1000                -1000           16\n"),
              std::string::npos)
        << listed.out;
}

TEST(ImportReport, ANegativeWfdbGainIsCalledNegative) {
    ScratchDir dir;
    // The gain field of the signal line is -200.
    dir.write("n.hea", "n 1 250 2\nn.dat 16 -200 16 0 0 0 0 I\n");
    dir.write("n.dat", testing::wfdbBytes(16, {1, 2}));
    auto record = openWfdbRecord((dir.path() / "n.hea").string());
    ASSERT_FALSE(record.ok());
    EXPECT_EQ(record.error(), "line 2: the gain '-200' is negative: a WFDB gain is steps per unit, above 0");
}

}  // namespace
}  // namespace tracemark
