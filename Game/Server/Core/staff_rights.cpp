/*
 * Decides whether a soldier may take a staff action and, if not, whether to stay silent or which
 * sentence to answer with. staff_check finds the action's row in the table, compares the actor's
 * server and global roles with it, and asks Soldier::may_act_on when the row cares about the
 * target. The order of these checks decides which refusal a player sees when several would apply.
 * Nothing here changes a soldier; the answers depend on the arguments and the constant table
 * alone.
 */
#include "Game/Server/Core/staff_rights.h"

#include <array>

#include "Engine/Core/strings.h"
#include "Game/Rules/names.h"

namespace lkvs {

namespace {

// An everyone row still goes through the rank check: a plain player who tries to edit channels
// gets the row's sentence, not silence.
enum class Who : uint8_t { everyone, staff };
// With nobody, a target passed in is not looked at. With others, acting on one's own account is
// refused; self_or_others lifts just that rule.
enum class On : uint8_t { nobody, others, self_or_others };

struct Row {
    StaffDo action;
    Who who;            // staff rows ignore players without a word
    uint8_t server;     // the server role that suffices (0: any)
    uint8_t global;     // or the global role that suffices
    const char* below;  // the refusal when neither suffices
    On on;
    bool rank_first;    // the rank is checked before the target
};

// kAny in both columns skips the rank check. kNone in a column means that kind of role does not
// count, however high it is.
constexpr uint8_t kAny = 0, kNone = 255;

// The one table. Texts are the refusals players see.
constexpr std::array<Row, 19> kRights{{
    {StaffDo::report, Who::everyone, kAny, kAny, "", On::nobody, true},
    {StaffDo::vote, Who::everyone, kAny, kAny, "", On::nobody, true},
    {StaffDo::list_reports, Who::staff, kAny, kAny, "", On::nobody, true},
    {StaffDo::resolve_report, Who::staff, kAny, kAny, "", On::nobody, true},
    {StaffDo::find_account, Who::staff, kAny, kAny, "", On::nobody, true},
    {StaffDo::list_recordings, Who::staff, kAny, kAny, "", On::nobody, true},
    {StaffDo::watch, Who::staff, kAny, kAny, "", On::nobody, true},
    {StaffDo::kick, Who::staff, kAny, kAny, "", On::others, false},
    {StaffDo::mute, Who::staff, kAny, kAny, "", On::others, false},
    {StaffDo::unmute, Who::staff, kAny, kAny, "", On::others, false},
    {StaffDo::global_chat_mute, Who::staff, kAny, kAny, "", On::others, false},
    {StaffDo::global_chat_unmute, Who::staff, kAny, kAny, "", On::others, false},
    {StaffDo::ban, Who::staff, 2, 2, "Moderators kick and mute; a ban is for Game Masters and above.", On::others,
     false},
    {StaffDo::unban, Who::staff, 2, 2, "Only Game Masters and above lift a ban.", On::others, false},
    {StaffDo::set_role, Who::staff, 3, 2, "Only the Owner and Server Admins name this server's staff.", On::others,
     false},
    {StaffDo::edit_account, Who::staff, 2, 2, "Only Game Masters and above edit a soldier's data here.",
     On::self_or_others, true},
    {StaffDo::edit_channels, Who::everyone, 3, 2, "Only the Owner and Server Admins edit channels.", On::nobody,
     true},
    {StaffDo::edit_motd, Who::everyone, 3, 2, "Only the Owner and Server Admins change the message of the day.",
     On::nobody, true},
    {StaffDo::edit_games, Who::everyone, 2, 2, "Only the server's Game Masters choose what it plays.", On::nobody,
     true},
}};

// Rows are found by their action and not by position, so their order is free. A new action needs a
// row of its own and a larger array size.
const Row& row_of(StaffDo action) {
    for (const Row& r : kRights) {
        if (r.action == action) return r;
    }
    return kRights[0];
}

// One sufficient role is enough. For set_role (3, 2), server role 2 with no global role fails,
// while global role 2 passes even without a server role.
bool ranks_enough(const Soldier& s, const Row& r) {
    if (r.server == kAny && r.global == kAny) return true;
    return (r.server != kNone && s.server_role >= r.server) || (r.global != kNone && s.global_role >= r.global);
}

}  // namespace

bool Soldier::may_act_on(const Soldier& actor, const Soldier& target, std::string* why) {
    auto refuse = [&](std::string text) {
        if (why) *why = std::move(text);
        return false;
    };
    if (&actor == &target || actor.id == target.id) return refuse("You cannot use that on your own account.");
    // A global role shields its holder from server staff: global 2 may act on global 1, but not on
    // another 2, and a server role of 3 without a global one does not help.
    if (target.global_role != GlobalNone) {
        if (actor.global_role > target.global_role) return true;
        if (actor.global_role != GlobalNone) return refuse(target.code_name + " is Quorvane GM of your tier or above.");
        return refuse(target.code_name + " is Quorvane GM: nobody on a server acts on them.");
    }
    // From here the target has no global role. A strictly higher rank is needed, so equals cannot
    // act on each other, while a global role of any tier passes.
    if (target.staff_rank() < actor.staff_rank() || actor.global_role != GlobalNone) return true;
    return refuse(eng::format("%s is a %s here: they outrank you or share your rank.", target.code_name.c_str(),
                              lkv::staff_role_name(target.staff_rank())));
}

StaffCheck staff_check(const Soldier& actor, StaffDo action, const Soldier* target) {
    const Row& r = row_of(action);
    if (r.who == Who::staff && actor.server_role == RolePlayer && actor.global_role == GlobalNone) return {StaffCheck::ignore, {}};
    // Rows without a target rule have no later point for the rank check, so it has to happen here
    // for them too.
    const bool rank_now = r.rank_first || r.on == On::nobody;
    if (rank_now && !ranks_enough(actor, r)) return {StaffCheck::refuse, r.below};
    if (target && r.on != On::nobody) {
        const bool self = &actor == target || actor.id == target->id;
        if (!(self && r.on == On::self_or_others)) {
            std::string why;
            if (!Soldier::may_act_on(actor, *target, &why)) return {StaffCheck::refuse, why};
        }
    }
    // A late rank check lets the target's refusal win: a server role 1 trying to ban someone of
    // higher rank hears about that rank, not about the ban rule. Without a target, allow says
    // nothing yet about rank on such rows, so callers must ask again once the target is known.
    if (!rank_now && target && !ranks_enough(actor, r)) return {StaffCheck::refuse, r.below};
    return {};
}

StaffDo staff_do_of_action(uint8_t action) {
    // Positions are the action bytes of the message and differ from the order in StaffDo: byte 3
    // is ban, which the enum lists after the global chat actions. Reordering the array would
    // change what clients ask for.
    constexpr StaffDo kByNumber[8] = {StaffDo::kick, StaffDo::mute, StaffDo::unmute, StaffDo::ban,
                                      StaffDo::unban, StaffDo::set_role, StaffDo::global_chat_mute,
                                      StaffDo::global_chat_unmute};
    return action < 8 ? kByNumber[action] : StaffDo::kick;
}

}  // namespace lkvs
