#pragma once
// What a match asks of the server that owns it, and the few records both share: the options a
// match reads, the room's seats and the recording's summary. `lkvs::Server` implements the host;
// match tests use a fake one.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Core/json.h"
#include "Game/Rules/room_settings.h"
#include "Game/Rules/notices.h"
#include "Game/Rules/sides.h"
#include "Game/Trust/web_trust.h"

namespace lkv {
class RecordingWriter;
}

namespace lkvs {

class MapCache;
struct Soldier;

// The server's options a match reads (the server's own options extend them).
struct MatchOptions {
    uint64_t server_id = 0;
    lkv::ServerKey identity;  // `present` says whether it holds a key
    std::string name;
    bool no_progress = false;
    int32_t ac_min_kills = 10;
    float ac_headshot_ratio = 0.8f;
    float ac_hit_ratio = 0.85f;
    int32_t ac_swing_headshots = 3;
    int32_t ac_impossible_moves = 6;
    int32_t ac_hidden_hits = 4;
    // Recordings are compressed and written by a writer task of their own whenever the server
    // runs its thread; this asks for that when the owner ticks by hand, too. Off, a test on a
    // made-up clock sees each block on disk as soon as it goes out.
    bool recordings_in_background = false;

    bool has_identity() const { return identity.present; }
};

// A room as its match sees it: its settings, its state and its seats (the server's room extends it).
struct MatchRoom {
    struct Seat {
        uint32_t peer = 0;
        uint8_t team = lkv::TeamRed;   // 0 red, 1 blue, 2 no side, 3 observer
        uint8_t slot = 0;
        uint8_t ready = lkv::SeatNotReady;  // 0 not ready, 1 ready, 3 loading, 4 in the match
    };

    uint16_t id = 0;
    lkv::RoomSettings settings;
    uint8_t state = lkv::RoomWaiting;  // 0 waiting, 1 loading, 2 playing
    std::vector<Seat> seats;

    Seat* seat_of(uint32_t peer);
};

// A match recording's summary: the index entry and its ".info" side file.
struct RecordingInfo {
    uint32_t match = 0;
    uint64_t started = 0;
    std::string map;
    int32_t mode = 0;
    uint32_t seconds = 0;
    uint32_t bytes = 0;
    bool in_progress = false;
    std::vector<uint64_t> accounts;
    std::vector<std::string> names;
    std::vector<uint8_t> teams;  // parallel to accounts
    bool finished = false;
    uint8_t winner = 2;
    uint64_t winner_account = 0;
    bool report_waiting = false;
    bool damaged = false;  // a write of the recording failed
};

class MatchHost {
public:
    // Clocks: the server clock in seconds, the wall clock and the web service's time (seconds
    // since 1970).
    virtual double now() const = 0;
    virtual int64_t wall_now() const = 0;
    virtual int64_t service_time() const = 0;
    virtual const MatchOptions& options() const = 0;
    virtual uint32_t next_match_id() = 0;
    virtual uint32_t draw_seed() = 0;

    // Sends and notices.
    virtual void send_to(uint32_t peer, std::vector<uint8_t> message, bool reliable) = 0;
    virtual void notify(uint32_t peer, lkv::ui::Toast kind, std::string_view text) = 0;
    virtual void notify_staff(std::string_view text) = 0;

    // Soldiers: a joined peer's (null when the peer is gone or has none) and an account's.
    virtual Soldier* soldier_of(uint32_t peer) = 0;
    virtual const Soldier* find_account(uint64_t account) = 0;
    // The match the peer last played in, for his later player reports.
    virtual void set_latest_match(uint32_t peer, uint32_t match) = 0;
    // A report on a soldier with no reporter: the match's own (the anticheat's).
    virtual void add_report(const Soldier& target, std::string note, uint32_t match, uint64_t time) = 0;

    // Maps and the server's packs.
    virtual MapCache& maps() = 0;
    virtual const std::string& manifest_id() const = 0;
    virtual std::vector<std::string> pack_ids() const = 0;

    // The recording's file and its summary; empty path when the server keeps none.
    virtual std::filesystem::path recording_path(uint32_t match) const = 0;
    // The ".info" file goes through the recording's writer when one is given, off the tick.
    virtual void write_recording_info(const RecordingInfo& info, lkv::RecordingWriter* writer = nullptr) = 0;
    // Posts the match report under its key; the rewards come back for the players of the roster.
    virtual void post_match_report(uint64_t key, const eng::json::Value& report, uint32_t match,
                                   std::map<uint64_t, uint32_t> roster) = 0;
    // The event's point multipliers, in percent.
    virtual uint16_t xp_pct() const = 0;
    virtual uint16_t sp_pct() const = 0;
    // Whether the recording compresses and writes on a task of its own (a server on its thread)
    // or in place (a test ticking a server on a made-up clock sees each block at once).
    virtual bool recordings_in_background() const = 0;

protected:
    ~MatchHost() = default;
};

}  // namespace lkvs
