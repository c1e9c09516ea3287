// The recordings folder: ".replay" files with their ".info" summaries, the index built from them,
// pruning, the players' and staff's lists, and sending one recording in chunks read as they go.
#include <algorithm>
#include <charconv>
#include <optional>
#include <system_error>

#include "Engine/Core/cfg.h"
#include "Engine/Core/files.h"
#include "Engine/Core/log.h"
#include "Engine/Core/strings.h"
#include "Game/Proto/proto.h"
#include "Game/Proto/recording.h"
#include "Game/Server/Core/server.h"

namespace lkvs {

namespace fs = std::filesystem;

// One recording on its way to one client. The file stays open and its total is fixed when the
// request is taken; each chunk is read at its offset when it goes, so nothing is held beyond one
// chunk. A file rewritten in place meanwhile is not sent on: the client would get old bytes
// followed by new ones.
struct Peer::ReplaySend {
    uint32_t match = 0;
    // Taken from the open file's size when the request is accepted. It fits 32 bits because
    // send_replay() turns away files above kMaxReplayBytes.
    uint32_t total = 0;
    // Offset of the next chunk to read. The transfer ends when this reaches total, which is also
    // how a failed read ends it.
    uint64_t sent = 0;
    // Held open for the whole transfer, so a new file put under the same name does not disturb it:
    // the old contents can still be read to the end.
    eng::fs::ReadOnlyFile file;
};

namespace {

// 256 MiB. The limit also keeps the total and each chunk's offset inside their 32-bit fields.
constexpr uint64_t kMaxReplayBytes = 268'435'456;
constexpr size_t kPlayerList = 100;
// A limit for each peer, not for the server: with chunks of 24576 bytes one client gets at most
// 98304 bytes of recording in a tick.
constexpr size_t kReplayChunksPerTick = 4;
// Once this many reliable messages wait for a peer, pace_replay_sends() adds no more in that tick,
// so a slow client slows its own transfer instead of filling its queue.
constexpr size_t kReplayBacklog = 8;

// Text must return a std::string, since a separator literal is added in front of its result.
// Nothing is escaped: an item must not hold a comma itself, because load_recordings() cuts the
// line at commas.
template <class T, class F>
std::string joined(const std::vector<T>& list, F text) {
    std::string out;
    for (size_t i = 0; i < list.size(); ++i) out += (i ? "," : "") + text(list[i]);
    return out;
}

// Gives 0 for empty text, text that does not start with a number, and a number too large for 64
// bits. Characters after the digits are ignored, so "12x" reads as 12.
int64_t read_signed(std::string_view text) {
    text = eng::trim(text);
    int64_t v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    return r.ec == std::errc() ? v : 0;
}

std::vector<std::string_view> pieces(std::string_view text) { return eng::split(text, ',', true); }

// 0 lost, 1 won, 2 drawn, 3 unfinished, from the side of the player's team entry.
uint8_t outcome_for(const RecordingInfo& info, uint8_t team, uint64_t account) {
    if (!info.finished) return 3;
    // For the two team sides a winner of 2 means a draw and is tested first. With team 1, winner 1
    // gives won, winner 0 gives lost and winner 2 gives drawn.
    if (team <= 1) return info.winner == 2 ? 2 : info.winner == team ? 1 : 0;
    // Team 2 has no side to compare, so the winning account decides alone and a draw is not
    // possible here.
    if (team == 2) return info.winner_account == account ? 1 : 0;
    return 3;
}

}  // namespace

// An empty path means that no folder is set, and callers must test for it before they use the
// result. Match 41 gives "41.replay" in the folder.
fs::path Server::recording_path(uint32_t match) const {
    if (options_.recordings_dir.empty()) return {};
    return options_.recordings_dir / (std::to_string(match) + ".replay");
}

// The index is updated before anything touches the disk, so the lists work even with no folder
// set. Writing the same match again replaces its entry and its summary. The writer may be null.
void Server::write_recording_info(const RecordingInfo& info, lkv::RecordingWriter* writer) {
    recordings_[info.match] = info;
    if (options_.recordings_dir.empty()) return;
    eng::cfg::Document doc;
    eng::cfg::Section& sec = doc.section("recording");
    const auto line = [&sec](const char* key, const std::string& value) { sec.entries.push_back({key, value}); };
    line("match", std::to_string(info.match));
    line("started", std::to_string(info.started));
    line("map", info.map);
    line("mode", std::to_string(info.mode));
    line("seconds", std::to_string(info.seconds));
    line("bytes", std::to_string(info.bytes));
    line("accounts", joined(info.accounts, [](uint64_t a) { return std::to_string(a); }));
    line("names", joined(info.names, [](const std::string& n) { return n; }));
    line("teams", joined(info.teams, [](uint8_t t) { return std::to_string(t); }));
    // A winner is written only for a finished match. Without the key, load_recordings() takes the
    // winner as 2.
    if (info.finished) {
        line("finished", "true");
        line("winner", std::to_string(info.winner));
        if (info.winner_account != 0) line("winner_account", std::to_string(info.winner_account));
    }
    // Flags are written only when set, as a missing one reads back as false.
    if (info.report_waiting) line("report_waiting", "true");
    if (info.damaged) line("damaged", "true");
    std::string text;
    if (!doc.write(text)) return;
    const fs::path path = options_.recordings_dir / (std::to_string(info.match) + ".info");
    // Three routes to the disk: through the match's own writer if it is given, else through files_
    // if there is one, else directly in this call.
    if (writer) {
        writer->write_beside(path, std::move(text));
    } else if (files_) {
        files_->write(path, std::move(text));  // a settled report: the match and its writer are gone
    } else {
        eng::fs::write_atomic(path, text.data(), text.size());
    }
}

void Server::report_done(uint32_t match) {
    const auto it = recordings_.find(match);
    // A match that is unknown or no longer waiting is left alone, so a second call does not write
    // the summary again.
    if (it == recordings_.end() || !it->second.report_waiting) return;
    it->second.report_waiting = false;
    // A copy, because write_recording_info() assigns to this same index entry and should not be
    // handed a reference into it. With the flag cleared, prune_recordings() may remove the match
    // once it is old enough.
    const RecordingInfo info = it->second;
    write_recording_info(info);
}

// Builds the index anew from the summaries alone: a ".replay" without a readable ".info" is not
// listed. A bad summary is skipped and the rest still load.
void Server::load_recordings() {
    recordings_.clear();
    const fs::path& dir = options_.recordings_dir;
    if (dir.empty()) return;
    std::error_code ec;
    fs::create_directories(dir, ec);
    // The error_code forms end the walk quietly when the folder cannot be read, where the plain
    // forms would throw.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        // The comparison is exact, so "9.INFO" is passed over.
        if (path.extension() != ".info") continue;
        const auto text = eng::fs::read_text(path);
        eng::cfg::Document doc;
        if (!text || !doc.parse(*text)) continue;
        const eng::cfg::Section* sec = doc.find("recording");
        if (!sec) continue;
        RecordingInfo info;
        const uint64_t match = read_digits(sec->find("match"));
        // The number comes from the text and not from the file's name. Zero is no match, and a
        // larger number would be cut to another match's when narrowed to 32 bits.
        if (match == 0 || match > 0xFFFFFFFFu) continue;
        info.match = uint32_t(match);
        std::error_code exists_ec;
        // A summary whose recording is gone must not be offered to players. It is left out of the
        // index, but its file stays on disk.
        if (!fs::is_regular_file(recording_path(info.match), exists_ec)) continue;
        info.started = uint64_t(std::max<int64_t>(0, read_signed(sec->find("started"))));
        info.map = sec->get_string("map");
        info.mode = sec->get_int("mode", 0);
        // Limited before narrowing: 4294967297 would otherwise wrap round to 1.
        info.seconds = uint32_t(std::min<uint64_t>(read_digits(sec->find("seconds")), 0xFFFFFFFFu));
        info.bytes = uint32_t(std::min<uint64_t>(read_digits(sec->find("bytes")), 0xFFFFFFFFu));
        // Accounts, names and teams are parallel lists: the same position in each belongs to the
        // same player, so their order must be kept.
        for (std::string_view a : pieces(sec->find("accounts"))) info.accounts.push_back(read_digits(a));
        for (std::string_view n : pieces(sec->find("names"))) info.names.emplace_back(n);
        for (std::string_view t : pieces(sec->find("teams"))) {
            int32_t v = 0;
            eng::parse_int(t, v);
            info.teams.push_back(uint8_t(std::clamp(v, 0, 3)));
        }
        info.finished = sec->get_bool("finished", false);
        info.winner = uint8_t(std::clamp(sec->get_int("winner", 2), 0, 3));
        info.winner_account = read_digits(sec->find("winner_account"));
        info.report_waiting = sec->get_bool("report_waiting", false);
        info.damaged = sec->get_bool("damaged", false);
        info.in_progress = false;
        // Moves the next match number past a loaded one, so after match 41 the next is at least 42
        // and a new recording does not take the old one's file names.
        if (next_match_id_ <= info.match) next_match_id_ = info.match + 1;
        recordings_[info.match] = std::move(info);
    }
    eng::log::print(eng::log::info, "Recordings: %zu kept in %s", recordings_.size(), dir.string().c_str());
}

