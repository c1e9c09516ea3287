// The canvas screens of the lobby side: boot, the account forms, the code name, and the modals of
// a join (progress and packs, a private server's password, the switch to a friend's server).
#include <imgui.h>

#include <algorithm>

#include "Engine/Core/strings.h"
#include "Engine/UI/Widgets/spinners.h"
#include "Game/Rules/forces.h"
#include "Game/Rules/ranks.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/notice.h"
#include "Game/UI/Kit/theme.h"
#include "Game/UI/Kit/tour_sink.h"
#include "Game/UI/Kit/ui_art.h"
#include "Game/UI/Lobby/lobby_logic.h"
#include "Game/UI/Lobby/lobby_screens.h"

namespace lkv {

namespace {

// Draws the boot, sign-in, password, code name and join screens anew each frame from App, UiState
// and Session. Typed text and open flags live in UiState between frames, and a click calls
// straight into App or Session, whose result shows up in a later frame through session fields or
// form_error. A modal body runs between begin_modal and end_modal, and end_modal is called only
// when begin_modal returned true. Branches that start a join or a server switch end the modal
// first and then make the call, so they return early with copies of the data they need.
uint32_t pal(int index, float alpha = 1.0f) { return ui::palette()[index].packed(alpha); }
// The same palette entry as four floats, for spinner_at, which takes an ImVec4 and not a packed
// colour.
ImVec4 pal4(int index) { return ImGui::ColorConvertU32ToFloat4(pal(index)); }

// The text goes through "%s", so a percent sign in a server's or user's text is printed and not
// read as a format. A negative colour keeps the current style; the push and the pop test the same
// condition to keep ImGui's style stack level.
void wrapped(const char* text, int colour = -1) {
    if (colour >= 0) ImGui::PushStyleColor(ImGuiCol_Text, pal(colour));
    ImGui::TextWrapped("%s", text);
    if (colour >= 0) ImGui::PopStyleColor();
}

// Takes canvas units and turns them into pixels, so the spacing grows with the canvas like
// everything around it.
void gap(float units) { ImGui::Dummy(ImVec2(0, ui::scaled(units))); }

void spinner_line(const char* id, const char* text) {
    Tessel::Spinner(id, 12 * ui::canvas_scale(), 2.5f * ui::canvas_scale(), pal(9));
    ImGui::SameLine();
    ImGui::PushStyleColor(ImGuiCol_Text, pal(13));
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
}

std::string product_line() {
    return eng::to_upper(std::string(kProductTitle)) + "  |  Quorvane  |  Stonewatch";
}

// The web service's account page: its host's "/account".
std::string account_page(std::string_view base) {
    const size_t scheme = base.find("://");
    const size_t host_end = base.find('/', scheme == std::string_view::npos ? 0 : scheme + 3);
    return std::string(base.substr(0, host_end)) + "/account";
}

}  // namespace

// ---- Boot ----

void draw_boot_screen(App& app) {
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    const ui::Image kv = app.ui_art.image(kv1::data::Kind::lobby, "kv.jpg");
    ui::draw_backdrop(kv, 0.15f);
    // The bar eases toward the loader's figure, so it may lag behind the real progress; leaving
    // the screen is decided by loader_done below and not by this value.
    const float bar = ui::ease_to("bootbar", app.loader_progress.load(), 0.35f);
    ui::draw_panel(dl, 500, 760, 600, 70, nullptr);
    ui::draw_text(dl, ui::font_display(), 18, 520, 770, pal(10), product_line(), 0, true);
    ui::draw_text(dl, ui::font_regular(), 14, 1080, 772, pal(13), app.loader_status(), 2, true);
    // The spinner sits at the bar's end, clear of the status text above it.
    ui::draw_progress(dl, bar, 520, 800, 530, 14);
    // The bar runs from 520 to 1050, and the spinner with radius 9 around 1071 starts at 1062. Its
    // centre at 807 is the bar's middle, 800 plus half of 14.
    ui::spinner_at("##bootspin", 1071, 807, 9, pal4(9));
    // All three must hold: the loader has finished, the art is uploaded, and the screen has been
    // up for more than 1.0 on the app's clock, so a quick load still shows the boot screen for a
    // moment.
    if (app.loader_done && app.ui_art.uploaded && app.now - app.screen_since > 1.0) app.go(Screen::servers);
}

// ---- Account forms ----

void draw_sign_in_form(App& app) {
    UiState& ui = *app.ui_state;
    Session& s = app.session;
    const bool create = ui.create_account;
    bool open = true;
    // A false return means the modal is not showing, so the flag that asks for it is cleared and
    // end_modal is skipped.
    if (!ui::begin_modal("Sign in", create ? "CREATE AN ACCOUNT" : "SIGN IN", 480, create ? 500 : 440, &open)) {
        ui.signin_open = false;
        return;
    }
    // Closing by the modal's own control only clears the flag; the rest of this frame is still
    // drawn, because end_modal has to be reached.
    if (!open) ui.signin_open = false;
    wrapped(create ? "One Quorvane account for every server. Your username is private: other soldiers only ever "
                     "see your code name."
                   : "Your Quorvane account: one account for every server.",
            13);
    gap(8);
    ImGui::TextUnformatted("Username");
    ui::text_field("##acct", create ? "3 to 16 letters, digits or _" : "username", ui.signin_user, 448);
    ui::tour_spot_item("Account");
    ImGui::TextUnformatted("Password");
    // Enter counts only when the field was also deactivated in this frame. IsItemDeactivated asks
    // about the last item submitted, so it has to follow the field directly, with no other widget
    // between them.
    const bool enter = ui::text_field("##pass", create ? "at least 8 characters" : "password", ui.signin_password,
                                      448, true, ImGuiInputTextFlags_EnterReturnsTrue) &&
                       ImGui::IsItemDeactivated();
    ui::tour_spot_item("Password");
    if (create) {
        ImGui::TextUnformatted("Password again");
        ui::text_field("##pass2", "the same password", ui.signin_password2, 448, true);
    }
    const std::string keep = eng::format("Keep me signed in on %s", ui::this_pc());
    ImGui::Checkbox(keep.c_str(), &app.settings.remember);
    gap(6);
    // Only one problem is shown, the most specific first: an error of this form, then a service
    // outage, then closed registration. The last waits for status_received, so nobody is sent
    // elsewhere before the service has reported whether sign-up is open.
    std::string problem;
    if (!ui.form_error.empty()) problem = ui.form_error;
    else if (s.web.service_down) problem = "Quorvane services are down; try again shortly.";
    else if (create && s.web.status_received && !s.web.registration_open)
        problem = "Use " + account_page(s.client.base_address()) + " to sign up.";
    if (!problem.empty()) wrapped(problem.c_str(), 18);
    gap(6);
    // While a request is running the spinner takes the place of the buttons, so this form cannot
    // send a second one.
    if (s.web.signing_in || ui.signin_busy) {
        spinner_line("##signin", create ? "Creating your account..." : "Signing in...");
    } else {
        // Lengths are counted in bytes. A new account needs 8 or more for the password and two
        // equal entries; signing in needs just a non-empty password and leaves the verdict to the
        // service.
        const bool valid = ui.signin_user.size() >= 3 &&
                           (create ? ui.signin_password.size() >= 8 && ui.signin_password == ui.signin_password2
                                   : !ui.signin_password.empty());
        const bool clicked = ui::button(create ? "Create account" : "Sign in", 220, 44, ui::button_gold, valid);
        ui::tour_spot_item(create ? "Make an account" : "Sign in");
        // Enter and the button share one path, and valid is tested for both, so an incomplete form
        // is never sent.
        if ((clicked || (enter && valid)) && valid) app.sign_in(create);
        ImGui::SameLine();
        if (ui::button(create ? "I have an account" : "Create an account", 220, 44, ui::button_dark)) {
            // The error belongs to the form being left, so it is cleared with the switch; the
            // typed name and password are kept for the other form.
            ui.create_account = !create;
            ui.form_error.clear();
        }
        ui::tour_spot_item(create ? "I have an account" : "Create an account");
        if (create) {
            const size_t n = ui.signin_password.size();
            // One hint at a time: with 5 characters typed the length hint shows, and from 8 on the
            // comparison takes over. An empty first field gives no length hint, and the mismatch
            // hint waits until something is in the second field.
            if (n >= 1 && n <= 7) wrapped("A password is at least 8 characters.", 13);
            else if (!ui.signin_password2.empty() && ui.signin_password2 != ui.signin_password)
                wrapped("The two passwords are not the same.", 13);
        }
    }
    if (!create) {
        gap(8);
        const std::string forgot = eng::format(
            "Forgot your password? %s", s.web.forgot_password.empty() ? "Contact Quorvane." : s.web.forgot_password.c_str());
        wrapped(forgot.c_str());
    }
    ui::end_modal();
}

// The modal gets no close flag, so the ways out offered here are a change or signing out. After
// the request nothing in this function closes it; the session's answer has to lead to that, and an
// error comes back through form_error.
void draw_password_change(App& app) {
    UiState& ui = *app.ui_state;
    // Resets the modal's state only while the popup is not yet open; doing so in every frame would
    // keep restarting it.
    if (!ImGui::IsPopupOpen("Change password")) ui::reset_modal("Change password");
    if (!ui::begin_modal("Change password", "CHOOSE A NEW PASSWORD", 480, 400)) return;
    wrapped("Your password was reset by Quorvane GM. Choose a new one to go on.");
    gap(8);
    ImGui::TextUnformatted("The temporary password");
    // Uses the same buffer as the sign-in form, so a password still held from signing in appears
    // here already filled in.
    ui::text_field("##old", "the one you were given", ui.signin_password, 448, true);
    ImGui::TextUnformatted("New password");
    ui::text_field("##new", "at least 8 characters", ui.new_password, 448, true);
    ImGui::TextUnformatted("New password again");
    const bool enter = ui::text_field("##new2", "the same password", ui.new_password2, 448, true,
                                      ImGuiInputTextFlags_EnterReturnsTrue) &&
                       ImGui::IsItemDeactivated();
    gap(6);
    if (!ui.form_error.empty()) wrapped(ui.form_error.c_str(), 18);
    const bool valid = !ui.signin_password.empty() && ui.new_password.size() >= 8 && ui.new_password == ui.new_password2;
    if ((ui::button("Change it", 220, 44, ui::button_gold, valid) || enter) && valid) {
        // The old error goes before the new request, so that a message seen afterwards belongs to
        // this attempt.
        ui.form_error.clear();
        app.session.ks_change_password(ui.signin_password, ui.new_password);
    }
    ImGui::SameLine();
    if (ui::button("Sign out", 220, 44, ui::button_dark)) {
        ui.change_password_open = false;
        app.session.ks_sign_out();
        ImGui::CloseCurrentPopup();
    }
    ui::end_modal();
}

// ---- Code name ----

void draw_codename_screen(App& app) {
    UiState& ui = *app.ui_state;
    const WebState& w = app.session.web;
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    draw_page_bottom(app, 0.45f);
    const ui::SpriteRef mark = app.ui_art.sprite("kv_mark_1");
    // A texture of 0 means there is no picture to draw yet, so the logo is left out for this
    // frame.
    if (mark.texture != 0) ui::draw_image_raw(dl, mark, 14, 7, 258, 64);
    // The entrance offset is added to y once, and the panel and the form area both build on it, so
    // they slide in together.
    const float y = 120 + ui::entrance("codename.panel", 40, 0.4f);
    ui::draw_panel(dl, 300, y, 1000, 640, "CREATE YOUR SOLDIER");
    if (ui::begin_area("##codename", 320, y + 44, 960, 580)) {
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + ui::scaled(940));
        ImGui::PushStyleColor(ImGuiCol_Text, pal(10));
        // The rename text needs an old name to print, so without one the greeting is shown even if
        // free_rename is set. Each branch pops the colour itself, after its first line.
        if (w.free_rename && !w.code_name.empty()) {
            ImGui::TextUnformatted("Choose a new code name.");
            ImGui::PopStyleColor();
            ImGui::TextWrapped("Another soldier already goes by %s on Quorvane, so this one name change is free.",
                               w.code_name.c_str());
        } else {
            ImGui::TextUnformatted("Welcome, recruit.");
            ImGui::PopStyleColor();
            ImGui::TextWrapped("%s", codename_greeting(forces()).c_str());
        }
        gap(10);
        ImGui::TextUnformatted("Code name");
        ui::text_field("##cn", "2 to 16 letters and digits", ui.codename_text, 400);
        ui::tour_spot_item("Code name");
        gap(10);
        ImGui::TextUnformatted("Starting force");
        const std::span<const ForceDef> list = forces();
        for (size_t i = 0; i < list.size(); ++i) {
            const ForceDef& f = list[i];
            // Four buttons to a row: indexes 1 to 3 stay on the line, and index 4 starts the next
            // one.
            if (i % 4 != 0) ImGui::SameLine();
            // ImGui derives a button's identity from its label, so the index keeps two forces with
            // equal captions apart.
            ImGui::PushID(int(i));
            const std::string caption = f.price > 0 ? f.name + "\n" + std::to_string(f.price) + " SP" : f.name;
            // Forces with a price are listed with their cost but disabled; only those with price 0
            // can be picked here. The current choice is drawn in gold.
            if (ui::button(caption.c_str(), 225, 56, int(i) == ui.force_index ? ui::button_gold : ui::button_default,
                           f.price == 0)) {
                ui.force_index = int32_t(i);
            }
            ImGui::PopID();
        }
        gap(14);
        // The index is kept in UiState and may not fit the list, so it is clamped before it is
        // used as a subscript. With 10 forces a stored 12 becomes 9.
        ui.force_index = std::clamp<int32_t>(ui.force_index, 0, int32_t(list.size()) - 1);
        const ForceDef& chosen = list[size_t(ui.force_index)];
        ImGui::PushStyleColor(ImGuiCol_Text, pal(11));
        ImGui::TextUnformatted(chosen.name.c_str());
        ImGui::PopStyleColor();
        ImGui::SameLine();
        // The defence values are fractions and are shown as percentages: 0.25 reads as 25%.
        ImGui::Text("(%s)  speed %.2f  upper armour %.0f%%  lower armour %.0f%%", chosen.nation.c_str(),
                    double(chosen.speed), double(chosen.upper_defense) * 100, double(chosen.lower_defense) * 100);
        gap(18);
        if (ui::button("Enlist", 260, 48, ui::button_gold, ui.codename_text.size() >= 2)) {
            // Sends the force's own number and not its place in the list, as the two need not
            // agree.
            app.session.set_code_name(ui.codename_text, chosen.number);
        }
        ui::tour_spot_item("Choose");
        ImGui::SameLine();
        if (ui::button("Sign out", 200, 48, ui::button_dark)) {
            app.session.ks_sign_out();
            app.go(Screen::servers);
        }
        ImGui::PopTextWrapPos();
    }
    // Unlike end_modal, end_area is called whether or not begin_area returned true, so it has to
    // stay outside the if.
    ui::end_area();
    draw_bottom_bar(app, "New soldier");
}

