#include "platform/host_path.h"

#include <cctype>
#include <cstdlib>

namespace tracemark {

std::string hostPathUnder(std::string_view root, std::string_view drivePath) {
    while (!drivePath.empty() && drivePath.back() == ' ') drivePath.remove_suffix(1);
    std::string path(root.empty() ? std::string_view(".") : root);
    if (path.back() != '/') path.push_back('/');
    if (drivePath.size() >= 2 && drivePath[1] == ':') {
        unsigned char drive = static_cast<unsigned char>(drivePath[0]);
        path.push_back(static_cast<char>(std::tolower(drive)));
        drivePath.remove_prefix(2);
    }
    for (char c : drivePath) path.push_back(c == '\\' ? '/' : c);
    return path;
}

std::string hostPath(std::string_view drivePath) {
    const char* root = std::getenv("TRACEMARK_DRIVES");
    return hostPathUnder(root && *root ? root : ".", drivePath);
}

}  // namespace tracemark
