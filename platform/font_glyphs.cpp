#include "platform/font_glyphs.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <string>

namespace tracemark {

namespace {

/// The folder of the running program, with its final slash; empty when the system does not say.
std::string programFolder() {
    std::array<char, 4096> path{};
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) return {};
    const std::string program(path.data(), static_cast<std::size_t>(length));
    return program.substr(0, program.find_last_of('/') + 1);
}

}  // namespace

FontGlyphs openFontGlyphs() {
    FontGlyphs result;
    const std::string folder = programFolder();
    // Beside the program in the build tree; in lib/tracemark/ when installed (cmake/install.cmake).
    void* module = nullptr;
    std::string lastError;
    for (const char* place : {"tracemark-glyphs.so", "../lib/tracemark/tracemark-glyphs.so"}) {
        module = dlopen((folder + place).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module) break;
        if (const char* error = dlerror()) lastError = error;
    }
    // The module stays open: the glyphs' code lives in it.
    auto* open = module ? reinterpret_cast<decltype(&tracemark_open_font_glyphs)>(
                              dlsym(module, "tracemark_open_font_glyphs"))
                        : nullptr;
    if (!open) {
        result.warning =
            " 文字を描くモジュール tracemark-glyphs.so を開けません。図に文字は入りません"
            " (cannot open the glyph module: " +
            lastError + ")";
        return result;
    }
    open(&result);
    return result;
}

}  // namespace tracemark
