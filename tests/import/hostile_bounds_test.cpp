// Records whose numbers and names were chosen to hurt: counts, lengths and time
// stamps near the ends of their types, names that lead out of the header's
// folder, and files far larger than what they are read for. Each is refused
// with one line naming the field or file, or imported reading only what it needs.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "control/import_command.h"
#include "recording/import/named_files.h"
#include "recording/import/record_limits.h"
#include "recording/import/wfdb_reader.h"
#include "tests/import/record_writers.h"
#include "tests/test_support.h"

namespace tracemark {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

// Result of one in-process import: the exit status runImport returns (left at -1 until it is set)
// and the text written to standard output and standard error.
struct Imported {
    int status = -1;
    std::string out, err;
};

// Each test gets its own scratch folder; records are written into it and imports write their
// output under its "drives" subfolder.
struct HostileBounds : ::testing::Test {
    ScratchDir dir;
    std::string at(const std::string& name) const { return (dir.path() / name).string(); }

    // Runs the import command in this process rather than as a program, so a refusal can be
    // compared with its exact message.
    Imported import(std::vector<std::string> args) {
        // --drives keeps every written recording inside the scratch folder, and --force lets one
        // test import several records, or the same one twice, without the second run refusing an
        // existing file.
        args.insert(args.begin(), {"--drives", (dir.path() / "drives").string(), "--force"});
        Imported run;
        run.status = runImport(args, run.out, run.err);
        return run;
    }

