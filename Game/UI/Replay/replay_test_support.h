#pragma once
// Test recordings made by our own writer, a match world that only counts what playback hands
// it, and an App without a window with the replay layer installed and its notices collected.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Game/Client/App/app.h"
#include "Game/Client/App/settings.h"
#include "Game/Proto/proto.h"
#include "Game/Proto/recording.h"
#include "Engine/UI/Widgets/notifications.h"
#include "Engine/UI/Widgets/widget_test_frames.h"
#include "Game/UI/Kit/notice.h"
#include "Game/UI/Replay/replay.h"
#include "Game/UI/Replay/replay_state.h"
#include "Tools/fixtures/temp_folder.h"

namespace lkv::test {

using Bytes = std::vector<uint8_t>;

struct RecordingRecipe {
    uint32_t match_id = 42;
    uint64_t start = 1734567890;
    std::string server = "Test server";
    std::string map = "town";
    uint8_t mode = 1;
    size_t players = 3;
    uint32_t game_version = proto::kProtocolVersion;
    std::string manifest_id;
    std::vector<std::string> packs;
    size_t messages = 40;      // one every 250 ms, in two blocks
    bool ended = true;         // the end mark
    bool damage_last = false;  // the second block damaged (and no end mark)
    bool damage_first = false;  // the first block damaged
    bool trailing_byte = false;  // the MatchLoad carries one byte too many
};

inline proto::MatchLoad match_load_of(const RecordingRecipe& recipe) {
    proto::MatchLoad load;
    load.settings.map = recipe.map;
    load.settings.mode = recipe.mode;
    load.seed = 7;
    for (size_t i = 0; i < recipe.players; ++i) {
        proto::MatchLoad::Player p;
        p.id = uint32_t(i + 1);
        p.name = "Soldier" + std::to_string(i);
        p.team = uint8_t(i % 2);
        load.players.push_back(p);
    }
    return load;
}

// The recorded message i: a Score-coded body that compresses well.
inline TimedMessage recorded_message(size_t i) {
    TimedMessage m;
    m.milliseconds = uint32_t(i * 250);
    m.bytes.assign(60, uint8_t(i % 5));
    m.bytes[0] = uint8_t(proto::Msg::Score);
    return m;
}

inline Bytes make_recording(const RecordingRecipe& recipe) {
    RecordingHeader header;
    header.game_version = recipe.game_version;
    header.match_id = recipe.match_id;
    header.start_time = recipe.start;
    header.server_name = recipe.server;
    header.match_load = proto::encode(match_load_of(recipe));
    if (recipe.trailing_byte) header.match_load.push_back(0);
    header.manifest_id = recipe.manifest_id;
    header.pack_ids = recipe.packs;
    Bytes out;
    RecordingWriter w;
    if (!w.open(open_recording_memory(out), header, "test")) return {};
    const size_t first = size_t(w.bytes_written());
    const size_t half = recipe.messages / 2;
    for (size_t i = 0; i < half; ++i) w.append(recorded_message(i).milliseconds, recorded_message(i).bytes);
    w.flush_block();
    const size_t second = size_t(w.bytes_written());
    for (size_t i = half; i < recipe.messages; ++i) w.append(recorded_message(i).milliseconds, recorded_message(i).bytes);
    w.close();
    if (!recipe.ended || recipe.damage_last) out.resize(out.size() - 8);
    if (recipe.damage_last && out.size() > second + 12) out[second + 8 + (out.size() - second - 8) / 2] ^= 0x5A;
    if (recipe.damage_first && second > first + 12) out[first + 8 + (second - first - 8) / 2] ^= 0x5A;
    return out;
}

// A world that is ready at once (unless told otherwise) and keeps what playback gives it.
class CountingWorld : public MatchWorldBase {
public:
    bool ready = true, failed = false, free = false;
    uint8_t mode = 1;
    std::vector<std::pair<Bytes, uint8_t>> fed;
    int resets = 0;

    void update(float) override {}
    float progress() const override { return 0.5f; }
    std::string step_text() const override { return "Reading the map"; }
    bool is_ready() const override { return ready; }
    bool has_failed() const override { return failed; }
    void feed_recorded(std::span<const uint8_t> message, uint8_t skipping) override {
        fed.emplace_back(Bytes(message.begin(), message.end()), skipping);
    }
    void reset_for_seek() override {
        resets += 1;
        fed.clear();
    }
    uint8_t game_mode() const override { return mode; }
    bool free_camera() const override { return free; }
};

inline std::unique_ptr<MatchWorldBase> make_counting_world(App&, const proto::MatchLoad&, uint8_t) {
    return std::make_unique<CountingWorld>();
}

inline CountingWorld* counting_world(App& app) { return dynamic_cast<CountingWorld*>(app.world.get()); }

struct Notice {
    ui::Toast kind;
    std::string text;
    bool operator==(const Notice&) const = default;
};

// The App of a test: the replay layer installed, the counting world's maker, the settings file
// (so the replays folder) in a temporary folder, and every notice collected.
class ReplayApp {
public:
    ReplayApp() {
        app.settings_file = folder / "settings.cfg";
        app.test_mode = true;
        install_replay_screens(app);
        app.screens.make_world = &make_counting_world;
        app.now = 100;
        ui::set_toast_handler(nullptr);
        Tessel::ClearNotifications();
    }
    // The notices raised since the last clear, oldest first.
    std::vector<Notice> notices() const {
        std::vector<Notice> out;
        for (int i = 0; i < Tessel::GetNotificationCount(); ++i) {
            const Tessel::Notification* n = Tessel::GetNotification(i);
            const ui::Toast kind = n->Kind == Tessel::NotificationKind_Success   ? ui::Toast::success
                                   : n->Kind == Tessel::NotificationKind_Warning ? ui::Toast::warning
                                   : n->Kind == Tessel::NotificationKind_Error   ? ui::Toast::error
                                                                                 : ui::Toast::info;
            out.push_back({kind, n->Text});
        }
        return out;
    }
    void clear_notices() { Tessel::ClearNotifications(); }
    std::filesystem::path replays() const { return folder / "replays"; }
    // Writes a recording into the replays folder under its usual name.
    std::filesystem::path keep(const RecordingRecipe& recipe) {
        std::filesystem::create_directories(replays());
        const std::filesystem::path path = replays() / recording_file_name(recipe.start, recipe.match_id);
        const Bytes bytes = make_recording(recipe);
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        mark_recordings_stale(app);
        return path;
    }

    Tessel::test::HeadlessFrames ui;  // the UI context the notices live in, past the App
    kv1::data::fixtures::TempFolder folder{"replay"};
    App app{eng::DeviceKind::gles};
};

}  // namespace lkv::test
