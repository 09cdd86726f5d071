// What the whole-file reader refuses and what a save respects: FIFOs and
// devices are never read, sizes are bounded, links are followed, write
// protection holds, temporary names fit and a killed run's leftovers go.

#include "platform/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "answers/fixed_text.h"
#include "control/peak_file_commands.h"
#include "control/startup.h"
#include "platform/scripted.h"
#include "recording/wave_reader.h"
#include "results/peak_file.h"
#include "test_support.h"

namespace tracemark {
namespace {

namespace fs = std::filesystem;
using testing::contentOf;
using testing::DriveRoot;
using testing::newStore;
using testing::ScratchDir;

// Collects the entry names of one folder, without recursing, and sorts them so the comparison with
// an expected list does not depend on directory order. Any temporary file a save leaves behind
// would appear here.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

/// The process id of a process that has ended.
pid_t endedProcess() {
    // Forks a child that exits at once and reaps it with waitpid, so the returned pid belongs to
    // no running process and is not a zombie. Temporary names built with it look like those of a
    // killed run.
    pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

// Each case starts the content at "old". The content must become the file's bytes only on success
// and stay "old" after any refusal.
TEST(ReadWholeFile, ReadsOnlyRegularFilesOfBoundedSize) {
    ScratchDir dir;
    const fs::path fifo = dir.path() / "fifo";
    // A FIFO with no writer; the reader has to refuse it by type rather than block in open or
    // read.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const fs::path sparse = dir.path() / "sparse";
    {
        int fd = ::open(sparse.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        // ftruncate only sets the length, so the refusal has to come from the size the file
        // reports, not from reading it.
        ASSERT_EQ(ftruncate(fd, off_t{100} << 30), 0);  // 100 GB, no block of it on the disk
        ::close(fd);
    }
    // "12345" is 5 bytes, so the limit is inclusive: limit 4 gives kFileTooLarge and limit 5 reads
    // the file.
    dir.write("small", "12345");
    struct Case {
        std::string path;
        std::size_t limit;
        int error;
    } cases[] = {
        {fifo.string(), 1000, kNotRegularFile},  // opened without waiting for a writer
        {"/dev/zero", 1000, kNotRegularFile},    // never read without end
        {sparse.string(), kMaxRecordingFileBytes, kFileTooLarge},
        {(dir.path() / "small").string(), 4, kFileTooLarge},
        {(dir.path() / "small").string(), 5, 0},
        {dir.path().string(), 1000, EISDIR},
        {(dir.path() / "missing").string(), 1000, ENOENT},
        {(dir.path() / "small").string() + std::string(1, '\0') + "x", 1000, EINVAL},
    };
    for (const Case& c : cases) {
        std::string content = "old";
        // The path is streamed into the failure message so that a failing case names itself.
        EXPECT_EQ(readWholeFile(c.path, content, c.limit).error, c.error) << c.path;
        EXPECT_EQ(content, c.error == 0 ? "12345" : "old") << c.path;
    }
}

TEST(ReadWholeFile, ARecordingThatIsNoFileGetsTheOpenFailureReport) {
    ScratchDir drives;
    fs::create_directories(drives.path() / "d/data/map");
    ASSERT_EQ(mkfifo((drives.path() / "d/data/map/fifo.txt").c_str(), 0644), 0);
    DriveRoot root(drives.path());
    auto store = newStore();
    store->leadCount = 2;
    store->recordSeconds = 1;
    store->sampleCount = 1000;
    store->wavePath.assign("d:\\data\\map\\fifo.txt");
    ScriptedConsole console;
    console.script.addLines({"ok"});
    // The FIFO lies under d/data/map of the folder given to DriveRoot, where the path
    // d:\data\map\fifo.txt is expected to lead; the recording read must fail rather than hang.
    EXPECT_FALSE(readRecording(*store, console));
    const std::vector<std::string>& t = console.script.transcript;
    // More report lines follow this one, so the whole transcript is searched instead of its last
    // line; the path is padded with blanks to its field width.
    EXPECT_NE(
        std::find(t.begin(), t.end(), " d:\\data\\map\\fifo.txt          が読めません。考えられるのは、"),
        t.end());
}

TEST(ReadWholeFile, APeakFileThatIsNoFileIsRefusedInOneLine) {
    ScratchDir drives;
    fs::create_directories(drives.path() / "d/data/map");
    ASSERT_EQ(mkfifo((drives.path() / "d/data/map/abcpr.csv").c_str(), 0644), 0);
    DriveRoot root(drives.path());
    auto store = newStore();
    store->leadCount = 1;
    store->peakRowCount = 1;
    store->peakR(1, 1) = 500.0f;
    store->peakFilePath.assign("d:\\data\\map\\abcpr.csv");
    ScriptedChart chart;
    chart.script.addLines({"y"});
    // The refusal must be the last transcript line. The mark 500 set above must survive, which
    // shows that nothing of the table was replaced.
    loadPeakFileCommand(*store, chart);
    EXPECT_EQ(
        chart.script.transcript.back(),
        " peakRデータd:\\data\\map\\abcpr.csv            を読込めません。通常のファイルではありません。");
    EXPECT_EQ(store->peakR(1, 1), 500.0f);
}

// Each test gets its own ScratchDir, and at() names a file inside it.
class SafeSave : public ::testing::Test {
protected:
    fs::path at(const std::string& name) const { return dir.path() / name; }
    ScratchDir dir;
};

TEST_F(SafeSave, FollowsALinkAndReplacesItsTarget) {
    fs::create_directory(at("real"));
    dir.write("real/abcpr.csv", "old");
    // The link's target is relative, so it resolves against the link's folder. The save must write
    // through the link: the link stays, the target gets the new bytes, and real/ holds no leftover
    // temporary.
    fs::create_symlink("real/abcpr.csv", at("abcpr.csv"));
    ASSERT_TRUE(replaceFileSafely(at("abcpr.csv"), "new").ok());
    EXPECT_TRUE(fs::is_symlink(at("abcpr.csv")));
    EXPECT_EQ(contentOf(at("real/abcpr.csv")), "new");
    EXPECT_EQ(namesIn(at("real")), std::vector<std::string>{"abcpr.csv"});
    // A link to a file not there yet creates that file.
    fs::create_symlink("real/later.csv", at("later.csv"));
    ASSERT_TRUE(replaceFileSafely(at("later.csv"), "made").ok());
    EXPECT_EQ(contentOf(at("real/later.csv")), "made");
    EXPECT_TRUE(fs::is_symlink(at("later.csv")));
}

TEST_F(SafeSave, KeepsPermissionsAndNeverReplacesAWriteProtectedFile) {
    dir.write("mine.csv", "old");
    // Mode 0600 must survive the replacement. Masking with perms::all compares only the permission
    // bits.
    fs::permissions(at("mine.csv"), fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(replaceFileSafely(at("mine.csv"), "new").ok());
    EXPECT_EQ(fs::status(at("mine.csv")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    dir.write("protected.csv", "old");
    // A read-only file (0444) is refused with kWriteProtected. Its content and mode stay as they
    // were, and the folder listing shows no temporary was left.
    fs::permissions(at("protected.csv"),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(replaceFileSafely(at("protected.csv"), "new").error, kWriteProtected);
    EXPECT_EQ(contentOf(at("protected.csv")), "old");
    EXPECT_EQ(fs::status(at("protected.csv")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"mine.csv", "protected.csv"}));
}

TEST_F(SafeSave, TheSaveCommandSaysAFileIsWriteProtected) {
    DriveRoot root(dir.path());
    dir.write("d/data/map/abcpr.csv", "  0\n");
    // Only the owner may read, so the save command must fail and report it. peakRUnsaved stays
    // true so the edits are still marked as unsaved.
    fs::permissions(at("d/data/map/abcpr.csv"), fs::perms::owner_read);
    auto store = newStore();
    store->leadCount = 1;
    store->peakRUnsaved = true;
    store->peakFilePath.assign("d:\\data\\map\\abcpr.csv");
    ScriptedChart chart;
    chart.script.addLines({"y"});
    EXPECT_EQ(savePeakFileCommand(*store, chart), SaveOutcome::Failed);
    EXPECT_EQ(chart.script.transcript.back(),
              " peakRデータd:\\data\\map\\abcpr.csv            に保存できません。書込み禁止のファイルです。");
    EXPECT_TRUE(store->peakRUnsaved);
}

TEST_F(SafeSave, TemporaryNamesFitTheNameLimit) {
    const std::string longest(255, 'a');
    // The second argument takes a process id, as the killed-run test shows; even the largest
    // values here must not push a 255-byte name past 255 bytes.
    EXPECT_LE(temporaryNameFor(longest, 4294967295L, 4294967295u).size(), 255u);
    // Each あ is 3 bytes in UTF-8, so 84 + 57 × 3 = 255. Making room for the suffix cuts into the
    // multi-byte run.
    std::string japanese(84, 'x');
    for (int i = 0; i < 57; ++i) japanese += "あ";  // 255 bytes in all
    const std::string cut = temporaryNameFor(japanese, 1, 0);
    EXPECT_LE(cut.size(), 255u);
    // The loop walks by decodeUtf8's length. A byte of 0x80 or above must start a sequence decoded
    // as longer than one byte, so a split character fails the assertion.
    for (std::size_t pos = 0; pos < cut.size();) {  // never cut inside a character
        char32_t cp = 0;
        const int length = decodeUtf8(cut, pos, cp);
        ASSERT_TRUE(length > 1 || static_cast<unsigned char>(cut[pos]) < 0x80) << pos;
        pos += static_cast<std::size_t>(length);
    }
    // A recording with the longest name saves beside it.
    const std::string name = std::string(249, 'r') + "pr.csv";
    ASSERT_TRUE(replaceFileSafely(at(name), "saved").ok());
    EXPECT_EQ(contentOf(at(name)), "saved");
}

TEST_F(SafeSave, RemovesWhatAKilledRunLeftForTheSameFile) {
    // Only dead is expected to go. living belongs to the running parent, other names a different
    // file, and the .tmp-notes file is not in the temporary-name form.
    const std::string dead = temporaryNameFor("abcpr.csv", endedProcess(), 3);
    const std::string living = temporaryNameFor("abcpr.csv", getppid(), 0);  // a run still going
    const std::string other = temporaryNameFor("xyzpr.csv", endedProcess(), 0);
    for (const std::string& name : {dead, living, other}) dir.write(name, "half");
    dir.write("abcpr.csv.tmp-notes", "mine");  // not a temporary name
    ASSERT_TRUE(replaceFileSafely(at("abcpr.csv"), "new").ok());
    std::vector<std::string> expected = {"abcpr.csv", "abcpr.csv.tmp-notes", living, other};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(dir.path()), expected);
}

TEST_F(SafeSave, ANewFileNeverReplacesOne) {
    dir.write("abcpr.csv", "corrected");
    // Unlike replaceFileSafely, an existing name is refused with EEXIST. A dangling link also
    // counts as existing and is not followed, so nowhere.csv is never created.
    EXPECT_EQ(writeNewFileSafely(at("abcpr.csv"), "calculated").error, EEXIST);
    EXPECT_EQ(contentOf(at("abcpr.csv")), "corrected");
    fs::create_symlink("nowhere.csv", at("link.csv"));
    EXPECT_EQ(writeNewFileSafely(at("link.csv"), "calculated").error, EEXIST);
    ASSERT_TRUE(writeNewFileSafely(at("new.csv"), "calculated").ok());
    EXPECT_EQ(contentOf(at("new.csv")), "calculated");
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"abcpr.csv", "link.csv", "new.csv"}));
}

TEST_F(SafeSave, APathWithANulByteIsRefusedAtOnce) {
    dir.write("sam", "kept");
    const std::string path = at("sam").string() + std::string(1, '\0') + "plepr.csv";
    // Cut at the NUL, the path would name "sam"; it is refused with EINVAL before anything is
    // written, and "kept" stays.
    EXPECT_EQ(replaceFileSafely(path, "new").error, EINVAL);
    EXPECT_EQ(contentOf(at("sam")), "kept");
}

}  // namespace
}  // namespace tracemark
