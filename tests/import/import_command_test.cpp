// The tracemark-import command: options, lead selection, units, numbers, the
// segment, the files it writes and every refusal, on tiny records written
// here; and the shared original records when they are there.

#include "control/import_command.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "control/batch.h"  // beside the import's own types: one file may include both programs' headers
#include "control/run.h"
#include "platform/scripted.h"
#include "tests/import/record_writers.h"
#include "tests/test_support.h"

namespace tracemark {
namespace {

namespace fs = std::filesystem;
using testing::contentOf;
using testing::EdfSignal;
using testing::ScratchDir;

std::vector<std::vector<double>> tableOf(const std::string& text) {
    std::vector<std::vector<double>> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream values(line);
        rows.emplace_back();
        for (double v; values >> v;) rows.back().push_back(v);
    }
    return rows;
}

using Ran = testing::ProgramRun;

// ---------------------------------------------------------------- pieces

TEST(ImportOptions, MistakesOnTheCommandLine) {
    // clang-format off
    struct Case { std::vector<std::string> args; const char* error; } cases[] = {
        {{}, "no record given"},
        {{"a.edf", "b.edf"}, "one record at a time, not 2"},
        {{"--bogus", "a.edf"}, "unknown option '--bogus'"},
        {{"a.edf", "--leads"}, "--leads needs a value"},
        {{"--seconds", "0", "a.edf"}, "--seconds takes a whole number from 1 to 30, not '0'"},
        {{"--seconds", "31", "a.edf"}, "--seconds takes a whole number from 1 to 30, not '31'"},
        {{"--seconds=2.5", "a.edf"}, "--seconds takes a whole number from 1 to 30, not '2.5'"},
        {{"--start", "-1", "a.edf"}, "--start takes seconds from 0 in whole msec (such as 12.5), not '-1'"},
        {{"--start", "0.0005", "a.edf"}, "--start takes seconds from 0 in whole msec (such as 12.5), not '0.0005'"},
        {{"--unit", "V", "a.edf"}, "--unit takes mV or uV, not 'V'"},
        {{"--name", "a.b", "a.edf"}, "--name 'a.b' does not fit the program's file name answer: 1 to 12 letters, digits, _ and -"},
        {{"--name", "thirteenchars", "a.edf"}, "--name 'thirteenchars' does not fit the program's file name answer: 1 to 12 letters, digits, _ and -"},
        {{"--leads", "1,,2", "a.edf"}, "--leads has an empty item in '1,,2'"},
        {{"--leads", "7-3", "a.edf"}, "--leads: the range '7-3' runs backwards"},
        {{"--leads", "0", "a.edf"}, "--leads counts leads from 1, not '0'"},
        {{"--list=yes", "a.edf"}, "--list takes no value"},
    };
    // clang-format on
    for (const Case& c : cases) {
        auto options = parseImportOptions(c.args);
        ASSERT_FALSE(options.ok()) << c.error;
        EXPECT_EQ(options.error(), c.error);
    }
    auto options = parseImportOptions(
        {"--start=12.5", "--seconds", "10", "--unit", "uV", "--name", "mit-100_a", "r.hea"});
    ASSERT_TRUE(options.ok()) << options.error();
    EXPECT_EQ(options->startMs, 12500);
    EXPECT_EQ(options->seconds, 10);
    EXPECT_EQ(options->unit, OutputUnit::MicroVolt);
    EXPECT_EQ(options->record, "r.hea");
}

TEST(ImportLeads, SelectionByNumberRangeAndLabel) {
    auto lead = [](const char* label, const char* unit, bool annotations = false) {
        SourceChannel channel;
        channel.label = label;
        channel.unit = unit;
        channel.annotations = annotations;
        return channel;
    };
    // Lead numbers skip the annotation channel: "V1" is lead 4 but channel 4.
    std::vector<SourceChannel> channels = {lead("I", "mV"),      lead("II", "uV"),
                                           lead("temp", "degC"), lead("EDF Annotations", "", true),
                                           lead("V1", "V"),      lead("v1x", "mV")};
    // clang-format off
    struct Case { std::optional<std::string> list; std::vector<int> channels; std::string error; } cases[] = {
        {std::nullopt, {0, 1, 4, 5}, ""},  // voltage leads only, no annotations
        {"2,1", {1, 0}, ""},
        {"1-3", {0, 1, 2}, ""},            // a lead not in a voltage unit, named
        {"V1,ii,temp", {4, 1, 2}, ""},     // labels, case folded when not exact
        {"4", {4}, ""},
        {"6", {}, "--leads: there is no lead 6 (the record has 5)"},
        {"V2", {}, "--leads: no lead is labelled 'V2' (--list shows the labels)"},
        {"EDF Annotations", {}, "--leads: no lead is labelled 'EDF Annotations' (--list shows the labels)"},
    };
    // clang-format on
    for (const Case& c : cases) {
        auto chosen = selectLeads(channels, c.list);
        if (c.error.empty()) {
            ASSERT_TRUE(chosen.ok()) << chosen.error();
            EXPECT_EQ(chosen.value(), c.channels) << c.list.value_or("default");
        } else {
            EXPECT_EQ(chosen.error(), c.error);
        }
    }
    std::vector<SourceChannel> same = {lead("a", "mV"), lead("A", "mV"), lead("A", "mV")};
    EXPECT_EQ(selectLeads(same, "a").value(), std::vector<int>{0});
    EXPECT_EQ(selectLeads(same, "A").error(), "--leads: 2 leads are labelled 'A': name it by its number");

    std::vector<SourceChannel> many(21, lead("x", "mV"));
    EXPECT_EQ(
        selectLeads(many, std::nullopt).error(),
        "the record has 21 voltage leads, more than the 20 the program holds: choose them with --leads");
    EXPECT_EQ(selectLeads(many, "1-21").error(), "--leads names more than the 20 leads the program holds");
    EXPECT_EQ(selectLeads(many, "1-20").value().size(), 20u);
    EXPECT_EQ(selectLeads({lead("t", "degC")}, std::nullopt).error(),
              "the record has no lead in a voltage unit: name the leads with --leads");
}

TEST(ImportNumbers, UnitsDecimalsAndNames) {
    EXPECT_EQ(milliVoltsPerUnit("mV"), 1.0);
    EXPECT_EQ(milliVoltsPerUnit("uV"), 1e-3);
    EXPECT_EQ(milliVoltsPerUnit("\xc2\xb5V"), 1e-3);  // µV
    EXPECT_EQ(milliVoltsPerUnit("V"), 1e3);
    EXPECT_FALSE(milliVoltsPerUnit("\xc2\xb0"));  // °
    EXPECT_FALSE(milliVoltsPerUnit(""));

    // clang-format off
    struct Case { double step; int decimals; } cases[] = {
        {0.005, 4},          // 200 per mV: four decimals show it exactly
        {0.0005, 4},         // 2000 per mV
        {0.001, 4},
        {0.000025, 6},       // 40000 per mV: exact in six
        {2000.0 / 65535 / 1000, 6},  // 32.7675 per uV, written in mV: a twentieth of the step
        {0.5, 4},
        {0, 4},              // unknown
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(decimalsFor(c.step), c.decimals) << c.step;
    EXPECT_EQ(formatValue(-0.00001, 4), "0.0000");
    EXPECT_EQ(formatValue(-0.2445, 4), "-0.2445");
    EXPECT_EQ(formatValue(1.5, 6), "1.500000");

    EXPECT_TRUE(fitsFileNameAnswer("mit100"));
    EXPECT_TRUE(fitsFileNameAnswer("a_b-C9012345"));
    EXPECT_FALSE(fitsFileNameAnswer(""));
    EXPECT_FALSE(fitsFileNameAnswer("a b"));
    EXPECT_EQ(fittedDefaultName("test_generator_2"), "test_generat");
    EXPECT_EQ(fittedDefaultName("rec 1.v2"), "rec_1_v2");
}

// ---------------------------------------------------------------- the command on tiny records

struct ImportFixture : ::testing::Test {
    ScratchDir dir;
    std::string at(const std::string& name) const { return (dir.path() / name).string(); }
    fs::path output(const std::string& name) const {
        return dir.path() / "drives/d/data/map" / (name + ".txt");
    }

    Ran import(std::vector<std::string> args) {
        args.insert(args.begin(), {"--drives", at("drives")});
        Ran ran;
        ran.status = runImport(args, ran.out, ran.err);
        return ran;
    }

    /// A WFDB record in format 16 at `rate`: lead A is a 7 Hz sine of 1 mV,
    /// lead B its 3 Hz cosine of 500 uV, both quantised at 1/1000 of the unit.
    std::string sineRecord(int rate, int seconds) {
        std::vector<int> frames;
        int64_t count = static_cast<int64_t>(rate) * seconds;
        for (int64_t i = 0; i < count; ++i) {
            double t = static_cast<double>(i) / rate;
            frames.push_back(static_cast<int>(std::lround(1000 * std::sin(2 * M_PI * 7 * t))));
            frames.push_back(static_cast<int>(std::lround(500 * std::cos(2 * M_PI * 3 * t))));
        }
        dir.write("sine.dat", testing::wfdbBytes(16, frames));
        dir.write("sine.hea", "sine 2 " + std::to_string(rate) + " " + std::to_string(count) +
                                  "\nsine.dat 16 1000/mV 16 0 0 0 0 A\nsine.dat 16 1/uV 16 0 500 0 0 B\n");
        return at("sine.hea");
    }
};

TEST_F(ImportFixture, ARecordAt1000PerSecondIsCopiedExactly) {
    // EDF at 1000 per second with a step of 0.001 mV: every value is written as it is.
    EdfSignal a, b;
    a.label = "II";
    b.label = "V1";
    b.unit = "uV";
    b.physicalMin = "-32768";
    b.physicalMax = "32767";
    for (int i = 0; i < 3000; ++i) {
        a.samples.push_back((i * 37) % 4001 - 2000);
        b.samples.push_back(-((i * 11) % 3001));
    }
    dir.write("copy.edf", testing::edfFile({a, b}, 3));
    Ran ran = import({"--start", "0.5", "--seconds", "2", at("copy.edf")});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err, "");
    EXPECT_EQ(ran.out,
              "wrote " + output("copy").string() +
                  ": 2 leads, 2 s from 0.5 s, copied sample for sample (1000 per second), in mV\n"
                  "answers: y, y, copy, 2, 2\n"
                  "columns: II, V1\n"
                  "beats are detected on lead 1: II\n"
                  "segment start: 2009-12-10 12:44:02.5 (the record's start 2009-12-10 12:44:02 plus "
                  "0.5 s)\n");
    std::string expected;
    for (int i = 500; i < 2500; ++i)
        expected += formatValue(a.samples[i] * 0.001, 4) + " " + formatValue(b.samples[i] * 0.001, 4) + "\n";
    EXPECT_EQ(contentOf(output("copy")), expected);
}

TEST_F(ImportFixture, SaysWhichLeadIsLead1AndWarnsWhenItIsNoEcg) {
    // Lead 1 a square-wave calibration signal of 1 mV, lead 2 a sine: the beats
    // would be looked for on the square wave.
    EdfSignal cal, ecg;
    cal.label = "CAL";
    ecg.label = "II";
    for (int i = 0; i < 3000; ++i) {
        cal.samples.push_back((i / 250) % 2 ? 1000 : 0);
        ecg.samples.push_back(static_cast<int>(std::lround(800 * std::sin(2 * M_PI * i / 830.0))));
    }
    dir.write("cal.edf", testing::edfFile({cal, ecg}, 3));
    Ran ran = import({"--seconds", "2", at("cal.edf")});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_NE(ran.out.find("\nbeats are detected on lead 1: CAL\n"), std::string::npos) << ran.out;
    EXPECT_EQ(
        ran.err,
        "tracemark-import: warning: lead 1 (CAL) does not look like an ECG: it stays at its lowest or "
        "highest level most of the time, as a flat line or a square wave does; --leads chooses the leads, "
        "the first one named becomes lead 1\n");

    // Named first with --leads, the sine is lead 1: no warning.
    ran = import({"--force", "--seconds", "2", "--leads", "II,CAL", at("cal.edf")});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_NE(ran.out.find("\nbeats are detected on lead 1: II\n"), std::string::npos) << ran.out;
    EXPECT_EQ(ran.err, "");
}

TEST_F(ImportFixture, ASquareWaveIsNoEcgAlsoWhenItIsResampled) {
    // At 200 samples per second the resampler overshoots every step, so that
    // hardly a written value lies near the written extremes; the lead's own
    // samples sit at its two levels all the time.
    EdfSignal square, ecg;
    square.label = "squarewave";
    ecg.label = "II";
    square.samplesPerRecord = ecg.samplesPerRecord = 200;
    for (int i = 0; i < 600; ++i) {
        square.samples.push_back((i / 20) % 2 ? 1000 : -1000);
        ecg.samples.push_back(static_cast<int>(std::lround(800 * std::sin(2 * M_PI * i / 166.0))));
    }
    dir.write("square.edf", testing::edfFile({square, ecg}, 3));
    Ran ran = import({"--seconds", "2", at("square.edf")});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_NE(ran.out.find("resampled from 200"), std::string::npos) << ran.out;
    EXPECT_NE(ran.err.find("warning: lead 1 (squarewave) does not look like an ECG"), std::string::npos)
        << ran.err;
    ran = import({"--force", "--seconds", "2", "--leads", "II", at("square.edf")});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err, "");
}

