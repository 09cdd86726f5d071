/*
 * Tests the peakR table file: how a table is written as text, how text is read back into marks or
 * refused with the line at fault, how many leads a file's layout holds, and how a loaded table
 * replaces the stored one. The save and load commands are then driven through a scripted chart
 * answer against a scratch drive root, checking the chart transcript, the file on disk and that
 * the stored table survives every failure. Failures come from the file system itself: a missing
 * folder, a folder at the file's path, other owners, a file size limit and a full disk.
 */
#include "results/peak_file.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>

#include "control/peak_file_commands.h"
#include "platform/file_io.h"
#include "platform/scripted.h"
#include "recording/store.h"
#include "test_support.h"

namespace tracemark {
namespace {

namespace fs = std::filesystem;

// Builds a store of leadCount leads whose peakRowCount is the number of rows given; rows and leads
// are 1-based in peakR, so rows[0][0] lands in peakR(1, 1), and a row shorter than the others
// writes only its own columns.
std::unique_ptr<RecordingStore> storeWithRows(int leadCount, const std::vector<std::vector<float>>& rows) {
    auto store = std::make_unique<RecordingStore>();
    store->leadCount = leadCount;
    store->peakRowCount = static_cast<int32_t>(rows.size());
    for (int r = 1; r <= store->peakRowCount; ++r)
        for (int j = 1; j <= static_cast<int>(rows[r - 1].size()); ++j)
            store->peakR(r, j) = rows[r - 1][j - 1];
    return store;
}

// Copies the first leads values of row r, in lead order, so a test can compare a whole row with
// one vector.
std::vector<float> row(const RecordingStore& store, int r, int leads) {
    std::vector<float> values;
    for (int j = 1; j <= leads; ++j) values.push_back(store.peakR(r, j));
    return values;
}

// ---------------------------------------------------------------- layout

TEST(FormatPeakFile, ThreeRowsOverTwoLeads) {
    auto store = storeWithRows(2, {{1234, 0}, {0, 2100}, {987, 5}});
    EXPECT_EQ(formatPeakFile(*store),
              "  3\n"                 // the count, right-aligned in 3 columns
              "   1234.,      0.,\n"  // per lead 8 columns with the point, then a comma
              "      0.,   2100.,\n"
              "    987.,      5.,\n");
}

// With no rows, the lead count does not matter: twelve leads still give only the count line.
TEST(FormatPeakFile, AnEmptyTableIsTheCountLineAlone) {
    auto store = storeWithRows(12, {});
    EXPECT_EQ(formatPeakFile(*store), "  0\n");
}

// A field is eight columns before its comma, point included: 9999999. fills all eight, while
// 12345678. would need nine and -1000000. nine as well, so both come out as asterisks.
TEST(FormatPeakFile, RoundsHalvesAwayFromZero) {
    // clang-format off
    struct Case {
        float mark;
        const char* field;
    } cases[] = {
        {1234.6f, "   1235.,"},
        {1234.5f, "   1235.,"},
        {1234.4f, "   1234.,"},
        {2.5f, "      3.,"},        // not to the even neighbour
        {0.4f, "      0.,"},
        {-0.4f, "      0.,"},       // no minus sign on a zero
        {-2.5f, "     -3.,"},
        {9999999.0f, "9999999.,"},  // the widest that fits
        {-999999.0f, "-999999.,"},
        {12345678.0f, "********,"}, // too wide: a load refuses it rather than misread it
        {-1000000.0f, "********,"},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Each case is one row of one lead, so the whole file is the count line "  1" and the
        // single field.
        auto store = storeWithRows(1, {{c.mark}});
        EXPECT_EQ(formatPeakFile(*store), std::string("  1\n") + c.field + "\n") << c.mark;
    }
}

// ---------------------------------------------------------------- reading

TEST(ParsePeakFile, ReadsByColumns) {
    // clang-format off
    struct Case {
        const char* what;
        const char* content;
        int leadCount;
        std::vector<float> marks;
    } cases[] = {
        {"a saved file", "  2\n   1234.,      0.,\n      0.,   2100.,\n", 2, {1234, 0, 0, 2100}},
        {"more leads in the file: only the first are read", "  1\n     10.,     20.,     30.,\n", 2, {10, 20}},
        {"fewer leads in the file: the rest read 0", "  1\n     10.,\n", 3, {10, 0, 0}},
        {"a line cut inside a field", "  1\n     10.,    2", 2, {10, 2}},
        {"a blank field reads 0, a number without a point is whole", "  1\n        ,    42  ,\n", 2, {0, 42}},
        {"blanks inside a field are ignored", "  1\n  1 2 3.,\n", 1, {123}},
        {"column 9 is skipped whatever it holds", "  1\n      7.x      8.?\n", 2, {7, 8}},
        {"fractions and exponents", "  1\n  12.5  ,   1e3  ,\n", 2, {12.5f, 1000}},
        {"the rest of line 1 and lines after the rows are ignored", "  1 rows\n      5.,\n  junk\n", 1, {5}},
        {"Windows line ends", "  1\r\n      5.,      6.,\r\n", 3, {5, 6, 0}},
        {"a count of 0", "  0\n", 4, {}},
        {"a blank count reads 0", "   \n", 4, {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PeakFileRead read = parsePeakFile(c.content, c.leadCount);
        ASSERT_TRUE(read.ok()) << read.faultLine << ": " << read.fault;
        // Marks come back row by row, each row holding leadCount values, so "a saved file" gives 2
        // rows times 2 leads, four values in the order row 1 lead 1, row 1 lead 2, row 2 lead 1,
        // row 2 lead 2.
        EXPECT_EQ(read.rowCount * c.leadCount, static_cast<int>(c.marks.size()));
        EXPECT_EQ(read.marks, c.marks);
    }
}

TEST(ParsePeakFile, NamesTheLineAtFault) {
    // clang-format off
    struct Case {
        const char* what;
        std::string content;
        int faultLine;
        const char* fault;
    } cases[] = {
        {"an empty file", "", 1, "行がありません(空のファイルです)"},
        {"a count that is not a number", "abc\n", 1, "行数が数値ではありません"},
        {"a count with a point", " 1.\n      5.,\n", 1, "行数が数値ではありません"},
        {"a count above 200", "201\n", 1, "行数201が0から200の範囲にありません"},
        {"a count below 0", " -1\n", 1, "行数-1が0から200の範囲にありません"},
        {"fewer row lines than the count", "  3\n      1.,\n      2.,\n", 4, "行がありません(行数は3)"},
        {"a field that is not a number", "  2\n      1.,      2.,\n      3.,     4a.,\n", 3,
         "2番目の値が数値ではありません"},
        {"a field too wide when it was saved", "  1\n********,\n", 2, "1番目の値が数値ではありません"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PeakFileRead read = parsePeakFile(c.content, 2);
        EXPECT_EQ(read.faultLine, c.faultLine);
        EXPECT_EQ(read.fault, c.fault);
    }
}

// 200 is the largest count accepted, where 201 is refused above.
TEST(ParsePeakFile, TakesTheLargestTable) {
    std::string content = "200\n";
    for (int r = 1; r <= 200; ++r) content += "      1.,\n";
    PeakFileRead read = parsePeakFile(content, 1);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.rowCount, 200);
}

// Only the first rowCount lines after the count are looked at; any column of a field, even one
// past the comma, makes that field count, so ",1" after two whole fields gives 3 leads.
TEST(LayoutLeadCount, CountsTheFieldsOfTheLongestRowAPartialOneIncluded) {
    // clang-format off
    struct Case {
        const char* what;
        const char* content;
        int32_t rowCount;
        int32_t leads;
    } cases[] = {
        {"whole fields", "  2\n     10.,     20.,\n     30.,\n", 2, 2},
        {"the last field without its comma", "  1\n     10.,     20.\n", 1, 2},
        {"a row cut one column into a field", "  1\n     10.,     20.,1\n", 1, 3},
        {"lines after the rows do not count", "  1\n     10.,\n     20.,     30.,\n", 1, 1},
        {"no rows", "  0\n     10.,\n", 0, 0},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(layoutLeadCount(c.content, c.rowCount), c.leads) << c.what;
}

// The file keeps whole numbers only, so 1234.6 returns as 1235 while 0, 7, 2100 and 30000 return
// unchanged.
TEST(ParsePeakFile, ReadsBackWhatItSaved) {
    auto saved = storeWithRows(3, {{1234.6f, 0, 7}, {0, 2100, 30000}});
    auto loaded = storeWithRows(3, {});
    replacePeakTable(*loaded, parsePeakFile(formatPeakFile(*saved), 3));
    EXPECT_EQ(loaded->peakRowCount, 2);
    EXPECT_EQ(row(*loaded, 1, 3), (std::vector<float>{1235, 0, 7}));
    EXPECT_EQ(row(*loaded, 2, 3), (std::vector<float>{0, 2100, 30000}));
}

// Every row past the file's one row is zeroed up to row 200, but only on leads 1 to leadCount; the
// value on lead 3 stays as it was.
TEST(ReplacePeakTable, ClearsEveryRowBeyondTheFileOnTheRecordingsLeads) {
    auto store = storeWithRows(2, {{1, 2}, {3, 4}, {5, 6}});
    store->peakR(200, 2) = 9;
    store->peakR(1, 3) = 77;  // beyond leadCount: not part of the recording
    replacePeakTable(*store, parsePeakFile("  1\n     10.,     20.,\n", 2));
    EXPECT_EQ(store->peakRowCount, 1);
    EXPECT_EQ(row(*store, 1, 2), (std::vector<float>{10, 20}));
    EXPECT_EQ(row(*store, 2, 2), (std::vector<float>{0, 0}));
    EXPECT_EQ(row(*store, 3, 2), (std::vector<float>{0, 0}));
    EXPECT_EQ(store->peakR(200, 2), 0.0f);
    EXPECT_EQ(store->peakR(1, 3), 77.0f);
}

// ---------------------------------------------------------------- the commands

void writeFile(const fs::path& path, const std::string& content) {
    // Replaces the file with exactly these bytes, creating it if needed.
    std::ofstream(path, std::ios::binary) << content;
}

/// A drive root of its own, with d:\data\map\ in it, and a store whose peakR
/// file is d:\data\map\abcpr.csv there.
class PeakFileCommand : public ::testing::Test {
protected:
    // The store starts with three rows over two leads that format to kSaved, so a test can compare
    // formatPeakFile(*store) with kSaved to show that a failed command left the table alone.
    PeakFileCommand()
        : drives(scratch.path()),
          file(scratch.path() / "d/data/map/abcpr.csv"),
          store(storeWithRows(2, {{1234, 0}, {0, 2100}, {987, 5}})) {
        fs::create_directories(file.parent_path());
        store->peakFilePath.assign("d:\\data\\map\\abcpr.csv");
    }

    /// Runs command with one answer in the chart; returns the chart's transcript.
    template <typename Command>
    std::vector<std::string> run(Command command, const std::string& answer) {
        // A fresh chart per call, holding only the one answer; the check that the script is empty
        // afterwards shows the command read exactly one line.
        ScriptedChart chart;
        chart.script.addLines({answer});
        command(*store, chart);
        EXPECT_TRUE(chart.script.empty());
        return chart.script.transcript;
    }
    std::vector<std::string> save(const std::string& answer) { return run(savePeakFileCommand, answer); }
    std::vector<std::string> load(const std::string& answer) { return run(loadPeakFileCommand, answer); }

    /// The files of the data folder, so a test sees a temporary file left behind.
    std::vector<std::string> folderFiles() const {
        // Sorted, since directory order is not fixed.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(file.parent_path()))
            names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    static constexpr const char* kPath = "d:\\data\\map\\abcpr.csv            ";  // all 33 columns
    static constexpr const char* kSaved = "  3\n   1234.,      0.,\n      0.,   2100.,\n    987.,      5.,\n";
    testing::ScratchDir scratch;
    testing::DriveRoot drives;
    fs::path file;
    std::unique_ptr<RecordingStore> store;
};

TEST_F(PeakFileCommand, SavesOnYes) {
    writeFile(file, std::string(500, 'x'));  // nothing of a longer old file remains
    // The transcript runs announcement, question, echoed answer, outcome; an upper-case Y counts
    // as yes.
    EXPECT_EQ(save("Y"), (std::vector<std::string>{
                             std::string(" peakRデータを") + kPath + "に保存します。",
                             " いいですか? <y/n>",
                             "> Y",
                             std::string(" peakRデータ") + kPath + "を保存しました。",
                         }));
    EXPECT_EQ(testing::contentOf(file), kSaved);
    // No temporary file is left; the edit log beside the file has the save.
    EXPECT_EQ(folderFiles(), (std::vector<std::string>{"abcpr.csv", "abcpr.log"}));
}

// Root makes a file owned by uid 12345 and group 65534 and saves over it, which must keep both;
// then a child process, dropped to uid and gid 65534, saves again and cannot restore the owner, so
// the operator is told.
TEST_F(PeakFileCommand, AFileOfAnotherOwnerKeepsItsOwnerOrTheOperatorIsTold) {
    if (geteuid() != 0) GTEST_SKIP() << "files of other owners need the superuser to make";
    writeFile(file, "older");
    ASSERT_EQ(chown(file.c_str(), 12345, 65534), 0);
    ASSERT_EQ(chmod(file.c_str(), 0664), 0);
    EXPECT_EQ(save("y").back(), std::string(" peakRデータ") + kPath + "を保存しました。");
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 12345u);
    EXPECT_EQ(info.st_gid, 65534u);

    // Saved by a member of its group (nobody), who may not give it its owner back.
    for (fs::path folder = file.parent_path(); folder != scratch.path().parent_path();
         folder = folder.parent_path())
        ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    // The child's expectations do not reach this process, so it writes its last transcript line
    // here for the parent to check.
    const fs::path said = scratch.path() / "said.txt";
    pid_t child = fork();
    if (child == 0) {
        // Exit code 99 marks a failed drop of privileges, which the status check below reports.
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
        std::ofstream(said) << save("y").back();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Anything but a normal exit with 0 means the child crashed or could not become 65534.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(testing::contentOf(said),
              " ファイルの所有者とグループを保てず、保存した利用者のものになりました。");
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(testing::contentOf(file), kSaved);
}

// Only y or Y saves: "yes" and "x" are refused too, the transcript stops after the echoed answer,
// and no file is created.
TEST_F(PeakFileCommand, AnythingButYesLeavesTheFileAlone) {
    for (const char* answer : {"n", "N", "yes", "x"}) {
        EXPECT_EQ(save(answer).size(), 3u) << answer;
        EXPECT_FALSE(fs::exists(file)) << answer;
    }
}

// Removing the file before each case lets the existence check show whether this case wrote it. A
// no is Declined even into the missing nomap folder, since nothing is written; other answers are
// Undecided; only a yes into a missing folder is Failed.
TEST_F(PeakFileCommand, TheSaveTellsWhatHappened) {
    struct Case {
        const char* answer;
        const char* folder;  // the folder of the path under d:\data
        SaveOutcome outcome;
    } cases[] = {
        {"y", "map", SaveOutcome::Saved},      {"N", "map", SaveOutcome::Declined},
        {"n", "nomap", SaveOutcome::Declined}, {"yes", "map", SaveOutcome::Undecided},
        {"x", "map", SaveOutcome::Undecided},  {"y", "nomap", SaveOutcome::Failed},
    };
    for (const Case& c : cases) {
        fs::remove(file);
        store->peakFilePath.assign(std::string("d:\\data\\") + c.folder + "\\abcpr.csv");
        ScriptedChart chart;
        chart.script.addLines({c.answer});
        EXPECT_EQ(savePeakFileCommand(*store, chart), c.outcome) << c.answer << " " << c.folder;
        EXPECT_EQ(fs::exists(file), c.outcome == SaveOutcome::Saved) << c.answer << " " << c.folder;
    }
}

// The load replaces the whole table: one row is read, and row 3 of the old three reads zeros
// afterwards.
TEST_F(PeakFileCommand, LoadsOnYes) {
    writeFile(file, "  1\n     10.,     20.,\n");
    EXPECT_EQ(load("y"), (std::vector<std::string>{
                             std::string(" peakRデータを") + kPath + "から読込みます。",
                             " 未保存のATは消去されます。いいですか? <y/n>",
                             "> y",
                             std::string(" peakRデータ") + kPath + "を読込みました。",
                         }));
    EXPECT_EQ(store->peakRowCount, 1);
    EXPECT_EQ(row(*store, 1, 2), (std::vector<float>{10, 20}));
    EXPECT_EQ(row(*store, 3, 2), (std::vector<float>{0, 0}));
}

// The old table's three rows remain after each refusal.
TEST_F(PeakFileCommand, AnythingButYesKeepsTheTable) {
    writeFile(file, "  1\n     10.,     20.,\n");
    for (const char* answer : {"n", "yes"}) {
        EXPECT_EQ(load(answer).size(), 3u) << answer;
        EXPECT_EQ(store->peakRowCount, 3) << answer;
    }
}

// The message keeps the padded path, and the store still formats to kSaved.
TEST_F(PeakFileCommand, ALoadOfAMissingFileChangesNothing) {
    std::vector<std::string> transcript = load("y");
    EXPECT_EQ(transcript.back(),
              std::string(" peakRデータ") + kPath + "を読込めません。ファイルまたはフォルダがありません。");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(formatPeakFile(*store), kSaved);
}

TEST_F(PeakFileCommand, ALoadOfABadFileChangesNothing) {
    // clang-format off
    struct Case {
        const char* content;
        const char* said;  // after "を読込めません。"
    } cases[] = {
        {"  2\n     10.,     20.,\n", "3行目: 行がありません(行数は2)。"},
        {"  2\n     10.,     20.,\n     1O.,\n", "3行目: 1番目の値が数値ではありません。"},
        {"999\n", "1行目: 行数999が0から200の範囲にありません。"},
        {"-12\n", "1行目: 行数-12が0から200の範囲にありません。"},
    };
    // clang-format on
    for (const Case& c : cases) {
        writeFile(file, c.content);
        EXPECT_EQ(load("y").back(), std::string(" peakRデータ") + kPath + "を読込めません。" + c.said);
        EXPECT_EQ(formatPeakFile(*store), kSaved) << c.content;
        EXPECT_EQ(testing::contentOf(file), c.content);
    }
}

// A folder sits where the file should be, so the read fails before any parsing.
TEST_F(PeakFileCommand, ALoadOfAFolderChangesNothing) {
    fs::create_directory(file);
    EXPECT_EQ(load("y").back(),
              std::string(" peakRデータ") + kPath + "を読込めません。同じ名前のフォルダがあります。");
    EXPECT_EQ(formatPeakFile(*store), kSaved);
}

// The path is shown padded with spaces to 33 columns, 23 characters plus 10 spaces; the save
// neither changes the table nor creates the missing folder.
TEST_F(PeakFileCommand, ASaveIntoAMissingFolderKeepsTheTable) {
    store->peakFilePath.assign("d:\\data\\nomap\\abcpr.csv");
    EXPECT_EQ(save("y").back(),
              " peakRデータd:\\data\\nomap\\abcpr.csv          に保存できません。"
              "ファイルまたはフォルダがありません。");
    EXPECT_EQ(formatPeakFile(*store), kSaved);
    EXPECT_FALSE(fs::exists(scratch.path() / "d/data/nomap"));
}

// The folder and what it holds stay, and only the folder's own name is listed, so no temporary
// file was left.
TEST_F(PeakFileCommand, ASaveOverAFolderLeavesItAndNoTemporaryFile) {
    fs::create_directory(file);
    writeFile(file / "inside", "kept");
    EXPECT_EQ(save("y").back(),
              std::string(" peakRデータ") + kPath + "に保存できません。同じ名前のフォルダがあります。");
    EXPECT_EQ(testing::contentOf(file / "inside"), "kept");
    EXPECT_EQ(folderFiles(), std::vector<std::string>{"abcpr.csv"});
}

/// Files may grow to limitBytes only while it lives; a write beyond fails
/// with EFBIG, as a write to a full disk fails with ENOSPC.
class FileSizeLimit {
public:
    // Keeps the old limit for the destructor and ignores SIGXFSZ, whose default action ends the
    // process when a write passes RLIMIT_FSIZE; ignored, the write fails with EFBIG.
    explicit FileSizeLimit(rlim_t limitBytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        limited.rlim_cur = limitBytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit saved_{};
    void (*previousHandler_)(int);
};

// kSaved is well over the 10-byte limit, so the new content cannot be written in full, while the
// old 4-byte file must survive unchanged.
TEST_F(PeakFileCommand, AWriteThatFailsHalfwayLeavesTheOldFile) {
    writeFile(file, "  0\n");
    std::vector<std::string> transcript;
    {
        FileSizeLimit limit(10);
        transcript = save("y");
    }
    EXPECT_EQ(transcript.back(),
              std::string(" peakRデータ") + kPath + "に保存できません。ファイルが大きすぎます。");
    EXPECT_EQ(testing::contentOf(file), "  0\n");
    EXPECT_EQ(folderFiles(), std::vector<std::string>{"abcpr.csv"});
    EXPECT_EQ(formatPeakFile(*store), kSaved);
}

// Every write to /dev/full fails with ENOSPC, which makes a full disk without filling one; systems
// without it skip the test.
TEST(WriteAndSync, ReportsAFullDisk) {
    int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (fd < 0) GTEST_SKIP() << "no /dev/full here";
    FileResult result = writeAndSync(fd, "  0\n");
    close(fd);
    EXPECT_EQ(result.error, ENOSPC);
    EXPECT_EQ(fileErrorReason(result.error), "ディスクがいっぱいです");
}

}  // namespace
}  // namespace tracemark
