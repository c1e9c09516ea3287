// The replays folder, its cache, the merged list and the memos.
#include <algorithm>
#include <cstdio>
#include <system_error>
#include <unordered_map>

#include "Engine/Core/bytes.h"
#include "Engine/Core/cfg.h"
#include "Engine/Core/clock.h"
#include "Engine/Core/files.h"
#include "Engine/Core/strings.h"
#include "Game/Client/App/settings.h"
#include "Game/Proto/match_to_client.h"
#include "Game/Proto/recording.h"
#include "Game/UI/Replay/replay_state.h"

namespace lkv {

namespace fs = std::filesystem;

namespace {

// Builds the list of recordings and looks after the player's memos. rebuild_recording_cache reads
// file headers and "memos.cfg" from the replays folder, merge_recordings joins those rows with the
// server's list, and current_recordings runs both only when their inputs changed. The state lives
// in the App's ReplayState: marking the cache stale costs nothing until the next call that needs
// the list. A row's key ties together the server's entry, the local file and the memo, so all
// three must build it the same way.
constexpr const char* kMemosFile = "memos.cfg";
// A "memos.cfg" larger than this is no file of ours: it is set aside like one that does not parse.
constexpr uint64_t kMemosFileLimit = 4u << 20;

// The top value is reserved for "unknown or too large": a file of 5368709120 bytes gives
// 0xffffffff instead of a wrapped size.
uint32_t file_bytes_of(uint64_t size) { return size > 0xfffffffeull ? 0xffffffffu : uint32_t(size); }

}  // namespace

std::string RecordingRow::key() const { return server + "#" + std::to_string(match_id); }

std::string memo_key(std::string_view row_key) {
    std::string out(row_key);
    for (char& c : out) {
        if (c == '\r' || c == '\n' || c == '\0') c = ' ';
    }
    return out;
}

fs::path replays_folder(const fs::path& settings_file) { return settings_file.parent_path() / "replays"; }

fs::path replays_folder(const App& app) { return replays_folder(app.settings_file); }

std::string recording_file_name(uint64_t started, uint32_t match_id) {
    return std::to_string(started) + "_" + std::to_string(match_id) + ".replay";
}

// The row is left untouched unless both the header and its MatchLoad decode. Size and path are not
// known from these bytes, so the caller fills them in afterwards.
bool recording_row_of(std::span<const uint8_t> head, RecordingRow& row) {
    eng::net::Reader in(head.data(), head.size());
    RecordingHeader header;
    if (!read_recording_header(in, header)) return false;
    proto::MatchLoad load;
    if (!decode_recorded_match_load(header.match_load, load)) return false;
    row = RecordingRow{};
    row.match_id = header.match_id;
    // The header's time is unsigned; clamping keeps a huge value from turning negative and sorting
    // as the oldest.
    row.started = int64_t(std::min<uint64_t>(header.start_time, uint64_t(INT64_MAX)));
    row.server = header.server_name;
    row.map = load.settings.map;
    row.mode = load.settings.mode;
    row.players = uint8_t(std::min<size_t>(load.players.size(), 255));
    return true;
}

void rebuild_recording_cache(RecordingCache& cache, const fs::path& folder) {
    cache.rows.clear();
    cache.memos.clear();
    cache.memos_unparsed = false;
    // Set before any reading, so a folder that is absent or fails to open counts as an empty list
    // and is not tried again on every frame.
    cache.valid = true;
    // current_recordings compares this number to learn that its merged rows are out of date.
    cache.generation += 1;

    std::error_code ec;
    std::vector<uint8_t> head;
    // The error_code forms do not throw: a missing folder gives no rows, and an error while
    // advancing ends the loop with the rows found so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        if (path.extension() != ".replay") continue;
        // A separate error code keeps one entry that cannot be examined from ending the whole
        // listing through the loop's ec.
        std::error_code type_ec;
        if (!it->is_regular_file(type_ec)) continue;
        std::optional<eng::fs::ReadOnlyFile> file = eng::fs::ReadOnlyFile::open(path);
        if (!file) continue;
        // Only the front of the file is read: a 1000-byte file gives 1000 bytes, a 50 MB one gives
        // 65536.
        head.resize(size_t(std::min<uint64_t>(file->size(), kListingReadLimit)));
        if (!file->read_at(0, head)) continue;
        RecordingRow row;
        if (!recording_row_of(head, row)) continue;
        row.bytes = file_bytes_of(file->size());
        row.path = path;
        cache.rows.push_back(std::move(row));
    }

    const fs::path memos = folder / kMemosFile;
    if (!fs::exists(memos, ec)) return;
    const uint64_t size = fs::file_size(memos, ec);
    // A file whose size cannot be had, that is too large or that does not read is treated like one
    // that fails to parse, so the next save sets it aside instead of replacing it.
    const std::optional<std::string> text =
        !ec && size <= kMemosFileLimit ? eng::fs::read_text(memos) : std::optional<std::string>();
    eng::cfg::Document doc;
    if (!text || !doc.parse(*text)) {
        cache.memos_unparsed = true;
        return;
    }
    for (const eng::cfg::Section& section : doc.sections) {
        if (section.name != "memo") continue;
        // When two sections name the same match, the later one wins.
        cache.memos[memo_key(section.get_string("match"))] = section.get_string("text");
    }
}

