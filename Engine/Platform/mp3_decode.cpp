// MP3 through libmpg123: first as one stream that the decoder synchronises itself, then, when that
// yields nothing, frame by frame at the headers our own scanner finds.
#include <mpg123.h>

#include <cstring>
#include <mutex>

#include "Engine/Core/error.h"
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

class Decoder {
public:
    explicit Decoder(bool whole_frames) {
        static std::once_flag once;
        std::call_once(once, [] { mpg123_init(); });
        handle_ = mpg123_new(nullptr, nullptr);
        if (!handle_) return;
        long flags = MPG123_QUIET | MPG123_IGNORE_INFOFRAME | MPG123_NO_PEEK_END;
        if (whole_frames) flags |= MPG123_NO_READAHEAD;
        mpg123_param(handle_, MPG123_FLAGS, flags, 0);
        mpg123_param(handle_, MPG123_REMOVE_FLAGS, MPG123_GAPLESS | MPG123_AUTO_RESAMPLE, 0);
        // 16-bit output at the stream's own rate and channel count.
        mpg123_format_none(handle_);
        const long* rates = nullptr;
        size_t count = 0;
        mpg123_rates(&rates, &count);
        for (size_t i = 0; i < count; ++i) {
            mpg123_format(handle_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
        }
        if (mpg123_open_feed(handle_) != MPG123_OK) {
            mpg123_delete(handle_);
            handle_ = nullptr;
        }
    }
    ~Decoder() {
        if (handle_) mpg123_delete(handle_);
    }
    bool ok() const { return handle_ != nullptr; }

    // Feeds bytes and appends every frame that comes out under the channel rule. False when the
    // sound grew past the cap.
    bool feed(const uint8_t* data, size_t size, Pcm& out) {
        while (size > 0) {
            size_t n = std::min<size_t>(size, 1 << 20);
            if (mpg123_feed(handle_, data, n) != MPG123_OK) return true;
            data += n;
            size -= n;
            if (!drain(out)) return false;
        }
        return true;
    }

private:
    bool drain(Pcm& out) {
        for (;;) {
            off_t frame_number;
            unsigned char* audio = nullptr;
            size_t bytes = 0;
            int r = mpg123_decode_frame(handle_, &frame_number, &audio, &bytes);
            if (r == MPG123_NEW_FORMAT) {
                long rate;
                int encoding;
                mpg123_getformat(handle_, &rate, &channels_, &encoding);
                rate_ = static_cast<int32_t>(rate);
                continue;
            }
            if (r != MPG123_OK) return true;  // needs more data, or a damaged frame was skipped
            if (!audio || bytes < 2 || channels_ < 1) continue;
            if (out.channels == 0) {
                out.channels = channels_;
                out.rate = rate_;
            }
            if (channels_ != out.channels) continue;
            size_t count = bytes / 2;
            if (out.samples.size() + count > kMaxSoundSamples) return false;
            size_t at = out.samples.size();
            out.samples.resize(at + count);
            std::memcpy(out.samples.data() + at, audio, count * 2);
        }
    }

    mpg123_handle* handle_ = nullptr;
    int channels_ = 0;
    int32_t rate_ = 0;
};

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

bool decode_mp3(const uint8_t* data, size_t size, Pcm& out, std::string* error) {
    if (size > 10 && std::memcmp(data, "ID3", 3) == 0) {
        uint64_t tag = 10 + ((uint64_t(data[6] & 0x7F) << 21) | (uint64_t(data[7] & 0x7F) << 14) |
                             (uint64_t(data[8] & 0x7F) << 7) | uint64_t(data[9] & 0x7F));
        if (tag >= size) {
            assign_error(error, "an ID3 tag and nothing after it");
            return false;
        }
        data += tag;
        size -= static_cast<size_t>(tag);
    }
    out.channels = 0;
    out.rate = 22050;
    out.samples.clear();

    {
        Decoder decoder(false);
        if (!decoder.ok()) {
            assign_error(error, "no MP3 decoder");
            return false;
        }
        if (!decoder.feed(data, size, out)) {
            assign_error(error, "sound too long");
            return false;
        }
    }
    if (out.samples.empty()) {
        Decoder decoder(true);
        if (!decoder.ok()) {
            assign_error(error, "no MP3 decoder");
            return false;
        }
        size_t pos = 0;
        while (size >= 4 && pos <= size - 4) {
            size_t length = mpeg_frame_length(data + pos);
            if (length == 0) {
                ++pos;
                continue;
            }
            size_t take = std::min(length, size - pos);
            if (!decoder.feed(data + pos, take, out)) {
                assign_error(error, "sound too long");
                return false;
            }
            pos += take;
        }
    }
    if (out.samples.empty()) {
        assign_error(error, "no MPEG audio frames");
        return false;
    }
    return true;
}

}  // namespace eng::audio