TEST_F(ImportFixture, ASineIsResampledWithItsFrequencyAndAmplitude) {
    // The values written at t msec are the sine at t, at the segment's ends as
    // well as in its middle (context on both sides), also when the segment
    // starts between two samples of the record (2.001 s at 360 per second),
    // and when a second before it the record has no sample on a whole msec
    // (at 2.003 s, sample 361 lies at 1002.78 msec: the context starts at 360).
    struct Case {
        int rate;
        const char* start;
        double startSeconds;
    } cases[] = {{250, "1.004", 1.004}, {360, "2.001", 2.001}, {360, "2.003", 2.003}, {128, "0.5", 0.5}};
    for (const Case& c : cases) {
        std::string record = sineRecord(c.rate, 6);
        Ran ran = import({"--force", "--start", c.start, "--seconds", "3", "--unit", "uV", record});
        ASSERT_EQ(ran.status, 0) << ran.err;
        EXPECT_NE(
            ran.out.find("resampled from " + std::to_string(c.rate) + " to 1000 samples per second, in uV"),
            std::string::npos)
            << ran.out;
        auto rows = tableOf(contentOf(output("sine")));
        ASSERT_EQ(rows.size(), 3000u);
        double worst[2] = {0, 0};
        for (std::size_t i = 0; i < rows.size(); ++i) {
            double t = c.startSeconds + i / 1000.0;
            worst[0] = std::max(worst[0], std::fabs(rows[i][0] - 1000 * std::sin(2 * M_PI * 7 * t)));
            worst[1] = std::max(worst[1], std::fabs(rows[i][1] - 500 * std::cos(2 * M_PI * 3 * t)));
        }
        // The source is quantised to 1 uV (0.5 uV at most); the resampler adds little.
        EXPECT_LT(worst[0], 1.0) << c.rate;
        EXPECT_LT(worst[1], 1.0) << c.rate;
    }

    // From the record's very start, with no context before it, the ends stay close.
    std::string record = sineRecord(250, 6);
    ASSERT_EQ(import({"--seconds", "2", "--name", "start", record}).status, 0);
    auto rows = tableOf(contentOf(output("start")));
    for (std::size_t i = 0; i < 50; ++i)
        EXPECT_NEAR(rows[i][0], std::sin(2 * M_PI * 7 * i / 1000.0), 0.01) << i;
}