// ---- Joining ----

void draw_joining_modal(App& app) {
    UiState& ui = *app.ui_state;
    Session& s = app.session;
    const Session::PackPlan* plan = s.pack_plan ? &*s.pack_plan : nullptr;
    // A plan with no bytes to fetch counts as no plan, so it brings up neither the question nor
    // the bar. When active is true, plan is not null, which the uses below rely on.
    const bool active = plan && plan->bytes_to_download > 0;
    // A pending download shows the modal at once; otherwise joining_modal_due decides from the
    // busy flag, the start time and the present time.
    if (!active && !joining_modal_due(false, ui.join_busy, ui.join_started, app.now)) return;
    if (!ImGui::IsPopupOpen("Joining")) ui::reset_modal("Joining");
    if (!ui::begin_modal("Joining", "JOINING A SERVER", 520, 300)) return;
    // The server's own name is used once the session has it; until then the name of the list entry
    // being joined stands in.
    const std::string& name = !s.server_name.empty() ? s.server_name : app.joining.name;
    ImGui::PushStyleColor(ImGuiCol_Text, pal(10));
    ImGui::TextUnformatted(name.c_str());
    ImGui::PopStyleColor();
    gap(8);
    if (active && plan->asking) {
        wrapped(join_consent_text(plan->bytes_to_download, plan->packs.size()).c_str());
        gap(14);
        // Accepting leaves the popup open, so the same modal can go on to show the download; only
        // declining closes it here.
        if (ui::button("Download", 230, 44, ui::button_gold)) s.accept_packs();
        ImGui::SameLine();
        if (ui::button("Not now", 230, 44, ui::button_dark)) {
            s.decline_packs();
            ImGui::CloseCurrentPopup();
        }
    } else {
        spinner_line("##joinspin", join_step_text(s.join_step));
        if (s.join_step == JoinDownloading && active) {
            gap(8);
            // A place in the queue above 0 replaces the bar with the queue text.
            if (plan->queue_place > 0) {
                const std::string t = eng::format("Waiting for a download slot: you are number %u in the queue.",
                                                  unsigned(plan->queue_place));
                wrapped(t.c_str(), 13);
            } else {
                const double total = double(plan->bytes_to_download);
                // The share is capped at 1, so a count above the planned total cannot overfill the
                // bar: 30 of 120 gives 0.25, and 130 of 120 gives 1.
                const float f = total <= 0 ? 1.0f : float(std::min(1.0, double(plan->bytes_received) / total));
                const ImVec2 at = ImGui::GetCursorScreenPos();
                const ui::CanvasRect c = ui::canvas_rect();
                const float scale = ui::canvas_scale();
                // The cursor is in screen pixels but draw_progress wants canvas units, so the
                // canvas origin is taken off and the rest divided by the scale. With the origin at
                // 100, the cursor at 340 and a scale of 2, x becomes 120.
                ui::draw_progress(ImGui::GetWindowDrawList(), f, (at.x - c.x) / scale, (at.y - c.y) / scale, 488, 16);
                // Drawing into the draw list does not move ImGui's cursor, so a dummy of the bar's
                // size reserves the space; without it the text below would cover the bar.
                ImGui::Dummy(ImVec2(ui::scaled(488), ui::scaled(16)));
                const std::string t = eng::format("%s of %s", size_text(plan->bytes_received).c_str(),
                                                  size_text(plan->bytes_to_download).c_str());
                wrapped(t.c_str(), 13);
            }
        }
        gap(14);
        if (ui::button("Cancel", 200, 40, ui::button_dark)) {
            s.disconnect("cancelled");
            ui.join_busy = false;
            // A progress id of 0 means none is running. Setting it back to 0 after finishing keeps
            // it from being finished twice.
            if (ui.join_progress != 0) {
                ui::finish_progress(ui.join_progress, false, "Cancelled.");
                ui.join_progress = 0;
            }
            ImGui::CloseCurrentPopup();
        }
    }
    ui::end_modal();
}