void Server::prune_recordings() {
    if (options_.recordings_dir.empty()) return;
    // Widened to 64 bits before multiplying: 1'000'000 days are 86'400'000'000 seconds, too many
    // for 32 bits. Negative days count as 0.
    const int64_t keep = int64_t(std::max(options_.recordings_days, 0)) * 86400;
    // Never before 1970: a huge keep time keeps everything rather than wrapping round.
    const int64_t cutoff = std::max<int64_t>(0, wall_now() - keep);
    for (auto it = recordings_.begin(); it != recordings_.end();) {
        const RecordingInfo& r = it->second;
        // Age is counted from the end of the match, and one that ended exactly at the cutoff is
        // kept. A match in progress or waiting for its report stays whatever its age.
        if (r.in_progress || r.report_waiting || int64_t(r.started + r.seconds) >= cutoff) {
            ++it;
            continue;
        }
        // Both files go before the entry, because r refers into that entry and is gone after the
        // erase. A file already missing is no error.
        std::error_code ec;
        fs::remove(recording_path(r.match), ec);
        fs::remove(options_.recordings_dir / (std::to_string(r.match) + ".info"), ec);
        it = recordings_.erase(it);
    }
}

void Server::list_player_recordings(Peer& peer) {
    lkv::proto::ReplayList list;
    const uint64_t account = peer.soldier ? peer.soldier->id : 0;
    // The index is walked from the highest match number down, so the newest come first and the
    // limit cuts off the oldest. It counts only entries listed, not those skipped.
    for (auto it = recordings_.rbegin(); it != recordings_.rend() && list.recordings.size() < kPlayerList; ++it) {
        const RecordingInfo& r = it->second;
        if (r.in_progress) continue;
        const auto at = std::find(r.accounts.begin(), r.accounts.end(), account);
        if (at == r.accounts.end()) continue;
        // The account's position is also its position in the teams list.
        const size_t i = size_t(at - r.accounts.begin());
        lkv::proto::ReplayEntry e;
        e.match = r.match;
        e.started = r.started;
        e.map = r.map;
        e.mode = uint8_t(r.mode);
        // Capped to the 16-bit field: a longer match shows as 65535 seconds, a little over 18
        // hours, instead of wrapping to a short time.
        e.seconds = uint16_t(std::min<uint32_t>(r.seconds, 65535));
        e.players = uint8_t(std::min<size_t>(r.names.size(), 255));
        e.bytes = int32_t(r.bytes);
        // With no team entry for the player, team 2 lets outcome_for() decide by the winning
        // account.
        e.team = i < r.teams.size() ? r.teams[i] : 2;
        e.outcome = outcome_for(r, e.team, account);
        list.recordings.push_back(std::move(e));
    }
    send_to(peer.id, lkv::proto::encode(list), true);
}