TEST_F(ImportFixture, LeadsUnitsAndTheDefaultLength) {
    std::string record = sineRecord(1000, 40);
    // B is in uV in the record and written in mV; the default length is 30 s.
    ASSERT_EQ(import({"--leads", "B,1", record}).status, 0);
    auto rows = tableOf(contentOf(output("sine")));
    ASSERT_EQ(rows.size(), 30000u);
    EXPECT_EQ(rows[0], (std::vector<double>{0.5, 0}));
    // The rest of the record when less than 30 s remain.
    Ran ran = import({"--start", "32.5", "--name", "rest", record});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_NE(ran.out.find("answers: y, y, rest, 2, 7\n"), std::string::npos) << ran.out;
    EXPECT_EQ(tableOf(contentOf(output("rest"))).size(), 7000u);
    // A WFDB record named without its ".hea", as WFDB tools name it.
    EXPECT_EQ(import({"--seconds", "1", "--name", "bare", at("sine")}).status, 0);
}

TEST_F(ImportFixture, RefusalsWriteNothing) {
    std::string record = sineRecord(250, 6);
    EdfSignal good;
    good.samplesPerRecord = 4;
    dir.write("bad-date.edf", testing::edfFile({good}, 2, "1", "Startdate 010JAN-2020 X X X"));
    dir.write("garbage.edf", std::string(1000, '\x07'));
    dir.write("short.dat", testing::wfdbBytes(16, {1, 2, 3}));
    dir.write("short.hea", "short 1 250 4\nshort.dat 16\n");
    // clang-format off
    struct Case { std::vector<std::string> args; std::string error; } cases[] = {
        {{"--start", "4", "--seconds", "3", record},
         "the segment from 4 s for 3 s reaches past the record's end: the record lasts 6 s"},
        {{"--start", "5.5", record}, "less than 1 s of the record lies after 5.5 s: the record lasts 6 s"},
        {{"--leads", "3", record}, "--leads: there is no lead 3 (the record has 2)"},
        {{at("nothing.edf")}, "cannot be read (No such file or directory)"},
        {{at("bad-date.edf")}, "the EDF header has a malformed EDF+ start date '010JAN-2020'"},
        {{at("short.hea")}, "short.dat is truncated: it holds 3 of the 4 frames the header promises"},
        {{at("sine.dat")}, "is a WFDB signal file: give the record's header sine.hea"},
    };
    // clang-format on
    for (const Case& c : cases) {
        Ran ran = import(c.args);
        EXPECT_EQ(ran.status, 1) << c.error;
        EXPECT_EQ(ran.err, "tracemark-import: " + c.args.back() + ": " + c.error + "\n");
        EXPECT_EQ(ran.out, "");
    }
    Ran garbage = import({at("garbage.edf")});
    EXPECT_EQ(garbage.status, 1);
    EXPECT_EQ(std::count(garbage.err.begin(), garbage.err.end(), '\n'), 1) << garbage.err;
    EXPECT_FALSE(fs::exists(dir.path() / "drives")) << "no folder, no file";

    // An existing recording is kept unless --force.
    ASSERT_EQ(import({"--seconds", "1", record}).status, 0);
    std::string first = contentOf(output("sine"));
    Ran again = import({"--seconds", "2", record});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "tracemark-import: " + record + ": " + output("sine").string() +
                             " exists already; --force replaces it\n");
    EXPECT_EQ(contentOf(output("sine")), first);
    EXPECT_EQ(import({"--seconds", "2", "--force", record}).status, 0);
    EXPECT_EQ(tableOf(contentOf(output("sine"))).size(), 2000u);
}