// Asks for the password of the server in app.joining. Each way out clears server_password_open,
// and only a filled field can start the join.
void draw_server_password_modal(App& app) {
    UiState& ui = *app.ui_state;
    if (!ImGui::IsPopupOpen("Server password")) ui::reset_modal("Server password");
    bool open = true;
    if (!ui::begin_modal("Server password", "A PRIVATE SERVER", 460, 230, &open)) {
        ui.server_password_open = false;
        return;
    }
    if (!open) ui.server_password_open = false;
    const std::string t = eng::format("%s needs its password.", app.joining.name.c_str());
    wrapped(t.c_str());
    gap(6);
    const bool enter = ui::text_field("##srvpass", "the server's password", ui.server_password, 428, true,
                                      ImGuiInputTextFlags_EnterReturnsTrue) &&
                       ImGui::IsItemDeactivated();
    gap(8);
    const bool filled = !ui.server_password.empty();
    if ((ui::button("Join", 200, 42, ui::button_gold, filled) || enter) && filled) {
        // Both are copied first: the password field is wiped before the join, and the entry then
        // no longer depends on app.joining.
        const ServerEntry entry = app.joining;
        const std::string password = ui.server_password;
        ui.server_password.clear();
        ui.server_password_open = false;
        ImGui::CloseCurrentPopup();
        // This early return has to close the modal itself. The join starts only after that, so
        // nothing it does to the interface happens inside this popup.
        ui::end_modal();
        app.join_server(entry, password);
        return;
    }
    ImGui::SameLine();
    if (ui::button("Cancel", 200, 42)) {
        ui.server_password_open = false;
        ImGui::CloseCurrentPopup();
    }
    ui::end_modal();
}

