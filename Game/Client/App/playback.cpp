// Watching a match recording: the checks before anything changes, the packs it needs, the world
// made for it, the replay clock, seeking and leaving.
#include "Game/Client/App/playback.h"

#include <algorithm>
#include <cmath>

#include "Engine/Core/log.h"
#include "Game/Client/App/app.h"
#include "Game/Packs/manifest.h"
#include "Game/Packs/pack_set.h"
#include "Game/Proto/match_to_client.h"
#include "Game/UI/Kit/notice.h"

namespace lkv {

namespace {

// Normal playback covers this much before a seek's target.
constexpr double kSeekLeadMs = 600;

// The text becomes part of a file name, so the exact length and the narrow alphabet keep out
// slashes, dots and capitals.
bool lower_hex_64(std::string_view s) {
    if (s.size() != 64) return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

RecordingPackPlan refused(std::string text) {
    RecordingPackPlan plan;
    plan.ok = false;
    plan.refusal = std::move(text);
    return plan;
}

}  // namespace

void Playback::reset() {
    // Swapping with an empty temporary gives the memory back, where clear() would keep the
    // capacity of a whole match. The clock, cursor and flags are left alone.
    std::vector<std::vector<uint8_t>>().swap(messages);
    std::vector<uint32_t>().swap(times);
    std::string().swap(map);
}

// Accepts a speed within 0.01 of a table entry. One that matches none, NaN included, counts as
// entry 2.
int replay_speed_index(float speed) {
    for (int i = 5; i >= 0; --i) {
        if (std::fabs(speed - kReplaySpeeds[i]) <= 0.01f) return i;
    }
    return 2;
}

float replay_speed_step(float speed, int step) {
    // Stepping stops at both ends: entry 5 plus 1 stays 5. An unknown speed counts as entry 2, so
    // one step up gives entry 3.
    return kReplaySpeeds[std::clamp(replay_speed_index(speed) + step, 0, 5)];
}

// A recording opened from the replay screen must not return to that screen. It takes over the
// return screen of the one being watched, or the lobby when none is.
Screen replay_return_screen(Screen current, bool watching, Screen watched_return) {
    if (current != Screen::replay) return current;
    return watching ? watched_return : Screen::lobby;
}

RecordingPackPlan plan_recording_packs(const RecordingHeader& header, const std::filesystem::path& cache_folder,
                                       std::string_view mounted_id, uint32_t session_state) {
    RecordingPackPlan plan;
    // An untouched plan means there is nothing to mount: the recording used no packs, or exactly
    // the ones already in.
    if (header.manifest_id.empty() || header.manifest_id == mounted_id) return plan;
    // A range test, so it depends on the order of the session states between Connecting and
    // OnServer.
    if (session_state >= Session::Connecting && session_state <= Session::OnServer)
        return refused("This recording was made with other packs than this server's: leave the server to watch it.");

    // Every entry is checked before any file is named from it: a header never reaches outside
    // the content cache.
    struct Entry {
        std::string name, hash;
    };
    std::vector<Entry> entries;
    for (const std::string& text : header.pack_ids) {
        const size_t colon = text.find(':');
        // Splits at the first colon into pack id and hash. Without a colon the whole text is the
        // id and the hash is empty, which the length test then refuses.
        Entry e{text.substr(0, colon), colon == std::string::npos ? std::string() : text.substr(colon + 1)};
        if (!pack::valid_pack_id(e.name) || !lower_hex_64(e.hash))
            return refused("That recording names packs that cannot be packs.");
        entries.push_back(std::move(e));
    }

    std::vector<pack::Pack> containers;
    std::vector<std::string> digests;
    std::vector<uint32_t> sizes;
    std::string missing;
    for (const Entry& e : entries) {
        const std::filesystem::path path = cache_folder / (e.hash + ".lkvpack");
        pack::LoadedPack loaded;
        std::string error;
        // The file's name proves nothing by itself: the id and digest found inside must match the
        // entry too. A file that fails counts as missing.
        if (pack::load_pack_file(path, loaded, &error) && loaded.pack.id == e.name && loaded.sha256 == e.hash) {
            // The three lists grow together and share an index. The pack is moved last, after the
            // size and digest have been read.
            sizes.push_back(uint32_t(loaded.bytes.size()));
            digests.push_back(loaded.sha256);
            containers.push_back(std::move(loaded.pack));
            plan.paths.push_back(path);
        } else {
            if (!missing.empty()) missing += ", ";
            missing += e.name;
        }
    }
    // A header with a manifest id but no packs could never be rebuilt, so it is refused here as
    // well.
    if (entries.empty()) missing = "none named";
    if (!missing.empty()) {
        return refused(eng::format("This recording needs packs this PC does not have (%s): join the server it was made "
                                   "on once to get them.",
                                   missing.c_str()));
    }
    std::vector<pack::ManifestPack> list;
    // The list points into containers, so it is made only once that has stopped growing; a
    // reallocation would leave the pointers dangling.
    for (size_t i = 0; i < containers.size(); ++i) list.push_back({&containers[i], digests[i]});
    plan.manifest = pack::write_manifest(list, sizes);
    // The digest is taken over the exact dumped text, so a different order of packs or another way
    // of writing the JSON gives another id and the recording is refused.
    const std::string text = plan.manifest.dump();
    plan.manifest_id = pack::sha256_hex(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    if (plan.manifest_id != header.manifest_id) return refused("This recording's packs cannot be used");
    plan.mount = true;
    return plan;
}

// Reading, decoding and planning all come before the world or the playback is touched, so a
// refusal there leaves a running replay as it was. A partly damaged recording is still played,
// with a warning once it has started.
bool App::watch_recording(std::vector<uint8_t> file) {
    std::vector<uint8_t> bytes = std::move(file);
    RecordingHeader header;
    std::vector<TimedMessage> recorded;
    bool ended = false;
    std::string error;
    const bool read = read_recording(bytes, header, recorded, ended, &error);
    // Releases the file's memory now that its messages have been read out, before the world is
    // built.
    std::vector<uint8_t>().swap(bytes);
    // The reader's verdicts go into the log as well as onto the screen.
    const auto tell = [](ui::Toast kind, const std::string& text) {
        ui::notify(kind, "%s", text.c_str());
        eng::log::print(eng::log::warn, "%s", text.c_str());
    };
    const auto unreadable = [&] {
        tell(ui::Toast::error, "That recording cannot be read" + (error.empty() ? std::string() : ": " + error));
        return false;
    };
    // Damage before the first whole block leaves nothing to watch.
    if (!read || (recorded.empty() && !error.empty())) return unreadable();
    proto::MatchLoad load;
    if (!decode_recorded_match_load(header.match_load, load)) return unreadable();
    if (!screens.make_world) {
        ui::notify(ui::Toast::error, "%s", "This program cannot play recordings.");
        return false;
    }
    if (header.game_version != proto::kProtocolVersion) {
        ui::notify(ui::Toast::warning, "Recorded by game version %u (this is %u): it may not play back as it was.",
                   header.game_version, proto::kProtocolVersion);
    }

    RecordingPackPlan packs = plan_recording_packs(header, session.cache_folder, pack_registry.text(), session.state);
    if (!packs.ok) {
        ui::notify(ui::Toast::error, "%s", packs.refusal.c_str());
        return false;
    }
    bool mounted = false;
    if (packs.mount) {
        std::string mount_error;
        if (!mount_packs(packs.paths, packs.manifest, packs.manifest_id, &mount_error)) {
            ui::notify(ui::Toast::error, "This recording's packs cannot be used%s%s", mount_error.empty() ? "" : ": ",
                       mount_error.c_str());
            return false;
        }
        mounted = true;
    }

    Playback next;
    next.complete = ended;
    next.match_id = header.match_id;
    // Capped before the cast, since a larger unsigned value would come out negative.
    next.started = int64_t(std::min<uint64_t>(header.start_time, uint64_t(INT64_MAX)));
    next.map = load.settings.map;
    // A remount owed by the recording watched so far is still owed.
    next.packs_mounted = mounted || (watching && playback.packs_mounted);
    // Must be worked out before playback is replaced below, because it may take over the old
    // return screen.
    next.return_screen = replay_return_screen(screen, watching, playback.return_screen);
    next.messages.reserve(recorded.size());
    next.times.reserve(recorded.size());
    uint32_t latest = 0;
    // Recorded times 100, 90, 120 are kept as 100, 100, 120. The feeding loops stop at the first
    // message that is still to come, so one time out of order would otherwise hold back those
    // behind it.
    for (TimedMessage& m : recorded) {
        // Times never run backwards, so the clock reaches every message.
        latest = std::max(latest, m.milliseconds);
        next.times.push_back(latest);
        next.messages.push_back(std::move(m.bytes));
    }
    std::vector<TimedMessage>().swap(recorded);

    // The old world is destroyed before the new one is made, so the two never exist together.
    world.reset();
    world = screens.make_world(*this, load, 1);
    playback = std::move(next);
    watching = true;
    if (!error.empty()) {
        // A last time of 754000 ms is 754 s and is shown as 12:34.
        const uint32_t seconds = playback.last_time() / 1000;
        tell(ui::Toast::warning,
             eng::format("That recording plays only up to %u:%02u: %s", seconds / 60, seconds % 60, error.c_str()));
    }
    eng::log::print(eng::log::info, "Watching match %u: %zu frames, %.0f s, %s", playback.match_id,
                    playback.messages.size(), double(playback.last_time()) / 1000.0,
                    playback.complete ? "complete" : "cut short");
    go(Screen::replay);
    return true;
}

void App::play_replay(double seconds) {
    if (!watching || !world || !world->is_ready()) return;
    Playback& p = playback;
    const double last = p.last_time();
    if (!p.paused) {
        // A speed that is not finite plays at normal rate; others are held between 0 and 8, so the
        // clock never runs backwards.
        const double speed = std::isfinite(p.speed) ? std::clamp(double(p.speed), 0.0, 8.0) : 1.0;
        const double step = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
        const double from = p.clock;
        // At double speed a frame of 0.016 s moves the clock 32 ms. The last message's time is the
        // limit, and step_ms is the distance really moved, so it is 0 at the end.
        p.clock = std::min(last, p.clock + speed * step * 1000.0);
        p.step_ms = p.clock - from;
    } else {
        p.step_ms = 0;
    }
    // Feeds every message now due, including one at exactly the clock's time, so a long frame
    // skips none.
    while (p.cursor < p.messages.size() && p.times[p.cursor] <= p.clock) {
        world->feed_recorded(p.messages[p.cursor], 0);
        p.cursor += 1;
    }
}

// Messages can only be fed forwards, so going back resets the world and feeds it again from the
// first message. Unpaused, it stops short of the target: for 10000 ms it feeds up to 9400 and
// playing covers the rest.
void App::seek_replay(double milliseconds) {
    if (!watching || !world || !world->is_ready()) return;
    Playback& p = playback;
    const double last = p.last_time();
    // A target that is not finite becomes the present clock, so the seek moves nothing back.
    const double target = std::isfinite(milliseconds) ? std::clamp(milliseconds, 0.0, last) : p.clock;
    // Paused, nothing would play the lead: the world is made as it stood at the target itself,
    // and a target before the first message is the match's first recorded moment.
    double point = std::max(target - kSeekLeadMs, 0.0);
    if (p.paused) point = p.times.empty() ? target : std::max(target, double(p.times.front()));
    // Compares the target, not the point. With the clock at 9800 and a target of 10000 the point
    // would be 9400, and it is raised to 9800 instead of starting again.
    if (target < p.clock) {
        world->reset_for_seek();
        p.cursor = 0;
    } else {
        // Forward by less than the lead: the clock stays where it is and playing covers the rest.
        point = std::max(point, p.clock);
    }
    while (p.cursor < p.messages.size() && p.times[p.cursor] <= point) {
        world->feed_recorded(p.messages[p.cursor], 1);
        p.cursor += 1;
    }
    // The clock takes the point and not the target, so it agrees with the messages already fed.
    p.clock = point;
}

void App::stop_replay() {
    if (!watching) return;
    const Screen back = playback.return_screen;
    // This only asks for the base game. The packs stay mounted while the world that uses them is
    // dropped below.
    if (playback.packs_mounted && pack_mount) pack_mount->request_remount();
    playback.reset();
    // reset() frees only the recorded data, so this flag has to be cleared here.
    playback.packs_mounted = false;
    watching = false;
    drop_world();
    if (!windowless) window.set_relative_mouse(false);
    // The remembered screen is used only while still on a server; otherwise the server list is
    // shown.
    go(session.state == Session::OnServer ? back : Screen::servers);
}

}  // namespace lkv
