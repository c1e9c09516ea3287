// Keeping recordings from the server, and watching one by its match id.
#include <algorithm>

#include "Engine/Core/files.h"
#include "Engine/Core/log.h"
#include "Game/Proto/recording.h"
#include "Game/UI/Kit/notice.h"
#include "Game/UI/Replay/replay_state.h"

namespace lkv {

namespace {

// Brings recordings from the server into the replays folder and starts watching one.
// open_recording plays a copy found on this PC at once, or uses ask to fill the shared
// RecordingRequest. poll_recording_download must then run each frame: it notices finished matches,
// asks for them after a delay, follows the session's download, and saves or plays what arrived.
// The request remembers what is wanted and the download holds the bytes, so the two are compared
// by match id on every poll.
bool in_a_match(const App& app) {
    return app.session.match_load.has_value() || app.screen == Screen::loading || app.screen == Screen::match ||
           app.screen == Screen::result;
}

void ask(App& app, RecordingRequest& r, uint32_t match_id, bool watch) {
    r.pending = true;
    r.match_id = match_id;
    r.watch = watch;
    r.received = 0;
    // The stall clock starts at the request itself, so a server that never sends a first chunk is
    // also given up after kRequestStall.
    r.progress_at = app.now;
    app.session.request_recording(match_id);
}

// A request that will not end by its own download: it gave way to another, or stalled.
void give_up(RecordingRequest& r) {
    r.pending = false;
    // Only a player waiting to watch is told; an automatic keep that fails this way ends silently.
    if (r.watch) ui::notify(ui::Toast::warning, "The recording of match %u did not come.", r.match_id);
}

// Reads the whole file, at most the largest recording a download may bring.
std::optional<std::vector<uint8_t>> read_whole(const std::filesystem::path& path) {
    std::optional<eng::fs::ReadOnlyFile> file = eng::fs::ReadOnlyFile::open(path);
    if (!file || file->size() > kWatchReadLimit) return std::nullopt;
    std::vector<uint8_t> bytes(size_t(file->size()));
    if (!file->read_at(0, bytes)) return std::nullopt;
    return bytes;
}

}  // namespace

void poll_recording_download(App& app) {
    RecordingRequest& r = recording_request(app);
    Session& s = app.session;
    ReplayDownload& d = s.replay_download;

    if (app.ui_state->keep_recordings && s.match_over && s.match_over->match_id != 0 &&
        s.match_over->match_id != r.last_finished) {
        // Remembering the id makes one result screen queue one request, although match_over stays
        // set over many frames.
        r.last_finished = s.match_over->match_id;
        r.seen_at = app.now;
    }
    // A result seen at 100.0 is asked for on the first poll after 102.0. While another request is
    // pending or the session is not OnServer, seen_at stays set and the match simply waits.
    if (r.last_finished != 0 && r.seen_at > 0 && app.now - r.seen_at > kKeepDelay && !r.pending &&
        s.state == Session::OnServer) {
        // Another download still running (the staff's) goes first.
        if (!d.active || d.complete || !d.error.empty()) {
            ask(app, r, r.last_finished, false);
            // Zero marks the match as asked for. As last_finished still holds its id, a failed
            // download is not asked for again.
            r.seen_at = 0;
        }
    }
    if (!r.pending) return;
    // The download now belongs to something else or is gone, so it is left alone here; the stall
    // and error paths below reset it because it is still this request's.
    if (!d.active || d.match_id != r.match_id) {
        give_up(r);
        return;
    }
    if (d.received != r.received) {
        r.received = d.received;
        r.progress_at = app.now;
    }
    if (!d.error.empty()) {
        ui::notify(ui::Toast::warning, "%s", d.error.c_str());
        r.pending = false;
        d.reset();
        return;
    }
    if (!d.complete) {
        // The limit counts from the last change in received, not from the start: a slow download
        // that keeps growing is never cut off.
        if (app.now - r.progress_at > kRequestStall) {
            give_up(r);
            d.reset();
        }
        return;
    }

    r.pending = false;
    const bool watch = r.watch;
    const uint32_t match_id = d.match_id;
    RecordingHeader header;
    std::vector<TimedMessage> messages;
    bool ended = false;
    bool kept = false;
    // The whole recording is parsed before anything is written, so bytes that do not read as a
    // recording never reach the folder. The header also supplies the file name.
    if (read_recording(d.bytes, header, messages, ended)) {
        // Swapping with an empty vector releases the parsed messages' memory before the write;
        // only the header is needed from here.
        std::vector<TimedMessage>().swap(messages);
        const std::string name = recording_file_name(header.start_time, header.match_id);
        const std::filesystem::path folder = replays_folder(app);
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (eng::fs::write_atomic(folder / name, d.bytes)) {
            kept = true;
            eng::log::print(eng::log::info, "Recordings: match %u kept as %s (%zu bytes)", header.match_id, name.c_str(),
                            d.bytes.size());
            mark_recordings_stale(app);
        }
    }
    if (!kept) ui::notify(ui::Toast::error, "The recording of match %u could not be kept on this PC.", match_id);
    if (kept && !watch) {
        ui::notify(ui::Toast::success, "The recording of match %u is kept under Replay.", match_id);
        d.reset();
        return;
    }
    // A player who has left the recordings page is not pulled into playback. A failed save does
    // not prevent watching, since the bytes are still in memory.
    if (watch && app.screen == Screen::recordings) {
        std::vector<uint8_t> bytes = std::move(d.bytes);
        d.reset();
        app.watch_recording(std::move(bytes));
    } else {
        d.reset();
    }
}

bool open_recording(App& app, uint32_t match_id, std::string_view key) {
    const std::vector<RecordingRow>& rows = current_recordings(app);
    // Without a key the first row with this id wins, which is the newest, as the list is sorted by
    // start time.
    auto it = std::find_if(rows.begin(), rows.end(), [&](const RecordingRow& row) {
        return row.match_id == match_id && (key.empty() || row.key() == key);
    });
    if (it == rows.end()) return false;
    RecordingRequest& r = recording_request(app);
    if (!it->path.empty()) {
        const std::filesystem::path path = it->path;
        if (in_a_match(app)) {
            ui::notify(ui::Toast::warning, "%s", "Leave the match first.");
            return true;
        }
        std::optional<std::vector<uint8_t>> bytes = read_whole(path);
        if (!bytes) {
            ui::notify(ui::Toast::error, "%s", "That recording could not be read from this PC.");
            // The file may have gone since the folder was read, so the next listing reads it
            // again.
            mark_recordings_stale(app);
            return true;
        }
        app.watch_recording(std::move(*bytes));
        return true;
    }
    // With a request already pending nothing is asked and the result is false, though the row
    // exists.
    if (it->on_server && !r.pending) {
        ask(app, r, match_id, true);
        return true;
    }
    return false;
}

}  // namespace lkv
