// tracemark-export: the files it writes and the files and command lines it
// refuses, run in this process; the program itself where what is tested is the
// program (its wiring, its glyph module beside it, another user running it).

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "control/export_command.h"
#include "platform/png_file.h"
#include "results/marks_csv.h"
#include "review/overview.h"
#include "test_support.h"

namespace tracemark {
namespace {

namespace fs = std::filesystem;
using testing::contentOf;
using testing::exportRun;
using testing::ProgramRun;
using testing::ScratchDir;

// A peakR file of 3 rows laid out for 3 leads, as the program saves it. Lead 3
// has no mark for the second beat; lead 2's 2090 is 80 msec off its median.
const char* const kThreeLeads =
    "  3\n"
    "   1000.,   1010.,   1030.,\n"
    "   2000.,   2090.,      0.,\n"
    "   3000.,   3010.,   3030.,\n";

TEST(Export, WritesTheCsvAndThePngOfTheLeadsTheLayoutHolds) {
    ScratchDir dir;
    const fs::path peakFile = dir.write("abcpr.csv", kThreeLeads);
    const std::string csv = (dir.path() / "abc.csv").string(), png = (dir.path() / "abc.png").string();
    ProgramRun ran = exportRun({"--csv", csv, "--png", png, "--width", "500", peakFile.string()});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, "");

    EXPECT_EQ(contentOf(csv),
              "beat,lead,time_ms,beat_ms,delay_ms,doubtful,reason\n"
              "1,1,1000,1000,0,0,\n"
              "1,2,1010,1000,10,0,\n"
              "1,3,1030,1000,30,0,\n"
              "2,1,2000,2000,0,0,\n"
              "2,2,2090,2000,90,1,delay\n"
              "2,3,,2000,,1,no_mark\n"
              "3,1,3000,3000,0,0,\n"
              "3,2,3010,3000,10,0,\n"
              "3,3,3030,3000,30,0,\n");

    // The picture is the overview's drawing at 500 x 300; the grid holds no text,
    // so its pixels are those of the same drawing made here.
    std::optional<PixelCanvas> picture = decodePng(contentOf(png));
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->width(), 500);
    ASSERT_EQ(picture->height(), 300);
    PixelCanvas expected(500, 300);
    PeakTable peakR{};
    const float marks[3][3] = {{1000, 1010, 1030}, {2000, 2090, 0}, {3000, 3010, 3030}};
    for (int r = 1; r <= 3; ++r)
        for (int j = 1; j <= 3; ++j) peakR(r, j) = marks[r - 1][j - 1];
    drawOverview(expected, NoGlyphs(), overviewGrid(reviewMarks(peakR, 3, 3)), "");
    const OverviewLayout at = layoutOverview(500, 300, 3, 3);
    int differing = 0;
    for (int y = at.gridTop; y < at.gridTop + at.gridHeight; ++y)
        for (int x = at.gridLeft; x < at.gridLeft + at.gridWidth; ++x)
            differing += picture->pixel(x, y) != expected.pixel(x, y);
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(picture->pixel(at.columnEdge(1), at.rowEdge(1)), kDoubtfulOutline);
}

// The font comes from a module opened only for the picture: with it the title is drawn; a copy
// of the program without the module beside it still writes the picture, with no text, and says why.
TEST(Export, DrawsTheTextThroughTheGlyphModuleAndWithoutItDrawsNone) {
    ScratchDir dir;
    const fs::path peakFile = dir.write("abcpr.csv", kThreeLeads);
    const fs::path withFont = dir.path() / "font.png", withoutFont = dir.path() / "nofont.png";
    ProgramRun ran = exportRun({"--png", withFont.string(), "--width", "500", peakFile.string()});
    ASSERT_EQ(ran.status, 0) << ran.err;

    const fs::path beside = fs::read_symlink("/proc/self/exe").parent_path();
    const fs::path alone = dir.path() / "tracemark-export";
    fs::copy_file(beside / "tracemark-export", alone);
    const fs::path err = dir.path() / "alone.stderr";
    const std::string command = alone.string() + " --png " + withoutFont.string() + " --width 500 " +
                                peakFile.string() + " 2>" + err.string();
    ASSERT_EQ(std::system(command.c_str()), 0) << contentOf(err);
    EXPECT_NE(contentOf(err).find("tracemark-glyphs.so"), std::string::npos) << contentOf(err);

    std::optional<PixelCanvas> drawn = decodePng(contentOf(withFont)),
                               bare = decodePng(contentOf(withoutFont));
    ASSERT_TRUE(drawn && bare);
    PixelCanvas expected(500, 300);
    PeakTable peakR{};
    const float marks[3][3] = {{1000, 1010, 1030}, {2000, 2090, 0}, {3000, 3010, 3030}};
    for (int r = 1; r <= 3; ++r)
        for (int j = 1; j <= 3; ++j) peakR(r, j) = marks[r - 1][j - 1];
    const OverviewGrid grid = overviewGrid(reviewMarks(peakR, 3, 3));
    drawOverview(expected, NoGlyphs(), grid, overviewTitle("abcpr.csv", grid));
    int bareDiffering = 0, drawnDiffering = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 500; ++x) {
            bareDiffering += bare->pixel(x, y) != expected.pixel(x, y);
            drawnDiffering += drawn->pixel(x, y) != expected.pixel(x, y);
        }
    EXPECT_EQ(bareDiffering, 0);
    EXPECT_GT(drawnDiffering, 100);  // the title, the lead numbers and the legend
}

