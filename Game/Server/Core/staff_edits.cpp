// Staff edits of the channels, of what the server plays and of the message of the day, and the
// staff action log that the heartbeat carries to the web service.
#include <algorithm>
#include <cctype>

#include "Engine/Core/log.h"
#include "Engine/Core/strings.h"
#include "Game/Proto/proto.h"
#include "Game/Rules/modes.h"
#include "Game/Server/Core/channel_files.h"
#include "Game/Server/Core/server.h"
#include "Game/Server/Core/staff_rights.h"

namespace lkvs {

namespace {

// Everything the edits say to the editor and to players.
struct EditTexts {
    static constexpr const char* stale = "The channels were changed by someone else meanwhile: look again and redo it.";
    static constexpr const char* official_channel = "A channel's name may not claim to be official (SL-3).";
    static constexpr const char* too_many = "A server has at most 64 channels.";
    static constexpr const char* gone = "That channel is gone.";
    static constexpr const char* last_one = "A server keeps at least one channel.";
    static constexpr const char* room_closed = "The channel was closed.";
    static constexpr const char* closed_head = "The channel ";
    static constexpr const char* closed_tail = " was closed by the server's staff.";
    static constexpr const char* channel_head = "Channel ";
    static constexpr const char* saved_tail = " saved.";
    static constexpr const char* deleted_tail = " deleted.";
    // The position is printed with %zu, so callers must pass a size_t.
    static constexpr const char* moved = "%s is now number %zu.";
    static constexpr const char* all_off = "Leave at least one game type on.";
    static constexpr const char* unchanged = "Nothing changed.";
    static constexpr const char* games_saved = "What this server plays is saved.";
    static constexpr const char* official_motd = "The message of the day may not claim to be official.";
    static constexpr const char* motd_changed = "The message of the day is changed.";
};

constexpr size_t kMaxChannels = 64;
// Bounds the entries held for the web service; confirm_staff_log makes room again.
constexpr size_t kStaffLogCap = 500;
// Goes with the 0x0FFF mask in edit_games, which has one bit for each of the 12 modes; change them
// together.
constexpr uint8_t kModes = 12;

// Keeps the slot count within 16 bits: -5 gives 0 and 70000 gives 65535, where a plain cast would
// wrap.
uint16_t slots_of(const ServerOptions& o) { return uint16_t(std::clamp<int32_t>(o.slots, 0, 0xFFFF)); }

}  // namespace

// Drops spaces and a few separators and lowers the rest before searching, so "Of-fi_cial" is
// caught. The words are found anywhere in the text, so "unofficial" counts as well.
bool Server::claims_official(std::string_view text) {
    std::string folded;
    folded.reserve(text.size());
    for (char c : text) {
        if (c == ' ' || c == '-' || c == '.' || c == '_') continue;
        folded.push_back(char(std::tolower(static_cast<unsigned char>(c))));
    }
    for (const char* word : {"official", "quorvane", "kvlegacy"}) {
        if (folded.find(word) != std::string::npos) return true;
    }
    return false;
}

// Saves, deletes or moves one channel. The right and the revision are checked first, and each
// operation finishes its own checks before touching the list. A change that goes through is
// logged, then saved and sent out by channels_changed, whose text becomes the reply.
void Server::edit_channels(Peer& peer, const lkv::proto::ChannelEdit& edit) {
    if (!peer.soldier) return;
    const Soldier& editor = *peer.soldier;
    if (const StaffCheck c = staff_check(editor, StaffDo::edit_channels, nullptr); !c.allowed()) {
        if (c.verdict == StaffCheck::refuse) staff_reply(peer.id, false, c.text);
        return;
    }
    // The edit must be based on the current list. If two editors both hold revision 7, the first
    // change makes it 8 and the second is turned away instead of undoing it.
    if (uint32_t(edit.revision) != channel_revision_) {
        staff_reply(peer.id, false, EditTexts::stale);
        return;
    }
    // An iterator into channels_: adding, erasing or sorting makes it useless, so each case takes
    // what it needs from it before that.
    const auto found = std::find_if(channels_.begin(), channels_.end(),
                                    [&](const lkv::ChannelInfo& c) { return c.id == edit.channel.id; });

    switch (edit.op) {
    case lkv::proto::ChannelEdit::Save: {
        lkv::ChannelInfo channel;
        channel.id = edit.channel.id;
        channel.name = edit.channel.name;
        channel.kind = std::min<uint8_t>(edit.channel.kind, 7);
        channel.min_rank = edit.channel.min_rank;
        channel.max_rank = edit.channel.max_rank;
        channel.min_kd = edit.channel.min_kd;
        channel.capacity = edit.channel.capacity;
        channel.modes = edit.channel.modes;
        channel.maps = edit.channel.maps;
        channel.hidden = edit.channel.hidden;
        // Order 0 on an existing channel means leave it where it is. A new channel keeps the 0 and
        // so sorts ahead of those numbered from 1.
        channel.order = (edit.channel.order != 0 || found == channels_.end()) ? edit.channel.order : found->order;
        if (claims_official(channel.name) && editor.global_role == GlobalNone) {
            staff_reply(peer.id, false, EditTexts::official_channel);
            return;
        }
        std::string why;
        // Checked against the server's slots before the list is touched, so a refused channel
        // leaves the old one as it was.
        if (!channel.validate(slots_of(options_), &why)) {
            staff_reply(peer.id, false, why);
            return;
        }
        if (found == channels_.end()) {
            if (channels_.size() >= kMaxChannels) {
                staff_reply(peer.id, false, EditTexts::too_many);
                return;
            }
            channels_.push_back(channel);
        } else {
            *found = channel;
        }
        // A stable sort keeps channels with equal order in the sequence they already had.
        std::stable_sort(channels_.begin(), channels_.end(),
                         [](const lkv::ChannelInfo& a, const lkv::ChannelInfo& b) { return a.order < b.order; });
        log_staff_action(editor, nullptr, "channel.save", "", channel.name);
        staff_reply(peer.id, true, channels_changed(EditTexts::channel_head + channel.name + EditTexts::saved_tail));
        return;
    }
    case lkv::proto::ChannelEdit::Delete: {
        if (found == channels_.end()) {
            staff_reply(peer.id, false, EditTexts::gone);
            return;
        }
        if (channels_.size() == 1) {
            staff_reply(peer.id, false, EditTexts::last_one);
            return;
        }
        // The id and name are copied because erasing the channel ends the use of found, and both
        // are needed afterwards.
        const uint8_t number = found->id;
        const std::string name = found->name;
        channels_.erase(found);
        for (auto& [id, room] : rooms_) {
            // Rooms with a match running are marked too; they are not destroyed below.
            if (room->channel == number) room->closing = true;
        }
        // The ids are gathered before anyone is moved, so the walk over peers_ is finished by
        // then, and sorted so that players are handled in the same order whatever the container's
        // own.
        std::vector<uint32_t> members;
        for (const auto& [id, p] : peers_) {
            if (p.channel == number) members.push_back(id);
        }
        std::sort(members.begin(), members.end());
        for (uint32_t id : members) {
            Peer* p = find_peer(id);
            // Each peer is looked up again, because handling an earlier one may have changed the
            // table.
            if (!p) continue;
            const Room* room = find_room(p->room);
            if (room && room->match) continue;  // sent out when the match ends
            if (room) leave_room(*p, EditTexts::room_closed);
            p->channel = 0;
            notify(id, Toast::warning, EditTexts::closed_head + name + EditTexts::closed_tail);
        }
        // Rooms are gathered first as well, since destroying one while walking rooms_ would break
        // the walk.
        std::vector<uint16_t> doomed;
        for (const auto& [id, room] : rooms_) {
            if (room->channel == number && !room->match) doomed.push_back(id);
        }
        for (uint16_t id : doomed) {
            for (auto& [pid, p] : peers_) {
                if (p.room == id) p.room = 0;  // nobody may point at a room that is gone
            }
            destroy_room(id);
        }
        log_staff_action(editor, nullptr, "channel.delete", "", name);
        staff_reply(peer.id, true, channels_changed(EditTexts::channel_head + name + EditTexts::deleted_tail));
        return;
    }
    case lkv::proto::ChannelEdit::Move: {
        if (found == channels_.end()) {
            staff_reply(peer.id, false, EditTexts::gone);
            return;
        }
        lkv::ChannelInfo channel = *found;
        channels_.erase(found);
        // The order asked for counts from 1, and 0 also means the front. With five channels, four
        // remain after the erase, so order 9 is cut to index 4 and the channel becomes number 5.
        const size_t p = edit.channel.order == 0 ? 0 : std::min<size_t>(edit.channel.order - 1, channels_.size());
        channels_.insert(channels_.begin() + std::ptrdiff_t(p), channel);
        // The whole list is renumbered from 1, so no two channels share an order and a later sort
        // keeps this sequence.
        for (size_t i = 0; i < channels_.size(); ++i) channels_[i].order = uint8_t(i + 1);
        log_staff_action(editor, nullptr, "channel.move", "", eng::format("%s to %zu", channel.name.c_str(), p + 1));
        staff_reply(peer.id, true, channels_changed(eng::format(EditTexts::moved, channel.name.c_str(), p + 1)));
        return;
    }
    default: return;
    }
}

std::string Server::channels_changed(std::string_view done_text) {
    // The revision goes up before the save, so the file gets the new number and edits based on the
    // old list are refused from here on.
    ++channel_revision_;
    const EditFileResult saved =
        save_edited_channels(options_.channels_file, channels_, channel_revision_, done_text);
    for (auto& [id, p] : peers_) {
        if (p.state == Peer::joined && p.soldier) send_channel_list(p);
    }
    return saved.text;
}

void Server::edit_games(Peer& peer, const lkv::proto::GamesEdit& edit) {
    if (!peer.soldier) return;
    const Soldier& editor = *peer.soldier;
    if (const StaffCheck c = staff_check(editor, StaffDo::edit_games, nullptr); !c.allowed()) {
        if (c.verdict == StaffCheck::refuse) staff_reply(peer.id, false, c.text);
        return;
    }
    lkv::GamesConfig rule = edit.games;
    // Normalizing first means that the checks and the comparison below work on the form that will
    // be stored.
    rule.normalize();
    // Only the low 12 bits, one per mode, are looked at: 0x0FFF is refused as everything off,
    // while 0x0FFE still leaves one on.
    if ((rule.modes_off & 0x0FFF) == 0x0FFF) {
        staff_reply(peer.id, false, EditTexts::all_off);
        return;
    }
    // An edit that changes nothing is answered as a success but is not saved, logged or sent to
    // anyone.
    if (rule.modes_off == games_.modes_off && rule.maps_off == games_.maps_off) {
        staff_reply(peer.id, true, EditTexts::unchanged);
        return;
    }
    games_ = rule;
    const EditFileResult saved = save_edited_games(games_path(options_.channels_file), games_, EditTexts::games_saved);
    std::string off;
    for (uint8_t m = 0; m < kModes; ++m) {
        if (games_.mode_on(m)) continue;
        if (!off.empty()) off += ", ";
        off += lkv::mode_info(m).name;
    }
    if (off.empty()) off = "no game types";
    log_staff_action(editor, nullptr, "games.save", "",
                     eng::format("off: %s; %zu map(s)", off.c_str(), games_.maps_off.size()));
    for (auto& [id, p] : peers_) {
        if (p.state != Peer::joined || !p.soldier) continue;
        lkv::proto::GamesState state;
        state.games = games_;
        // Worked out for each receiver, as players get the same games but not the same right to
        // edit them.
        state.may_edit = staff_check(*p.soldier, StaffDo::edit_games, nullptr).allowed();
        send_to(id, lkv::proto::encode(state), true);
    }
    staff_reply(peer.id, true, saved.text);
}

void Server::edit_motd(Peer& peer, const lkv::proto::MotdEdit& edit) {
    if (!peer.soldier) return;
    const Soldier& editor = *peer.soldier;
    if (const StaffCheck c = staff_check(editor, StaffDo::edit_motd, nullptr); !c.allowed()) {
        if (c.verdict == StaffCheck::refuse) staff_reply(peer.id, false, c.text);
        return;
    }
    // Cleaned before the check, so the text tested is the very text that is stored and shown.
    std::string text = eng::clean_line(edit.motd, lkv::proto::MotdEdit::kMotd);
    if (claims_official(text) && editor.global_role == GlobalNone) {
        staff_reply(peer.id, false, EditTexts::official_motd);
        return;
    }
    options_.motd = text;
    if (options_.on_motd_changed) options_.on_motd_changed(options_.motd);
    const EditFileResult saved =
        save_edited_motd(motd_path(options_.channels_file), options_.motd, EditTexts::motd_changed);
    log_staff_action(editor, nullptr, "motd", "", text);
    heartbeat(true);
    staff_reply(peer.id, true, saved.text);
}

// Writes a staff action to the server's log and queues it for the web service. The target may be
// null for actions on no one in particular, and then its key is left out of the queued entry.
void Server::log_staff_action(const Soldier& actor, const Soldier* target, std::string_view action,
                              std::string_view why, std::string_view detail) {
    const std::string why_part = why.empty() ? std::string() : " -- " + std::string(why);
    const std::string detail_part = detail.empty() ? std::string() : " (" + std::string(detail) + ")";
    eng::log::print(eng::log::info, "staff: %s (#%llu) %s %s%s%s", actor.code_name.c_str(),
                    (unsigned long long)actor.id, std::string(action).c_str(),
                    target ? target->code_name.c_str() : "", why_part.c_str(), detail_part.c_str());
    // When 500 entries wait, new ones are not queued and the older ones stay. The log line above
    // is printed all the same.
    if (staff_log_.size() >= kStaffLogCap) return;
    eng::json::Value entry = eng::json::Value::object();
    entry["actor"] = actor.id;
    if (target) entry["target"] = target->id;
    entry["action"] = action;
    entry["why"] = why;
    entry["detail"] = detail;
    entry["at"] = (long long)wall_now();
    staff_log_.push(std::move(entry));
}

// Drops the entries the web service has received. staff_log_base_ counts those already dropped:
// with base 10 and five entries, a confirmation through 12 removes two and sets the base to 12.
// One of 10 or less is a repeat and does nothing; one past the end removes just the five there
// are.
void Server::confirm_staff_log(uint64_t through) {
    if (through <= staff_log_base_) return;
    const size_t taken = size_t(std::min<uint64_t>(through - staff_log_base_, staff_log_.size()));
    eng::json::Value kept = eng::json::Value::array();
    for (size_t i = taken; i < staff_log_.size(); ++i) kept.push(staff_log_.at(i).copy());
    staff_log_ = std::move(kept);
    // Moves by the number really removed, not to the number confirmed, so the base stays in step
    // with the entries.
    staff_log_base_ += taken;
}

}  // namespace lkvs