TEST_F(ImportFixture, AMissingSampleIsRefusedWithItsLeadAndTime) {
    // Lead B of a 4 s record in format 212 at 1000 per second has the format's
    // invalid marker at 1.5 s; at 250 per second, at the same time (the
    // resampler's context reaches 1 s either side of the segment).
    for (int rate : {1000, 250}) {
        fs::remove(output("gap"));
        std::vector<int> frames, a, b;
        for (int i = 0; i < 4 * rate; ++i) {
            a.push_back(i % 100);
            b.push_back(i == rate * 3 / 2 ? -2048 : 7);
            frames.insert(frames.end(), {a.back(), b.back()});
        }
        dir.write("gap.dat", testing::wfdbBytes(212, frames));
        dir.write("gap.hea", "gap 2 " + std::to_string(rate) + " " + std::to_string(4 * rate) +
                                 "\ngap.dat 212 100 12 0 0 " + std::to_string(testing::wfdbChecksum(a)) +
                                 " 0 A\ngap.dat 212 100 12 0 7 " + std::to_string(testing::wfdbChecksum(b)) +
                                 " 0 B\n");
        std::string record = at("gap.hea");
        Ran ran = import({"--force", record});
        EXPECT_EQ(ran.status, 1) << rate;
        EXPECT_EQ(ran.err,
                  "tracemark-import: " + record +
                      ": lead B has no value at 1.5 s (a sample marked missing or a gap in the record, in "
                      "or next to the segment): --start and --seconds can choose a stretch without one "
                      "(--list shows the gaps)\n")
            << rate;
        EXPECT_FALSE(fs::exists(output("gap"))) << rate;
        // Lead A alone, or a stretch after it, is written.
        EXPECT_EQ(import({"--force", "--leads", "A", record}).status, 0) << rate;
        Ran after = import({"--force", "--start", rate == 1000 ? "1.501" : "2.6", "--seconds", "1", record});
        EXPECT_EQ(after.status, 0) << rate << after.err;
    }
}

