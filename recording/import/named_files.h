#pragma once
// The one rule for every file a record's header names (signal files, the
// headers of segments, a layout header; the readers to come too): the name is
// relative to the header's folder, and what it names stays inside that folder.

#include <string>
#include <string_view>

#include "recording/import/source_record.h"

namespace tracemark {

/// The path of the file that a header in folder ("" or ending in '/') names
/// as name. Refused, with what (say "signal 1" or "segment s01") and the name
/// in the line: an empty name, a byte 0 in it, an absolute path or a ".."
/// part ("lies outside the header's folder"); and a name whose file, its
/// symbolic links followed (of its subfolders too), lies outside the folder
/// ("is a symbolic link leading out of the header's folder"), unless
/// followLinks. A name whose file is not there passes: the read says so.
Outcome<std::string> fileNamedInFolder(const std::string& folder, const std::string& name,
                                       std::string_view what, bool followLinks);

}  // namespace tracemark
