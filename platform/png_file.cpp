/*
 * Converts a PixelCanvas to and from PNG bytes with libpng. Encoding uses the low-level write API
 * with a callback that appends into a string. Decoding uses the simplified png_image API into a
 * packed RGB buffer, then paints a new canvas pixel by pixel. Canvas pixels are 0x00BBGGRR, so red
 * is the low byte in both directions.
 */
#include "platform/png_file.h"

#include <png.h>

#include <vector>

namespace tracemark {

namespace {

void appendToString(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

void flushNothing(png_structp) {}

}  // namespace

std::string encodePng(const PixelCanvas& canvas) {
    std::string bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return {};
    png_infop info = png_create_info_struct(png);
    // Must be a plain local that longjmp leaves intact: libpng reports failures by longjmp.
    std::vector<png_byte> row(static_cast<std::size_t>(canvas.width()) * 3);
    // setjmp comes after the row buffer exists, so a libpng error jumps back here, frees both
    // write structs and returns an empty string.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    // Every chunk libpng writes goes through appendToString into bytes; flushNothing is there
    // because there is nothing to flush.
    png_set_write_fn(png, &bytes, appendToString, flushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(canvas.width()),
                 static_cast<png_uint_32>(canvas.height()), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            const uint32_t bgr = canvas.pixel(x, y);  // 0x00BBGGRR
            row[3 * x] = static_cast<png_byte>(bgr & 0xFF);
            row[3 * x + 1] = static_cast<png_byte>((bgr >> 8) & 0xFF);
            row[3 * x + 2] = static_cast<png_byte>((bgr >> 16) & 0xFF);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

std::optional<PixelCanvas> decodePng(std::string_view bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
    image.format = PNG_FORMAT_RGB;
    // PNG_IMAGE_SIZE uses the format just set, three bytes a pixel; the row stride of 0 passed
    // below asks for the same packed rows.
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    const png_color black{0, 0, 0};
    // Any alpha in the file is composed over this black background.
    if (!png_image_finish_read(&image, &black, rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    PixelCanvas canvas(static_cast<int>(image.width), static_cast<int>(image.height));
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            const png_byte* p = &rgb[(static_cast<std::size_t>(y) * canvas.width() + x) * 3];
            canvas.setColor(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                            static_cast<uint32_t>(p[2]) << 16);
            canvas.fillRect(x, y, 1, 1);
        }
    }
    return canvas;
}

}  // namespace tracemark
