#pragma once
// Pictures as PNG files, through libpng.

#include <optional>
#include <string>
#include <string_view>

#include "platform/canvas.h"

namespace tracemark {

/// The exact bytes of a PNG of canvas: 8-bit RGB, no alpha, no interlace.
/// Empty only when libpng fails (out of memory).
std::string encodePng(const PixelCanvas& canvas);

/// The picture of PNG bytes (any kind libpng reads, flattened on black), or
/// nullopt when they are not a PNG.
std::optional<PixelCanvas> decodePng(std::string_view bytes);

}  // namespace tracemark