    /// A file of size bytes that takes no room, with head at its start.
    void sparseFile(const std::string& name, const std::string& head, int64_t size) {
        // pwrite puts head at offset 0; ftruncate then sets the length without writing the rest,
        // so the bytes after head read as zeros and take no disk space.
        int fd = ::open(at(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
        ASSERT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
    }

    /// A small record of one lead at 1000 per second: NAME.hea and NAME.dat, 12 s.
    void segment(const std::string& name) {
        // 12000 samples of value 100 at 1000 per second make the 12 s the doc comment states.
        dir.write(name + ".dat", testing::wfdbBytes(16, std::vector<int>(12000, 100)));
        // The header names the record, one signal, 1000 per second and no sample count, so the
        // count follows from the .dat file's size.
        dir.write(name + ".hea", name + " 1 1000\n" + name + ".dat 16 100/mV 16 0 0 0 0 I\n");
    }

    void expectRefused(const Imported& run, const std::string& record, const std::string& why) {
        // A refusal must end with status 1 and exactly one line on standard error: the program
        // prefix, the record as given, then the reason.
        EXPECT_EQ(run.status, 1) << record << "\n" << run.out;
        EXPECT_EQ(run.err, "tracemark-import: " + record + ": " + why + "\n");
    }
};

TEST_F(HostileBounds, CountsLengthsAndTimeStampsAreBoundedWhereTheyAreRead) {
    // Segment "a" exists so that the multi-segment headers below name a real segment after the
    // hostile line; the refusal must come from the bound, not from a missing file.
    segment("a");
    // EDF+D data records of 1 s whose start times are stamped out of any range.
    auto discontinuous = [](const std::vector<std::string>& onsets) {
        // Each data record holds 4 samples of one lead and 8 samples of annotations, 16 bytes,
        // which is where one start time is stored.
        testing::EdfSignal lead, notes;
        lead.samplesPerRecord = 4;
        notes.label = "EDF Annotations";
        notes.unit = "";
        notes.samplesPerRecord = 8;
        for (std::string onset : onsets) {
            // Each onset text is padded with zero bytes to the 16 bytes of one annotation record,
            // then packed two bytes per 16-bit sample, low byte first.
            onset.resize(16, '\0');
            for (std::size_t k = 0; k < onset.size(); k += 2)
                notes.samples.push_back(static_cast<unsigned char>(onset[k]) |
                                        static_cast<unsigned char>(onset[k + 1]) << 8);
        }
        std::string file = testing::edfFile({lead, notes}, static_cast<int>(onsets.size()));
        // Offset 192 is the start of the EDF header's reserved field; writing "EDF+D" there marks
        // the file as discontinuous, so each record's start time is read from its annotations.
        file.replace(192, 5, "EDF+D");
        return file;
    };
    // clang-format off
    struct Case { std::string name, content, why; } cases[] = {
        {"near.hea", "near/3 1 1000\n~ 4611686018427387904\n~ 4611686018427387904\na 4000\n",
         "line 2: the segment length 4611686018427387904 lies outside 0 to 1000000000000"},
        {"gap.hea", "gap/2 1 1000\n~ 9223372036854775000\na 4000\n",
         "line 2: the segment length 9223372036854775000 lies outside 0 to 1000000000000"},
        {"sum.hea", "sum/3 1 1000\n~ 600000000000\n~ 600000000000\na 4000\n",
         "the segment lengths sum to more than 1000000000000"},
        {"frames.hea", "frames 1 1000 1000000000001\na.dat 16\n",
         "line 1: the sample count 1000000000001 lies outside 0 to 1000000000000"},
        {"offset.hea", "offset 1 1000\na.dat 16+9223372036854775000\n",
         "line 2: the byte offset 9223372036854775000 lies outside 0 to 4503599627370496"},
        {"many.hea", "many/2396739 1 1000\na 4000\n",
         "line 1: the segment count 2396739 lies outside 0 to 100000"},

        {"far.edf", discontinuous({"+0\x14\x14", "+1e300\x14\x14"}),
         "data record 2 of the discontinuous (EDF+D) file: the start time 1e+300 lies outside -1e+09 to 1e+09 s"},
        {"ends.edf", discontinuous({"-1e308\x14\x14", "+1e308\x14\x14"}),
         "data record 1 of the discontinuous (EDF+D) file: the start time -1e+308 lies outside -1e+09 to 1e+09 s"},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Each case is checked both with a full import and with --list, so the bound must be
        // enforced while the header is read, before any sample is needed.
        dir.write(c.name, c.content);
        expectRefused(import({at(c.name)}), at(c.name), c.why);
        expectRefused(import({"--list", at(c.name)}), at(c.name), c.why);
    }
}

TEST_F(HostileBounds, ASignalFileOfMoreFramesThanAnyRecordIsRefused) {
    // 8 TB of samples (sparse), in a header that gives no frame count: the file's size is the count.
    dir.write("vast.dat", "");
    // 2^43 bytes gives 8796093022208 one-byte samples of a single signal in format 80, past the
    // limit of 1000000000000 frames; a file system that cannot hold so large a sparse file skips
    // the test.
    if (::truncate(at("vast.dat").c_str(), off_t{1} << 43) != 0) GTEST_SKIP() << "no file of 8 TB here";
    // No frame count in the header, so the refused count can only come from the file's size.
    dir.write("vast.hea", "vast 1 1000\nvast.dat 80\n");
    expectRefused(import({"--list", at("vast.hea")}), at("vast.hea"),
                  "the number of frames in vast.dat 8796093022208 lies outside 0 to 1000000000000");
}

TEST_F(HostileBounds, AnEdfFileOfMoreDataRecordsThanTheirStartsMayTakeIsRefused) {
    // 4 000 001 data records of one sample each (8 MB, sparse): their start times would take 32 MB.
    testing::EdfSignal lead;
    lead.samplesPerRecord = 1;
    // The header declares 4000001 data records of one sample; the sparse file is exactly as long
    // as that many 2-byte samples, so only the record-count limit can refuse it.
    const std::string head = testing::edfFile({lead}, 0, "0.001", "Startdate 10-DEC-2009 X X X", "4000001");
    sparseFile("many.edf", head, static_cast<int64_t>(head.size()) + 2 * 4'000'001);
    expectRefused(import({"--list", at("many.edf")}), at("many.edf"),
                  "the number of data records 4000001 lies outside 0 to 4000000");
}

TEST_F(HostileBounds, OneRuleForEveryNameAHeaderGives) {
    // A second scratch folder outside the header's folder, for names and links that lead out of
    // it.
    ScratchDir outside;
    outside.write("out.hea", "out 1 1000\nout.dat 16 100/mV 16 0 0 0 0 I\n");
    outside.write("out.dat", testing::wfdbBytes(16, std::vector<int>(12000, 100)));
    outside.write("lay.hea", "lay 1 1000\n~ 16 100/mV 16 0 0 0 0 I\n");
    segment("a");
    fs::create_directories(dir.path() / "sub");
    fs::copy_file(dir.path() / "a.dat", dir.path() / "sub/in.dat");
    fs::create_symlink(outside.path() / "out.dat", dir.path() / "linkout.dat");
    fs::create_symlink(dir.path() / "a.dat", dir.path() / "linkin.dat");
    // A relative link in a subfolder that resolves, through "..", to a file still inside the
    // header's folder: accepted with or without --follow-links.
    fs::create_symlink("../a.dat", dir.path() / "sub/up.dat");  // a link in, through the folder above
    // A link to a whole folder, so a name through it such as away/out.dat lies outside even though
    // it has no "..".
    fs::create_symlink(outside.path(), dir.path() / "away");    // a subfolder that leads out
    fs::create_symlink(outside.path() / "out.hea", dir.path() / "seglink.hea");
    // The name out.dat, which the linked segment header seglink.hea gives, exists in this folder
    // too as a link leading out.
    fs::create_symlink(outside.path() / "out.dat", dir.path() / "out.dat");  // the segment's signal file
    auto signal = [](const std::string& file) { return "r 1 1000\n" + file + " 16 100/mV 16 0 0 0 0 I\n"; };
    // Suffix for names that resolve outside through a symbolic link: refused by default, accepted
    // with --follow-links.
    const std::string out =
        " is a symbolic link leading out of the header's folder (--follow-links reads it)";
    // Suffix for names that lie outside by their text ("..", absolute paths): refused with and
    // without --follow-links.
    const std::string above = ": only files in it or in its subfolders are read";
    // clang-format off
    struct Case { std::string what, header, withoutFlag, withFlag; } cases[] = {
        {"..", signal("../x.dat"), "signal 1 lies outside the header's folder (../x.dat)" + above, "same"},
        {"absolute", signal("/etc/passwd"), "signal 1 lies outside the header's folder (/etc/passwd)" + above, "same"},
        {"NUL", signal(std::string("a.dat\0x", 7)),
         "signal 1 (a.dat\\x00x) has a byte 0 in its name, which names another file than it shows", "same"},
        {"plain", signal("a.dat"), "", ""},
        {"subfolder", signal("sub/in.dat"), "", ""},
        {"link in", signal("linkin.dat"), "", ""},
        {"link in through ..", signal("sub/up.dat"), "", ""},
        {"link out", signal("linkout.dat"), "signal 1 (linkout.dat)" + out, ""},
        {"subfolder out", signal("away/out.dat"), "signal 1 (away/out.dat)" + out, ""},
        {"segment ..", "s/1 1 1000\n../outside/out 4000\n",
         "segment ../outside/out lies outside the header's folder (../outside/out.hea)" + above, "same"},
        {"segment link out", "s/1 1 1000\nseglink 4000\n", "segment seglink (seglink.hea)" + out, ""},
        {"layout ..", "s/2 1 1000\n../outside/lay 0\na 4000\n",
         "the layout header lies outside the header's folder (../outside/lay.hea)" + above, "same"},
    };
    // clang-format on
    for (const Case& c : cases) {
        dir.write("r.hea", c.header);
        for (bool follow : {false, true}) {
            std::vector<std::string> args = {"--seconds", "2", at("r.hea")};
            if (follow) args.insert(args.begin(), "--follow-links");
            Imported run = import(args);
            // "same" means --follow-links does not change the refusal; an empty reason means the
            // import must succeed.
            std::string why = follow ? (c.withFlag == "same" ? c.withoutFlag : c.withFlag) : c.withoutFlag;
            if (why.empty()) {
                EXPECT_EQ(run.status, 0) << c.what << (follow ? " --follow-links: " : ": ") << run.err;
            } else {
                SCOPED_TRACE(c.what + (follow ? " --follow-links" : ""));
                expectRefused(run, at("r.hea"), why);
            }
        }
    }
}

TEST_F(HostileBounds, HeadersAreCappedAndEverySegmentIsOpenedOnce) {
    // A layout header of 1 GB is refused unread, as a record's or a segment's header is.
    segment("a");
    // A sparse 1 GB layout header with a valid start: it must be refused by its size before being
    // read.
    sparseFile("layout.hea", "layout 1 1000\n~ 16 100/mV 16 0 0 0 0 I\n", int64_t{1} << 30);
    // Segment "layout" with length 0 acts as the layout header, followed by segment "a".
    dir.write("v.hea", "v/2 1 1000\nlayout 0\na 4000\n");
    expectRefused(import({at("v.hea")}), at("v.hea"),
                  "layout.hea cannot be read (larger than any valid file of its kind)");

    // One small segment listed 100 000 times (the most a record may have): opened and read once.
    std::string header = "rep/100000 1 1000\n";
    // 100000 segments of one frame each make 100 s at 1000 per second, enough for the 30 s asked;
    // reading segment "a" only once keeps the run short.
    for (int s = 0; s < 100000; ++s) header += "a 1\n";
    dir.write("rep.hea", header);
    Imported run = import({"--seconds", "30", at("rep.hea")});
    EXPECT_EQ(run.status, 0) << run.err;
    // The answers line ends in the lead count 1 and the 30 s written.
    EXPECT_NE(run.out.find("answers: y, y, rep, 1, 30"), std::string::npos) << run.out;
}

/// A FLAC stream of one constant 16-bit channel, `samples` long, in frames of 65535 samples.
std::string constantFlac(int64_t samples) {
    // The encoder writes into a string through the write callback; no seek, tell or metadata
    // callback is given.
    FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
    FLAC__stream_encoder_set_channels(encoder, 1);
    FLAC__stream_encoder_set_bits_per_sample(encoder, 16);
    FLAC__stream_encoder_set_sample_rate(encoder, 1000);
    // A block size of 65535 lies above the FLAC subset's limit, so the subset must be turned off
    // for the encoder to accept it.
    FLAC__stream_encoder_set_streamable_subset(encoder, false);
    FLAC__stream_encoder_set_blocksize(encoder, 65535);
    // The estimate is written into STREAMINFO as the stream's total sample count.
    FLAC__stream_encoder_set_total_samples_estimate(encoder, static_cast<FLAC__uint64>(samples));
    std::string bytes;
    auto write = [](const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t size, uint32_t, uint32_t,
                    void* data) {
        static_cast<std::string*>(data)->append(reinterpret_cast<const char*>(buffer), size);
        return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    };
    FLAC__stream_encoder_init_stream(encoder, write, nullptr, nullptr, nullptr, &bytes);
    std::vector<FLAC__int32> block(65535, 100);
    // Every block holds 65535 samples of value 100 except the last, which holds what remains: 1000
    // samples make one block of 1000.
    for (int64_t done = 0; done < samples; done += 65535)
        FLAC__stream_encoder_process_interleaved(
            encoder, block.data(), static_cast<unsigned>(std::min<int64_t>(65535, samples - done)));
    FLAC__stream_encoder_finish(encoder);
    FLAC__stream_encoder_delete(encoder);
    return bytes;
}

TEST_F(HostileBounds, LargeSignalsAreReadOnlyAsFarAsTheSegmentNeeds) {
    // A FLAC stream that says it holds 60 000 000 samples in a few hundred bytes is a bomb: refused.
    std::string bomb = constantFlac(1000);
    const uint64_t declared = 60'000'000;
    // STREAMINFO's 36-bit total-samples field starts in the low 4 bits of byte 21 and fills bytes
    // 22 to 25, big-endian; only those bits are replaced.
    bomb[21] = static_cast<char>((bomb[21] & 0xf0) | (declared >> 32 & 0x0f));
    for (int k = 0; k < 4; ++k) bomb[22 + k] = static_cast<char>(declared >> (24 - 8 * k) & 0xff);
    dir.write("bomb.flac", bomb);
    dir.write("bomb.hea", "bomb 1 1000\nbomb.flac 516 100/mV 16 0 0 0 0 I\n");
    expectRefused(import({at("bomb.hea")}), at("bomb.hea"),
                  "bomb.flac says it holds 60000000 samples of each channel, more than " +
                      std::to_string(bomb.size()) + " bytes of FLAC can hold");

    // Long signals of which 10 s are asked: a FLAC stream of 6 M samples, 2 GB files in format 8
    // and with a skewed signal (sparse: zeros). Each is decoded or read only as far as the 10 s need.
    dir.write("long.flac", constantFlac(6'000'000));
    dir.write("long.hea", "long 1 1000\nlong.flac 516 100/mV 16 0 0 0 0 I\n");
    // 2 GB of zeros in format 8 are zero differences, so every value is 0.
    sparseFile("eight.dat", "", int64_t{2} << 30);
    dir.write("eight.hea", "eight 1 1000\neight.dat 8 100/mV 8 0 0 0 0 I\n");
    sparseFile("skew.dat", "", int64_t{2} << 30);
    dir.write("skew.hea",
              "skew 2 1000\nskew.dat 16 100/mV 16 0 0 0 0 I\nskew.dat 16:3 100/mV 16 0 0 0 0 II\n");
    struct Case {
        std::string name, value;
    } cases[] = {{"long", "1.0000"}, {"eight", "0.0000"}, {"skew", "0.0000 0.0000"}};
    for (const Case& c : cases) {
        // 10 s from 100 s need 10000 output lines; a reader that went through the whole file would
        // take far longer on 2 GB.
        Imported run = import({"--seconds", "10", "--start", "100", at(c.name + ".hea")});
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
        std::string written = testing::contentOf(dir.path() / "drives/d/data/map" / (c.name + ".txt"));
        EXPECT_EQ(written.substr(0, written.find('\n')), c.value) << c.name;
        // One line per millisecond: 10 s at 1000 per second.
        EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 10000) << c.name;
    }
}

TEST_F(HostileBounds, ASocketOrATerminalIsRefusedBeforeItIsOpened) {
    const std::string socketPath = at("s.edf");
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zero-initialised address keeps the last byte of sun_path as the terminating zero, as
    // only sizeof - 1 bytes are copied.
    socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    for (const std::string& path : {socketPath, std::string("/dev/tty")}) {
        // /dev/tty may be missing where the tests run; such a path is passed over.
        if (!fs::exists(path)) continue;
        expectRefused(import({"--list", path}), path, "is not a regular file (a FIFO, a device or a socket)");
    }
    ::close(fd);
}

TEST(WfdbPieces, ALaterReadTakesOnlyTheFramesItNeedsAndGivesTheSameValues) {
    // Two signals per file. The first read goes through the whole file (the checksums' read); the
    // reads after it take only the frames of their ranges: from a piece of the file, after the sum
    // of the differences before it (format 8), past the FLAC frames before it, or skew frames on.
    struct Signal {
        int samplesPerFrame, skew;
    };
    struct Case {
        int format;
        std::vector<Signal> signals;
    } cases[] = {
        {16, {{1, 0}, {1, 3}}}, {212, {{2, 0}, {1, 0}}}, {8, {{1, 0}, {2, 0}}},
        {8, {{1, 0}, {1, 2}}},  {516, {{1, 0}, {1, 0}}}, {311, {{1, 0}, {3, 1}}},
    };
    // 200000 frames with ranges from frame 150001 make a later read start well inside the file.
    const int64_t frames = 200'000;
    // Values run from -25 to 24 and depend on the signal, so a sample taken from the wrong signal
    // or position fails the comparison.
    auto valueOf = [](std::size_t signal, int64_t sample) {
        return static_cast<int>((sample * (7 + static_cast<int64_t>(signal))) % 50) - 25;
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        SCOPED_TRACE(c.format);
        // The digital values in file order: frame after frame, each signal's samples of it.
        std::vector<std::vector<int>> stored(c.signals.size());
        std::vector<int> inFileOrder;
        for (int64_t frame = 0; frame < frames; ++frame)
            for (std::size_t s = 0; s < c.signals.size(); ++s)
                for (int k = 0; k < c.signals[s].samplesPerFrame; ++k) {
                    // A signal skewed by s frames holds, at file frame n, its own sample of frame
                    // n - s; the first s frames hold 0.
                    const int64_t f = frame - c.signals[s].skew;
                    const int value = f < 0 ? 0 : valueOf(s, f * c.signals[s].samplesPerFrame + k);
                    stored[s].push_back(value);
                    inFileOrder.push_back(value);
                }
        std::string bytes;
        if (c.format == 516) {
            bytes = testing::flacFile(stored, 16);
        } else if (c.format == 8) {  // each signal's differences
            // Format 8 stores each signal's difference from its previous sample, starting from 0;
            // at walks inFileOrder in the same order the values were pushed.
            std::vector<int> last(c.signals.size(), 0), differences;
            std::size_t at = 0;
            for (int64_t frame = 0; frame < frames; ++frame)
                for (std::size_t s = 0; s < c.signals.size(); ++s)
                    for (int k = 0; k < c.signals[s].samplesPerFrame; ++k, ++at) {
                        differences.push_back(inFileOrder[at] - last[s]);
                        last[s] = inFileOrder[at];
                    }
            bytes = testing::wfdbBytes(8, differences);
        } else {
            bytes = testing::wfdbBytes(c.format, inFileOrder);
        }
        dir.write("p.dat", bytes);
        std::string header = "p " + std::to_string(c.signals.size()) + " 1000\n";
        for (const Signal& signal : c.signals)
            header += "p.dat " + std::to_string(c.format) + "x" + std::to_string(signal.samplesPerFrame) +
                      ":" + std::to_string(signal.skew) + " 100/mV 16 0 0\n";
        dir.write("p.hea", header);
        auto record = openWfdbRecord((dir.path() / "p.hea").string());
        ASSERT_TRUE(record.ok()) << record.error();
        std::vector<SampleRange> ranges;
        for (int s = 0; s < static_cast<int>(c.signals.size()); ++s)
            ranges.push_back({s, 150'001 * c.signals[s].samplesPerFrame, 997});
        // Three reads of the same ranges: the first goes through the whole file, the later ones
        // only through the frames they need, and all must give the same values.
        for (int read = 0; read < 3; ++read) {
            auto values = record.value()->read(ranges);
            ASSERT_TRUE(values.ok()) << values.error();
            for (std::size_t r = 0; r < ranges.size(); ++r) {
                ASSERT_EQ(values.value()[r].size(), 997u);
                for (int64_t i = 0; i < 997; ++i)
                    ASSERT_EQ(values.value()[r][i], valueOf(r, ranges[r].first + i) / 100.0)
                        << "read " << read << ", signal " << r << ", sample " << ranges[r].first + i;
            }
        }
    }
}

TEST(RecordLimits, SumsAndRoundingNeverLeaveTheirType) {
    int64_t total = 0;
    // A sum that ends exactly at the limit is accepted: no error is returned.
    EXPECT_FALSE(addCount("segment length", total, kMaxRecordFrames, kMaxRecordFrames));
    EXPECT_EQ(*addCount("segment length", total, 1, kMaxRecordFrames),
              "the segment lengths sum to more than 1000000000000");
    // A refused addition leaves the running total as it was.
    EXPECT_EQ(total, kMaxRecordFrames) << "unchanged on a refusal";
    EXPECT_EQ(*addCount("gap", total, -1, kMaxRecordFrames), "the gap -1 lies outside 0 to 1000000000000");
    // 1e300 and NaN cannot be rounded into the range, so no value is returned.
    EXPECT_FALSE(roundedWithin(1e300, kMaxRecordFrames));
    EXPECT_FALSE(roundedWithin(std::nan(""), kMaxRecordFrames));
    // -2.5 rounds away from zero to -3.
    EXPECT_EQ(roundedWithin(-2.5, 10), -3);
    EXPECT_EQ(*decimalOutOfRange("onset", INFINITY, 0, 1), "the onset inf is not a finite number");
}

}  // namespace
}  // namespace tracemark
