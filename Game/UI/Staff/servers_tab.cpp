// The Servers tab: every registered game server as the web service's staff see it, and what
// each global role may do to one.
#include <algorithm>

#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/skin.h"
#include "Game/UI/Staff/staff_ids.h"
#include "Game/UI/Staff/staff_screens.h"

namespace lkv {

void servers_tab_row(const std::vector<StaffServer>& list, int64_t service_now, int index, float x0, float y0,
                     float x1, float y1) {
    if (index < 0 || size_t(index) >= list.size()) return;
    const StaffServer& sv = list[size_t(index)];
    const bool beating = server_beating(sv.last_beat, service_now);
    // The state goes before the heartbeat: a revoked or closed server is red even while it still
    // beats. A server in state 0 is white while beating and grey otherwise.
    const uint32_t name_colour = sv.state != 0 ? kStaffRed : beating ? kStaffWhite : kStaffGrey;
    ui::label(x0 + 6, y0 + 2, x1 - 150, y0 + 17,
              eng::format("#%llu  %s", (unsigned long long)sv.id, sv.name.c_str()), name_colour, 0, true, 12);
    if (sv.state != 0) {
        ui::label(x1 - 150, y0 + 2, x1 - 6, y0 + 17, sv.state == 1 ? "revoked" : "closed", kStaffRed, 2, true, 11);
    } else {
        // The tier is shown only for state 0, since a revoked or closed server has that word in
        // its place. Tier 0 is grey, 1 amber, and 2 or more green.
        const uint32_t tier_colour = sv.tier >= 2 ? kStaffGreen : sv.tier != 0 ? kStaffAmber : kStaffGrey;
        ui::label(x1 - 150, y0 + 2, x1 - 6, y0 + 17, server_tier_name(sv.tier), tier_colour, 2, true, 11);
    }
    std::string line;
    // Without an owner the line starts with the address. A last beat of 0 means there was none, so
    // it is never formatted as a date.
    if (!sv.owner.empty()) line += "by " + sv.owner + "  -  ";
    line += sv.address;
    line += eng::format("  -  %u on  -  ", unsigned(sv.players));
    if (beating) {
        line += "beating";
    } else if (sv.last_beat != 0) {
        line += "last beat " + staff_local_date(sv.last_beat);
    } else {
        line += "never beat";
    }
    ui::label(x0 + 6, y0 + 18, x1 - 6, y1, line, kStaffGrey, 0, false, 11);
}

void servers_tab(App& app, float, float, float, float) {
    UiState& ui = *app.ui_state;
    Session& s = app.session;
    const int g = staff_global_role(app);
    // Leaves before the request below, so a player without a global role sends no call to the
    // service.
    if (g == 0) {
        staff_centred(108, 238, 916, 258, "Quorvane GM see every server here.");
        return;
    }
    if (!ui.staff_reports_asked) {
        s.global_staff_servers();
        ui.staff_reports_asked = true;
    }
    if (ui::text_button(kServersRefresh, 826, 155, 916, 177, "Refresh")) ui.staff_reports_asked = false;
    const std::vector<StaffServer> none;
    const std::vector<StaffServer>& list = s.staff_servers ? *s.staff_servers : none;
    ui::label(108, 158, 508, 176, eng::format("%zu servers registered", list.size()), kStaffGrey, 0, true, 12);

    int selected = -1;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].id == ui.staff_selected_server) selected = int(i);
    }
    // Read once before drawing, so each row of a frame is judged against the same time.
    const int64_t service_now = s.service_now();
    const int clicked = ui::row_list(kServersList, 108, 184, 566, 674, int(list.size()), 36, selected,
                                     [&list, service_now](int i, float l, float t, float r, float b, bool, bool) {
                                         servers_tab_row(list, service_now, i, l, t, r, b);
                                     });
    if (clicked >= 0 && size_t(clicked) < list.size()) {
        selected = clicked;
        ui.staff_selected_server = list[size_t(clicked)].id;
        // The tier stepper starts from the clicked server's own tier; without this it would keep
        // the value picked for the server before.
        ui.tier_pick = list[size_t(clicked)].tier;
    }
    if (list.empty()) staff_centred(108, 228, 566, 248, s.staff_servers ? "No servers." : "Asking Quorvane...");
    if (selected < 0) {
        staff_centred(578, 228, 916, 248, "Pick a server.");
        return;
    }
    const StaffServer sv = list[size_t(selected)];  // a copy: a reply may replace the list
    const ServerRights may = server_rights(g);

    ui::bullet(578, 184, 916, sv.name);
    float y = 206;
    // The note takes two lines and moves y from 206 to 242. The controls below are all placed from
    // y, so they move down together.
    if (!sv.reach_note.empty()) {
        staff_wrapped_text(578, 206, 916, sv.reach_note, kStaffAmber, 2);
        y = 242;
    }
    ui::label(578, y, 916, y + 18, "Why (logged; players are told on a close)", kStaffGrey, 0, true, 12);
    ui::edit_box(kServerReason, 578, y + 18, 916, y + 40, ui.server_reason, 200, "a reason, or the line to broadcast");
    // Trimmed, so a line of spaces counts as empty and leaves Broadcast and Close disabled.
    const std::string r = staff_trimmed(ui.server_reason);

    // Brought into 0 to 2 before the cast to uint8_t below, where a negative value would wrap to a
    // large one.
    ui.tier_pick = std::clamp(ui.tier_pick, 0, 2);
    if (const int k = ui::stepper(kServerTier, 578, y + 48, 778, y + 70, server_tier_name(uint8_t(ui.tier_pick)), may.tier);
        k != 0 && may.tier) {
        ui.tier_pick = step_tier(ui.tier_pick, k, g);
    }
    // Disabled while the picked tier equals the server's own, as there is nothing to change.
    if (ui::text_button(kServerSetTier, 786, y + 47, 916, y + 71, "Set tier", may.tier && ui.tier_pick != sv.tier,
                        "Unverified, Verified (GM), Official (Admin)")) {
        s.global_staff_server(sv.id, "tier", r, uint32_t(ui.tier_pick));
    }
    if (ui::text_button(kServerBroadcast, 578, y + 80, 744, y + 106, "Broadcast the line", !r.empty(),
                        "Shown on that server to everyone, with its next heartbeat")) {
        s.global_staff_command(sv.id, "broadcast", r, 0, 0);
    }
    if (ui::text_button(kServerTakeOff, 750, y + 80, 916, y + 106, "Take off the list", true,
                        "The server stops listing itself (EN-3)")) {
        s.global_staff_command(sv.id, "unlist", r, 0, 0);
    }
    // This button and the next send the same operation; the value 1 keeps the server open and 0
    // lets it close.
    if (ui::text_button(kServerKeepOpen, 578, y + 112, 744, y + 138, "Keep open past 60 days", may.keep_open)) {
        s.global_staff_server(sv.id, "keep_open", r, 1);
    }
    if (ui::text_button(kServerCloseAfter, 750, y + 112, 916, y + 138, "Close after 60 days", may.keep_open)) {
        s.global_staff_server(sv.id, "keep_open", r, 0);
    }
    // One place on the page serves both key buttons. State 1 offers the restore; otherwise revoke
    // is shown, and it is enabled for state 0 alone, so a closed server has a disabled button
    // here.
    if (sv.state == 1) {
        if (ui::text_button(kServerKey, 578, y + 144, 744, y + 170, "Restore its key", may.key)) {
            s.global_staff_server(sv.id, "restore", r, 0);
        }
    } else if (ui::text_button(kServerKey, 578, y + 144, 744, y + 170, "Revoke its key", sv.state == 0 && may.key,
                               "No tickets, no listing, no reports (EN-2)")) {
        s.global_staff_server(sv.id, "revoke", r, 0);
    }
    // The server's id is part of the key, as in "close:5", so a first click on one server does not
    // confirm the closing of another.
    const std::string key = eng::format("close:%llu", (unsigned long long)sv.id);
    const bool sure = staff_confirming(ui, key, app.now);
    // The confirmation is asked only after the button reports a click, because && stops at the
    // first false. The first click changes the caption from the next frame on, and a confirming
    // second one sends the close.
    if (ui::text_button(kServerClose, 750, y + 144, 916, y + 170, sure ? "Sure? Close it" : "Close the server",
                        !r.empty() && may.close && sv.state != 2,
                        !r.empty() ? "For good: its custom items and capsules are refunded (MN-6)"
                                   : "Say why first: its players are told") &&
        staff_confirm_click(ui, key, app.now)) {
        s.global_staff_server(sv.id, "close", r, 0);
    }
}

}  // namespace lkv
