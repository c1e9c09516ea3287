// MP3 through libmpg123: first as one stream that the decoder synchronises itself, then, when that
// yields nothing, frame by frame at the headers our own scanner finds.
#include <mpg123.h>

#include <cstring>
#include <mutex>

#include "Engine/Core/error.h"
#include "Engine/Platform/sound.h"

namespace eng::audio {

namespace {

// Turns MP3 bytes into interleaved 16-bit samples. decode_mp3 gives the whole input to one Decoder
// and, only if no sample came out, scans it again with a second Decoder set up for single frames.
// feed hands over the bytes and drain takes out the decoded frames, appending them to the Pcm. A
// false result travels up from drain and means only that the sound passed the cap; other decoder
// errors end a feed quietly and keep what was decoded so far.
class Decoder {
public:
    explicit Decoder(bool whole_frames) {
        static std::once_flag once;
        // The library is set up once for the whole process, however many decoders are made and on
        // whichever threads.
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
        // mpg123_format_none has cleared the list of allowed outputs, so each supported rate is
        // allowed again here, in 16 bits only.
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
            // At most 1 MiB at a time, drained before the next piece, so a long file does not pile
            // up inside the decoder.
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
            // The format is announced before the first audio that uses it, so channels_ and rate_
            // are current when samples arrive.
            if (r == MPG123_NEW_FORMAT) {
                long rate;
                int encoding;
                mpg123_getformat(handle_, &rate, &channels_, &encoding);
                rate_ = static_cast<int32_t>(rate);
                continue;
            }
            if (r != MPG123_OK) return true;  // needs more data, or a damaged frame was skipped
            if (!audio || bytes < 2 || channels_ < 1) continue;
            // The first frame with audio fixes the sound's format. Later frames with another
            // channel count are dropped, since their samples would break the interleaving.
            if (out.channels == 0) {
                out.channels = channels_;
                out.rate = rate_;
            }
            if (channels_ != out.channels) continue;
            size_t count = bytes / 2;
            // Checked before the resize, so the sound never grows beyond the cap.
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

bool decode_mp3(const uint8_t* data, size_t size, Pcm& out, std::string* error) {
    if (!skip_id3(data, size)) {
        assign_error(error, "an ID3 tag and nothing after it");
        return false;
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
    // With no samples, out.channels is still 0, so the second pass is free to set the format.
    if (out.samples.empty()) {
        Decoder decoder(true);
        if (!decoder.ok()) {
            assign_error(error, "no MP3 decoder");
            return false;
        }
        size_t pos = 0;
        // A header takes 4 bytes. Testing size first keeps size - 4 from wrapping below zero.
        while (size >= 4 && pos <= size - 4) {
            size_t length = mpeg_frame_length(data + pos);
            if (length == 0) {
                ++pos;
                continue;
            }
            // A cut-off last frame is passed on as it is: of 417 bytes with 300 left, take is 300,
            // and the loop ends.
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
