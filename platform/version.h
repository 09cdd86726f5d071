#pragma once
// The programs' version, the one the package's changelog names.

#include <string>

namespace tracemark {

inline constexpr const char* kVersion = "0.1.0";

/// The line a program's --version prints: "tracemark-batch 0.1.0", with its line end.
inline std::string versionLine(const std::string& program) { return program + " " + kVersion + "\n"; }

}  // namespace tracemark
