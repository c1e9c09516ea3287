/*
 * Mixes playing sounds into stereo float blocks and ramps their volumes. play turns a sound into a
 * voice with an id; later calls set new targets and steps, and render moves the gains towards
 * them, sums the voices and drops the finished ones. It then applies the master volume, softens
 * peaks and feeds the meters and a running capture. The mutex is not recursive, so code that holds
 * it must not call a method that locks it. Without a device, advance_silent calls render so that
 * voices still advance.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Engine/Core/files.h"
#include "Engine/Core/log.h"
#include "Engine/Platform/mixer.h"

namespace eng::audio {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Pitches, volumes and fade times come from sound tables that packs can carry: a value that is
// not finite reads as the lowest pitch, or as 0 for volumes and fades, so no NaN reaches a voice.
float finite_or(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

// Stops exactly on the target without overshooting, so a fade to 0 really reaches 0 and render can
// drop the voice.
float move_towards(float value, float target, float step) {
    if (value < target) return std::min(value + step, target);
    if (value > target) return std::max(value - step, target);
    return value;
}

void put_u16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

bool write_wav(const std::filesystem::path& path, const std::vector<int16_t>& samples, int32_t rate) {
    // Whole stereo frames only, and no more than the 32-bit sizes can say.
    uint64_t bytes = uint64_t(samples.size() & ~size_t(1)) * 2;
    // The cap is a multiple of 4, so it keeps whole frames, and adding the 36 header bytes below
    // still fits: 0xFFFFFFD8 + 36 = 0xFFFFFFFC.
    uint32_t data_bytes = static_cast<uint32_t>(std::min<uint64_t>(bytes, 0xFFFFFFD8ull));
    std::vector<uint8_t> file;
    file.reserve(44 + data_bytes);
    file.insert(file.end(), {'R', 'I', 'F', 'F'});
    // The 36 bytes are what follows this field before the samples: 4 for WAVE, 8 + 16 for the
    // format chunk and 8 for the data chunk's head.
    put_u32(file, data_bytes + 36);
    file.insert(file.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put_u32(file, 16);
    put_u16(file, 1);
    put_u16(file, 2);
    put_u32(file, static_cast<uint32_t>(rate));
    put_u32(file, static_cast<uint32_t>(rate) * 4);
    put_u16(file, 4);
    put_u16(file, 16);
    file.insert(file.end(), {'d', 'a', 't', 'a'});
    put_u32(file, data_bytes);
    size_t at = file.size();
    file.resize(at + data_bytes);
    if (data_bytes != 0) std::memcpy(file.data() + at, samples.data(), data_bytes);  // an empty capture has no buffer
    return fs::write_atomic(path, file.data(), file.size());
}

uint32_t Mixer::play(std::shared_ptr<const Pcm> sound, const PlayParams& params) {
    if (!sound || sound->channels < 1 ||
        sound->samples.size() < static_cast<size_t>(sound->channels)) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    Voice v;
    v.id = next_id_;
    // Wrapping skips 0, because play returns 0 when it refuses a sound.
    next_id_ = next_id_ == 0xFFFFFFFFu ? 1 : next_id_ + 1;
    double frames = static_cast<double>(sound->samples.size() / static_cast<size_t>(sound->channels));
    // Position counts source frames and is held between the first and the last. With 0.0 as the
    // first argument of max, a start that is NaN also becomes 0.
    v.position = std::min(frames - 1, std::max(0.0, static_cast<double>(sound->rate) * params.start));
    v.pitch = std::max(finite_or(params.pitch, 0.01f), 0.01f);
    v.target_gain = std::max(finite_or(params.volume, 0), 0.0f);
    const float fade_in = finite_or(params.fade_in, 0);
    if (fade_in > 0) {
        v.gain = 0;
        // Steps are gain per output frame, so the full volume is spread over fade_in * kMixRate
        // frames.
        v.gain_step = v.target_gain / (fade_in * static_cast<float>(kMixRate));
    } else {
        v.gain = v.target_gain;
        v.gain_step = 0;
    }
    v.pan = params.pan;
    v.group = params.group;
    v.loop = params.loop;
    v.sound = std::move(sound);
    uint32_t id = v.id;
    voices_.push_back(std::move(v));
    return id;
}

void Mixer::set_volume(uint32_t id, float volume, float seconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Voice& v : voices_) {
        if (v.id != id) continue;
        // A voice that is fading out to its end cannot be brought back by a volume change.
        if (v.stopping) return;
        v.target_gain = std::max(finite_or(volume, 0), 0.0f);
        // The step starts from the present gain, so a new fade takes over from an unfinished one
        // without a jump. The floor of 0.001 s avoids a division by zero and keeps even an
        // immediate change a short ramp.
        v.gain_step = std::fabs(v.target_gain - v.gain) /
                      (std::max(finite_or(seconds, 0), 0.001f) * static_cast<float>(kMixRate));
        return;
    }
}

void Mixer::stop(uint32_t id, float fade) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Voice& v : voices_) {
        if (v.id != id) continue;
        v.stopping = true;
        v.target_gain = 0;
        v.gain_step = std::max(v.gain, 0.0001f) / (std::max(finite_or(fade, 0), 0.001f) * static_cast<float>(kMixRate));
        return;
    }
}

void Mixer::stop_group(uint8_t group, float fade) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Voice& v : voices_) {
        // This compares the group given to play, not the slot that render substitutes for numbers
        // out of range.
        if (v.group != group) continue;
        v.stopping = true;
        v.target_gain = 0;
        v.gain_step = std::max(v.gain, 0.0001f) / (std::max(finite_or(fade, 0), 0.001f) * static_cast<float>(kMixRate));
    }
}

bool Mixer::is_playing(uint32_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Voice& v : voices_) {
        // A voice reads as not playing once its stop begins, although it stays audible and counted
        // until the fade ends.
        if (v.id == id) return !v.stopping;
    }
    return false;
}

void Mixer::set_group_volume(uint8_t group, float volume, float seconds) {
    if (group >= kGroupCount) return;
    std::lock_guard<std::mutex> lock(mutex_);
    GroupGain& g = groups_[group];
    g.target = std::max(finite_or(volume, 0), 0.0f);
    g.step = std::fabs(g.target - g.gain) / (std::max(finite_or(seconds, 0), 0.001f) * static_cast<float>(kMixRate));
}

void Mixer::set_master_volume(float volume) {
    std::lock_guard<std::mutex> lock(mutex_);
    master_ = std::max(finite_or(volume, 0), 0.0f);
}

float Mixer::master_volume() {
    std::lock_guard<std::mutex> lock(mutex_);
    return master_;
}

int32_t Mixer::voice_count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int32_t>(voices_.size());
}

Voice Mixer::voice(uint32_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Voice& v : voices_) {
        if (v.id == id) return v;
    }
    return Voice{};
}

void Mixer::set_next_id(uint32_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    next_id_ = id == 0 ? 1 : id;
}

// Adds one voice to out, which render has already cleared, and expects the mutex to be held.
void Mixer::mix_voice(Voice& v, float* out, size_t n, float group_start, float group_inc) {
    const Pcm& pcm = *v.sound;
    const size_t c = static_cast<size_t>(pcm.channels);
    const size_t frames = pcm.samples.size() / c;
    const double last = static_cast<double>(frames - 1);
    const int16_t* x = pcm.samples.data();
    // Source frames per output frame: a sound at half of kMixRate with pitch 1 moves 0.5 frames
    // each time.
    const double step = static_cast<double>(pcm.rate) * v.pitch / kMixRate;
    // A looping sound of one frame has no loop period: it ends like a sound that does not loop.
    const bool loops = v.loop && frames > 1;
    for (size_t i = 0; i < n; ++i) {
        if (v.position >= last) {
            // Zero gain together with stopping is the mark by which render removes a voice.
            if (!loops) {
                v.stopping = true;
                v.gain = 0;
                v.target_gain = 0;
                break;
            }
            // The loop period is frames - 1, with the last frame standing in for the first: with 5
            // frames, position 4.5 becomes 0.5. fmod also copes with a step longer than the whole
            // loop.
            v.position = std::fmod(v.position, last);
        }
        v.gain = move_towards(v.gain, v.target_gain, v.gain_step);
        size_t j = static_cast<size_t>(v.position);
        double f = v.position - static_cast<double>(j);
        size_t k = j + 1 < frames ? j + 1 : (loops ? 0 : frames - 1);
        float left, right;
        if (c == 1) {
            float s = static_cast<float>((x[j] + (x[k] - x[j]) * f) / 32768.0);
            double p = v.pan;
            // Pan -1 to 1 maps to 0 to 90 degrees. The factor sqrt(2) puts both sides at 1 in the
            // centre, and the cap keeps the near side there while the far side falls: pan 0.5
            // gives left 0.54 and right 1.
            double angle = p > 1 ? kPi / 2 : (std::max(p, -1.0) + 1) * kPi / 4;
            left = s * static_cast<float>(std::min(1.0, std::cos(angle) * std::sqrt(2.0)));
            right = s * static_cast<float>(std::min(1.0, std::sin(angle) * std::sqrt(2.0)));
        } else {
            const int16_t* a = x + j * c;
            const int16_t* b = x + k * c;
            left = static_cast<float>((a[0] + (b[0] - a[0]) * f) / 32768.0);
            right = static_cast<float>((a[1] + (b[1] - a[1]) * f) / 32768.0);
            // Stereo sounds are balanced rather than panned: only the far side is lowered, so pan
            // 0.5 halves the left.
            if (v.pan < 0) right *= v.pan + 1;
            if (v.pan > 0) left *= 1 - v.pan;
        }
        float g = (group_start + static_cast<float>(i) * group_inc) * v.gain;
        out[2 * i] += g * left;
        out[2 * i + 1] += g * right;
        v.position += step;
    }
    if (v.stopping && v.gain <= 0) v.gain = 0;
}

void Mixer::render(float* out, size_t n) {
    // A larger request is cut to one block, and frames beyond it are not written.
    n = std::min(n, kBlockFrames);
    std::fill(out, out + 2 * n, 0.0f);
    if (n == 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    float start[kGroupCount], inc[kGroupCount];
    for (int g = 0; g < kGroupCount; ++g) {
        GroupGain& gg = groups_[g];
        start[g] = gg.gain;
        // Group gains move once per block, and mix_voice spreads the change over its frames. Going
        // from 1.0 to 0.5 in 100 frames gives an increment of -0.005.
        gg.gain = move_towards(gg.gain, gg.target, gg.step * static_cast<float>(n));
        inc[g] = (gg.gain - start[g]) / static_cast<float>(n);
    }
    for (Voice& v : voices_) {
        int g = v.group < kGroupCount ? v.group : kGroupCount - 1;
        mix_voice(v, out, n, start[g], inc[g]);
    }
    std::erase_if(voices_, [](const Voice& v) { return v.stopping && v.gain <= 0; });

    for (size_t i = 0; i < 2 * n; ++i) {
        float s = out[i] * master_;
        float a = std::fabs(s);
        if (a > 0.8f) {
            // Levels above 0.8 bend towards 1 instead of clipping: 1.0 gives d = 1 and 0.9, and
            // 1.2 gives d = 2 and about 0.933. An infinite level turns into NaN here and is
            // silenced below.
            float d = (a - 0.8f) / 0.2f;
            a = 0.8f + 0.2f * d / (d + 1);
            s = s < 0 ? -a : a;
        }
        // Gains that overflow can still meet here (infinity times a silent sample); NaN must not
        // reach the device, the meters or the capture.
        if (std::isnan(s)) s = 0;
        out[i] = s;
        peak_ = std::max(peak_, std::fabs(s));
        sum_squares_ += static_cast<double>(s) * s;
    }
    metered_frames_ += n;
    if (capturing_) {
        for (size_t i = 0; i < 2 * n; ++i) {
            // Clamping before scaling keeps the rounded value within 16 bits, from -32767 to
            // 32767.
            float s = std::clamp(out[i], -1.0f, 1.0f) * 32767.0f;
            capture_samples_.push_back(static_cast<int16_t>(std::lround(s)));
        }
    }
}

void Mixer::advance_silent(double seconds) {
    if (device_) return;
    // Written this way round, the test also turns away NaN.
    if (!(seconds > 0)) return;
    silent_backlog_ += seconds * kMixRate;
    while (silent_backlog_ >= 1) {
        size_t n = static_cast<size_t>(std::min<double>(std::floor(silent_backlog_), kBlockFrames));
        render(silent_buffer_, n);
        // The fraction of a frame is carried over: a backlog of 2.7 renders 2 frames and leaves
        // 0.7 for the next call.
        silent_backlog_ -= static_cast<double>(n);
    }
}

void Mixer::read_meters(float& peak, float& rms) {
    std::lock_guard<std::mutex> lock(mutex_);
    peak = peak_;
    rms = metered_frames_ == 0
              ? 0.0f
              : static_cast<float>(std::sqrt(sum_squares_ / (2.0 * static_cast<double>(metered_frames_))));
    // Reading resets the meters, so each call covers only the time since the one before.
    peak_ = 0;
    sum_squares_ = 0;
    metered_frames_ = 0;
}

bool Mixer::start_capture(const std::filesystem::path& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    capture_samples_.clear();
    capture_path_ = path;
    capturing_ = true;
    return true;
}

void Mixer::stop_capture() {
    std::vector<int16_t> samples;
    std::filesystem::path path;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!capturing_) return;
        capturing_ = false;
        // The samples are taken out under the lock and written after it is released, so render
        // does not wait for the disk.
        samples.swap(capture_samples_);
        path = std::move(capture_path_);
        capture_path_.clear();
    }
    if (write_wav(path, samples, kMixRate)) {
        log::print(log::info, "Audio: wrote %s (%.1f s)", path.string().c_str(),
                   static_cast<double>(samples.size()) / 2.0 / kMixRate);
    } else {
        log::print(log::warn, "Audio: could not write %s", path.string().c_str());
    }
}

}  // namespace eng::audio
