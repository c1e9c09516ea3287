#pragma once
// A match recording played back in the App: the recorded messages with their times, the replay
// clock and its speed, and where leaving goes. The App's frame advances it; the replay screen
// steers it. Main thread only.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Core/json.h"
#include "Game/Proto/recording.h"

namespace lkv {

enum class Screen : int32_t;

struct Playback {
    std::vector<std::vector<uint8_t>> messages;  // whole game messages, code byte first
    std::vector<uint32_t> times;                 // milliseconds since the match began, never falling
    uint64_t cursor = 0;                         // the next message to hand to the world
    double clock = 0;                            // milliseconds
    double step_ms = 0;                          // how far the last frame's play moved the clock
    float speed = 1;
    bool paused = false;
    bool complete = false;  // the file ended with its end mark
    uint32_t match_id = 0;
    int64_t started = 0;  // Unix seconds
    std::string map;
    Screen return_screen{4};
    // This recording's packs were mounted for it: leaving must put the server's back.
    bool packs_mounted = false;

    // Releases the messages, their times and the map key.
    void reset();
    // The last message's time; 0 without messages.
    uint32_t last_time() const { return times.empty() ? 0 : times.back(); }
};

// The speed steps of the replay bar.
inline constexpr float kReplaySpeeds[6] = {0.25f, 0.5f, 1.0f, 2.0f, 4.0f, 8.0f};
// The step a speed stands on: the first of 8, 4, 2, 1, 0.5, 0.25 within 0.01 of it; any other
// speed counts as 1x.
int replay_speed_index(float speed);
// The speed `step` steps away, held within the table.
float replay_speed_step(float speed, int step);

// Where leaving a recording watched from `current` goes: back there, except from the replay
// screen itself, where the recording already watched keeps its own way back (the lobby when
// none is watched).
Screen replay_return_screen(Screen current, bool watching, Screen watched_return);

// What a recording needs of the content packs before it can be watched: nothing, a refusal with
// its notice, or a mount of packs from the content cache.
struct RecordingPackPlan {
    bool ok = true;
    std::string refusal;  // the error notice when not ok
    bool mount = false;
    std::vector<std::filesystem::path> paths;
    eng::json::Value manifest;
    std::string manifest_id;
};
// `mounted_id` is the manifest id of the packs mounted now, `session_state` the Session's state
// (1..3: connecting, connected or on a server).
RecordingPackPlan plan_recording_packs(const RecordingHeader& header, const std::filesystem::path& cache_folder,
                                       std::string_view mounted_id, uint32_t session_state);

}  // namespace lkv
