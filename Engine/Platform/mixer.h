#pragma once
// The program's software mixer: voices with gain, pitch, pan, loop and fades, seven gain groups,
// a master gain and a soft clipper, 48000 Hz stereo float in 480-frame blocks. Without an output
// device it runs silent, moved on by the frame clock, so voices still end on time.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "Engine/Platform/sound.h"

namespace eng::audio {

constexpr int32_t kMixRate = 48000;
constexpr size_t kBlockFrames = 480;
constexpr int kGroupCount = 7;

struct PlayParams {
    uint8_t group = 0;
    float volume = 1;
    float pitch = 1;
    float pan = 0;
    bool loop = false;
    float fade_in = 0;
    double start = 0;
};

struct Voice {
    uint32_t id = 0;
    std::shared_ptr<const Pcm> sound;
    double position = 0;
    float pitch = 1;
    float gain = 0;
    float target_gain = 0;
    float gain_step = 0;
    float pan = 0;
    uint8_t group = 0;
    bool loop = false;
    bool stopping = false;
};

struct GroupGain {
    float gain = 1;
    float target = 1;
    float step = 0;
};

bool write_wav(const std::filesystem::path& path, const std::vector<int16_t>& samples, int32_t rate);

class Mixer {
public:
    class Device;

    Mixer();
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    bool start_output();
    void stop_output();
    bool has_output() const { return device_ != nullptr; }

    uint32_t play(std::shared_ptr<const Pcm> sound, const PlayParams& params);
    void set_volume(uint32_t id, float volume, float seconds);
    void stop(uint32_t id, float fade);
    void stop_group(uint8_t group, float fade);
    bool is_playing(uint32_t id);
    void set_group_volume(uint8_t group, float volume, float seconds);
    void set_master_volume(float volume);
    float master_volume();
    int32_t voice_count();

    // Mixes the next frames (at most kBlockFrames) into out, 2 x frames floats.
    void render(float* out, size_t frames);
    void advance_silent(double seconds);
    void read_meters(float& peak, float& rms);
    bool start_capture(const std::filesystem::path& path);
    void stop_capture();

    // For tests: the voice with that id, copied under the mutex (id 0 when none).
    Voice voice(uint32_t id);
    // For tests: the next id play will hand out.
    void set_next_id(uint32_t id);

private:
    void mix_voice(Voice& v, float* out, size_t n, float group_start, float group_inc);

    std::mutex mutex_;
    std::vector<Voice> voices_;
    GroupGain groups_[kGroupCount];
    float master_ = 1;
    uint32_t next_id_ = 1;
    float silent_buffer_[2 * kBlockFrames] = {};
    double silent_backlog_ = 0;
    std::vector<int16_t> capture_samples_;
    std::filesystem::path capture_path_;
    bool capturing_ = false;
    float peak_ = 0;
    double sum_squares_ = 0;
    uint64_t metered_frames_ = 0;
    std::unique_ptr<Device> device_;
};

}  // namespace eng::audio
