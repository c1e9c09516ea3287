// Stand-in until the web side of the server lands: no shop, heartbeat, presence or reach checks;
// recordings are indexed and described in their side files but never listed, sent or pruned;
// report replies change nothing; stopping only waits briefly for requests already out.
#include "Engine/Core/cfg.h"
#include "Engine/Core/files.h"
#include "Game/Proto/proto.h"
#include "Game/Proto/recording.h"
#include "Game/Server/Core/server.h"

namespace lkvs {

// The reply is a default-built ShopState and reads nothing from the peer but its id.
void Server::send_shop_state(Peer& peer) {
    lkv::proto::ShopState state;
    send_to(peer.id, lkv::proto::encode(state), true);
}

// The flag is ignored: a call only stamps the time, so a forced heartbeat and a regular one do the
// same.
void Server::heartbeat(bool) { last_heartbeat_ = now_; }
void Server::post_presence() {}
void Server::presence_all_gone() {
    // The link is drained only once it is ready; before that there is nothing to wait for here.
    if (link_ready_) link_.drain(3);
}
void Server::reach_checks() { last_reach_check_ = now_; }
void Server::prune_recordings() {}
void Server::pace_replay_sends() {}
void Server::list_recordings(Peer& peer) {
    send_to(peer.id, lkv::proto::encode(lkv::proto::StaffRecordingList{}), true);
}
bool Server::send_replay(Peer&, uint32_t, std::string* why) {
    // The reason is optional for callers; the replay command passes a string and forwards it to
    // the client as the chunk's error.
    if (why) *why = "This server keeps no recordings.";
    return false;
}
// Answering false makes report_match return 0 and the report list show match 0 on each line.
bool Server::recording_lists(uint32_t, uint64_t) const { return false; }

std::filesystem::path Server::recording_path(uint32_t match) const {
    // An empty path stands for no recordings directory; otherwise match 42 gives "42.replay"
    // inside it.
    if (options_.recordings_dir.empty()) return {};
    return options_.recordings_dir / (std::to_string(match) + ".replay");
}

namespace {

template <class T, class F>
std::string joined(const std::vector<T>& list, F text) {
    std::string out;
    // The comma goes before each element but the first: {7, 8} gives "7,8" and an empty list gives
    // "".
    for (size_t i = 0; i < list.size(); ++i) out += (i ? "," : "") + text(list[i]);
    return out;
}

}  // namespace

void Server::write_recording_info(const RecordingInfo& info, lkv::RecordingWriter* writer) {
    // The index is filled before the directory check, so a match is known in memory even when no
    // side file is written. A second call for the same match replaces its entry.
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
    // The winner is written only for a finished match, and the account only when it is not 0, so a
    // reader must accept these keys being absent.
    if (info.finished) {
        line("finished", "true");
        line("winner", std::to_string(info.winner));
        if (info.winner_account != 0) line("winner_account", std::to_string(info.winner_account));
    }
    if (info.report_waiting) line("report_waiting", "true");
    if (info.damaged) line("damaged", "true");
    std::string text;
    if (!doc.write(text)) return;
    const std::filesystem::path path = options_.recordings_dir / (std::to_string(info.match) + ".info");
    // With a writer at hand the side file goes through it and the text is moved away; without one
    // it is written here.
    if (writer) {
        writer->write_beside(path, std::move(text));
    } else {
        eng::fs::write_atomic(path, text.data(), text.size());
    }
}

void Server::on_report_reply(uint32_t, const std::map<uint64_t, uint32_t>&, const KeslReply&) {}

}  // namespace lkvs
