#pragma once
// Helpers shared by the tests: a store and its working state on the heap, a scratch drive root.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "chart/chart_state.h"
#include "peaks/detection.h"
#include "recording/store.h"

namespace tracemark::testing {

/// A store with the chart's and the detection's working state beside it, as a
/// run holds them. Hold it as a TestStore: RecordingStore has no virtual destructor.
struct TestStore : RecordingStore {
    ChartState chart;
    DetectionWork detection;
};

inline std::unique_ptr<RecordingStore> newStore() { return std::make_unique<RecordingStore>(); }
inline std::unique_ptr<TestStore> newStoreWithState() { return std::make_unique<TestStore>(); }

/// A fresh folder under the system's temp folder, removed at the end.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tracemark-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~ScratchDir() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

    /// Writes content to a file under the folder, creating its parents.
    std::filesystem::path write(const std::string& relative, const std::string& content) const {
        std::filesystem::path file = path_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }

private:
    std::filesystem::path path_;
};

/// Points the drive root at a folder for the life of the object.
class DriveRoot {
public:
    explicit DriveRoot(const std::filesystem::path& root) { setenv("TRACEMARK_DRIVES", root.c_str(), 1); }
    ~DriveRoot() { unsetenv("TRACEMARK_DRIVES"); }
};

}  // namespace tracemark::testing
