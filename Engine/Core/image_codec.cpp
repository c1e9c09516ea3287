/*
 * Chooses a decoder from a picture's leading bytes, reads PNG, JPEG and BMP through stb_image and
 * writes PNG through stb_image_write. Failures in decode_common go through fail, which empties the
 * output and records the reason, so no old pixels remain.
 */
#include "Engine/Core/image_codec.h"

#include <climits>
#include <cstring>

#include <stb_image.h>
#include <stb_image_write.h>

#include "Engine/Core/error.h"

namespace eng::image {

bool size_allowed(int64_t width, int64_t height) {
    // The sides are checked first, so the product cannot overflow. 16384 x 4096 is exactly
    // max_pixels and passes; 16384 x 16384 does not.
    return width >= 1 && height >= 1 && width <= max_side && height <= max_side &&
           width * height <= max_pixels;
}

namespace {

bool starts_with(std::span<const uint8_t> bytes, const char* magic, size_t n) {
    return bytes.size() >= n && std::memcmp(bytes.data(), magic, n) == 0;
}

bool is_png(std::span<const uint8_t> b) { return starts_with(b, "\x89PNG\r\n\x1a\n", 8); }
bool is_jpeg(std::span<const uint8_t> b) { return starts_with(b, "\xff\xd8\xff", 3); }
bool is_bmp(std::span<const uint8_t> b) { return starts_with(b, "BM", 2); }
bool is_dds(std::span<const uint8_t> b) { return starts_with(b, "DDS ", 4); }

bool fail(Image& out, std::string* error, const char* text) {
    out = Image{};
    assign_error(error, text);
    return false;
}

// stb_image_write may deliver the PNG in several calls, so each one appends to the vector behind
// context.
void append_bytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* p = static_cast<const uint8_t*>(data);
    if (size > 0) out->insert(out->end(), p, p + size);
}

}  // namespace

bool decode(std::span<const uint8_t> bytes, Image& out, std::string* error) {
    if (is_dds(bytes)) return decode_dds(bytes, out, error);
    if (is_png(bytes) || is_jpeg(bytes) || is_bmp(bytes)) return decode_common(bytes, out, error);
    // TGA has no leading signature to test, so it is the fallback for everything unrecognised.
    return decode_tga(bytes, out, error);
}

bool decode_common(std::span<const uint8_t> bytes, Image& out, std::string* error) {
    if (!is_png(bytes) && !is_jpeg(bytes) && !is_bmp(bytes))
        return fail(out, error, "not a PNG, JPEG or BMP picture");
    if (bytes.size() > size_t(INT_MAX)) return fail(out, error, "picture file too large");
    int w = 0, h = 0, channels = 0;
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    int length = int(bytes.size());
    // Reads only the header, so an oversized picture is refused before stb allocates its pixels.
    if (!stbi_info_from_memory(data, length, &w, &h, &channels))
        return fail(out, error, "the picture cannot be read");
    if (!size_allowed(w, h)) return fail(out, error, "picture too large");
    // The final 4 makes stb return RGBA whatever the file holds; channels still reports the file's
    // own count.
    stbi_uc* pixels = stbi_load_from_memory(data, length, &w, &h, &channels, 4);
    if (!pixels) return fail(out, error, "the picture cannot be decoded");
    if (!size_allowed(w, h)) {
        stbi_image_free(pixels);
        return fail(out, error, "picture too large");
    }
    out.width = w;
    out.height = h;
    out.pixels.assign(pixels, pixels + size_t(w) * size_t(h) * 4);
    stbi_image_free(pixels);
    return true;
}

std::vector<uint8_t> encode_png(const Image& picture) {
    std::vector<uint8_t> png;
    // The width limit keeps the row stride, width * 4, within int.
    if (picture.empty() || picture.width > INT_MAX / 4 ||
        picture.pixels.size() != size_t(picture.width) * size_t(picture.height) * 4)
        return png;
    if (!stbi_write_png_to_func(append_bytes, &png, picture.width, picture.height, 4,
                                picture.pixels.data(), picture.width * 4))
        png.clear();
    return png;
}

}  // namespace eng::image
