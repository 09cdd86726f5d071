#include "recording/import/named_files.h"

#include <limits.h>
#include <stdlib.h>

#include <cerrno>
#include <memory>

namespace tracemark {

namespace {

/// The path with every symbolic link followed; "" when some part is not there (or cannot be resolved).
std::string resolved(const std::string& path) {
    std::unique_ptr<char, void (*)(void*)> real(::realpath(path.c_str(), nullptr), ::free);
    return real ? std::string(real.get()) : std::string();
}

bool hasParentPart(std::string_view name) {
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = name.find('/', start);
        std::string_view part =
            name.substr(start, slash == std::string_view::npos ? name.npos : slash - start);
        if (part == "..") return true;
        if (slash == std::string_view::npos) return false;
        start = slash + 1;
    }
}

}  // namespace

Outcome<std::string> fileNamedInFolder(const std::string& folder, const std::string& name,
                                       std::string_view what, bool followLinks) {
    using Result = Outcome<std::string>;
    const std::string shown = std::string(what) + " (" + name + ")";
    if (name.empty()) return Result::failure(std::string(what) + " has no file name");
    if (name.find('\0') != std::string::npos)
        return Result::failure(shown + " has a byte 0 in its name, which names another file than it shows");
    if (name.front() == '/' || hasParentPart(name))
        return Result::failure(std::string(what) + " lies outside the header's folder (" + name +
                               "): only files in it or in its subfolders are read");
    const std::string path = folder + name;
    if (followLinks) return path;
    const std::string base = resolved(folder.empty() ? "." : folder);
    // Each part of the name in turn: a subfolder that is a link out is refused even when the file is missing.
    std::size_t slash = 0;
    do {
        slash = name.find('/', slash + 1);
        const std::string target = resolved(folder + name.substr(0, slash));
        if (target.empty() || base.empty()) break;  // not there: the read says so
        const bool inside =
            target == base || (target.starts_with(base) && (base == "/" || target[base.size()] == '/'));
        if (!inside)
            return Result::failure(shown +
                                   " is a symbolic link leading out of the header's folder (--follow-links "
                                   "reads it)");
    } while (slash != std::string::npos);
    return path;
}

}  // namespace tracemark
