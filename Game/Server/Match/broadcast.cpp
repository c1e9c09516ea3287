// What the match tells its players, and its recording: broadcast, Snapshot rounds filtered by
// sight, the Score board and the recording's side file.
#include <algorithm>
#include <cmath>

#include "Game/Proto/proto.h"
#include "Game/Server/Match/match.h"
#include "Game/Server/World/server_map.h"

namespace lkvs {

namespace {

// Clamps while the value is still 64 bits wide: a health of -5 goes out as 0, where a plain cast
// would give 65531.
uint16_t clamp16(int64_t v) { return uint16_t(std::clamp<int64_t>(v, 0, 65535)); }

float distance(const eng::Vec3& a, const eng::Vec3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

void Match::send_to(uint32_t player, std::vector<uint8_t> message, bool reliable) {
    // Ids from kBotIdBase up belong to bots, which have no connection to send to.
    if (player >= kBotIdBase) return;
    server->send_to(player, std::move(message), reliable);
}

// `except` holds back the sending only: the recording gets the message even when one player, or
// everybody, is passed over. Players who are still loading get it too.
void Match::broadcast(const std::vector<uint8_t>& message, bool reliable, uint32_t except) {
    for (const auto& [id, p] : players) {
        if (p.left || p.is_bot() || id == except) continue;
        send_to(id, message, reliable);
    }
    record(message);
}

void Match::record(std::span<const uint8_t> message) {
    if (!recording.is_open()) return;
    // The one clock the match reads itself: a record is stamped with the server's time as it
    // goes out, whichever handler sends it; everything else is handed its `now`.
    const double now = server->now();
    const double ms = std::floor((now - recording_t0) * 1000);
    // A time before the recording's start becomes 0 and a huge one stops at the 32-bit maximum,
    // since casting a double outside the range of uint32_t is undefined.
    recording.append(ms > 0 ? uint32_t(std::min(ms, 4294967295.0)) : 0, message);
    // No timer drives the flush. It rides on the first record more than 30 s after the last one,
    // so a match that sends nothing flushes nothing.
    if (now - last_flush_at > 30) {
        last_flush_at = now;
        recording.flush_block();
        write_info(true);
    }
}

// Describes the match for its side file. `accounts` and `teams` run in parallel, entry for entry,
// first from the seats and then from the leavers. `names` has an entry for each seat, also for
// those without an account, so its indexes do not match the other two.
RecordingInfo Match::recording_info(bool still_recording) const {
    RecordingInfo info;
    info.match = match_id;
    info.started = started_at > 0 ? uint64_t(started_at) : 0;
    info.map = settings.map;
    info.mode = settings.mode;
    const double seconds = std::floor(server->now() - recording_t0);
    info.seconds = seconds > 0 ? uint32_t(std::min(seconds, 4294967295.0)) : 0;
    info.bytes = uint32_t(std::min<uint64_t>(recording.bytes_written(), 4294967295u));
    info.in_progress = still_recording;
    for (const auto& [id, p] : players) {
        if (p.account == 0) continue;
        info.accounts.push_back(p.account);
        info.teams.push_back(p.team);
    }
    for (const auto& [account, l] : leavers) {
        // An account that also has a seat is listed once, with the team of the seat rather than
        // the one he had as a leaver.
        if (std::find(info.accounts.begin(), info.accounts.end(), account) != info.accounts.end()) continue;
        info.accounts.push_back(account);
        info.teams.push_back(l.team);
    }
    for (const auto& [id, p] : players) info.names.push_back(p.name);
    info.finished = finished;
    info.winner = winner;
    info.winner_account = winner_account;
    // A report counts as waiting only for a finished match on a server that keeps progress and has
    // both an id and an identity.
    info.report_waiting = report_waiting && finished && !server->options().no_progress &&
                          server->options().server_id != 0 && server->options().has_identity();
    info.damaged = recording.failed();
    return info;
}

void Match::write_info(bool still_recording) {
    // Only a match that has a recording file has a side file.
    if (recording_path.empty() || recording.bytes_written() == 0) return;
    server->write_recording_info(recording_info(still_recording), &recording);
}

// ---------------------------------------------------------------------------------------------
// Snapshots

void Match::update_sightings(double now) {
    // Renews what each living, loaded player sees for himself. Observers are passed over because
    // can_see shows them everybody without asking `seen_until`.
    for (auto& [vid, viewer] : players) {
        if (viewer.left || !viewer.loaded || !viewer.alive || viewer.team == TeamObserver) continue;
        for (const auto& [tid, target] : players) {
            if (tid == vid || target.left || !target.alive) continue;
            if (mode.team && target.team == viewer.team) continue;
            const float d = distance(viewer.pos, target.pos);
            // An enemy within 600 cm is noticed even through walls, and one who fired in the last
            // 1.5 s within 3000 cm. At 2000 cm, 1 s after his shot, he is seen; at 3100 cm only a
            // line of sight helps. A sighting lasts one second, so an enemy who slips behind cover
            // does not vanish at once.
            if (d < 600 || (d < 3000 && now - target.last_shot_at < 1.5) || line_of_sight(viewer, target))
                viewer.seen_until[tid] = now + 1;
        }
    }
}

// Decides whether the viewer gets the target's true place. The cases that need no sighting come
// first: no map, himself, an observer, a dead target, a teammate, a revealed target. Only then do
// the sightings kept by update_sightings count.
bool Match::can_see(const Player& viewer, const Player& target, double now) const {
    if (!map || viewer.id == target.id) return true;
    if (viewer.team == TeamObserver || (!target.alive) || (mode.team && viewer.team == target.team) ||
        revealed_to(viewer, target, now))
        return true;
    const auto seen = [&](const Player& p) {
        const auto it = p.seen_until.find(target.id);
        return it != p.seen_until.end() && it->second > now;
    };
    // A living viewer has only his own sightings; what his teammates see does not help him here.
    if (viewer.alive) return seen(viewer);
    // A dead player in a mode without teams has no side to borrow eyes from and sees everybody.
    if (!mode.team) return true;
    // A dead player in a team mode sees what at least one living teammate has in sight.
    for (const auto& [id, mate] : players) {
        if (!mate.left && mate.alive && mate.team == viewer.team && seen(mate)) return true;
    }
    return false;
}

// Builds one exact Snapshot, records it, and then sends each human a copy cut down to what he may
// know. The sightings must be renewed first because can_see reads them, and recording comes before
// the filtering so that the recording keeps the truth.
void Match::send_snapshot(double now) {
    if (map) update_sightings(now);
    lkv::proto::Snapshot full;
    full.tick = tick;
    full.seconds_left = float(std::max(round_ends_at - now, 0.0));
    // Runs in step with `full.items`: listed[i] is the player whom items[i] describes, and the
    // filtering below relies on that.
    std::vector<const Player*> listed;
    for (const auto& [id, p] : players) {
        if (p.left || !p.loaded) continue;
        // Players past the limit are missing from the items but still receive the Snapshot.
        if (full.items.size() >= lkv::proto::Snapshot::kItems) break;
        lkv::proto::SnapshotItem item;
        item.id = id;
        item.position = p.pos;
        item.velocity = p.vel;
        item.yaw = p.yaw;
        item.pitch = p.pitch;
        // The mask clears bits 0 and 7 of the action bits, and bit 0 is then set from `alive`
        // alone. A dead player whose action bits are 0x0081 goes out with flags 0.
        item.flags = uint16_t((p.action_bits & 0xFF7E) | (p.alive ? 1 : 0));
        item.health = clamp16(p.health);
        item.weapon = int16_t(p.loadout[std::min<size_t>(p.slot, 5)]);
        full.items.push_back(item);
        listed.push_back(&p);
    }
    const std::vector<uint8_t> bytes = lkv::proto::encode(full);
    record(bytes);
    for (const auto& [rid, recipient] : players) {
        if (recipient.left || recipient.is_bot()) continue;
        // Without a map there are no walls to hide behind, so the same exact bytes go to everyone.
        if (!map) {
            send_to(rid, bytes, false);
            continue;
        }
        lkv::proto::Snapshot own = full;
        for (size_t i = 0; i < own.items.size(); ++i) {
            const Player& p = *listed[i];
            if (p.id == rid) continue;
            if (recipient.team == TeamObserver || (mode.team && p.team == recipient.team)) continue;
            lkv::proto::SnapshotItem& item = own.items[i];
            // Even an enemy in plain sight shows only 100 or 0, so his real health never reaches
            // the other side.
            item.health = p.alive ? 100 : 0;
            if (!can_see(recipient, p, now)) {
                // A hidden enemy keeps his item, with his id and whether he lives, while his
                // place, motion, view and weapon are blanked. Removing the item would break the
                // pairing with `listed`.
                item.flags = uint16_t((p.alive ? 1 : 0) | lkv::proto::SnapshotItem::kHidden);
                item.position = {};
                item.velocity = {};
                item.yaw = 0;
                item.pitch = 0;
                item.weapon = lkv::proto::kNoWeapon;
            }
        }
        send_to(rid, lkv::proto::encode(own), false);
    }
}

// The packed field puts a mode score of 5 and feats of 2 into 0x00020005. The halves stay apart
// only while the mode score lies within 0 to 65535.
lkv::proto::ScoreEntry Match::score_entry(const Player& p) const {
    lkv::proto::ScoreEntry e;
    e.id = p.id;
    e.kills = int16_t(p.kills);
    e.deaths = int16_t(p.deaths);
    e.assists = int16_t(p.assists);
    e.points = int16_t(p.score);
    // Mode score in the low half, mode feats in the high half.
    e.mode_score = int32_t(uint32_t(p.mode_score) | (uint32_t(p.mode_feats) << 16));
    e.mode_count = int16_t(p.rescues);
    e.head_shots = int16_t(p.head_shots);
    return e;
}

// Unlike a Snapshot, the board also lists players who are still loading. It goes out through
// broadcast, so the recording holds it as well.
void Match::send_status() {
    lkv::proto::Score s;
    s.red_wins = int16_t(red_score);
    s.blue_wins = int16_t(blue_score);
    for (const auto& [id, p] : players) {
        if (p.left) continue;
        if (s.entries.size() >= lkv::proto::Score::kEntries) break;
        s.entries.push_back(score_entry(p));
    }
    broadcast(lkv::proto::encode(s), true);
}

}  // namespace lkvs