// The program, whose C++ runtime is linked in where the system can, opens the glyph module (linked
// against the shared runtime) for the picture alone: a CSV run loads none of the font's libraries,
// and the picture it draws through the module is the command's own, byte for byte. The loader's
// own account (LD_DEBUG) says which libraries each run loaded.
TEST(Export, TheProgramLoadsTheFontLibrariesForThePictureAlone) {
    ScratchDir dir;
    const std::string peakFile = dir.write("abcpr.csv", kThreeLeads).string();
    const std::string here = (dir.path() / "here.png").string(), there = (dir.path() / "there.png").string();
    ASSERT_EQ(exportRun({"--png", here, "--width", "500", peakFile}).status, 0);

    ASSERT_EQ(setenv("LD_DEBUG", "files", 1), 0);
    const ProgramRun csv = testing::runProgramBeside("tracemark-export", dir.path(),
                                                     {"--csv", (dir.path() / "m.csv").string(), peakFile});
    const ProgramRun png = testing::runProgramBeside("tracemark-export", dir.path(),
                                                     {"--png", there, "--width", "500", peakFile});
    unsetenv("LD_DEBUG");

    ASSERT_EQ(csv.status, 0) << csv.err;
    ASSERT_EQ(png.status, 0) << png.err;
    for (const char* library : {"tracemark-glyphs.so", "libSDL2", "libfontconfig"}) {
        EXPECT_EQ(csv.err.find(library), std::string::npos) << library << " loaded for a CSV";
        EXPECT_NE(png.err.find(library), std::string::npos) << library << " not loaded for the picture";
    }
    EXPECT_EQ(contentOf(there), contentOf(here));
}

TEST(Export, RefusesAFileTheProgramWouldNotLoadAndWritesNothing) {
    // clang-format off
    struct Case { const char* content; const char* reason; } cases[] = {
        {"  2\n   1000.,   1010.,\n   2000.,   20x0.,\n", "3行目: 2番目の値が数値ではありません。"},
        {"  3\n   1000.,   1010.,\n", "3行目: 行がありません(行数は3)。"},
        {"201\n", "1行目: 行数201が0から200の範囲にありません。"},
        {"", "1行目: 行がありません(空のファイルです)。"},
    };
    // clang-format on
    std::vector<Case> all(std::begin(cases), std::end(cases));
    std::string wide = "  1\n";
    for (int lead = 1; lead <= 21; ++lead) wide += "   1000.,";
    wide += "\n";
    all.push_back(
        {wide.c_str(), "1行の値が20誘導を超えています(21誘導)。"});  // more leads than a table holds
    for (const Case& c : all) {
        ScratchDir dir;
        const std::string peakFile = dir.write("badpr.csv", c.content).string();
        const fs::path csv = dir.path() / "out.csv";
        std::ofstream(csv) << "older";
        ProgramRun ran =
            exportRun({"--csv", csv.string(), "--png", (dir.path() / "out.png").string(), peakFile});
        EXPECT_EQ(ran.status, 1) << c.reason;
        EXPECT_EQ(ran.err, "tracemark-export: peakRデータ" + peakFile + "を読込めません。" + c.reason + "\n");
        EXPECT_EQ(contentOf(csv), "older");
        EXPECT_FALSE(fs::exists(dir.path() / "out.png"));
    }
    ScratchDir dir;
    ProgramRun ran =
        exportRun({"--csv", (dir.path() / "x.csv").string(), (dir.path() / "nonepr.csv").string()});
    EXPECT_EQ(ran.status, 1);
    EXPECT_NE(ran.err.find("を読込めません。"), std::string::npos) << ran.err;
}

