// MP3 through the system's Audio Compression Manager (its MPEG Layer-3 codec): one conversion
// stream opened on the first frame's format, fed frame by frame at the headers our scanner finds.
#include <windows.h>
#include <mmsystem.h>
#include <mmreg.h>
#include <msacm.h>

#include <algorithm>
#include <vector>

#include "Engine/Core/error.h"
#include "Engine/Platform/sound.h"

namespace eng::audio {

namespace {

// Decodes layer III frames through one system conversion stream. decode_mp3 walks the bytes until
// a header is accepted; the first such frame gives the FrameFormat, and the AcmStream is opened
// for it. Later frames of the same format go through feed one by one, each appending its samples
// to the Pcm. The Pcm's rate and channel count are filled in only at the end, once there are
// samples.
struct FrameFormat {
    int32_t rate = 0;
    int32_t channels = 0;
};

// Reads the 4-byte frame header at p. Version 3 is MPEG-1 and uses the table's rate, 2 (MPEG-2)
// halves it and 0 (MPEG-2.5) quarters it: rate index 0 with version 2 gives 44100 / 2 = 22050. The
// index must be 0 to 2, as the table has three entries. Channel mode 3 is mono; the other modes
// have two channels.
FrameFormat frame_format(const uint8_t* p) {
    constexpr int32_t kRates[3] = {44100, 48000, 32000};
    const int version = (p[1] >> 3) & 3;
    FrameFormat f;
    f.rate = kRates[(p[2] >> 2) & 3];
    if (version == 2) f.rate /= 2;
    if (version == 0) f.rate /= 4;
    f.channels = ((p[3] >> 6) & 3) == 3 ? 1 : 2;
    return f;
}

class AcmStream {
public:
    AcmStream(const FrameFormat& format, size_t frame_bytes) {
        MPEGLAYER3WAVEFORMAT in{};
        in.wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
        in.wfx.nChannels = static_cast<WORD>(format.channels);
        in.wfx.nSamplesPerSec = static_cast<DWORD>(format.rate);
        in.wfx.nAvgBytesPerSec = 16000;
        in.wfx.nBlockAlign = 1;
        in.wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
        in.wID = MPEGLAYER3_ID_MPEG;
        in.fdwFlags = MPEGLAYER3_FLAG_PADDING_OFF;
        // The first frame's length serves as the block size for the whole stream.
        in.nBlockSize = static_cast<WORD>(frame_bytes);
        in.nFramesPerBlock = 1;
        in.nCodecDelay = 0;
        WAVEFORMATEX out{};
        out.wFormatTag = WAVE_FORMAT_PCM;
        out.nChannels = static_cast<WORD>(format.channels);
        out.nSamplesPerSec = static_cast<DWORD>(format.rate);
        out.wBitsPerSample = 16;
        // Bytes per frame of output: 4 for stereo, which at 44100 Hz makes 176400 bytes a second
        // below.
        out.nBlockAlign = static_cast<WORD>(2 * format.channels);
        out.nAvgBytesPerSec = out.nSamplesPerSec * out.nBlockAlign;
        ok_ = acmStreamOpen(&stream_, nullptr, &in.wfx, &out, nullptr, 0, 0,
                            ACM_STREAMOPENF_NONREALTIME) == 0;
    }
    ~AcmStream() {
        if (ok_) acmStreamClose(stream_, 0);
    }
    // The object owns the stream handle; a copy would close it a second time.
    AcmStream(const AcmStream&) = delete;
    AcmStream& operator=(const AcmStream&) = delete;
    bool ok() const { return ok_; }

    // Appends what the frame decodes to; false once the sound grows too long.
    bool feed(const uint8_t* data, size_t size, Pcm& out) {
        // Copied because the header below takes a non-const source pointer. Neither vector may be
        // resized while the header is prepared, since the header points into both.
        input_.assign(data, data + size);
        // A layer III frame holds at most 1152 samples a channel; the codec may hand back what it
        // held from the frame before as well.
        output_.resize(4 * 1152 * 2 * sizeof(int16_t));
        ACMSTREAMHEADER h{};
        h.cbStruct = sizeof h;
        h.pbSrc = input_.data();
        h.cbSrcLength = static_cast<DWORD>(input_.size());
        h.pbDst = output_.data();
        // 4 x 1152 x 2 samples of 2 bytes, 18432 bytes: room for four stereo frames.
        h.cbDstLength = static_cast<DWORD>(output_.size());
        // Returning true here skips the frame and lets decoding go on; false is kept for the cap.
        // A failed conversion below is passed over in the same way.
        if (acmStreamPrepareHeader(stream_, &h, 0) != 0) return true;
        if (acmStreamConvert(stream_, &h, ACM_STREAMCONVERTF_BLOCKALIGN) == 0) {
            const size_t samples = h.cbDstLengthUsed / sizeof(int16_t);
            if (out.samples.size() + samples > kMaxSoundSamples) {
                // A prepared header has to be unprepared on this way out too.
                acmStreamUnprepareHeader(stream_, &h, 0);
                return false;
            }
            const auto* pcm = reinterpret_cast<const int16_t*>(output_.data());
            out.samples.insert(out.samples.end(), pcm, pcm + samples);
        }
        acmStreamUnprepareHeader(stream_, &h, 0);
        return true;
    }

private:
    HACMSTREAM stream_ = nullptr;
    bool ok_ = false;
    std::vector<uint8_t> input_, output_;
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
    std::unique_ptr<AcmStream> stream;
    FrameFormat format;
    size_t pos = 0;
    while (size >= 4 && pos <= size - 4) {
        const size_t length = mpeg_frame_length(data + pos);
        if (length == 0 || ((data[pos + 1] >> 1) & 3) != 1) {  // layer III only
            // One byte on, not one frame, so the search picks up the next header wherever it lies.
            ++pos;
            continue;
        }
        const FrameFormat f = frame_format(data + pos);
        if (!stream) {
            format = f;
            stream = std::make_unique<AcmStream>(format, length);
            // The stream is opened only once, so a failure here ends the decode at the first
            // frame.
            if (!stream->ok()) {
                assign_error(error, "no MP3 decoder");
                return false;
            }
        }
        const size_t take = std::min(length, size - pos);
        // Frames of another format than the first are skipped: one sound has one format.
        if (f.rate == format.rate && f.channels == format.channels &&
            !stream->feed(data + pos, take, out)) {
            assign_error(error, "sound too long");
            return false;
        }
        // Skipped frames are stepped over as well, so the loop always moves forward.
        pos += take;
    }
    if (out.samples.empty()) {
        assign_error(error, "no MPEG audio frames");
        return false;
    }
    // Samples exist only if a stream was opened, so format holds the first frame's values here.
    out.channels = format.channels;
    out.rate = format.rate;
    return true;
}

}  // namespace eng::audio
