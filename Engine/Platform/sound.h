#pragma once
// Whole-file decoding of WAVE (PCM, float, IMA ADPCM) and MP3 sounds into 16-bit samples.
// Input comes from the player's disk and from servers' content packs: every length is checked
// against the bytes before use, and a decoded sound is capped at kMaxSoundSamples.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace eng::audio {

struct Pcm {
    int32_t channels = 0;
    int32_t rate = 0;
    std::vector<int16_t> samples;  // interleaved
};

// About 23 minutes of 48 kHz stereo: longer sounds fail with "sound too long".
constexpr size_t kMaxSoundSamples = size_t(1) << 27;

bool decode_sound(const uint8_t* data, size_t size, Pcm& out, std::string* error);
bool decode_wav(const uint8_t* data, size_t size, Pcm& out, std::string* error);
// Appends to out.samples.
bool decode_ima_adpcm(const uint8_t* data, size_t size, int32_t channels, int32_t block_align,
                      Pcm& out);
bool decode_mp3(const uint8_t* data, size_t size, Pcm& out, std::string* error);
// Length of the MPEG audio frame whose 4-byte header is at p; 0 when p holds no frame header.
size_t mpeg_frame_length(const uint8_t* p);
// Steps past an ID3v2 tag at the start; false when nothing follows the tag.
bool skip_id3(const uint8_t*& data, size_t& size);

}  // namespace eng::audio