TEST(Export, AFileThatCannotBeWrittenFailsWithoutHarmingTheOther) {
    ScratchDir dir;
    const std::string peakFile = dir.write("abcpr.csv", kThreeLeads).string();
    const std::string missingFolder = (dir.path() / "no/such/folder/a.png").string();
    ProgramRun ran = exportRun({"--csv", (dir.path() / "a.csv").string(), "--png", missingFolder, peakFile});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err,
              "tracemark-export: " + missingFolder + ": cannot be written (No such file or directory)\n");
    EXPECT_TRUE(fs::exists(dir.path() / "a.csv"));
}

TEST(Export, RefusesToWriteOverThePeakFileItReads) {
    ScratchDir dir;
    const std::string peakFile = dir.write("samplepr.csv", kThreeLeads).string();
    fs::create_symlink(peakFile, dir.path() / "link.png");
    fs::create_hard_link(peakFile, dir.path() / "hard.csv");
    const std::string dotted = (dir.path() / "." / "samplepr.csv").string();
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--csv", peakFile, peakFile}, "--csv names the peakR file " + peakFile},
        {{"--png", (dir.path() / "link.png").string(), peakFile}, "--png names the peakR file " + peakFile},
        {{"--csv", (dir.path() / "hard.csv").string(), peakFile}, "--csv names the peakR file " + peakFile},
        {{"--csv", (dir.path() / "a.csv").string(), "--png", dotted, peakFile},
         "--png names the peakR file " + peakFile},
    };
    for (const Case& c : cases) {
        ProgramRun ran = exportRun(c.args);
        EXPECT_EQ(ran.status, 2) << c.message;
        EXPECT_EQ(ran.err, "tracemark-export: " + c.message + "\nTry 'tracemark-export --help' for more.\n");
        EXPECT_EQ(contentOf(peakFile), kThreeLeads);
    }
    EXPECT_FALSE(fs::exists(dir.path() / "a.csv"));
}

TEST(Export, BlanksAfterTheLastCommaAreNoLead) {
    // 20 leads, every line ending in a blank after its last comma.
    ScratchDir dir;
    const fs::path fixture = fs::path(TRACEMARK_SOURCE_DIR) / "tests/fixtures/hostile/twentyleadspr.csv";
    const std::string csv = (dir.path() / "twenty.csv").string();
    ProgramRun ran = exportRun({"--csv", csv, fixture.string()});
    ASSERT_EQ(ran.status, 0) << ran.err;
    const std::string written = contentOf(csv);
    EXPECT_NE(written.find(",20,3200,"), std::string::npos) << written;
    EXPECT_EQ(written.find(",21,"), std::string::npos) << written;
}

/// Runs the export as user and group nobody (65534), in a child; the status.
int exportAsNobody(const std::vector<std::string>& args, std::string& err, const fs::path& folder) {
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / "tracemark-export";
    const fs::path errFile = folder / "nobody.stderr";
    pid_t child = fork();
    if (child == 0) {
        int fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        dup2(fd, 2);
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
        std::vector<std::string> all = {program.string()};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& arg : all) argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(98);
    }
    int status = 0;
    waitpid(child, &status, 0);
    err = contentOf(errFile);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Export, AReplacedFileKeepsItsOwnerAndGroupWherePermittedElseSaysSo) {
    if (geteuid() != 0) GTEST_SKIP() << "files of other owners need the superuser to make";
    ScratchDir dir;
    const std::string peakFile = dir.write("abcpr.csv", kThreeLeads).string();
    const fs::path kept = dir.write("kept.csv", "older");
    ASSERT_EQ(chown(kept.c_str(), 12345, 12346), 0);
    ASSERT_EQ(chmod(kept.c_str(), 0664), 0);
    ProgramRun ran = exportRun({"--csv", kept.string(), peakFile});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err, "");
    struct stat info {};
    ASSERT_EQ(stat(kept.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 12345u);
    EXPECT_EQ(info.st_gid, 12346u);
    EXPECT_EQ(info.st_mode & 07777, 0664u);

    // A member of the file's group may write it, but not give the new file its owner.
    const fs::path shared = dir.path() / "shared";
    fs::create_directories(shared);
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(peakFile.c_str(), 0644), 0);
    const fs::path theirs = dir.write("shared/theirs.csv", "older");
    ASSERT_EQ(chown(theirs.c_str(), 12345, 65534), 0);
    ASSERT_EQ(chmod(theirs.c_str(), 0664), 0);
    std::string err;
    int status = exportAsNobody({"--csv", theirs.string(), peakFile}, err, shared);
    if (status == 98 || status == 99) GTEST_SKIP() << "the program cannot run as nobody here";
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(err, "tracemark-export: " + theirs.string() +
                       ": written, but it now belongs to you: its owner and group could not be kept\n");
    ASSERT_EQ(stat(theirs.c_str(), &info), 0);
    EXPECT_EQ(info.st_gid, 65534u) << "the group is kept";
    EXPECT_NE(contentOf(theirs), "older");
}