TEST_F(ImportFixture, ALongDefaultNameIsShortenedAndSaid) {
    std::string record = sineRecord(1000, 2);
    fs::rename(at("sine.hea"), at("a_long_record_name.hea"));
    Ran ran = import({at("a_long_record_name.hea")});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(
        ran.out.substr(0, ran.out.find('\n')),
        "name: 'a_long_record_name' does not fit the file name answer (1 to 12 letters, digits, _ and -): "
        "it is 'a_long_recor' (--name chooses another)");
    EXPECT_TRUE(fs::exists(output("a_long_recor")));
}

TEST_F(ImportFixture, ListShowsLeadsAndWritesNothing) {
    EdfSignal a, t, notes;
    a.label = "I";
    a.samplesPerRecord = 500;
    t.label = "angle";
    t.unit = "\xb0";
    t.samplesPerRecord = 500;
    notes.label = "EDF Annotations";
    notes.unit = "";
    notes.samplesPerRecord = 10;
    dir.write("l.edf", testing::edfFile({a, t, notes}, 4));
    Ran ran = import({"--list", at("l.edf")});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out,
              at("l.edf") +
                  ": EDF+, 2 leads, 4 s\n"
                  "start: 2009-12-10 12:44:02\n"
                  "lead  label             unit    samples per second  steps per unit  ADC bits\n"
                  "   1  I                 mV      500                 1000            16\n"
                  "   2  angle             \xc2\xb0       500                 1000            16  (not a "
                  "voltage: written only when named in --leads)\n"
                  "   -  EDF Annotations (annotations, never a lead)\n");
    EXPECT_FALSE(fs::exists(dir.path() / "drives"));
}

