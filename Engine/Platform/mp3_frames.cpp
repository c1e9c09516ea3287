// MPEG audio frame headers and the ID3 tag before them: what every MP3 decoder here needs.
#include <cstring>

#include "Engine/Platform/sound.h"

namespace eng::audio {

namespace {

constexpr int kBitrates[2][3][16] = {
    // MPEG-1: layer I, II, III
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    // MPEG-2 and 2.5: layer I, II, III
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
};
constexpr int kRates[3] = {44100, 48000, 32000};

}  // namespace

// Length in bytes of the MPEG audio frame whose header is at p (4 bytes), or 0 for no header.
size_t mpeg_frame_length(const uint8_t* p) {
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return 0;
    int version = (p[1] >> 3) & 3;  // 0 MPEG-2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1
    int layer = (p[1] >> 1) & 3;    // 1 layer III, 2 layer II, 3 layer I
    int bitrate_index = p[2] >> 4;
    int rate_index = (p[2] >> 2) & 3;
    if (version == 1 || layer == 0 || bitrate_index == 0 || bitrate_index == 15 || rate_index == 3) {
        return 0;
    }
    int padding = (p[2] >> 1) & 1;
    int rate = kRates[rate_index];
    if (version == 2) rate /= 2;
    if (version == 0) rate /= 4;
    int table_layer = 3 - layer;  // 0 layer I, 1 layer II, 2 layer III
    int kbps = kBitrates[version == 3 ? 0 : 1][table_layer][bitrate_index];
    if (layer == 3) return static_cast<size_t>((12000 * kbps / rate + padding) * 4);
    if (layer == 1 && version != 3) return static_cast<size_t>(72000 * kbps / rate + padding);
    return static_cast<size_t>(144000 * kbps / rate + padding);
}

bool skip_id3(const uint8_t*& data, size_t& size) {
    if (size > 10 && std::memcmp(data, "ID3", 3) == 0) {
        uint64_t tag = 10 + ((uint64_t(data[6] & 0x7F) << 21) | (uint64_t(data[7] & 0x7F) << 14) |
                             (uint64_t(data[8] & 0x7F) << 7) | uint64_t(data[9] & 0x7F));
        if (tag >= size) return false;
        data += tag;
        size -= static_cast<size_t>(tag);
    }
    return true;
}

}  // namespace eng::audio
