// The Accounts tab: one account found and acted on, on this server (game messages) or on every
// server (the web service's staff calls).
#include <algorithm>

#include "Game/Rules/names.h"
#include "Game/Rules/ranks.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/skin.h"
#include "Game/UI/Kit/tour_sink.h"
#include "Game/UI/Staff/staff_ids.h"
#include "Game/UI/Staff/staff_screens.h"

namespace lkv {

namespace {

// One card, whichever side sent it.
struct AccountView {
    std::string account;
    std::string code_name;
    std::string clan;
    uint8_t role = 0;
    uint32_t xp = 0, sp = 0, kills = 0, deaths = 0, wins = 0, losses = 0, matches = 0;
    uint64_t created = 0;
    // An end time on the same clock as Session::local_clock; 0 or a moment already past means no
    // mute.
    uint64_t muted_until = 0;
    int64_t banned_until = 0;  // -1 for good
    // Filled from a server card only. It stays 0 for a web account, whose page does not draw the
    // row.
    uint64_t global_chat_until = 0;
    std::string ban_reason;
    bool online = false;
    uint32_t weapons = 0, forces = 0, items = 0;
};

// A plain cast would turn -1 into 4294967295, so negative counts from the wire become 0.
uint32_t non_negative(int32_t v) { return v < 0 ? 0 : uint32_t(v); }

AccountView view_of(const proto::StaffAccountCard& c) {
    AccountView v;
    v.account = c.account;
    v.code_name = c.code_name;
    v.clan = c.clan;
    v.role = c.role;
    v.xp = non_negative(c.xp);
    v.sp = non_negative(c.sp);
    v.kills = non_negative(c.kills);
    v.deaths = non_negative(c.deaths);
    v.wins = non_negative(c.wins);
    v.losses = non_negative(c.losses);
    v.matches = non_negative(c.matches);
    v.muted_until = c.muted_until;
    // The for-good marker is tested first, before the range check can swallow it. A larger value
    // than int64_t can hold is capped, because a cast could come out negative and read as some
    // other state: 2^63 becomes INT64_MAX.
    v.banned_until = c.banned_until == proto::StaffAccountCard::kBannedForGood ? -1
                     : c.banned_until > uint64_t(INT64_MAX)                   ? INT64_MAX
                                                                              : int64_t(c.banned_until);
    v.global_chat_until = c.global_chat_muted_until;
    v.ban_reason = c.ban_reason;
    v.online = c.online;
    v.weapons = c.weapons;
    v.forces = c.forces;
    v.items = c.items;
    return v;
}

AccountView view_of(const StaffAccount& c) {
    AccountView v;
    v.account = c.label;
    v.code_name = c.code_name;
    v.clan = c.clan;
    v.role = c.role;
    v.xp = c.xp;
    v.sp = c.sp;
    v.kills = c.kills;
    v.deaths = c.deaths;
    v.wins = c.wins;
    v.losses = c.losses;
    v.matches = c.matches;
    v.created = c.created;
    v.muted_until = c.muted_until;
    // Folds anything below -1 into -1, so a -5 also meets the page's "for good" test, which
    // compares with exactly -1.
    v.banned_until = c.banned_until < -1 ? -1 : c.banned_until;
    v.ban_reason = c.ban_reason;
    v.online = c.online;
    v.weapons = c.weapons;
    v.forces = c.forces;
    v.items = c.items;
    return v;
}

}  // namespace

// Runs top to bottom each frame: pick the scope, search, draw the card that was found, then the
// actions. The early returns cut the page short when no card is there, when the viewer is below
// Game Master, and, for this server, before the password reset. Every action goes out through the
// Session; the card itself is not changed here.
void accounts_tab(App& app) {
    UiState& ui = *app.ui_state;
    Session& s = app.session;
    const int g = staff_global_role(app);
    // The top of everything under the scope radios. It moves down by 28 when they are drawn, and
    // all later positions are offsets from it.
    float M = 158;
    if (g == 0) {
        // Without a global role there are no radios, so a leftover every-server choice is put back
        // here and cannot steer the calls below.
        ui.every_server = false;
    } else {
        M = 186;
        ui::tour_name("staff this server");
        // Acts only on a real change of scope, so clicking the radio already chosen keeps the
        // card. The result of the scope being entered is dropped, so an earlier find there does
        // not reappear as if it were new.
        if (ui::radio(kAccountThisServer, 108, 158, "This server", !ui.every_server, true,
                      "Its own bans and mutes, its staff, its custom items") &&
            ui.every_server) {
            ui.every_server = false;
            s.staff_card.reset();
        }
        ui::tour_name("staff every server");
        if (ui::radio(kAccountEveryServer, 238, 158, "Quorvane (every server)", ui.every_server, true,
                      "The account itself: global bans, rank, SP, items, password") &&
            !ui.every_server) {
            ui.every_server = true;
            s.staff_account.reset();
        }
    }
    // Read after the radios, so the whole rest of the frame works on one scope, the one just
    // picked.
    const bool every = ui.every_server;

    ui::label(108, M, 268, M + 18, "Account or code name", kStaffGrey, 0, true, 12);
    ui::tour_name("staff find box");
    const bool enter = ui::edit_box(kAccountSearch, 268, M - 2, 816, M + 20, ui.account_search, 24, "type the start of one");
    ui::tour_name("staff Find");
    const bool find = ui::text_button(kAccountFind, 826, M - 3, 916, M + 21, "Find");
    // Enter in the box and the Find button do the same thing; an empty search sends nothing.
    if ((enter || find) && !ui.account_search.empty()) {
        if (every) {
            s.global_staff_find(ui.account_search);
        } else {
            s.staff_find_account(ui.account_search);
        }
    }

    // The find calls hand nothing back here. The page shows whichever optional the Session holds
    // for this scope, and only a hint while it is empty.
    const bool have = every ? s.staff_account.has_value() : s.staff_card.has_value();
    if (!have) {
        ui::label(108, M + 80, 916, M + 100,
                  every ? "Find a Quorvane account to see it." : "Find a soldier of this server to see it.", kStaffGrey,
                  1, false, 12);
        return;
    }
    // Both kinds of card are turned into one AccountView, so the drawing below is written once. It
    // is a copy, so the rest of the frame does not lean on the Session's optional after a button
    // has called into the Session.
    const AccountView c = every ? view_of(*s.staff_account) : view_of(*s.staff_card);
    const std::string target = every ? every_server_target(c.account) : c.account;
    // With no clock set, now is 0 and every end time above 0 counts as still to come.
    const int64_t now = s.local_clock ? s.local_clock() : 0;
    // A negative clock gives false; cast to unsigned it would look like a time in the far future.
    // An end of 0 is never ahead.
    const auto before = [now](uint64_t until) { return now >= 0 && uint64_t(now) < until; };
    // Call it only after before() was true for the same end, or the unsigned subtraction wraps
    // round. With now at 1000 and an end of 4600 it formats 3600.
    const auto left = [now](uint64_t until) { return staff_time_left(until - uint64_t(std::max<int64_t>(now, 0))); };

    // The card.
    ui::bullet(108, M + 34, 426, c.code_name.empty() ? c.account : c.code_name);
    float y = M + 56;
    // Each call moves y down 19, so rows that are left out, such as Clan or Ban reason, leave no
    // gap.
    const auto row = [&](const char* caption, const std::string& value, uint32_t colour = kStaffWhite) {
        staff_row(108, 204, 426, y, caption, value, colour);
        y += 19;
    };
    row("Account", c.account);
    if (every) {
        if (c.role != 0) {
            row("Staff", global_role_name(c.role), kStaffAmber);
        } else {
            row("Staff", "no", kStaffGrey);
        }
    } else {
        // The role is a server role here and a global role in the branch above, so each side has
        // its own name function.
        row("Here", std::string(staff_role_name(c.role)) + (c.online ? "   (online)" : "   (offline)"),
            c.role != 0 ? kStaffAmber : kStaffWhite);
    }
    row("Soldier", eng::format("%s, %u XP", rank_name(rank_of_xp(c.xp)), unsigned(c.xp)));
    row("SP", eng::format("%u", unsigned(c.sp)));
    row("Record", eng::format("%u kills, %u deaths, %u wins, %u losses, %u games", unsigned(c.kills),
                              unsigned(c.deaths), unsigned(c.wins), unsigned(c.losses), unsigned(c.matches)));
    row("Owns", eng::format("%u weapons, %u forces, %u items", unsigned(c.weapons), unsigned(c.forces),
                            unsigned(c.items)));
    if (!c.clan.empty()) row("Clan", c.clan);
    row("Since", staff_local_date(c.created));
    if (before(c.muted_until)) {
        row("Muted", "for " + left(c.muted_until), kStaffAmber);
    } else {
        row("Muted", "no", kStaffGrey);
    }
    if (!every) {
        if (before(c.global_chat_until)) {
            row("Global chat", "off it for " + left(c.global_chat_until), kStaffAmber);
        } else {
            row("Global chat", "on it", kStaffGrey);
        }
    }
    {
        std::string banned = "no";
        // The -1 is handled before any cast to unsigned, where it would become the largest
        // possible end time.
        if (c.banned_until == -1) {
            banned = "for good";
        } else if (c.banned_until > 0 && before(uint64_t(c.banned_until))) {
            banned = "for " + left(uint64_t(c.banned_until));
        }
        row(every ? "Banned everywhere" : "Banned here", banned, c.banned_until != 0 ? kStaffRed : kStaffGrey);
        if (c.banned_until != 0 && !c.ban_reason.empty()) row("Ban reason", c.ban_reason, kStaffRed);
    }

    // The actions.
    const auto act = [&](uint8_t op, uint32_t seconds, uint8_t role) {
        // The op numbers mean the same on both paths: 0 kick, 1 mute, 2 unmute, 3 ban, 4 unban, 5
        // set role, 6 off global chat, 7 back on it. The reason box goes along with each of them.
        // The game message takes signed seconds, hence the cap at INT32_MAX.
        if (every) {
            s.global_staff_action(target, proto::StaffOp(op), seconds, ui.action_reason, role);
        } else {
            s.staff_action(target, op, int32_t(std::min<uint32_t>(seconds, INT32_MAX)), role, ui.action_reason);
        }
    };
    ui::bullet(438, M + 34, 916, every ? "Actions on every server" : "Actions on this server");
    ui::label(438, M + 56, 508, M + 74, "Reason", kStaffGrey, 0, true, 12);
    ui::edit_box(kAccountReason, 508, M + 54, 916, M + 76, ui.action_reason, 120, "shown to them, and logged");
    const bool kick = staff_kick_enabled(every, c.online);
    ui::tour_name("staff Kick");
    if (ui::text_button(kAccountKick, 438, M + 84, 558, M + 108, "Kick", kick, staff_kick_hint(every, c.online))) act(0, 0, 0);

    // A step of 0 only brings the stored index back into range, before it is used to index
    // kMuteLengths.
    ui.mute_length = wrap_step(ui.mute_length, 0, 4);
    const int mute_step = ui::stepper(kAccountMuteLength, 566, M + 114, 916, M + 136, kMuteLengths[ui.mute_length].label);
    if (mute_step != 0) ui.mute_length = wrap_step(ui.mute_length, mute_step, 4);
    ui::tour_name("staff Mute");
    if (ui::text_button(kAccountMute, 438, M + 114, 558, M + 138, "Mute")) act(1, kMuteLengths[ui.mute_length].seconds, 0);
    // Enabled only while a mute is still running by the local clock.
    if (ui::text_button(kAccountUnmute, 438, M + 144, 558, M + 168, "Unmute", before(c.muted_until))) act(2, 0, 0);
    if (!every) {
        if (ui::text_button(kAccountOffGlobalChat, 566, M + 144, 738, M + 168, "Off global chat", true,
                            "Take them off global chat alone, for the length picked above")) {
            // Shares the mute stepper's length; there is no separate one for global chat.
            act(6, kMuteLengths[ui.mute_length].seconds, 0);
        }
        const bool off = before(c.global_chat_until);
        if (ui::text_button(kAccountBackOnGlobalChat, 744, M + 144, 916, M + 168, "Back on it", off,
                            off ? "Let them talk on global chat again" : "They are on global chat")) {
            act(7, 0, 0);
        }
    }
    ui.ban_length = wrap_step(ui.ban_length, 0, 5);
    const int ban_step = ui::stepper(kAccountBanLength, 566, M + 174, 916, M + 196, kBanLengths[ui.ban_length].label);
    if (ban_step != 0) ui.ban_length = wrap_step(ui.ban_length, ban_step, 5);
    if (ui::text_button(kAccountBan, 438, M + 174, 558, M + 198, "Ban", true,
                        every ? "From every server: no tickets anywhere (EN-1)" : "From this server")) {
        act(3, kBanLengths[ui.ban_length].seconds, 0);
    }
    // Any end other than 0 enables it, so a ban for good, stored as -1, can be lifted too.
    if (ui::text_button(kAccountUnban, 438, M + 204, 558, M + 228, "Unban", c.banned_until != 0)) act(4, 0, 0);

    float t = M + 240;
    // Two separate ladders: the global role decides for every server, the session's staff level
    // for this one. Below level 2 the page ends with a note.
    const bool game_master = every ? g >= 2 : s.staff_level >= 2;
    if (!game_master) {
        ui::label(438, t, 916, t + 40,
                  every ? "QRVN OBT Game Masters and Admins also edit the account and reset passwords."
                        : "A Game Master can also give and take this server's own items.",
                  kStaffGrey, 0, false, 11);
        return;
    }
    ui::bullet(438, t, 916, every ? "QRVN OBT Game Master" : "Game Master");
    t += 22;
    if (every) {
        constexpr const char* kRoles[] = {"Player", "QRVN Mod", "QRVN GM"};
        for (int v = 0; v < 3; ++v) {
            if (ui::radio(kAccountRoleFirst + v, 438 + 92 * float(v), t, kRoles[v], ui.role_pick == v)) ui.role_pick = v;
        }
        if (ui::text_button(kAccountSetRole, 816, t - 3, 916, t + 21, "Set role", true,
                            "QRVN OBT Admins name Moderators and Game Masters")) {
            act(5, 0, uint8_t(std::clamp(ui.role_pick, 0, 255)));
        }
    } else {
        // The pick is sent as the role number itself, so it is held to the four roles listed here.
        ui.role_pick = std::clamp(ui.role_pick, 0, 3);
        constexpr const char* kRoles[] = {"Player", "Moderator", "Game Master", "Admin"};
        const bool owner = s.profile && s.profile->server_role == 4;
        for (int v = 0; v < 4; ++v) {
            // Roles 0 to 2 are open to whoever sees this row. Admin, number 3, can be picked only
            // with a global role of 2 or more or by this server's Owner, whose role is 4.
            const bool enabled = v < 3 || g >= 2 || owner;
            if (ui::radio(kAccountRoleFirst + v, 438 + 84 * float(v), t, kRoles[v], ui.role_pick == v, enabled)) ui.role_pick = v;
        }
        if (ui::text_button(kAccountSetRole, 840, t - 3, 916, t + 21, "Set", true,
                            "This server's staff: the Owner names Admins, an Admin those below")) {
            act(5, 0, uint8_t(ui.role_pick));
        }
    }

    const std::span<const StaffEditEntry> table = staff_edit_table(every);
    // Both scopes share one stored index but have their own tables, so an index picked in one is
    // first wrapped to the size of the other.
    ui.edit_kind = wrap_step(ui.edit_kind, 0, int32_t(table.size()));
    const int edit_step = ui::stepper(kAccountEditKind, 438, t + 30, 628, t + 52, table[size_t(ui.edit_kind)].label);
    if (edit_step != 0) {
        ui.edit_kind = wrap_step(ui.edit_kind, edit_step, int32_t(table.size()));
        // Text typed for one kind of edit must not be parsed as another, so changing the kind
        // empties the box.
        ui.edit_text.clear();
    }
    // Taken after the stepper, so the box, the parse and Apply all use the kind just chosen.
    const StaffEditEntry& entry = table[size_t(ui.edit_kind)];
    if (entry.input != EditInput::none) ui::edit_box(kAccountEditText, 636, t + 29, 836, t + 51, ui.edit_text, 40, entry.hint);
    // Parsed anew each frame. Apply stays disabled until the text is valid, and the parser's
    // reason becomes its tooltip.
    const StaffEditParse parsed = parse_staff_edit(entry, ui.edit_text, every);
    if (ui::text_button(kAccountApply, 844, t + 28, 916, t + 52, "Apply", parsed.ok, parsed.ok ? nullptr : parsed.why)) {
        if (every) {
            s.global_staff_edit(target, proto::AccountField(entry.code), parsed.value, parsed.text);
        } else {
            s.staff_edit_account(target, entry.code, int32_t(parsed.value), parsed.text);
        }
    }

    if (!every) return;
    ui::bullet(438, t + 62, 916, "Forgotten password");
    ui::edit_box(kAccountResetNote, 438, t + 83, 786, t + 105, ui.reset_note, 300,
                 "what you checked: code names, clan, friends, when made");
    // Trimmed first, so blanks do not count towards the ten characters that the button needs.
    const std::string note = staff_trimmed(ui.reset_note);
    const bool may_reset = note.size() > 9;
    // The key carries the target, so a first click made on one account does not confirm a reset on
    // another.
    const std::string key = "reset:" + target;
    const bool sure = staff_confirming(ui, key, app.now);
    // The first click arms the button and a second one confirms it. The && order matters:
    // staff_confirm_click is reached only when the button was really pressed.
    if (ui::text_button(kAccountResetPassword, 792, t + 82, 916, t + 106, sure ? "Sure? Reset" : "Reset password", may_reset,
                        may_reset ? "Every session ends; they get a system mail; the reset is logged"
                                  : "Write down what you checked first") &&
        staff_confirm_click(ui, key, app.now)) {
        s.global_staff_reset_password(target, note);
        // Emptied so that the next reset needs a note of its own.
        ui.reset_note.clear();
    }
}

}  // namespace lkv