// ---------------------------------------------------------------- the program itself

Ran runProgram(const fs::path& folder, const std::string& name, std::vector<std::string> args) {
    return testing::runProgramBeside(name, folder, std::move(args));
}

TEST(ImportProgram, ExitStatusAndOneLineOnStandardError) {
    ScratchDir dir;
    Ran help = runProgram(dir.path(), "tracemark-import", {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: tracemark-import", 0), 0u);
    Ran usage = runProgram(dir.path(), "tracemark-import", {"--seconds", "99", "x.edf"});
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.err,
              "tracemark-import: --seconds takes a whole number from 1 to 30, not '99'\n"
              "Try 'tracemark-import --help' for more.\n");
    // libbiosig's own complaints about a garbage file stay off the terminal.
    std::string garbage = dir.write("g.edf", "0       garbage").string();
    Ran bad = runProgram(dir.path(), "tracemark-import", {"--drives", dir.path().string(), garbage});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "tracemark-import: " + garbage + ": the EDF header is cut short (15 of 256 bytes)\n");
}

// ---------------------------------------------------------------- the shared original records

const fs::path kOriginal = TRACEMARK_ORIGINAL_DATA_DIR;
const fs::path kReal = TRACEMARK_REAL_DATA_DIR;

struct SharedRecords : ::testing::Test {
    void SetUp() override {
        if (!fs::exists(kOriginal / "100.hea") || !fs::exists(kReal / "mitdb_100_0000s_30s.txt"))
            GTEST_SKIP() << "the shared records are not there";
    }
    ScratchDir dir;
    fs::path output(const std::string& name) const { return dir.path() / "d/data/map" / (name + ".txt"); }
    Ran import(std::vector<std::string> args) {
        args.insert(args.begin(), {"--drives", dir.path().string()});
        Ran ran;
        ran.status = runImport(args, ran.out, ran.err);
        return ran;
    }
};

