#pragma once
// The folder a fuzz target writes its files in: one per process, in memory where
// the system has it (every save is flushed to the disk, which is slow there), and
// the folders of earlier processes that have ended removed first (libFuzzer ends
// without the handlers of exit, so they are not removed at their end).

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace tracemark::fuzzing {

/// Makes the folder PREFIX<process id> and returns its path.
inline std::filesystem::path makeFuzzFolder(const std::string& prefix) {
    namespace fs = std::filesystem;
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    const fs::path path = base / (prefix + std::to_string(getpid()));
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(base, ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix) && kill(std::atoi(name.c_str() + prefix.size()), 0) != 0 &&
            errno == ESRCH)
            fs::remove_all(entry.path(), ignored);
    }
    fs::create_directories(path);
    return path;
}

}  // namespace tracemark::fuzzing