// Unlike the players' list this one keeps matches in progress, marked live, and is not limited to
// the asking peer's own matches.
void Server::list_recordings(Peer& peer) {
    lkv::proto::StaffRecordingList list;
    for (auto it = recordings_.rbegin();
         it != recordings_.rend() && list.recordings.size() < lkv::proto::StaffRecordingList::kRecordings; ++it) {
        const RecordingInfo& r = it->second;
        lkv::proto::StaffRecording e;
        e.match = r.match;
        e.started = r.started;
        e.map = r.map;
        e.mode = uint8_t(r.mode);
        e.seconds = uint16_t(std::min<uint32_t>(r.seconds, 65535));
        e.players = uint8_t(std::min<size_t>(r.names.size(), 255));
        e.bytes = int32_t(r.bytes);
        size_t reports = 0;
        // Every report is looked at for each recording listed, so the cost is the product of the
        // two counts.
        for (const Report& rep : accounts_.reports()) reports += rep.match == r.match ? 1 : 0;
        e.reports = uint16_t(std::min<size_t>(reports, 65535));
        e.live = r.in_progress;
        for (size_t i = 0; i < r.names.size(); ++i) e.names += (i ? ", " : "") + r.names[i];
        list.recordings.push_back(std::move(e));
    }
    send_to(peer.id, lkv::proto::encode(list), true);
}

bool Server::recording_lists(uint32_t match, uint64_t account) const {
    const auto it = recordings_.find(match);
    if (it == recordings_.end()) return false;
    const auto& accounts = it->second.accounts;
    return std::find(accounts.begin(), accounts.end(), account) != accounts.end();
}

