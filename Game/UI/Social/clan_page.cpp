// The clan page inside the CLAN window: mark, name, record and settings, notice, and the members,
// applications, log and other clans tabs; only what the player's rank may do is offered.
#include <imgui.h>

#include <algorithm>

#include "Engine/Core/strings.h"
#include "Game/Client/App/app.h"
#include "Game/Rules/names.h"
#include "Game/Rules/ranks.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/page_widgets.h"
#include "Game/UI/Kit/skin.h"
#include "Game/UI/Social/clan_logic.h"
#include "Game/UI/Social/clan_look.h"
#include "Game/UI/Social/clan_screens.h"
#include "Game/UI/Social/social.h"
#include "Game/UI/Social/social_ids.h"

namespace lkv {
namespace {


// Draws the clan page anew each frame from the ClanState it is handed, which it never writes to: a
// click becomes a session call, and the page goes on showing the state it is given. clan_page
// paints the head, the notice and the tab strip, then gives the area below to one tab function
// chosen by ui.clan_tab; the tabs draw their lines through the row functions. What must outlast a
// frame, such as the picked member, the notice draft and an armed confirmation, lives in UiState.
// rank_index caps a rank at ClanOwner before it picks a colour.
uint8_t rank_index(uint8_t rank) { return std::min<uint8_t>(rank, ClanOwner); }

// The profile's name wins; the web sign-in's name stands in while there is no profile or its name
// is still empty. The members tab compares the result with each row to find the player's own.
std::string own_code_name(const App& app) {
    if (app.session.profile && !app.session.profile->code_name.empty()) return app.session.profile->code_name;
    return app.session.web.code_name;
}

// The pick is remembered by name and turned into an index again each frame, so it follows a member
// whose place in the list changes. If that name is gone, selected stays -1 and there is no target.
void members(App& app, const proto::ClanState& c, uint8_t me) {
    UiState& ui = *app.ui_state;
    const std::string mine = own_code_name(app);
    ui::label(188, 308, 360, 326, "Soldier", clan_look::kDim, 0, false, 11);
    ui::label(360, 308, 510, 326, "Level", clan_look::kDim, 0, false, 11);
    ui::label(510, 308, 620, 326, "Clan rank", clan_look::kDim, 0, false, 11);
    ui::label(620, 308, 774, 326, "Joined", clan_look::kDim, 0, false, 11);
    int selected = -1;
    for (size_t i = 0; i < c.members.size(); ++i) {
        // An empty selected_member means no pick, so it must not be compared with the names.
        if (!ui.selected_member.empty() && c.members[i].name == ui.selected_member) selected = int(i);
    }
    const int picked = ui::row_list(kClanMembers, 160, 328, 864, 580, int(c.members.size()), 24, selected,
                                    [&](int i, float l, float t, float r, float b, bool, bool) {
                                        const proto::ClanMember& m = c.members[size_t(i)];
                                        members_tab::row(app, m, m.name == mine, l, t, r, b);
                                    });
    // A click replaces the pick at once, so the buttons below already act on the new row in this
    // frame.
    if (picked >= 0 && picked < int(c.members.size())) {
        ui.selected_member = c.members[size_t(picked)].name;
        selected = picked;
    }
    const proto::ClanMember* target = selected >= 0 ? &c.members[size_t(selected)] : nullptr;
    // member_actions decides the buttons from both ranks and from whether the target is the
    // player. Its flags have to be false for a null target: the handlers below test only the flag
    // before they read target->name.
    const clan::MemberActions a = clan::member_actions(me, target, target && target->name == mine);
    if (ui::text_button(kClanPromote, 160, 586, 244, 610, "Promote", a.promote, a.promote_hint.c_str()) && a.promote) {
        app.session.clan_member_action(proto::ClanPromote, target->name, "");
    }
    if (ui::text_button(kClanDemote, 250, 586, 334, 610, "Demote", a.demote, a.demote_hint.c_str()) && a.demote) {
        app.session.clan_member_action(proto::ClanDemote, target->name, "");
    }
    // The confirmation is tied to this name, so arming a button for one member does not confirm it
    // for another picked afterwards. It is empty when nobody is picked.
    const std::string name = target ? target->name : std::string();
    if (confirm_button(app, 613, 3, name, 340, 586, 440, 610, "Remove", "Sure? Remove", a.remove, a.remove_hint) &&
        a.remove) {
        app.session.kick_from_clan(target->name);
    }
    // Two separate flags: hand_over_shown decides whether the button is drawn at all, hand_over
    // whether a drawn one can be pressed.
    if (a.hand_over_shown &&
        confirm_button(app, 614, 1, name, 446, 586, 556, 610, "Make Owner", "Sure? Hand over", a.hand_over,
                       "Hand the clan to them: you become a Co-Owner") &&
        a.hand_over) {
        app.session.clan_member_action(proto::ClanTransfer, target->name, "");
    }
    const bool may_ask = clan_action_allowed(me, 0, 0);
    const bool entered = ui::edit_box(kClanInviteName, 614, 588, 772, 608, ui.clan_invite_name, 16, "a code name", false, may_ask);
    // The name is trimmed before it is tested and sent, so a box holding only spaces counts as
    // empty and leaves the button disabled.
    const std::string asked(eng::trim(ui.clan_invite_name));
    const bool ask = ui::text_button(kClanAskIn, 778, 586, 864, 610, "Ask in", may_ask && !asked.empty(),
                                     may_ask ? "Ask this soldier into the clan" : "Lieutenants and above ask soldiers in");
    // The edit box and the button share this path. The box can report an entry whatever the
    // button's state, so the right and the name are tested again here.
    if ((ask || entered) && may_ask && !asked.empty()) {
        app.session.invite_to_clan(asked);
        ui.clan_invite_name.clear();
    }
}

// A player without the right gets the explanation and an early return. The number of applicants is
// kept out of the heading for them too, as it is in the tab's caption.
void applications(App& app, const proto::ClanState& c, uint8_t me) {
    const bool may = clan_action_allowed(me, 1, 0);
    ui::bullet(160, 308, 864, may ? eng::format("ASKING TO JOIN  %zu", c.applicants.size()) : std::string("APPLICATIONS"));
    ui::label(160, 328, 864, 344,
              c.open ? "The clan is open: soldiers join at once, and nobody waits here."
                     : "The clan is closed: soldiers apply, and a Lieutenant, a Co-Owner or the Owner answers.",
              clan_look::kDim, 0, false, 11);
    if (!may) {
        ui::shade(160, 350, 864, 616);
        ui::label(160, 418, 864, 438, "Lieutenants and above see and answer applications.", clan_look::kDim, 1, false, 12);
        return;
    }
    // No row is ever selected here, hence -1. The row's index is passed on because each row needs
    // button ids of its own.
    ui::row_list(kClanApplicants, 160, 350, 864, 616, int(c.applicants.size()), 28, -1,
                 [&](int i, float l, float t, float r, float b, bool, bool) {
                     applications_tab::row(app, c.applicants[size_t(i)], i, l, t, r, b);
                 });
    if (c.applicants.empty()) ui::label(160, 418, 864, 438, "Nobody is asking to join right now.", clan_look::kDim, 1, false, 12);
}

void log_list(App& app, const proto::ClanState& c) {
    ui::row_list(kClanLog, 160, 308, 864, 616, int(c.log.size()), 20, -1,
                 [&](int i, float l, float t, float r, float b, bool, bool) { log_tab::row(app, c.log[size_t(i)], l, t, r, b); });
    if (c.log.empty()) ui::label(160, 388, 864, 408, "Nothing has happened yet.", clan_look::kDim, 1, false, 12);
}

}  // namespace

// The armed state is read before the button is drawn, so the label always matches what a click in
// this frame will do. A click on a disabled button returns early and therefore cannot arm it. The
// id stays the same while the label changes, and confirm_click settles whether this click arms or
// confirms.
bool confirm_button(App& app, int id, int key, const std::string& name, float l, float t, float r, float b,
                    const char* label, const char* confirm_label, bool enabled, const char* hint) {
    UiState& ui = *app.ui_state;
    const bool armed = clan::confirm_armed(ui, app.now, key, name);
    if (!ui::text_button(id, l, t, r, b, armed ? confirm_label : label, enabled, hint) || !enabled) return false;
    return clan::confirm_click(ui, app.now, key, name);
}

// The column offsets repeat the headings in members(): with x0 at 160, the offsets 28, 200, 350
// and 460 fall on 188, 360, 510 and 620. Change both together or the headings drift off their
// columns.
void members_tab::row(App& app, const proto::ClanMember& m, bool own, float x0, float y0, float x1, float y1) {
    ui::image(app.ui_art.class_icon(rank_of_xp(m.xp)), x0 + 4, y0 + 3, x0 + 22, y0 + 21, 0xffffffff, true);
    ui::label(x0 + 28, y0, x0 + 200, y1, m.name, own ? 0xff5edde0 : clan_look::kText, 0, false, 12);
    ui::label(x0 + 200, y0, x0 + 350, y1, rank_name(rank_of_xp(m.xp)), clan_look::kLabel, 0, false, 11);
    ui::label(x0 + 350, y0, x0 + 460, y1, clan_rank_name(m.rank), clan_look::kRankColours[rank_index(m.rank)], 0, false, 12);
    // A joined time of 0 counts as unknown and shows a dash instead of an age measured from zero.
    ui::label(x0 + 460, y0, x1 - 90, y1, m.joined ? relative_time(app, m.joined) : std::string("-"), clan_look::kDim, 0, false, 11);
    ui::label(x1 - 86, y0, x1 - 6, y1, m.online ? "Online" : "Offline", m.online ? clan_look::kGreen : clan_look::kDim, 2, false, 11);
}

void applications_tab::row(App& app, const proto::ClanApplicant& a, int index, float x0, float y0, float x1, float y1) {
    const ImVec2 dot = ui::page_point(x0 + 10, (y0 + y1) / 2);
    // The dot scales with the page but keeps a radius of at least 2 pixels, so it stays visible on
    // a small window.
    ImGui::GetWindowDrawList()->AddCircleFilled(dot, std::max(ui::page_dy(4), 2.0f), a.online ? clan_look::kGreen : 0xff565a5a, 12);
    ui::image(app.ui_art.class_icon(rank_of_xp(a.xp)), x0 + 20, y0 + 5, x0 + 38, y0 + 23, 0xffffffff, true);
    ui::label(x0 + 44, y0, x0 + 210, y1, a.name, clan_look::kGold, 0, false, 12);
    ui::label(x0 + 210, y0, x0 + 360, y1, rank_name(rank_of_xp(a.xp)), clan_look::kLabel, 0, false, 11);
    ui::label(x0 + 360, y0, x1 - 180, y1, "asked " + relative_time(app, a.time), clan_look::kDim, 0, false, 11);
    // Each row takes two ids in turn, even offsets for Accept and odd ones for Decline: row 3 uses
    // first + 6 and first + 7. A third button in the row would need a stride of 3, or the ids of
    // neighbouring rows would collide.
    if (ui::text_button(kClanApplicationFirst + 2 * index, x1 - 172, y0 + 3, x1 - 92, y1 - 3, "Accept", true, "Let them in, as a Recruit")) {
        app.session.clan_member_action(proto::ClanAccept, a.name, "");
    }
    if (ui::text_button(kClanApplicationFirst + 1 + 2 * index, x1 - 86, y0 + 3, x1 - 6, y1 - 3, "Decline", true, "Turn the application down")) {
        app.session.clan_member_action(proto::ClanDecline, a.name, "");
    }
}

void log_tab::row(App& app, const proto::ClanLogEntry& e, float x0, float y0, float x1, float y1) {
    ui::label(x0 + 8, y0, x0 + 110, y1, relative_time(app, e.time), clan_look::kDim, 0, false, 11);
    ui::label(x0 + 114, y0, x1 - 6, y1, e.text, clan_look::kText, 0, false, 12);
}

void clan_page(App& app, const proto::ClanState& c) {
    UiState& ui = *app.ui_state;
    // The capped rank is used for the colour and for every permission test on the page, so they
    // cannot disagree.
    const uint8_t me = rank_index(c.my_rank);
    ui::shade(160, 128, 260, 228);
    draw_clan_mark(app, c.mark, 164, 132, 256, 224);
    ui::label(274, 126, 534, 150, c.name, clan_look::kGold, 0, false, 18);
    ui::label(534, 128, 704, 150, std::string("You: ") + clan_rank_name(me), clan_look::kRankColours[me], 2, false, 12);

    size_t online = 0;
    for (const proto::ClanMember& m : c.members) online += m.online ? 1 : 0;
    // Draws count as well: a clan with no wins, no losses and one draw has fought and gets the
    // full record line.
    const bool fought = c.wins != 0 || c.losses != 0 || c.draws != 0;
    struct Line {
        const char* label;
        std::string value;
        uint32_t colour;
    };
    const Line lines[5] = {
        {"Owner", c.master, clan_look::kGold},
        {"Founded", c.founded, clan_look::kText},
        {"Members", eng::format("%zu / %d, %zu online", c.members.size(), clan::kMaxMembers, online), clan_look::kText},
        {"Joining", c.open ? "Open: any soldier may join at once" : "Closed: by application or invitation",
         c.open ? clan_look::kGreen : clan_look::kOrange},
        {"Battles",
         fought ? eng::format("%u won, %u lost, %u drawn   Clan Point %s   Clan Rank %u", c.wins, c.losses, c.draws,
                              eng::with_thousands(c.points).c_str(), unsigned(c.rank))
                : std::string("None fought yet: meet another clan in a Clan War channel"),
         fought ? clan_look::kGold : clan_look::kDim},
    };
    for (int i = 0; i < 5; ++i) {
        // The lines are 18 high but only 16.5 apart, so their boxes overlap slightly. The fifth
        // starts at 218 and ends at 236, exactly where the notice begins; a sixth line would run
        // into it.
        const float y = 152 + 16.5f * float(i);
        ui::label(274, y, 344, y + 18, lines[i].label, clan_look::kLabel, 0, false, 12);
        ui::label(344, y, 704, y + 18, lines[i].value, lines[i].colour, 0, false, 12);
    }
    if (clan_action_allowed(me, 6, 0) &&
        ui::text_button(kClanEmblem, 714, 128, 864, 150, c.mark.layers.empty() ? "Make an emblem" : "Change emblem", true,
                        "The emblem maker: the clan's own mark, from shapes you place, size, turn and colour")) {
        // Only the window is closed here. ui.clans_open stays set, unlike at the close button
        // below.
        EmblemMaker::load(app, c.mark, 1);
        ui::close_window();
    }
    if (clan_action_allowed(me, 7, 0) &&
        ui::text_button(kClanOpenClose, 714, 154, 864, 176, c.open ? "Close the clan" : "Open the clan", true,
                        c.open ? "Closed: soldiers apply and an officer answers, or are asked in"
                               : "Open: any soldier may join at once (those waiting on an answer are let in)")) {
        // The word sent is the state wanted, the opposite of the one shown. The caption changes
        // only when a ClanState with the new value is drawn.
        app.session.clan_member_action(proto::ClanSetOpen, "", c.open ? "closed" : "open");
    }

    // The notice.
    const bool may_write = clan_action_allowed(me, 5, 0);
    ui::sprite("clan_notice_title", 0, 1, 160, 239, 218, 256);
    // The right is tested along with the editing flag, so a player who loses it while writing
    // falls back to the plain notice.
    if (may_write && ui.notice_editing) {
        const bool entered = ui::edit_box(kClanNoticeText, 224, 236, 728, 259, ui.notice_text, 80, "a line for the members");
        // The button is called first on purpose: with entered in front, the short circuit would
        // skip drawing Save in the frame the text is entered.
        if (ui::text_button(kClanNoticeSave, 734, 236, 796, 259, "Save", true, nullptr) || entered) {
            app.session.clan_member_action(proto::ClanNotice, "", ui.notice_text);
            ui.notice_editing = false;
        }
        if (ui::text_button(kClanNoticeCancel, 802, 236, 864, 259, "Cancel", true, nullptr)) ui.notice_editing = false;
    } else {
        // Without the right to edit there is no Edit button at 802, so the notice takes the full
        // width up to 864.
        const float r = may_write ? 796 : 864;
        ui::shade(224, 236, r, 259);
        ui::label(230, 236, r - 6, 259, c.notice.empty() ? std::string("No notice.") : c.notice,
                  c.notice.empty() ? clan_look::kDim : clan_look::kText, 0, false, 12);
        if (may_write && ui::text_button(kClanNoticeEdit, 802, 236, 864, 259, "Edit", true, "Write the clan's notice")) {
            ui.notice_editing = true;
            // The draft restarts from the current notice on each Edit, which is why Cancel can
            // leave the old draft behind. The edit box appears in the next frame.
            ui.notice_text = c.notice;
        }
    }

    // The tabs.
    const bool sees_applications = clan_action_allowed(me, 1, 0);
    const std::string captions[4] = {
        eng::format("Members (%zu)", c.members.size()),
        sees_applications && !c.applicants.empty() ? eng::format("Applications (%zu)", c.applicants.size())
                                                   : std::string("Applications"),
        "Log", "Other clans"};
    // clans_window sends values above 3 to 0 before it calls this page; the clamp also covers
    // negative ones, so the strip always has a highlighted tab that matches the content below.
    ui.clan_tab = std::clamp(ui.clan_tab, 0, 3);
    for (int j = 0; j < 4; ++j) {
        if (ui::tab_text(kClanTabFirst + j, 160 + 136 * float(j), 270, 292 + 136 * float(j), 296, captions[j], ui.clan_tab == j)) {
            ui.clan_tab = j;
        }
    }
    ui::fill(154, 300, 870, 301, clan_look::kRule);
    // This runs after the strip, so a clicked tab's content appears in the same frame.
    switch (ui.clan_tab) {
        case 0: members(app, c, me); break;
        case 1: applications(app, c, me); break;
        case 2: log_list(app, c); break;
        default: clans_list(app, 308, 616); break;
    }

    // Leaving, and closing.
    if (me < ClanOwner) {
        if (confirm_button(app, 671, 4, "", 160, 634, 310, 658, "Leave the clan", "Sure? Leave", true, nullptr)) {
            app.session.leave_clan();
        }
    } else if (confirm_button(app, 670, 2, "", 160, 634, 310, 658, "Disband the clan", "Sure? Disband it", true,
                              "Every member is let go and the clan is gone. To leave it standing, hand it over first "
                              "(Members, Make Owner)")) {
        app.session.clan_member_action(proto::ClanDisband, "", "");
    }
    if (ui::sprite_button(kClanClose, "close_1", 791, 626, 864, 667, true, nullptr, 3)) {
        ui.clans_open = false;
        ui::close_window();
    }
}

}  // namespace lkv