TEST(Export, CommandLineMistakesExitWithTwo) {
    ScratchDir dir;
    const std::string peakFile = dir.write("abcpr.csv", kThreeLeads).string();
    // clang-format off
    struct Case { std::vector<std::string> args; const char* message; } cases[] = {
        {{peakFile}, "nothing to write: give --csv FILE, --png FILE or --pages FILE"},
        {{"--csv", "a.csv"}, "no peakR file given"},
        {{"--csv", "a.csv", peakFile, peakFile}, "one peakR file at a time"},
        {{"--png", "a.png", "--width", "399", peakFile}, "--width takes a whole number from 400 to 6000, not '399'"},
        {{"--png", "a.png", "--width=wide", peakFile}, "--width takes a whole number from 400 to 6000, not 'wide'"},
        {{"--svg", "a.svg", peakFile}, "unknown option '--svg'"},
        {{"--csv", "same", "--png", "same", peakFile}, "--csv and --png name the same file"},
        {{"--pages", "same", "--png", "same", "--seconds", "3", peakFile}, "--pages names the same file as --csv or --png"},
        {{"--pages", "same", "--csv", "same", "--seconds", "3", peakFile}, "--pages names the same file as --csv or --png"},
        {{peakFile, "--csv"}, "--csv needs a value"},
    };
    // clang-format on
    for (const Case& c : cases) {
        ProgramRun ran = exportRun(c.args);
        EXPECT_EQ(ran.status, 2) << c.message;
        EXPECT_EQ(ran.err, std::string("tracemark-export: ") + c.message +
                               "\nTry 'tracemark-export --help' for more.\n");
    }
    // The program itself: its help on standard output, its mistakes on standard error.
    ProgramRun help = testing::runProgramBeside("tracemark-export", dir.path(), {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: tracemark-export [--csv FILE] [--png FILE] [--width PX] PEAKFILE\n", 0),
              0u);
    EXPECT_EQ(help.err, "");
    ProgramRun mistake = testing::runProgramBeside("tracemark-export", dir.path(), {"--svg", "a.svg"});
    EXPECT_EQ(mistake.status, 2);
    EXPECT_EQ(mistake.out, "");
    EXPECT_EQ(mistake.err,
              "tracemark-export: unknown option '--svg'\nTry 'tracemark-export --help' for more.\n");
}

// The recording's length without --seconds: its lines that hold something,
// rounded up to whole seconds; blank lines at its end are no msec.
TEST(Export, TheRecordingLastsTheWholeSecondsOfItsFilledLines) {
    auto lines = [](int count, const std::string& tail) {
        std::string text;
        for (int line = 1; line <= count; ++line) text += std::to_string(line % 7) + "\n";
        return text + tail;
    };
    // clang-format off
    struct Case { std::string content; int32_t seconds; int32_t sampleCount; const char* refusal; } cases[] = {
        {lines(2000, ""), 0, 2000, nullptr},
        {lines(2000, "\n \r\n\t\n"), 0, 2000, nullptr},
        {lines(2999, ""), 0, 2000, nullptr},  // the part second after the last whole one is not read
        {lines(999, ""), 0, 1000, "line 999 is the last: the recording is shorter than 1 s"},
        {lines(2001, ""), 2, 2000, nullptr},
        {lines(999, "x\n"), 0, 1000, "line 1000 is not a number"},
    };
    // clang-format on
    ScratchDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.write("r.txt", c.content).string();
        const ExportRecording read = readExportRecording(path, c.seconds);
        EXPECT_EQ(read.sampleCount, c.sampleCount) << c.content.size() << " bytes";
        EXPECT_EQ(read.refusal,
                  c.refusal ? std::optional<std::string>(path + ": " + c.refusal) : std::nullopt);
    }
}