// Decides who may have a recording before send_replay() opens it. Success sends nothing from here,
// as the chunks go out in pace_replay_sends(). A refusal is answered at once with a single chunk
// that holds only the reason.
void Server::request_recording(Peer& peer, uint32_t match) {
    std::string why;
    const auto it = recordings_.find(match);
    const uint64_t account = peer.soldier ? peer.soldier->id : 0;
    if (it == recordings_.end() || !recording_lists(match, account)) {
        // An unknown match and one the player was not in get the same words, so the answer does
        // not tell them apart.
        why = "You did not play in that match, or its recording is no longer kept.";
    } else if (it->second.in_progress) {
        why = "That match is still being played: its recording is yours once it is over.";
    } else if (send_replay(peer, match, &why)) {
        return;
    }
    lkv::proto::ReplayChunk chunk;
    chunk.match = match;
    chunk.error = why;
    send_to(peer.id, lkv::proto::encode(chunk), true);
}

// Only prepares the transfer. It does not ask whether the peer may have the recording: that is the
// caller's part, as in request_recording(). The reason is filled only on refusal, and why may be
// null.
bool Server::send_replay(Peer& peer, uint32_t match, std::string* why) {
    const auto refuse = [why](std::string text) {
        if (why) *why = std::move(text);
        return false;
    };
    const fs::path path = recording_path(match);
    if (path.empty()) return refuse("This server does not record matches.");
    std::optional<eng::fs::ReadOnlyFile> file;
    if (match != 0) file = eng::fs::ReadOnlyFile::open(path);
    if (!file) return refuse(eng::format("No recording of match %u is kept.", unsigned(match)));
    if (file->size() == 0 || file->size() > kMaxReplayBytes) return refuse("That recording cannot be sent.");
    auto send = std::make_shared<Peer::ReplaySend>();
    send->match = match;
    send->total = uint32_t(file->size());
    send->file = std::move(*file);
    // A new request replaces a transfer still running for this peer, and the new one starts at
    // offset 0.
    peer.replay_send = std::move(send);
    // A peer is listed once even if it asks again. Listed twice, it would get two turns in each
    // tick.
    if (std::find(replay_senders_.begin(), replay_senders_.end(), peer.id) == replay_senders_.end()) {
        replay_senders_.push_back(peer.id);
    }
    return true;
}

// Only the peers sending a recording are visited (a walk of every peer each tick costs a busy
// lobby more than the sends); one gone or done leaves the list.
void Server::pace_replay_sends() {
    // The predicate does the sending, and its result says whether the peer leaves the list.
    // Nothing called from it may add to or remove from replay_senders_ while the walk runs.
    std::erase_if(replay_senders_, [this](uint32_t id) {
        Peer* found = find_peer(id);
        if (!found || !found->replay_send) return true;
        Peer& peer = *found;
        Peer::ReplaySend& send = *peer.replay_send;
        for (size_t n = 0; n < kReplayChunksPerTick && send.sent < send.total; ++n) {
            // Asked again before each chunk, since the chunks just sent count towards the backlog
            // too.
            if (pending_reliable(id) >= kReplayBacklog) break;
            lkv::proto::ReplayChunk chunk;
            chunk.match = send.match;
            chunk.total = send.total;
            chunk.offset = uint32_t(send.sent);
            // Full chunks until the last, which takes the rest: with a total of 24577 and 24576
            // sent, one byte remains.
            const size_t length = size_t(std::min<uint64_t>(send.total - send.sent, lkv::proto::ReplayChunk::kBytes));
            chunk.bytes.resize(length);
            if (!send.file.unchanged() || !send.file.read_at(send.sent, chunk.bytes)) {
                // Rewritten or cut short: the client is told instead of getting a mixed or short
                // recording.
                lkv::proto::ReplayChunk fail;
                fail.match = send.match;
                fail.error = "That recording cannot be sent.";
                send_to(id, lkv::proto::encode(fail), true);
                // Marks the transfer as finished, so the check below the loop drops it and no
                // chunk follows the error.
                send.sent = send.total;
                break;
            }
            send.sent += length;
            send_to(id, lkv::proto::encode(chunk), true);
        }
        // Short of the total, because of the tick's limit or the backlog, the peer stays listed
        // and goes on from this offset next tick.
        if (send.sent < send.total) return false;
        // Lets go of the open file. The send reference must not be used after this.
        peer.replay_send.reset();
        return true;
    });
}

}  // namespace lkvs