std::vector<RecordingRow> merge_recordings(const RecordingCache& cache, std::span<const proto::ReplayEntry> server,
                                           bool server_listed, std::string_view server_name) {
    std::vector<RecordingRow> rows;
    // Maps a server row's key to its index in rows. Indexes are valid only until the sort below,
    // which must therefore come last.
    std::unordered_map<std::string, size_t> by_key;
    if (server_listed) {
        rows.reserve(server.size() + cache.rows.size());
        for (const proto::ReplayEntry& e : server) {
            RecordingRow row;
            row.match_id = e.match;
            row.started = int64_t(std::min<uint64_t>(e.started, uint64_t(INT64_MAX)));
            row.server = std::string(server_name);
            row.map = e.map;
            row.mode = e.mode;
            row.seconds = e.seconds;
            row.players = e.players;
            row.bytes = e.bytes < 0 ? 0xffffffffu : uint32_t(e.bytes);
            // Values outside the known range fall back to "none", so code that shows the row meets
            // only the documented ones.
            row.team = e.team <= 2 ? e.team : 2;
            row.outcome = e.outcome <= 3 ? e.outcome : 3;
            row.on_server = true;
            // emplace keeps the first index for a repeated key; a second server entry still gets
            // its row, but no local path.
            by_key.emplace(row.key(), rows.size());
            rows.push_back(std::move(row));
        }
    } else {
        rows.reserve(cache.rows.size());
    }
    for (const RecordingRow& local : cache.rows) {
        auto it = by_key.find(local.key());
        if (it != by_key.end()) {
            // Only the path is taken from the local row. Outcome, team and length are known only
            // from the server's entry and would be lost if the row were replaced.
            rows[it->second].path = local.path;
        } else {
            rows.push_back(local);
        }
    }
    // Rows without a start time hold 0 and so sink to the end.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const RecordingRow& a, const RecordingRow& b) { return a.started > b.started; });
    return rows;
}

std::string clean_memo(std::string_view typed) { return eng::clean_text(typed, kMemoLength); }

bool save_memos(RecordingCache& cache, const fs::path& folder) {
    eng::cfg::Document doc;
    for (const auto& [key, text] : cache.memos) {
        // An emptied memo is left out, which is how a player's cleared note disappears from the
        // file.
        if (text.empty()) continue;
        eng::cfg::Section section;
        section.name = "memo";
        section.set("match", key);
        section.set("text", text);
        doc.sections.push_back(std::move(section));
    }
    std::string body;
    // The text is complete before the folder is touched, so a document that cannot be written
    // leaves the old file in place.
    if (!doc.write(body)) return false;
    std::error_code ec;
    fs::create_directories(folder, ec);
    const fs::path path = folder / kMemosFile;
    if (cache.memos_unparsed) {
        // Whatever the player had written there is kept aside, never overwritten unread.
        if (fs::exists(path, ec)) {
            fs::rename(path, folder / "memos.cfg.bad", ec);
            // The flag is still set on this return, so the next save tries the rename again before
            // it may write.
            if (ec) return false;
        }
        cache.memos_unparsed = false;
    }
    const std::string text = std::string("# ") + kProductTitle + ": your notes on your recordings.\n" + body;
    return eng::fs::write_atomic(path, text.data(), text.size());
}

std::string replay_time_text(double milliseconds) {
    // Zero, negative, NaN and very large times all become 0, because each fails one of the
    // comparisons. 125500 ms gives 125 s and so "2:05".
    const int64_t total = milliseconds > 0 && milliseconds < 1e15 ? int64_t(milliseconds / 1000) : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d", int(total / 60), int(total % 60));
    return text;
}

std::string recording_date_text(int64_t started) {
    eng::LocalDate d;
    if (started == 0 || !eng::local_date(started, d)) return "-";
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", d.year, d.month, d.day, d.hour, d.minute);
    return text;
}

// ---- Through the App ----

RecordingCache& recording_cache(App& app) { return replay_state(app).cache; }
RecordingRequest& recording_request(App& app) { return replay_state(app).request; }
void mark_recordings_stale(App& app) { replay_state(app).cache.valid = false; }

const std::vector<RecordingRow>& current_recordings(App& app) {
    ReplayState& state = replay_state(app);
    if (!state.cache.valid) rebuild_recording_cache(state.cache, replays_folder(app));
    const Session& s = app.session;
    ReplayState::Rows& r = state.rows;
    // Called several times a frame, so the merge is repeated only when the cache generation, the
    // server's name or its list differs from the copies kept here. The returned reference points
    // into this state, and its contents are replaced at the next change.
    if (!r.built || r.cache_generation != state.cache.generation || r.server_listed != s.replay_list_received ||
        r.server_name != s.server_name || r.server != s.replay_list) {
        r.built = true;
        r.cache_generation = state.cache.generation;
        r.server_listed = s.replay_list_received;
        r.server_name = s.server_name;
        r.server = s.replay_list;
        r.rows = merge_recordings(state.cache, s.replay_list, s.replay_list_received, s.server_name);
        // The page's list cells and picked row hold indexes into the old rows, so they must be
        // dropped together with them.
        r.list.clear();
        r.picked = {};
    }
    return r.rows;
}

std::vector<RecordingRow> list_recordings(App& app) { return current_recordings(app); }

size_t count_recordings(App& app, size_t* local) {
    const std::vector<RecordingRow>& rows = current_recordings(app);
    // After the merge a filled path is what marks a copy on this PC, whether or not the server
    // lists the match too.
    if (local) *local = size_t(std::count_if(rows.begin(), rows.end(), [](const RecordingRow& r) { return !r.path.empty(); }));
    return rows.size();
}

bool save_memos(App& app) { return save_memos(replay_state(app).cache, replays_folder(app)); }

}  // namespace lkv