// ---------------------------------------------------------------- the review of the bundled recordings

/// The bundled recordings marked by the batch, then reviewed by the export with the recording.
struct Reviewed {
    std::string marks, pages;
};

/// The rows of a marks CSV whose doubtful column is 1.
int doubtfulRows(const std::string& csv) {
    std::istringstream in(csv);
    int count = 0;
    for (std::string line; std::getline(in, line);) {
        std::size_t at = 0;
        for (int comma = 0; comma < 5 && at != std::string::npos; ++comma) at = line.find(',', at + 1);
        count += at != std::string::npos && line.compare(at, 3, ",1,") == 0;
    }
    return count;
}

Reviewed reviewBundled(const ScratchDir& dir, const fs::path& recording) {
    ProgramRun batch = testing::runProgramBeside(
        "tracemark-batch", dir.path(),
        {"--leads", "12", "--seconds", "10", "--out-dir", dir.path().string(), recording.string()});
    EXPECT_EQ(batch.status, 0) << batch.err;
    const fs::path peakFile = dir.path() / (recording.stem().string() + "pr.csv");
    const std::string csv = (dir.path() / "m.csv").string(), pages = (dir.path() / "p.csv").string();
    ProgramRun ran =
        exportRun({"--csv", csv, "--pages", pages, "--recording", recording.string(), peakFile.string()});
    EXPECT_EQ(ran.status, 0) << ran.err;
    return {contentOf(csv), contentOf(pages)};
}

TEST(Export, ThePagesAndReasonsOfTheBundledRecordings) {
    ScratchDir dir;
    const Reviewed sample = reviewBundled(dir, TRACEMARK_SAMPLE);
    EXPECT_EQ(sample.pages, "page,lead,start_ms,end_ms,reasons\n");  // a regular recording: nothing
    EXPECT_EQ(doubtfulRows(sample.marks), 0);

    // The irregular one: the early beat, lead 7 reached late, lead 10 missing a
    // beat (its calculated mark lands off the beat), and a beat after the last mark
    // (a stop on every page that shows some of the stretch after it).
    const Reviewed irregular = reviewBundled(dir, TRACEMARK_IRREGULAR_SAMPLE);
    EXPECT_EQ(irregular.pages,
              "page,lead,start_ms,end_ms,reasons\n"
              "9,1,4001,5000,short\n"
              "18,1,8501,9500,edge_end\n"
              "19,1,9001,10000,edge_end\n"
              "20,1,9501,10500,edge_end\n"
              "5,7,2001,3000,delay\n"
              "14,10,6501,7500,delay\n");
    EXPECT_NE(irregular.marks.find("\n7,1,4902,4902,0,1,short\n"), std::string::npos);
    EXPECT_NE(irregular.marks.find("\n4,7,2949,2893,56,1,delay\n"), std::string::npos);
}

TEST(Export, PagesNeedTheLengthOfTheRecording) {
    ScratchDir dir;
    const fs::path peakFile = dir.write("abcpr.csv", kThreeLeads);
    const std::string pages = (dir.path() / "p.csv").string();
    ProgramRun refused = exportRun({"--pages", pages, peakFile.string()});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("--pages needs --seconds S or --recording REC.txt"), std::string::npos);
    // Without the recording the table alone is reviewed: lead 2's 2090 and lead 3's missing mark.
    ProgramRun ran = exportRun({"--pages", pages, "--seconds", "4", peakFile.string()});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(contentOf(pages),
              "page,lead,start_ms,end_ms,reasons\n"
              "4,2,1501,2500,delay\n"
              "3,3,1001,2000,no_mark\n");
    ProgramRun shortRecording =
        exportRun({"--pages", pages, "--recording", dir.write("r.txt", "1\n2\n").string(), "--seconds", "2",
                   peakFile.string()});
    EXPECT_EQ(shortRecording.status, 1);
    EXPECT_NE(shortRecording.err.find("shorter than 2 s"), std::string::npos) << shortRecording.err;
}

}  // namespace
}  // namespace tracemark
