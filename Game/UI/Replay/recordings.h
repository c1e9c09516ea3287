#pragma once
// The replays folder beside the settings file, the one list of recordings the page shows (the
// server's list merged with this PC's copies), the player's memos in "memos.cfg", and the keeping
// of recordings from the server. Main thread only; the folder is read only when the cache is
// stale.
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Game/Proto/staff.h"

namespace lkv {

class App;

// A recording's header is read from at most this much of its file while listing.
inline constexpr size_t kListingReadLimit = 65536;
// A whole recording file watched from this PC, at most.
inline constexpr uint64_t kWatchReadLimit = 0x10000000;
// A pending request ends when no chunk has come for this long (App clock seconds).
inline constexpr double kRequestStall = 60;
// A finished match is asked for this long after its result was seen.
inline constexpr double kKeepDelay = 2;
// At most this many characters of a memo are kept.
inline constexpr size_t kMemoLength = 200;

struct RecordingRow {
    uint32_t match_id = 0;
    int64_t started = 0;  // Unix seconds, 0 when absent
    std::string server;
    std::string map;
    uint8_t mode = 0;
    uint16_t seconds = 0;  // 0 for a row from this PC only
    uint8_t players = 0;
    uint32_t bytes = 0xffffffff;  // 0xffffffff when unknown or above 0xfffffffe
    uint8_t team = 2;             // 0 red, 1 blue, 2 none
    uint8_t outcome = 3;          // 0 lost, 1 won, 2 draw, 3 unfinished or none
    bool on_server = false;
    std::filesystem::path path;  // this PC's copy; empty when none

    // Server name, "#", match id: the recording across the server's list and this PC.
    std::string key() const;
};

// The key memos are kept under: a row key with CR, LF and NUL as spaces, as "memos.cfg" can
// hold it, so a key whose server name breaks a line still finds its memo after a reread.
std::string memo_key(std::string_view row_key);

// What was read from the replays folder.
struct RecordingCache {
    bool valid = false;
    std::vector<RecordingRow> rows;  // folder order
    std::map<std::string, std::string> memos;  // by memo key
    // "memos.cfg" is there but does not parse: it is kept as "memos.cfg.bad" before the first
    // write replaces it.
    bool memos_unparsed = false;
    uint64_t generation = 0;  // grows with every rebuild
};

// The one recording asked of the server at a time.
struct RecordingRequest {
    bool pending = false;
    uint32_t match_id = 0;
    bool watch = false;          // watch it once it has arrived
    uint32_t last_finished = 0;  // the last finished match seen while keeping was on
    double seen_at = 0;          // App clock when it was first seen; 0 once asked for
    // The download's coverage and the App clock when it last grew, for the stall limit.
    uint32_t received = 0;
    double progress_at = 0;
};

// The replays folder of a settings file: "replays" beside it.
std::filesystem::path replays_folder(const std::filesystem::path& settings_file);
// The one of the App's settings file.
std::filesystem::path replays_folder(const App& app);
// "<start>_<match id>.replay".
std::string recording_file_name(uint64_t started, uint32_t match_id);

// Reads the folder's recordings (headers only) and memos into the cache, which becomes valid.
void rebuild_recording_cache(RecordingCache& cache, const std::filesystem::path& folder);
// One row of a listed file; false when its header or its MatchLoad does not read.
bool recording_row_of(std::span<const uint8_t> head, RecordingRow& row);
// The server's rows (when it sent its list) with this PC's copies given to them by key, the
// other copies after them, newest first (equal start times keep their order).
std::vector<RecordingRow> merge_recordings(const RecordingCache& cache, std::span<const proto::ReplayEntry> server,
                                           bool server_listed, std::string_view server_name);
// Writes "memos.cfg" from the cache's memos (those with text, in key order); false when it could
// not be written.
bool save_memos(RecordingCache& cache, const std::filesystem::path& folder);
// A memo as typed, made fit to keep: printable ASCII, at most 200 characters.
std::string clean_memo(std::string_view typed);

// ---- Through the App (the layer's state) ----
RecordingCache& recording_cache(App& app);
RecordingRequest& recording_request(App& app);
void mark_recordings_stale(App& app);
// The list as the page shows it; the cache is rebuilt first when stale.
std::vector<RecordingRow> list_recordings(App& app);
// The list's rows; `local` (when given) counts those with a copy on this PC.
size_t count_recordings(App& app, size_t* local = nullptr);
bool save_memos(App& app);

// Once a frame: keeps finished matches while keeping is on, ends requests whose download went
// away or stalled, keeps what arrived and watches it when asked to.
void poll_recording_download(App& app);
// Watches this PC's copy of the match, or asks the server for its copy. True when a row of that
// match was found and something was done with it.
// With a row key, the row of that key (another server's match may have the same id).
bool open_recording(App& app, uint32_t match_id, std::string_view key = {});

// ---- Screens ----
void replay_screen(App& app);
void recordings_page(App& app);
// "%d:%02d" of whole seconds of a millisecond time.
std::string replay_time_text(double milliseconds);
// "%04d-%02d-%02d %02d:%02d" in local time, "-" without a start time.
std::string recording_date_text(int64_t started);

}  // namespace lkv
