// Player reports and the staff panel's commands: reports, account look-ups, kicks, mutes, bans,
// staff roles, this server's own items and recordings. Votes pass through here on their way.
#include <algorithm>
#include <cctype>

#include "Engine/Core/log.h"
#include "Engine/Core/strings.h"
#include "Game/Proto/proto.h"
#include "Game/Rules/names.h"
#include "Game/Rules/pack_registry.h"
#include "Game/Server/Core/bans.h"
#include "Game/Server/Core/server.h"
#include "Game/Server/Core/staff_rights.h"

namespace lkvs {

namespace {

using ull = unsigned long long;

// Everything reports and staff commands say.
struct StaffTexts {
    static constexpr const char* not_found = "That soldier could not be found on this server.";
    static constexpr const char* self_report = "You cannot report yourself.";
    static constexpr const char* pick_reason = "Pick a reason.";
    static constexpr const char* already_open = "You already have a report open against ";
    // The two %s take the target's name and then the reason's name, so the order must match the
    // call in the report handler.
    static constexpr const char* new_report = "New report: %s (%s). F9 to review.";
    static constexpr const char* reported = "Reported %s. Thank you: staff will review it.";
    static constexpr const char* report_gone = "That report is gone.";
    static constexpr const char* actioned = "Report marked actioned.";
    static constexpr const char* dismissed = "Report dismissed.";
    static constexpr const char* only_two = "A report can only be actioned or dismissed.";
    // This and the other fragments are glued to names by the handlers, so their leading and
    // trailing spaces are part of the sentence.
    static constexpr const char* no_soldier = "No soldier here called ";
    static constexpr const char* not_here = " is not on this server.";
    static constexpr const char* removed_why = "Removed by the server's staff: ";
    static constexpr const char* removed = "You were removed from the server by its staff.";
    static constexpr const char* kicked = "Kicked ";
    static constexpr const char* you_muted = "You have been muted on this server for ";
    static constexpr const char* muted = "Muted ";
    static constexpr const char* chat_again = "You may chat again.";
    static constexpr const char* unmuted = "Unmuted ";
    static constexpr const char* banned = "Banned ";
    static constexpr const char* banned_for = " from this server for ";
    static constexpr const char* banned_for_good = " from this server for good.";
    static constexpr const char* unbanned = "Unbanned ";
    static constexpr const char* owner_role = "The Owner is the account that registered the server.";
    static constexpr const char* below_rank = "You can name staff only below your own rank.";
    static constexpr const char* already_role = " is already a ";
    static constexpr const char* now_role = " is now a ";
    static constexpr const char* you_off_global = "You are off this server's global chat for ";
    static constexpr const char* took_off_global = "Took ";
    static constexpr const char* off_global = " off global chat for ";
    static constexpr const char* global_again = "You may talk on global chat again.";
    static constexpr const char* may_global = " may talk on global chat again.";
    static constexpr const char* type_name = "Type a code name (or #id).";
    static constexpr const char* many_match = " matches more than one soldier: type more of it.";
    static constexpr const char* none_match = "No soldier here matching ";
    static constexpr const char* universal =
        "That is universal: only Quorvane GM change it, at Quorvane. Here you give and take this server's own "
        "items (x:<pack>:<name>).";
    static constexpr const char* no_item = "This server has no item ";
    static constexpr const char* does_not_own = " does not own ";
    static constexpr const char* items_changed = "This server's staff changed your items here.";
};

// A mute asked for with value 0 gets the default: ten minutes here, an hour for global chat. Only
// a ban reads 0 as lasting for good.
constexpr uint32_t kDefaultMute = 600;
constexpr uint32_t kDefaultGlobalMute = 3600;
// The longest term staff can set, so that no sum of times can wrap: ten years. A longer ban is
// what "for good" (0 seconds) is for.
constexpr uint32_t kMaxTermSeconds = 10u * 365 * 86400;
// 3650 days, the same ten years as above; the day count is clamped to this before it is turned
// into seconds.
constexpr uint32_t kMaxItemDays = 10u * 365;
// Bounds one report list message, however many reports are stored.
constexpr size_t kListLines = 200;
// Valid reasons are 0 to 5; the report handler refuses 6 and above.
constexpr uint8_t kReasons = 6;

// Closes a notice either way: "spam" gives ": spam" and no reason gives a plain full stop.
std::string tail_of(const std::string& reason) { return reason.empty() ? "." : ": " + reason; }

std::string lower(std::string_view text) {
    std::string out(text);
    // std::tolower is defined only for unsigned char values and EOF, and a plain char may be
    // negative for bytes above 127, hence the cast.
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

uint64_t wall_seconds(const Server& server) {
    const int64_t wall = server.wall_now();
    // A negative clock cast straight to unsigned would become a huge time, and timed bans and
    // mutes compared with it would look expired; 0 is used instead.
    return wall > 0 ? uint64_t(wall) : 0;
}

}  // namespace

// Commands 38 to 44 from a player who is not staff go unanswered; a refusal is told.
bool Server::staff_may(const Peer& peer, StaffDo action, const Soldier* target) {
    // The peer must have a soldier, as it is dereferenced at once. Commands on an account call
    // this twice: first with no target, so that someone without the right learns nothing about
    // which accounts exist, then with the account found. Only a refuse verdict is answered; other
    // denials return false in silence.
    const StaffCheck c = staff_check(*peer.soldier, action, target);
    if (c.verdict == StaffCheck::refuse) staff_reply(peer.id, false, c.text);
    return c.allowed();
}

void Server::staff_reply(uint32_t peer, bool ok, std::string_view text) {
    lkv::proto::StaffResult result;
    result.ok = ok ? 1 : 0;
    result.text = std::string(text);
    send_to(peer, lkv::proto::encode(result), true);
}

// Gives the reporter's latest match only if its recording lists the reported soldier, and 0
// otherwise, so a report does not point at a match that cannot show the target.
uint32_t Server::report_match(const Peer& reporter, const Soldier& target) {
    if (reporter.latest_match == 0) return 0;
    return recording_lists(reporter.latest_match, target.id) ? reporter.latest_match : 0;
}

// Builds what staff see of an account. Mute and ban times already past are sent as 0, so a time on
// the card that is not 0 is still running.
lkv::proto::StaffAccountCard Server::account_card(Soldier& s) {
    const int64_t wall_signed = wall_now();
    const uint64_t wall = wall_signed > 0 ? uint64_t(wall_signed) : 0;
    lkv::proto::StaffAccountCard card;
    card.account = "#" + std::to_string(s.id);
    card.code_name = s.code_name;
    card.clan = s.clan_name;
    card.role = s.staff_rank();
    // The card holds signed 32-bit counts, so larger totals are capped instead of wrapping
    // negative: 3000000000 is sent as 2147483647.
    auto i32 = [](uint64_t v) { return int32_t(std::min<uint64_t>(v, INT32_MAX)); };
    card.xp = i32(s.xp);
    card.sp = i32(s.sp);
    card.kills = i32(s.stats[Soldier::Kills]);
    card.deaths = i32(s.stats[Soldier::Deaths]);
    card.wins = i32(s.stats[Soldier::Wins]);
    card.losses = i32(s.stats[Soldier::Losses]);
    card.matches = i32(s.stats[Soldier::Matches]);
    // Two mutes can run side by side and the later end counts: with ends at 500 and 900 the card
    // shows 900 at time 600, and 0 at time 950.
    const uint64_t mute = std::max(s.muted_until, s.server_muted_until);
    card.muted_until = mute > wall ? mute : 0;
    // The ban for good is tested by its own value, so it is passed on whatever the clock says.
    card.banned_until = (s.banned_until == kBanForever || s.banned_until > wall) ? s.banned_until : 0;
    card.global_chat_muted_until = s.global_chat_muted_until > wall ? s.global_chat_muted_until : 0;
    card.ban_reason = s.ban_reason;
    card.online = account_joined(s.id);
    // Counts are cut to 65535, the most the 16-bit fields hold; a plain cast would turn 65536 into
    // 0.
    card.weapons = uint16_t(std::min<size_t>(s.weapons.size(), 0xFFFF));
    card.forces = uint16_t(std::min<size_t>(s.forces.size(), 0xFFFF));
    card.items = uint16_t(std::min<size_t>(s.items.size(), 0xFFFF));
    return card;
}

// Every check comes before the report is stored. After that the report goes to the web service if
// it can be reached, then to the staff online, and the reporter is thanked last.
void Server::staff_command(Peer& peer, const lkv::proto::ReportPlayer& m) {
    Soldier& me = *peer.soldier;
    const uint64_t wall = wall_seconds(*this);
    if (!staff_may(peer, StaffDo::report, nullptr)) return;
    Soldier* target = nullptr;
    if (m.target != 0) {
        // The peer id is tried first. If it is 0, or finds no peer with a soldier, the code name
        // is looked up instead.
        if (Peer* p = find_peer(m.target); p && p->soldier) target = p->soldier;
    }
    if (!target && !m.target_name.empty()) target = accounts_.find_by_code_name(m.target_name, joined_test());
    if (!target) return staff_reply(peer.id, false, StaffTexts::not_found);
    if (target == &me || target->id == me.id) return staff_reply(peer.id, false, StaffTexts::self_report);
    if (m.reason >= kReasons) return staff_reply(peer.id, false, StaffTexts::pick_reason);
    const std::string name = target->code_name;
    // One open report per reporter and target: a repeat is turned away before it adds to the list
    // or alerts staff again.
    if (accounts_.has_open_report(me.id, target->id)) {
        return staff_reply(peer.id, false, StaffTexts::already_open + name + ".");
    }
    // The cleaned note, bounded by kNote, is what both the local list and the web service receive.
    const std::string note = eng::clean_line(m.note, lkv::proto::ReportPlayer::kNote);
    accounts_.add_report(&me, *target, m.reason, note, report_match(peer, *target), wall);
    const char* reason_name = lkv::report_reason_name(m.reason);
    eng::log::print(eng::log::info, "report: %s (#%llu) reported %s (#%llu) for %s", me.code_name.c_str(),
                    ull(me.id), name.c_str(), ull(target->id), reason_name);
    // Forwarding is an extra: it needs a tier other than 0 and a ready link, and its reply is
    // ignored. The local report stands whatever comes of it.
    if (tier_ != 0 && link_ready_) {
        eng::json::Value body = eng::json::Value::object();
        body["reporter"] = me.id;
        body["target"] = target->id;
        body["reason"] = unsigned(m.reason);
        body["note"] = note;
        link_.post("/v1/server/report-player", body, [](const KeslReply&) {}, 15);
    }
    const std::string news = eng::format(StaffTexts::new_report, name.c_str(), reason_name);
    for (auto& [id, p] : peers_) {
        // A reporter who is staff is left out because they get their own reply below. The soldier
        // must be tested before is_staff, which dereferences it.
        if (id != peer.id && p.state == Peer::joined && p.soldier && is_staff(*p.soldier)) notify(id, Toast::info, news);
    }
    return staff_reply(peer.id, true, eng::format(StaffTexts::reported, name.c_str()));
}

void Server::staff_command(Peer& peer, const lkv::proto::CallVote& m) {
    // Calling and casting a vote ask for the same right; the voting itself is done by call_vote
    // and cast_vote.
    if (staff_may(peer, StaffDo::vote, nullptr)) call_vote(peer, m.target);
}

void Server::staff_command(Peer& peer, const lkv::proto::CastVote& m) {
    if (staff_may(peer, StaffDo::vote, nullptr)) cast_vote(peer, m.yes != 0);
}

// Walks the stored reports from the back, so when more than 200 qualify it is the ones nearest the
// front that are left out.
void Server::staff_command(Peer& peer, const lkv::proto::StaffListReports& m) {
    if (!staff_may(peer, StaffDo::list_reports, nullptr)) return;
    lkv::proto::StaffReportList list;
    const auto& reports = accounts_.reports();
    for (auto it = reports.rbegin(); it != reports.rend() && list.reports.size() < kListLines; ++it) {
        // State 0 is an open report; resolving sets 1 or 2. Skipped reports do not count towards
        // the 200 lines.
        if (m.open_only && it->state != 0) continue;
        lkv::proto::StaffReport line;
        line.id = it->id;
        // Reporter id 0 marks a report no player made and shows as "System"; others read like
        // "Name (#101)".
        line.reporter = it->reporter == 0 ? std::string("System")
                                          : it->reporter_name + " (#" + std::to_string(it->reporter) + ")";
        line.target = "#" + std::to_string(it->target);
        line.target_name = it->target_name;
        line.reason = it->reason;
        line.state = it->state;
        line.time = it->time;
        line.note = it->note;
        // The recording is checked again on each listing, so a match stored with the report goes
        // out as 0 once no recording lists the target.
        line.match = it->match != 0 && recording_lists(it->match, it->target) ? it->match : 0;
        list.reports.push_back(std::move(line));
    }
    return send_to(peer.id, lkv::proto::encode(list), true);
}

void Server::staff_command(Peer& peer, const lkv::proto::StaffResolveReport& m) {
    Soldier& me = *peer.soldier;
    if (!staff_may(peer, StaffDo::resolve_report, nullptr)) return;
    Report* report = accounts_.find_report(m.report);
    if (!report) return staff_reply(peer.id, false, StaffTexts::report_gone);
    // The action is stored as the report's state on the next line, so only 1 (actioned) and 2
    // (dismissed) may pass; a 0 would reopen it.
    if (m.action != 1 && m.action != 2) return staff_reply(peer.id, false, StaffTexts::only_two);
    report->state = m.action;
    // The report was changed in place through a pointer, so the account store has to be told that
    // its reports differ.
    accounts_.set_reports_changed();
    log_staff_action(me, nullptr, m.action == 1 ? "report.actioned" : "report.dismissed", "",
                     eng::format("#%u", unsigned(m.report)));
    return staff_reply(peer.id, true, m.action == 1 ? StaffTexts::actioned : StaffTexts::dismissed);
}

// Kicks, mutes, bans and roles share one path: check the right, find the account, check the right
// against that account, then act. Each action that goes through is logged and answered. Apart from
// a kick, they also work on an account whose player is away.
void Server::staff_command(Peer& peer, const lkv::proto::StaffAction& m) {
    Soldier& me = *peer.soldier;
    const uint64_t wall = wall_seconds(*this);
    // Dropped without a reply. Negative values must stop here because the value is cast to
    // unsigned below, where -1 would become 4294967295 and end up as the longest term.
    if (m.action > 7 || m.value < 0) return;
    const StaffDo action = staff_do_of_action(m.action);
    if (!staff_may(peer, action, nullptr)) return;
    Soldier* target = accounts_.find_for_staff(m.target, joined_test());
    if (!target) return staff_reply(peer.id, false, StaffTexts::no_soldier + m.target + ".");
    if (!staff_may(peer, action, target)) return;
    const std::string reason = eng::clean_line(m.reason, lkv::proto::StaffAction::kReason);
    // A copy, because the kick and ban replies use the name after the player has been dropped.
    const std::string name = target->code_name;
    Peer* online = find_peer_by_soldier(target);
    // A player still joining counts as absent: they get no notice and cannot be kicked, but
    // changes to the account still apply.
    if (online && online->state != Peer::joined) online = nullptr;
    // Caps the term at ten years: 400000000 seconds becomes 315360000. A 0 passes through and each
    // case below reads it in its own way.
    const uint32_t asked = std::min<uint32_t>(uint32_t(m.value), kMaxTermSeconds);
    switch (m.action) {
    case lkv::proto::StaffAction::Kick:
        // The one action that needs the player here, as it changes nothing on the account.
        if (!online) return staff_reply(peer.id, false, name + StaffTexts::not_here);
        log_staff_action(me, target, "kick", reason, "");
        drop_peer(online->id, reason.empty() ? std::string(StaffTexts::removed) : StaffTexts::removed_why + reason);
        return staff_reply(peer.id, true, StaffTexts::kicked + name + ".");
    case lkv::proto::StaffAction::Mute: {
        const uint32_t seconds = asked == 0 ? kDefaultMute : asked;
        // The new end replaces the old one and is not added to it: 60 seconds given to someone
        // with an hour left shortens the mute.
        target->server_muted_until = wall + seconds;
        accounts_.mark_dirty(target->id);
        const std::string span = span_text(seconds);
        log_staff_action(me, target, "mute", reason, eng::format("%u s", seconds));
        if (online) notify(online->id, Toast::error, StaffTexts::you_muted + span + tail_of(reason));
        return staff_reply(peer.id, true, StaffTexts::muted + name + " for " + span + ".");
    }
    case lkv::proto::StaffAction::Unmute:
        // Only this server's mute is lifted; muted_until is a separate field and, if still
        // running, keeps showing on the account card.
        target->server_muted_until = 0;
        accounts_.mark_dirty(target->id);
        log_staff_action(me, target, "unmute", reason, "");
        if (online) notify(online->id, Toast::success, StaffTexts::chat_again);
        return staff_reply(peer.id, true, StaffTexts::unmuted + name + ".");
    case lkv::proto::StaffAction::Ban: {
        // A 0 means for good; otherwise the end is an absolute time, so 3600 seconds given at time
        // 1000 ends at 4600.
        target->banned_until = asked == 0 ? kBanForever : wall + asked;
        target->ban_reason = reason;
        accounts_.mark_dirty(target->id);
        log_staff_action(me, target, "ban", reason, asked == 0 ? std::string("for good") : eng::format("%u s", asked));
        // The ban fields must be set before this, since the text shown to the player is made from
        // the target's account.
        if (online) drop_peer(online->id, ban_text(*target, accounts_, wall));
        return staff_reply(peer.id, true,
                           asked == 0 ? StaffTexts::banned + name + StaffTexts::banned_for_good
                                      : StaffTexts::banned + name + StaffTexts::banned_for + span_text(asked) + ".");
    }
    case lkv::proto::StaffAction::Unban:
        target->banned_until = 0;
        // The reason goes with the term, or the account card would still show why a lifted ban was
        // given.
        target->ban_reason.clear();
        accounts_.mark_dirty(target->id);
        log_staff_action(me, target, "unban", reason, "");
        return staff_reply(peer.id, true, StaffTexts::unbanned + name + ".");
    case lkv::proto::StaffAction::SetRole: {
        // The owner role and anything above it cannot be handed out, whoever asks, a holder of a
        // global role included.
        if (m.role >= RoleOwner) return staff_reply(peer.id, false, StaffTexts::owner_role);
        // The new role must be strictly below the editor's own rank: rank 2 can give 0 or 1 but
        // not 2. Holders of a global role are exempt.
        if (m.role >= me.staff_rank() && me.global_role == GlobalNone) {
            return staff_reply(peer.id, false, StaffTexts::below_rank);
        }
        const char* role_name = lkv::staff_role_name(m.role);
        // Giving the role already held ends here, so it writes nothing and leaves no entry in the
        // staff log.
        if (m.role == target->server_role) {
            return staff_reply(peer.id, false, name + StaffTexts::already_role + role_name + " here.");
        }
        accounts_.set_role(target->id, m.role, name);
        log_staff_action(me, target, "set_role", reason, role_name);
        if (online) send_profile(*online);
        return staff_reply(peer.id, true, name + StaffTexts::now_role + role_name + " on this server.");
    }
    case lkv::proto::StaffAction::GlobalChatMute: {
        const uint32_t seconds = asked == 0 ? kDefaultGlobalMute : asked;
        // Kept apart from server_muted_until, so this and an ordinary mute are given and lifted
        // independently.
        target->global_chat_muted_until = wall + seconds;
        accounts_.mark_dirty(target->id);
        const std::string span = span_text(seconds);
        log_staff_action(me, target, "global_chat_mute", reason, eng::format("%u s", seconds));
        if (online) notify(online->id, Toast::error, StaffTexts::you_off_global + span + tail_of(reason));
        return staff_reply(peer.id, true, StaffTexts::took_off_global + name + StaffTexts::off_global + span + ".");
    }
    case lkv::proto::StaffAction::GlobalChatUnmute:
        target->global_chat_muted_until = 0;
        accounts_.mark_dirty(target->id);
        log_staff_action(me, target, "global_chat_unmute", reason, "");
        if (online) notify(online->id, Toast::success, StaffTexts::global_again);
        return staff_reply(peer.id, true, name + StaffTexts::may_global);
    default: return;
    }
}

// Looks the text up as a name or id first and falls back to the start of code names. A prefix must
// fit exactly one soldier: with Ann and Andy known, "an" is refused as matching both, while "and"
// finds Andy.
void Server::staff_command(Peer& peer, const lkv::proto::StaffFindAccount& m) {
    if (!staff_may(peer, StaffDo::find_account, nullptr)) return;
    const std::string text = lower(eng::trim(m.query));
    // Empty text must stop here, because every code name starts with an empty prefix.
    if (text.empty()) return staff_reply(peer.id, false, StaffTexts::type_name);
    Soldier* found = accounts_.find_for_staff(text, joined_test());
    if (!found) {
        // Prefix matches, in ascending account id so the answer does not depend on hashing.
        std::vector<Soldier*> hits;
        for (const auto& [id, s] : accounts_.soldiers()) {
            // Both sides are lowered, so the case typed does not matter.
            if (lower(s->code_name).starts_with(text)) hits.push_back(s.get());
        }
        if (hits.size() > 1) return staff_reply(peer.id, false, "\"" + m.query + "\"" + StaffTexts::many_match);
        // The parentheses make a std::string first; without them two plain C strings would be
        // added, which does not compile.
        if (hits.empty()) return staff_reply(peer.id, false, StaffTexts::none_match + ("\"" + m.query + "\"."));
        found = hits.front();
    }
    return send_to(peer.id, lkv::proto::encode(account_card(*found)), true);
}

// Gives and takes this server's own items, or clears its loadout overrides. The right is checked
// before and after the account is found, as for the other staff actions. A change is marked for
// saving, logged, and followed by a fresh card for the editor.
void Server::staff_command(Peer& peer, const lkv::proto::StaffEditAccount& m) {
    Soldier& me = *peer.soldier;
    const uint64_t wall = wall_seconds(*this);
    // A negative day count gets no reply; it would turn into a huge number in the unsigned cast
    // below.
    if (m.value < 0 || !staff_may(peer, StaffDo::edit_account, nullptr)) return;
    Soldier* target = accounts_.find_for_staff(m.target, joined_test());
    if (!target) return staff_reply(peer.id, false, StaffTexts::no_soldier + m.target + ".");
    if (!staff_may(peer, StaffDo::edit_account, target)) return;
    const std::string key(eng::trim(m.text));
    // The length test refuses a bare "x:", which has the prefix but names nothing.
    const bool own_key = key.size() > 2 && key.starts_with("x:");
    const uint8_t field = m.field;
    // Relies on the numbering of the fields: those from FieldGrantWeapon to FieldRevokeItem count
    // as item edits, so a new field placed between them would too.
    const bool item_field = field >= lkv::proto::FieldGrantWeapon && field <= lkv::proto::FieldRevokeItem;
    // Item edits need a key of this server's own, and of the other fields only FieldClearLoadout
    // is accepted. Granting a weapon whose key lacks "x:" is refused here.
    if ((item_field && !own_key) || (!item_field && field != lkv::proto::FieldClearLoadout)) {
        return staff_reply(peer.id, false, StaffTexts::universal);
    }
    std::string detail;
    if (field == lkv::proto::FieldGrantWeapon || field == lkv::proto::FieldGrantForce ||
        field == lkv::proto::FieldGrantItem) {
        // Only a grant asks the packs for the key. A revoke does not, so an item whose pack is no
        // longer loaded can still be taken away.
        if (!lkv::pack::weapon_by_name(key) && !lkv::pack::force_by_name(key) && !lkv::pack::part_by_name(key)) {
            return staff_reply(peer.id, false, StaffTexts::no_item + key + ".");
        }
        const uint32_t days = std::min<uint32_t>(uint32_t(m.value), kMaxItemDays);
        Soldier::CustomItem item;
        item.key = key;
        // An expiry of 0 means for good. Otherwise 30 days given at time 1000000 end at 3592000;
        // the product is made in 64 bits.
        item.expiry = days == 0 ? 0 : wall + uint64_t(days) * 86400;
        // The kind follows the field asked for: 0 for a weapon, 1 for a force, 2 for an item.
        item.kind = field == lkv::proto::FieldGrantWeapon ? 0 : field == lkv::proto::FieldGrantForce ? 1 : 2;
        accounts_.add_custom_item(target->id, item);
        detail = days == 0 ? "granted " + key + " for good" : "granted " + key + eng::format(" for %u days", days);
    } else if (item_field) {
        const size_t before = target->custom.size();
        // Goes by key alone, so whichever revoke field was sent, each custom item with that key is
        // removed. An unchanged size tells that the soldier had none.
        std::erase_if(target->custom, [&](const Soldier::CustomItem& c) { return c.key == key; });
        if (target->custom.size() == before) {
            return staff_reply(peer.id, false, target->code_name + StaffTexts::does_not_own + key + " here.");
        }
        detail = "revoked " + key;
    } else {
        // Clears what was chosen for this server, not what is owned: the custom items stay.
        for (std::string& o : target->overrides) o.clear();
        target->force_override.clear();
        target->parts.clear();
        detail = "this server's loadout overrides cleared";
    }
    // The erasing and clearing above edit the soldier directly, so the account must be marked
    // here.
    accounts_.mark_dirty(target->id);
    log_staff_action(me, target, "edit", "", detail);
    if (Peer* online = find_peer_by_soldier(target); online && online->state == Peer::joined) {
        // A joined player's profile is fetched again after the change; one who is away or still
        // joining is left alone.
        fetch_profile(online->id, target->id, false);
        // Staff who edit their own account get the reply below and need no notice as well.
        if (online->id != peer.id && target != &me) notify(online->id, Toast::info, StaffTexts::items_changed);
    }
    // The card is built after the edit, so the editor's panel shows the new state before the
    // result line arrives.
    send_to(peer.id, lkv::proto::encode(account_card(*target)), true);
    return staff_reply(peer.id, true, detail);
}

void Server::staff_command(Peer& peer, const lkv::proto::StaffListRecordings&) {
    if (staff_may(peer, StaffDo::list_recordings, nullptr)) list_recordings(peer);
}

// A replay that can be sent is logged as watched. A failure goes back as a ReplayChunk carrying
// the match and the reason, not as a staff reply, so it can be tied to the replay asked for.
void Server::staff_command(Peer& peer, const lkv::proto::StaffRequestReplay& m) {
    Soldier& me = *peer.soldier;
    if (!staff_may(peer, StaffDo::watch, nullptr)) return;
    std::string why;
    if (send_replay(peer, m.match, &why)) {
        log_staff_action(me, nullptr, "watch", "", eng::format("match %u", unsigned(m.match)));
        return;
    }
    lkv::proto::ReplayChunk chunk;
    chunk.match = m.match;
    chunk.error = why;
    return send_to(peer.id, lkv::proto::encode(chunk), true);
}

// Each route hands its message to the staff_command overload chosen by the message type, so a new
// command needs both an overload and a route here. The handlers use peer.soldier without testing
// it, so a peer must have one before its message gets this far.
void Server::install_staff_routes() {
    namespace pr = lkv::proto;
    routes_.on<pr::ReportPlayer>({}, [](Server& s, Peer& p, const pr::ReportPlayer& m) { s.staff_command(p, m); });
    routes_.on<pr::CallVote>({}, [](Server& s, Peer& p, const pr::CallVote& m) { s.staff_command(p, m); });
    routes_.on<pr::CastVote>({}, [](Server& s, Peer& p, const pr::CastVote& m) { s.staff_command(p, m); });
    routes_.on<pr::StaffListReports>({}, [](Server& s, Peer& p, const pr::StaffListReports& m) { s.staff_command(p, m); });
    routes_.on<pr::StaffResolveReport>({}, [](Server& s, Peer& p, const pr::StaffResolveReport& m) {
        s.staff_command(p, m);
    });
    routes_.on<pr::StaffAction>({}, [](Server& s, Peer& p, const pr::StaffAction& m) { s.staff_command(p, m); });
    routes_.on<pr::StaffFindAccount>({}, [](Server& s, Peer& p, const pr::StaffFindAccount& m) { s.staff_command(p, m); });
    routes_.on<pr::StaffEditAccount>({}, [](Server& s, Peer& p, const pr::StaffEditAccount& m) { s.staff_command(p, m); });
    routes_.on<pr::StaffListRecordings>({}, [](Server& s, Peer& p, const pr::StaffListRecordings& m) {
        s.staff_command(p, m);
    });
    routes_.on<pr::StaffRequestReplay>({}, [](Server& s, Peer& p, const pr::StaffRequestReplay& m) {
        s.staff_command(p, m);
    });
}

}  // namespace lkvs
