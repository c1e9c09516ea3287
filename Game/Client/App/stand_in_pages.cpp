// STAND-IN pages (see stand_in_pages.h): plain UI-library windows over the whole canvas.
#include "Game/Client/App/stand_in_pages.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "Game/Client/App/app.h"

namespace lkv {

namespace {

// One full-window page; false when the window is collapsed or clipped.
bool begin_page(App& app, const char* title) {
    const float x = app.display_rect[2] > 0 ? app.display_rect[0] : 0;
    const float y = app.display_rect[2] > 0 ? app.display_rect[1] : 0;
    const ImVec2 size = app.display_rect[2] > 0 ? ImVec2(app.display_rect[2], app.display_rect[3])
                                                : ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(x, y));
    ImGui::SetNextWindowSize(size);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoBringToFrontOnFocus;
    return ImGui::Begin(title, nullptr, flags);
}

// In a tour, where the control just drawn lies, for the tour to click.
void spot(App& app, const std::string& name) {
    if (!app.autotest_on) return;
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    app.pages.spots[name] = {(a.x + b.x) / 2, (a.y + b.y) / 2, app.frame_count};
}

void header(App& app) {
    const WebState& w = app.session.web;
    if (w.signed_in) {
        ImGui::Text("Signed in as %s (%s)", w.username.c_str(),
                    w.code_name.empty() ? "no code name yet" : w.code_name.c_str());
    } else if (w.signing_in) {
        ImGui::TextUnformatted("Signing in...");
    } else {
        ImGui::TextUnformatted("Not signed in");
    }
    ImGui::SameLine(std::max(ImGui::GetWindowWidth() - 260.0f, 300.0f));
    ImGui::Text("%s  %.0f fps", screen_name(app.screen), double(app.fps));
    ImGui::Separator();
}

void back_to_servers(App& app) {
    if (ImGui::Button("Back to the server list")) app.go(Screen::servers);
}

const char* const kRendererNames[] = {"Automatic", "DirectX 12", "DirectX 11", "OpenGL"};

void leave_server(App& app) {
    UiState& ui = *app.ui_state;
    if (ui.join_busy) {
        ui.join_busy = false;
        app.end_progress(ui.join_progress, false, "Cancelled.");
    }
    app.session.disconnect(app.session.state == Session::OnServer ? "left" : "cancelled");
    app.go(Screen::servers);
}

const char* const kJoinSteps[] = {"",
                                  "Saying hello",
                                  "Asking Quorvane for a ticket",
                                  "Handing over the ticket",
                                  "Reading the server's packs",
                                  "Waiting for your answer about the packs",
                                  "Downloading the server's packs",
                                  "Putting the packs in place",
                                  "Getting ready"};

void chat_input(App& app, uint8_t scope) {
    StandInPages& p = app.pages;
    ImGui::SetNextItemWidth(-80);
    const bool sent = ImGui::InputText("##say", p.chat, sizeof p.chat, ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::SameLine();
    if ((sent || ImGui::Button("Say")) && p.chat[0] != 0) {
        app.session.send_chat(scope, "", p.chat);
        p.chat[0] = 0;
    }
}

void chat_lines(App& app, const std::deque<TimedChatLine>& lines) {
    ImGui::BeginChild("chat", ImVec2(0, 180), true);
    for (const TimedChatLine& l : lines) {
        ImGui::TextWrapped("%s: %s", l.line.sender.c_str(), l.line.text.c_str());
    }
    for (const auto& line : app.local_chat) ImGui::TextWrapped("%s", line.second.c_str());
    ImGui::EndChild();
}

// The join under way, as the join window of later work will show it: the step, the packs
// question and a way out.
void join_box(App& app) {
    Session& s = app.session;
    ImGui::Separator();
    ImGui::Text("Joining %s", app.joining.name.c_str());
    if (app.joining.this_pc && app.local_server_starting) {
        ImGui::TextUnformatted("Starting your own server...");
    } else {
        const uint8_t step = s.join_step < std::size(kJoinSteps) ? s.join_step : 0;
        if (step != 0) ImGui::Text("%s...", kJoinSteps[step]);
    }
    if (s.join_step == JoinAsking && s.pack_plan) {
        ImGui::Text("This server uses packs: %.1f MB to download.",
                    double(s.pack_plan->bytes_to_download) / 1048576.0);
        if (ImGui::Button("Download")) s.accept_packs();
        ImGui::SameLine();
        if (ImGui::Button("No, thanks")) s.decline_packs();
    }
    if (ImGui::Button("Cancel")) leave_server(app);
    ImGui::Separator();
}

}  // namespace

void boot_screen(App& app) {
    if (begin_page(app, "Quorvane Brackenfall Dazudad###boot")) {
        ImGui::Dummy(ImVec2(0, ImGui::GetWindowHeight() * 0.35f));
        ImGui::TextUnformatted(kProductTitle);
        const std::string status = app.loader_status();
        ImGui::ProgressBar(app.loader_progress.load(), ImVec2(-1, 0), status.c_str());
    }
    ImGui::End();
    if (app.loader_done && app.now - app.screen_since > 1.0) app.go(Screen::servers);
}

void servers_screen(App& app) {
    StandInPages& p = app.pages;
    Session& s = app.session;
    if (begin_page(app, "Servers###servers")) {
        header(app);
        if (!s.web.status_received) {
            ImGui::TextUnformatted("Asking Quorvane for its status...");
        } else if (s.web.service_down) {
            ImGui::TextUnformatted("Quorvane cannot be reached right now.");
        } else if (!s.web.news.empty()) {
            ImGui::TextWrapped("%s", s.web.news.c_str());
        }

        if (!s.web.signed_in) {
            ImGui::Spacing();
            ImGui::TextUnformatted("Sign in to Quorvane");
            ImGui::InputText("Account", p.user, sizeof p.user);
            spot(app, "Account");
            ImGui::InputText("Password", p.pass, sizeof p.pass, ImGuiInputTextFlags_Password);
            spot(app, "Password");
            ImGui::Checkbox("Remember me", &app.settings.remember);
            ImGui::BeginDisabled(s.web.signing_in || p.user[0] == 0 || p.pass[0] == 0);
            const bool sign_in = ImGui::Button("Sign in");
            spot(app, "Sign in");
            ImGui::SameLine();
            const bool create = ImGui::Button("Make an account");
            spot(app, "Make an account");
            ImGui::EndDisabled();
            if (sign_in || create) {
                app.ui_state->signin_user = p.user;
                app.ui_state->signin_password = p.pass;
                app.sign_in(create);
                std::memset(p.pass, 0, sizeof p.pass);
                app.ui_state->signin_password.clear();
            }
            if (app.ui_state->signin_open) ImGui::TextUnformatted("Sign in to join a server.");
            if (!app.ui_state->form_error.empty()) ImGui::TextWrapped("%s", app.ui_state->form_error.c_str());
        } else if (ImGui::Button("Sign out")) {
            s.ks_sign_out();
        }

        ImGui::Spacing();
        ImGui::Separator();
        if (app.ui_state->join_busy) join_box(app);
        ImGui::TextUnformatted("Servers");
        if (s.servers_asked_at <= -1000) s.request_servers(app.now);
        if (s.servers_loading) {
            ImGui::SameLine();
            ImGui::TextUnformatted("(loading)");
        }
        if (!s.servers_error.empty()) ImGui::TextWrapped("%s", s.servers_error.c_str());
        const std::vector<ServerEntry> list = app.server_list();
        if (ImGui::BeginTable("servers", 4, ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders)) {
            ImGui::TableSetupColumn("Name");
            ImGui::TableSetupColumn("Address");
            ImGui::TableSetupColumn("Players");
            ImGui::TableSetupColumn("");
            ImGui::TableHeadersRow();
            for (size_t i = 0; i < list.size(); ++i) {
                const ServerEntry& e = list[i];
                ImGui::PushID(int(i));
                ImGui::TableNextRow();
                ImGui::TableSetColumnIndex(0);
                // The row's selectable spans the row under the Join button: it lets later items
                // overlap it, or it would take every click meant for them.
                if (ImGui::Selectable(e.name.c_str(), app.ui_state->selected_server == int32_t(i),
                                      ImGuiSelectableFlags_SpanAllColumns |
                                          ImGuiSelectableFlags_AllowItemOverlap)) {
                    app.ui_state->selected_server = int32_t(i);
                }
                ImGui::TableSetColumnIndex(1);
                ImGui::Text("%s:%u", e.address.c_str(), unsigned(e.port));
                ImGui::TableSetColumnIndex(2);
                if (e.answered) ImGui::Text("%u / %u", unsigned(e.players), unsigned(e.slots));
                else if (!e.hosting.empty()) ImGui::TextUnformatted(e.hosting.c_str());
                else ImGui::TextUnformatted("-");
                ImGui::TableSetColumnIndex(3);
                ImGui::BeginDisabled(app.ui_state->join_busy);
                const char* join_text = !e.this_pc ? "Join" : app.local_server ? "Join" : "Start and join";
                if (ImGui::SmallButton(join_text)) app.join_server(e, "");
                spot(app, "join:" + e.name);
                ImGui::EndDisabled();
                ImGui::PopID();
            }
            ImGui::EndTable();
        }
        if (ImGui::Button("Refresh the list")) s.request_servers(app.now);

        ImGui::Spacing();
        ImGui::Separator();
        if (p.renderer < 0) p.renderer = std::clamp(app.settings.renderer, 0, 3);
        ImGui::SetNextItemWidth(200);
        ImGui::Combo("Renderer", &p.renderer, kRendererNames, 4);
        if (p.renderer != app.settings.renderer) {
            ImGui::SameLine();
            if (ImGui::Button("Use it")) {
                app.settings.renderer = p.renderer;
                app.save_settings();
                app.ui_state->renderer_restart_open = true;
            }
        }
    }
    ImGui::End();
}

void codename_screen(App& app) {
    StandInPages& p = app.pages;
    if (begin_page(app, "Code name###codename")) {
        header(app);
        ImGui::TextUnformatted("Choose the name other players see.");
        ImGui::InputText("Code name", p.code_name, sizeof p.code_name);
        spot(app, "Code name");
        ImGui::BeginDisabled(p.code_name[0] == 0);
        if (ImGui::Button("Choose")) app.session.set_code_name(p.code_name, 0);
        spot(app, "Choose");
        ImGui::EndDisabled();
        back_to_servers(app);
    }
    ImGui::End();
}

void channels_screen(App& app) {
    Session& s = app.session;
    if (begin_page(app, "Channels###channels")) {
        header(app);
        ImGui::Text("Server: %s", s.server_name.empty() ? app.joining.name.c_str() : s.server_name.c_str());
        if (s.state != Session::OnServer) {
            ImGui::TextWrapped("%s", s.state == Session::Failed ? s.join_error.c_str() : "Not on a server.");
            back_to_servers(app);
        } else {
            if (!s.motd.empty()) ImGui::TextWrapped("%s", s.motd.c_str());
            if (s.channel_list) {
                for (const proto::ChannelInfo& c : s.channel_list->channels) {
                    if (c.hidden) continue;
                    ImGui::PushID(c.id);
                    if (ImGui::Button(c.name.empty() ? "(channel)" : c.name.c_str())) s.join_channel(c.id);
                    spot(app, "channel:" + std::to_string(c.id));
                    ImGui::PopID();
                }
                if (s.channel_list->channels.empty()) ImGui::TextUnformatted("This server lists no channels yet.");
            } else {
                ImGui::TextUnformatted("Waiting for the channel list...");
            }
            chat_lines(app, s.lobby_chat);
            if (ImGui::Button("Leave the server")) leave_server(app);
        }
    }
    ImGui::End();
}

void lobby_screen(App& app) {
    Session& s = app.session;
    UiState& ui = *app.ui_state;
    if (begin_page(app, "Lobby###lobby")) {
        header(app);
        ImGui::Text("%s, %s", s.server_name.c_str(), s.channel_name.c_str());
        if (!app.notice_text.empty()) ImGui::TextWrapped("%s", app.notice_text.c_str());
        ImGui::Text("Rooms (%zu), soldiers here: %zu, maps: %zu", s.rooms.size(), s.soldiers.size(),
                    app.maps.size());
        for (const auto& [number, room] : s.rooms) {
            ImGui::PushID(number);
            ImGui::Text("%u  %s  (%s, %u/%u)", unsigned(number), room.title.c_str(), room.map.c_str(),
                        unsigned(room.players), unsigned(room.limit));
            ImGui::SameLine();
            if (ImGui::SmallButton("Join")) s.join_room(number, "", false);
            ImGui::PopID();
        }
        if (ImGui::Button("Make a room")) s.create_room(ui.room_form);
        ImGui::SameLine();
        if (ImGui::Button("Quick join")) s.quick_join();
        chat_lines(app, s.lobby_chat);
        chat_input(app, proto::ChatLobby);
        if (ImGui::Button("Channels")) {
            s.leave_channel();
            app.go(Screen::channels);
        }
        ImGui::SameLine();
        if (ImGui::Button("Leave the server")) leave_server(app);
    }
    ImGui::End();
}

void room_screen(App& app) {
    Session& s = app.session;
    if (begin_page(app, "Room###room")) {
        header(app);
        if (s.room_state) {
            const proto::RoomState& r = *s.room_state;
            ImGui::Text("Room %u: %s on %s", unsigned(r.room), r.settings.title.c_str(), r.settings.map.c_str());
            for (const proto::RoomState::Seat& seat : r.seats) {
                ImGui::Text("%s %s%s%s", seat.team == 0 ? "red " : seat.team == 1 ? "blue" : "    ",
                            seat.code_name.c_str(), seat.host ? " (host)" : "",
                            seat.ready == 1 ? " ready" : seat.ready == 3 ? " playing" : "");
            }
            const proto::RoomState::Seat* me = s.my_seat();
            if (me && !me->host && ImGui::Button(me->ready == 1 ? "Not ready" : "Ready")) s.set_ready(me->ready != 1);
            if (me && me->host && ImGui::Button("Start")) s.start_match();
        }
        chat_lines(app, s.room_chat);
        chat_input(app, proto::ChatRoom);
        if (ImGui::Button("Leave the room")) s.leave_room();
    }
    ImGui::End();
}

void renderer_restart_dialog(App& app) {
    UiState& ui = *app.ui_state;
    ImGui::OpenPopup("Renderer");
    if (ImGui::BeginPopupModal("Renderer", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::Text("%s is used from the next start.",
                    kRendererNames[std::clamp(app.settings.renderer, 0, 3)]);
        if (ImGui::Button("Restart now")) {
            ui.renderer_restart_open = false;
            ImGui::CloseCurrentPopup();
            app.restart_with_renderer();
        }
        ImGui::SameLine();
        if (ImGui::Button("Later")) {
            ui.renderer_restart_open = false;
            ImGui::CloseCurrentPopup();
            app.post_notice(1, "Options saved. The new renderer is used from the next start.");
        }
        ImGui::EndPopup();
    }
}

void placeholder_screen(App& app, const char* title) {
    if (begin_page(app, title)) {
        header(app);
        back_to_servers(app);
    }
    ImGui::End();
}

namespace {

void leave_match_button(App& app) {
    if (ImGui::Button("Leave the match")) {
        if (app.session.state == Session::OnServer) app.session.send_leave_match();
        app.leave_requested = true;
    }
}

}  // namespace

void loading_stand_in(App& app) {
    if (begin_page(app, "Loading###loading")) {
        header(app);
        if (app.world) {
            ImGui::ProgressBar(app.world->progress(), ImVec2(-1, 0));
            ImGui::TextWrapped("%s", app.world->step_text().c_str());
            if (app.world->has_failed()) leave_match_button(app);
        } else {
            back_to_servers(app);
        }
    }
    ImGui::End();
}

void match_stand_in(App& app) {
    if (begin_page(app, "Match###match")) {
        header(app);
        if (app.world) {
            for (const std::string& line : app.world->hud_lines()) ImGui::TextUnformatted(line.c_str());
        }
        leave_match_button(app);
    }
    ImGui::End();
}

}  // namespace lkv
