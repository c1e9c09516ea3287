#include "Engine/Core/zlib.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include <stb_image.h>

// Built into Debian's libstb with the PNG writer; its header declares it only for builds that
// include the implementation.
extern "C" unsigned char* stbi_zlib_compress(unsigned char* data, int data_len, int* out_len, int quality);

namespace eng::zlib {

namespace {

// stb's inflater fails when fewer than 16 bits are left after the last code, even where that
// code is shorter; zero padding past the end avoids it. Size and checksum checks still catch a
// stream that is cut short.
constexpr size_t kPadding = 8;

bool fits_int(size_t n) { return n <= static_cast<size_t>(INT_MAX) - kPadding; }

}  // namespace

uint32_t adler32(std::span<const uint8_t> data) {
    uint32_t a = 1, b = 0;
    const uint8_t* p = data.data();
    size_t size = data.size();
    while (size > 0) {
        const size_t n = size < 5552 ? size : 5552;  // the most bytes before b can overflow
        for (size_t i = 0; i < n; ++i) {
            a += p[i];
            b += a;
        }
        a %= 65521;
        b %= 65521;
        p += n;
        size -= n;
    }
    return (b << 16) | a;
}

std::vector<uint8_t> compress(std::span<const uint8_t> data, int quality) {
    if (!fits_int(data.size())) return {};
    // The compressor takes a non-const pointer but does not write through it.
    int length = 0;
    unsigned char* z = stbi_zlib_compress(const_cast<unsigned char*>(data.data()),
                                          static_cast<int>(data.size()), &length, quality);
    std::vector<uint8_t> out;
    if (z && length > 0) out.assign(z, z + length);
    std::free(z);
    return out;
}

std::vector<uint8_t> compress_raw(std::span<const uint8_t> data, int quality) {
    std::vector<uint8_t> z = compress(data, quality);
    if (z.size() < 6) return {};
    return std::vector<uint8_t>(z.begin() + 2, z.end() - 4);
}

bool inflate(std::span<const uint8_t> stream, std::span<uint8_t> out) {
    if (stream.size() < 6 || !fits_int(stream.size()) || !fits_int(out.size())) return false;
    std::vector<uint8_t> padded(stream.size() + kPadding, 0);
    std::memcpy(padded.data(), stream.data(), stream.size());
    const int got = stbi_zlib_decode_buffer(reinterpret_cast<char*>(out.data()), static_cast<int>(out.size()),
                                            reinterpret_cast<const char*>(padded.data()),
                                            static_cast<int>(padded.size()));
    if (got < 0 || static_cast<size_t>(got) != out.size()) return false;
    // stb does not check the stream's Adler-32: a cut or altered stream can still give the
    // right length.
    const uint8_t* tail = stream.data() + stream.size() - 4;
    const uint32_t expected = (uint32_t{tail[0]} << 24) | (uint32_t{tail[1]} << 16) |
                              (uint32_t{tail[2]} << 8) | tail[3];
    return adler32(out) == expected;
}

bool inflate_raw(std::span<const uint8_t> data, std::span<uint8_t> out) {
    if (!fits_int(data.size()) || !fits_int(out.size())) return false;
    std::vector<uint8_t> padded(data.size() + kPadding, 0);
    if (!data.empty()) std::memcpy(padded.data(), data.data(), data.size());
    const int got = stbi_zlib_decode_noheader_buffer(reinterpret_cast<char*>(out.data()),
                                                     static_cast<int>(out.size()),
                                                     reinterpret_cast<const char*>(padded.data()),
                                                     static_cast<int>(padded.size()));
    return got >= 0 && static_cast<size_t>(got) == out.size();
}

}  // namespace eng::zlib