// session.join_target is both the request and its data: while it is set the question is shown, and
// each answer resets it. It covers a friend's server and an invitation to a room, told apart by a
// room number other than 0.
void draw_switch_server_modal(App& app) {
    Session& s = app.session;
    if (!s.join_target) return;
    // A copy, because join_target is reset below while its names are still being printed and its
    // server is still to be handed to switch_server.
    const JoinTarget target = *s.join_target;
    const bool invitation = target.room != 0;
    if (!ImGui::IsPopupOpen("Switch server")) ui::reset_modal("Switch server");
    bool open = true;
    if (!ui::begin_modal("Switch server", invitation ? "AN INVITATION" : "JOIN A FRIEND", 520, 300, &open)) {
        s.join_target.reset();
        return;
    }
    if (!open) s.join_target.reset();
    // Points into the local copy, so it stays valid after join_target is reset.
    const char* there = target.server.name.c_str();
    if (invitation) {
        wrapped(eng::format("%s asks you into their room on %s.", target.name.c_str(), there).c_str());
    }
    if (s.state == Session::OnServer) {
        wrapped(eng::format("Leave %s and join %s on %s?", s.server_name.c_str(), target.name.c_str(), there).c_str());
    } else {
        wrapped(eng::format("Join %s on %s?", target.name.c_str(), there).c_str());
    }
    // Loading counts as being in a match, so the forfeit warning appears there too.
    if (app.screen == Screen::loading || app.screen == Screen::match) {
        wrapped("You are in a match: leaving it now counts as a forfeit.", 18);
    }
    if (target.server.pack_bytes > 0) {
        wrapped(eng::format("That server has its own packs (%s): you are asked before anything is downloaded.",
                            size_text(target.server.pack_bytes).c_str())
                    .c_str(),
                13);
    }
    gap(12);
    if (ui::button(invitation ? "Accept" : "Join", 230, 44, ui::button_gold)) {
        // The request is dropped and the popup ended before the switch, so the question does not
        // come back while the new join is running.
        s.join_target.reset();
        ImGui::CloseCurrentPopup();
        ui::end_modal();
        app.switch_server(target.server);
        return;
    }
    ImGui::SameLine();
    if (ui::button(invitation ? "Decline" : "Stay", 230, 44, ui::button_dark)) {
        s.join_target.reset();
        ImGui::CloseCurrentPopup();
    }
    ui::end_modal();
}

}  // namespace lkv
