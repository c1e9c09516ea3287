/*
 * Turns a whole sound file in memory into interleaved 16-bit samples. decode_sound looks at the
 * first bytes and hands RIFF files to decode_wav, the rest to decode_mp3. decode_wav first walks
 * the chunks, remembering the format fields and where the data lies, and converts only after the
 * walk, so the two chunks may come in either order. IMA ADPCM data goes on to decode_ima_adpcm,
 * which runs one ImaChannel per channel and restarts it from the header of each block.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Engine/Core/bytes.h"
#include "Engine/Core/error.h"
#include "Engine/Platform/sound.h"

namespace eng::audio {

namespace {

constexpr int kStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr int kIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

// Running state of one channel. Each nibble depends on the ones before it, so they must be fed in
// stream order.
struct ImaChannel {
    int predictor = 0;
    int index = 0;

    // The low three bits add step, step/2 and step/4 to a base of step/8, and bit 8 is the sign.
    // At index 40 the step is 337, so nibble 4 moves the predictor by 42 + 337 = 379 and the index
    // to 42.
    int16_t next(int nibble) {
        int step = kStepTable[index];
        int diff = step >> 3;
        if (nibble & 4) diff += step;
        if (nibble & 2) diff += step >> 1;
        if (nibble & 1) diff += step >> 2;
        if (nibble & 8) diff = -diff;
        predictor = std::clamp(predictor + diff, -32768, 32767);
        // Large nibbles raise the index and small ones lower it; the clamp keeps it inside the 89
        // steps.
        index = std::clamp(index + kIndexTable[nibble & 15], 0, 88);
        return static_cast<int16_t>(predictor);
    }
};

}  // namespace

bool decode_sound(const uint8_t* data, size_t size, Pcm& out, std::string* error) {
    // The size is tested first, so memcmp never reads past a short input.
    if (size > 11 && std::memcmp(data, "RIFF", 4) == 0) return decode_wav(data, size, out, error);
    return decode_mp3(data, size, out, error);
}

bool decode_ima_adpcm(const uint8_t* data, size_t size, int32_t channels, int32_t block_align,
                      Pcm& out) {
    // Every channel has a 4-byte header in the block, so a smaller block could not hold them and
    // ba - 4 or ba - 8 below would wrap.
    if (channels < 1 || channels > 2 || block_align < 4 * channels) return false;
    size_t ba = static_cast<size_t>(block_align);
    size_t blocks = size / ba;
    // Samples over both channels, counting the one in each header: 256 bytes mono give 1 + 2 x 252
    // = 505, 512 bytes stereo give 2 x (1 + 8 x 63) = 1010.
    size_t per_block = channels == 1 ? 1 + 2 * (ba - 4) : 2 * (1 + 8 * ((ba - 8) / 8));
    // Samples already in out count towards the limit, since this function appends.
    if (blocks > 0 && (out.samples.size() + blocks * per_block > kMaxSoundSamples ||
                       per_block > kMaxSoundSamples)) {
        return false;
    }
    size_t before = out.samples.size();
    out.samples.reserve(before + blocks * per_block);
    for (size_t b = 0; b < blocks; ++b) {
        const uint8_t* block = data + b * ba;
        ByteReader header(block, 4 * static_cast<size_t>(channels));
        ImaChannel ch[2];
        for (int c = 0; c < channels; ++c) {
            const int16_t first = header.read<int16_t>();
            ch[c].predictor = first;
            // Limited to 88 because the index comes from the file and next() looks it up in the
            // table before any clamp.
            ch[c].index = std::min<int>(header.read<uint8_t>(), 88);
            header.skip(1);
            out.samples.push_back(first);
        }
        const uint8_t* p = block + 4 * channels;
        const uint8_t* end = block + ba;
        if (channels == 1) {
            for (; p < end; ++p) {
                // The low nibble is the earlier sample.
                out.samples.push_back(ch[0].next(*p & 15));
                out.samples.push_back(ch[0].next(*p >> 4));
            }
        } else {
            // Stereo comes in groups of four left bytes and four right bytes, eight samples each,
            // which are decoded apart and then interleaved. Fewer than eight bytes at the end of a
            // block are ignored.
            for (; end - p >= 8; p += 8) {
                int16_t left[8], right[8];
                for (int i = 0; i < 4; ++i) {
                    left[2 * i] = ch[0].next(p[i] & 15);
                    left[2 * i + 1] = ch[0].next(p[i] >> 4);
                    right[2 * i] = ch[1].next(p[4 + i] & 15);
                    right[2 * i + 1] = ch[1].next(p[4 + i] >> 4);
                }
                for (int i = 0; i < 8; ++i) {
                    out.samples.push_back(left[i]);
                    out.samples.push_back(right[i]);
                }
            }
        }
    }
    // False when the input held no whole block.
    return out.samples.size() > before;
}

bool decode_wav(const uint8_t* data, size_t size, Pcm& out, std::string* error) {
    if (size <= 11 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
        assign_error(error, "not a RIFF WAVE file");
        return false;
    }
    bool have_fmt = false, have_data = false;
    uint16_t tag = 0, channels = 0, block_align = 0, bits = 0;
    uint32_t rate = 0;
    const uint8_t* body = nullptr;
    size_t body_size = 0;
    // 20 bytes are the 12-byte RIFF header and one 8-byte chunk header.
    if (size >= 20) {
        ByteReader in(data, size);
        in.position = 12;
        while (in.left() >= 8) {
            const uint64_t pos = in.position;
            const std::span<const uint8_t> id = in.take(4);
            const uint64_t declared = in.read<uint32_t>();
            // A chunk that claims more than the file holds is cut to what is there.
            const std::span<const uint8_t> chunk = in.take(std::min<uint64_t>(declared, in.left()));
            if (std::memcmp(id.data(), "fmt ", 4) == 0 && chunk.size() >= 16) {
                have_fmt = true;
                ByteReader fmt(chunk);
                tag = fmt.read<uint16_t>();
                channels = fmt.read<uint16_t>();
                rate = fmt.read<uint32_t>();
                fmt.skip(4);  // bytes per second
                block_align = fmt.read<uint16_t>();
                bits = fmt.read<uint16_t>();
                // The extensible format keeps its real tag at offset 24, so 26 bytes are needed. A
                // shorter chunk keeps 0xFFFE and fails below as an unsupported codec.
                if (tag == 0xFFFE && chunk.size() >= 26) {
                    fmt.skip(8);  // up to the sub-format's tag
                    tag = fmt.read<uint16_t>();
                }
            } else if (std::memcmp(id.data(), "data", 4) == 0) {
                have_data = true;
                body = chunk.data();
                body_size = chunk.size();
            }
            // Chunks start at even offsets: one of 3 bytes takes 8 + 3 + 1 = 12. The sum is
            // 64-bit, so a huge declared size cannot wrap back into the file.
            const uint64_t next = pos + 8 + declared + (declared & 1);
            if (next >= size) break;
            in.position = next;
        }
    }
    // A rate of 2^31 or more turns negative in the cast and is refused along with 0.
    if (!have_fmt || !have_data || channels == 0 || static_cast<int32_t>(rate) <= 0) {
        assign_error(error, "no format or data chunk");
        return false;
    }
    out.channels = channels;
    out.rate = static_cast<int32_t>(rate);
    out.samples.clear();
    // Asked before each resize, so an oversized sound fails without its buffer being allocated.
    auto too_long = [&](size_t count) {
        if (count <= kMaxSoundSamples) return false;
        assign_error(error, "sound too long");
        return true;
    };
    if (tag == 1) {
        size_t width;
        switch (bits) {
            case 8: width = 1; break;
            case 16: width = 2; break;
            case 24: width = 3; break;
            case 32: width = 4; break;
            default:
                assign_error(error, "unsupported PCM sample width");
                return false;
        }
        // The division drops a partial sample at the end.
        size_t count = body_size / width;
        if (too_long(count)) return false;
        out.samples.resize(count);
        ByteReader in(body, count * width);
        for (int16_t& sample : out.samples) {
            // Wider samples keep their top 16 bits.
            if (width == 1) {
                sample = static_cast<int16_t>((in.read<uint8_t>() - 128) * 256);
            } else {
                // Little-endian samples have their low bytes first: 11 34 12 skips 11 and reads
                // 0x1234.
                in.skip(width - 2);
                sample = in.read<int16_t>();
            }
        }
    } else if (tag == 3 && bits == 32) {
        size_t count = body_size / 4;
        if (too_long(count)) return false;
        out.samples.resize(count);
        ByteReader in(body, count * 4);
        for (int16_t& sample : out.samples) {
            float f = in.read<float>();
            if (std::isnan(f)) f = 0;  // a NaN has no sample value; silence
            // Clamped before scaling, as converting a float outside the int16_t range is
            // undefined. 1.0 gives 32767 and -1.0 gives -32767.
            f = std::clamp(f, -1.0f, 1.0f);
            sample = static_cast<int16_t>(f * 32767.0f);
        }
    } else if (tag == 17) {
        if (!decode_ima_adpcm(body, body_size, channels, block_align, out)) {
            assign_error(error, "bad IMA ADPCM data");
            return false;
        }
    } else {
        assign_error(error, "unsupported WAVE codec");
        return false;
    }
    if (out.samples.empty()) {
        assign_error(error, "empty sound");
        return false;
    }
    return true;
}

}  // namespace eng::audio