TEST_F(SharedRecords, PtbRecordIsTheReferenceByteForByte) {
    Ran ran = import({(kOriginal / "s0010_re.hea").string()});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_NE(ran.out.find("answers: y, y, s0010_re, 15, 30\n"), std::string::npos);
    EXPECT_EQ(contentOf(output("s0010_re")), contentOf(kReal / "ptb_s0010_re_000s_30s.txt"));
    ASSERT_EQ(import({"--start", "28", "--seconds", "10", "--leads", "1-12", "--name", "ptb28",
                      (kOriginal / "s0010_re.hea").string()})
                  .status,
              0);
    EXPECT_EQ(contentOf(output("ptb28")), contentOf(kReal / "ptb_s0010_re_028s_10s.txt"));
}

TEST_F(SharedRecords, MitRecord100AgreesWithTheReferenceResampling) {
    // The reference was resampled with another filter (a Kaiser-window FIR);
    // the two agree to within 0.005 mV everywhere (measured: 0.0043 mV).
    for (auto [start, seconds, reference] : {std::tuple{"0", "30", "mitdb_100_0000s_30s.txt"},
                                             std::tuple{"1170", "10", "mitdb_100_1170s_10s.txt"}}) {
        ASSERT_EQ(import({"--force", "--start", start, "--seconds", seconds, "--name", "mit100",
                          (kOriginal / "100.hea").string()})
                      .status,
                  0);
        auto ours = tableOf(contentOf(output("mit100")));
        auto theirs = tableOf(contentOf(kReal / reference));
        ASSERT_EQ(ours.size(), theirs.size());
        double worst = 0;
        for (std::size_t i = 0; i < ours.size(); ++i)
            for (std::size_t k = 0; k < 2; ++k) worst = std::max(worst, std::fabs(ours[i][k] - theirs[i][k]));
        EXPECT_LT(worst, 0.005) << reference;
    }
}

