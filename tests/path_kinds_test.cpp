// Paths that name no regular file (a FIFO, a socket, a device, a folder): each
// kind is told apart before anything is opened and gets the program's own
// reason, in a queue of recordings as in every other read.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>

#include "control/program_options.h"
#include "control/run.h"
#include "platform/file_io.h"
#include "platform/scripted.h"
#include "test_support.h"

namespace tracemark {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

/// A listening socket bound at path, closed when it goes.
struct BoundSocket {
    int fd = -1;
    explicit BoundSocket(const std::string& path) {
        fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
    ~BoundSocket() { ::close(fd); }
};

TEST(PathKinds, EveryKindThatIsNoFileGetsTheProgramsOwnReason) {
    ScratchDir dir;
    const std::string fifo = (dir.path() / "fifo.txt").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string socket = (dir.path() / "s.txt").string();
    BoundSocket bound(socket);
    ASSERT_TRUE(fs::is_socket(socket));
    const std::string folder = (dir.path() / "folder.txt").string();
    fs::create_directory(folder);
    struct Case {
        std::string path;
        int error;
        std::string reason;
    } cases[] = {
        {fifo, kNotRegularFile, "通常のファイルではありません"},
        {socket, kNotRegularFile, "通常のファイルではありません"},
        {"/dev/null", kNotRegularFile, "通常のファイルではありません"},
        {"/dev/tty", kNotRegularFile, "通常のファイルではありません"},  // no terminal to open here, maybe
        {folder, EISDIR, "同じ名前のフォルダがあります"},
    };
    for (const Case& c : cases) {
        if (!fs::exists(c.path)) continue;
        std::string content = "old";
        EXPECT_EQ(readWholeFile(c.path, content, 1000).error, c.error) << c.path;
        EXPECT_EQ(fileErrorReason(c.error), c.reason);

        // In a queue of recordings: one line in Japanese, and the next recording.
        auto store = testing::newStore();
        ScriptedConsole console;
        ScriptedChart chart;
        ProgramOptions given;
        given.recordings = {c.path};
        EXPECT_EQ(runGivenRecordings(*store, console, chart, given), 1) << c.path;
        ASSERT_FALSE(console.script.transcript.empty()) << c.path;
        EXPECT_EQ(console.script.transcript.back(), " " + c.path + "が読めません（" + c.reason + "）。");
    }
}

}  // namespace
}  // namespace tracemark
