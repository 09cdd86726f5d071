#pragma once
// Where a drive path such as d:\data\map\abc.txt lives on this machine.
//
// The drive letter names a folder (in lower case) under the drive root, and
// backslashes become slashes: d:\data\map\abc.txt is <root>/d/data/map/abc.txt.
// The drive root is the current directory unless TRACEMARK_DRIVES names another.

#include <string>
#include <string_view>

namespace tracemark {

/// Maps a drive path (trailing blanks ignored) to a host path under root.
std::string hostPathUnder(std::string_view root, std::string_view drivePath);

/// Maps a drive path to a host path under the drive root of this run.
std::string hostPath(std::string_view drivePath);

/// The drive root of this run as an absolute path (no trailing slash unless
/// it is "/"), for messages that say where on this machine a file was sought.
std::string absoluteDriveRoot();

}  // namespace tracemark