TEST_F(SharedRecords, EdfAndWfdbFormsOfTheTestGeneratorAgree) {
    // The two calibrations differ by half a step (2000/65535/2 uV = 0.0153 uV,
    // a constant offset); the written values differ by that and the last written digit.
    ASSERT_EQ(
        import({"--start", "100", "--name", "edf", (kOriginal / "test_generator_2.edf").string()}).status, 0);
    ASSERT_EQ(
        import({"--start", "100", "--name", "wfdb", (kOriginal / "test_generator_2.hea").string()}).status,
        0);
    auto edf = tableOf(contentOf(output("edf")));
    auto wfdb = tableOf(contentOf(output("wfdb")));
    ASSERT_EQ(edf.size(), 30000u);
    ASSERT_EQ(edf.size(), wfdb.size());
    ASSERT_EQ(edf[0].size(), 9u);  // the voltage leads: not the two in °, not the annotations
    double halfStepMilliVolt = 2.0 / 65535 / 2, lastDigit = 1e-6;
    for (std::size_t i = 0; i < edf.size(); ++i)
        for (std::size_t k = 0; k < edf[i].size(); ++k)
            ASSERT_LE(std::fabs(edf[i][k] - wfdb[i][k]), halfStepMilliVolt + lastDigit) << i << " " << k;
}

TEST_F(SharedRecords, TheProgramOpensRecord100WithThePrintedAnswers) {
    Ran ran = import({"--name", "mit100", (kOriginal / "100.hea").string()});
    ASSERT_EQ(ran.status, 0) << ran.err;
    // "answers: y, y, mit100, 2, 30" is what the operator types, one answer a line.
    std::size_t from = ran.out.find("answers: ");
    ASSERT_NE(from, std::string::npos);
    std::string answers = ran.out.substr(from + 9, ran.out.find('\n', from) - from - 9);
    ScriptedConsole console;
    for (std::size_t at = 0;;) {
        std::size_t comma = answers.find(", ", at);
        console.script.addLines({answers.substr(at, comma - at)});
        if (comma == std::string::npos) break;
        at = comma + 2;
    }
    ScriptedChart chart;
    chart.script.addLines({"x"});
    testing::DriveRoot root(dir.path());
    auto store = testing::newStore();
    EXPECT_EQ(runProgram(*store, console, chart), 0);
    const std::vector<std::string>& lines = console.script.transcript;
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        " 波形データd:\\data\\map\\mit100.txt        を読み込みました。"),
              lines.end());
    EXPECT_EQ(store->leadCount, 2);
    EXPECT_EQ(store->sampleCount, 30000);
}

TEST_F(SharedRecords, BatchCommandReadsWhatWasWritten) {
    for (auto [record, name, leads] :
         {std::tuple{"100.hea", "mit100", "2"}, std::tuple{"s0010_re.hea", "ptb", "15"},
          std::tuple{"test_generator_2.edf", "tgen", "9"}}) {
        ASSERT_EQ(import({"--name", name, (kOriginal / record).string()}).status, 0) << record;
        Ran batch = runProgram(
            dir.path(), "tracemark-batch",
            {"--leads", leads, "--seconds", "30", "--out-dir", dir.path().string(), output(name).string()});
        EXPECT_EQ(batch.status, 0) << record << ": " << batch.err;
        EXPECT_TRUE(fs::exists(dir.path() / (std::string(name) + "pr.csv"))) << record;
    }
}

TEST_F(SharedRecords, TheNonEcgWarningIsForTheSquareWaveOnly) {
    if (!fs::exists(kOriginal / "test_generator_2.edf")) GTEST_SKIP() << "test_generator_2 is not there";
    struct Case {
        const char* record;
        bool warned;
    } cases[] = {
        {"test_generator_2.edf", true},  // lead 1 is its 200/s square wave
        {"test_generator_2.hea", true},  // the same as WFDB
        {"100.hea", false},              // MIT-BIH record 100, 360/s
        {"s0010_re.hea", false},         // the PTB record, 1000/s
    };
    int n = 0;
    for (const Case& c : cases) {
        Ran ran =
            import({"--seconds", "10", "--name", "r" + std::to_string(++n), (kOriginal / c.record).string()});
        ASSERT_EQ(ran.status, 0) << c.record << ": " << ran.err;
        EXPECT_EQ(ran.err.find("does not look like an ECG") != std::string::npos, c.warned)
            << c.record << ran.err;
    }
}

}  // namespace
}  // namespace tracemark
