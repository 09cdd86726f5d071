/*
 * Turns drive paths into host paths: hostPathUnder does the mapping under a given root, while
 * hostPath and absoluteDriveRoot take that root from TRACEMARK_DRIVES, or the current directory
 * when it is unset or empty.
 */
#include "platform/host_path.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tracemark {

std::string hostPathUnder(std::string_view root, std::string_view drivePath) {
    while (!drivePath.empty() && drivePath.back() == ' ') drivePath.remove_suffix(1);
    std::string path(root.empty() ? std::string_view(".") : root);
    if (path.back() != '/') path.push_back('/');
    // Example: root "/srv" and "D:\data\a.txt" give "/srv/d/data/a.txt"; a path without a colon as
    // its second character is kept whole under the root.
    if (drivePath.size() >= 2 && drivePath[1] == ':') {
        unsigned char drive = static_cast<unsigned char>(drivePath[0]);
        path.push_back(static_cast<char>(std::tolower(drive)));
        drivePath.remove_prefix(2);
    }
    for (char c : drivePath) path.push_back(c == '\\' ? '/' : c);
    return path;
}

namespace {

std::string_view driveRoot() {
    const char* root = std::getenv("TRACEMARK_DRIVES");
    return root && *root ? root : ".";
}

}  // namespace

std::string hostPath(std::string_view drivePath) { return hostPathUnder(driveRoot(), drivePath); }

std::string absoluteDriveRoot() {
    std::error_code error;
    std::filesystem::path root = std::filesystem::absolute(std::filesystem::path(driveRoot()), error);
    // When no absolute path can be formed, the root is returned as given, which may be relative.
    if (error) return std::string(driveRoot());
    std::string text = root.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace tracemark
