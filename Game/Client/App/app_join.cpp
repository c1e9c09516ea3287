// Signing in, joining and switching servers, servers the player adds, and the game server on
// This PC: an in-process lkvs::Server on its own thread, reached over UDP like any other.

#include "Engine/Core/encoding.h"
#include "Engine/Core/log.h"
#include "Engine/UI/Widgets/notifications.h"
#include "Game/Client/App/app.h"
#include "Game/Server/Core/server.h"

namespace lkv {

namespace {

// Starts the session's join; a join that cannot even start (no address, not signed in, no
// socket) ends here with the session's sentence, as no join event will ever come for it.
void connect_session(App& app, const std::string& address, uint64_t id, const std::string& password) {
    if (app.session.connect(address, app.now, id, password)) return;
    app.ui_state->join_busy = false;
    app.ui_state->form_error = app.session.join_error;
    app.end_progress(app.ui_state->join_progress, false, app.session.join_error);
}

}  // namespace

int32_t App::start_progress(const std::string& text) {
    // Long enough to outlast any join; the progress is always ended by its outcome.
    return Tessel::Notify(Tessel::NotificationKind_Info, 600000.0f, "%s", text.c_str());
}

void App::end_progress(int32_t& id, bool ok, const std::string& text) {
    if (id != 0) Tessel::DismissNotification(id);
    id = 0;
    post_notice(ok ? 1 : 3, text);
}

void App::sign_in(bool create) {
    UiState& ui = *ui_state;
    ui.form_error.clear();
    ui.signin_busy = true;
    if (ui.signin_progress != 0) end_progress(ui.signin_progress, false, "Cancelled.");
    ui.signin_progress = start_progress(create ? "Creating your account..." : "Signing in...");
    session.ks_sign_in(ui.signin_user, ui.signin_password, create, settings.remember);
}

void App::join_server(const ServerEntry& entry, const std::string& password) {
    UiState& ui = *ui_state;
    if (!session.web.signed_in) {
        ui.signin_open = true;
        return;
    }
    joining = entry;
    ui.join_busy = true;
    ui.join_started = now;
    ui.form_error.clear();
    if (ui.join_progress != 0) end_progress(ui.join_progress, false, "Cancelled.");
    ui.join_progress = start_progress("Joining " + entry.name + "...");
    if (entry.this_pc) {
        start_local();
        return;
    }
    connect_session(*this, entry.address_text(), entry.id, password);
}

void App::switch_server(const ServerEntry& entry) {
    // With a match world on a map while on a server, LeaveMatch goes out first.
    if (session.state == Session::OnServer && (screen == Screen::loading || screen == Screen::match)) {
        session.send_leave_match();
    }
    session.flush(now);
    session.disconnect("switching servers");
    drop_world();
    session.match_queue.clear();
    if (!windowless) window.set_relative_mouse(false);
    go(Screen::servers);
    join_server(entry, "");
}

bool App::add_saved_server(const SavedServer& saved) {
    const std::optional<ServerEntry> entry = server_entry_from_saved(saved);
    if (!entry) return false;
    session.servers.push_back(*entry);
    session.query_servers(*entry, now);
    return true;
}

void App::remove_saved_server(ServerEntry entry) {
    if (!entry.user_added) return;
    const auto same = [&](const ServerEntry& e) {
        return e.user_added && e.address == entry.address && e.port == entry.port;
    };
    std::erase_if(settings.servers, [&](const SavedServer& s) {
        const std::optional<ServerEntry> e = server_entry_from_saved(s);
        return e && same(*e);
    });
    std::erase_if(session.servers, same);
    eng::log::print(eng::log::info, "Servers: %s removed", entry.address_text().c_str());
    save_settings();
}

std::filesystem::path App::local_server_folder() { return cache_root() / "thispc"; }
std::filesystem::path App::local_recordings_folder() { return cache_root() / "recordings"; }

void App::start_local() {
    if (local_server) {
        connect_session(*this, "127.0.0.1:" + std::to_string(local_server->port()), local_server_id, "");
        return;
    }
    if (local_server_starting) return;
    local_server_starting = true;
    const ServerKey identity = ServerKey::generate();
    eng::json::Value body = eng::json::Value::object();
    body["pubkey"] = eng::hex_encode(identity.public_key);
    session.client.post(
        "/v1/thispc", body, [this, identity](const KsReply& reply) { take_local_reply(reply, identity); }, 15);
}

lkvs::ServerOptions App::local_server_options(const ServerKey& identity) const {
    lkvs::ServerOptions o;
    o.service_address = session.client.base_address();
    o.server_id = local_server_id;
    o.identity = identity;
    o.name = "This PC";
    o.motd = kThisPcMotd;
    o.listed = false;
    o.no_progress = true;
    o.test_run = !options.run_folder().empty();
    const std::filesystem::path folder = local_server_folder();
    o.accounts_dir = folder / "accounts";
    o.staff_file = folder / "staff.cfg";
    o.channels_file = folder / "channels.cfg";
    o.shop_file = folder / "shop.cfg";
    o.recordings_dir = local_recordings_folder();
    o.client_data = client_folder.folder();
    o.port = local_server_port;
    return o;
}

void App::take_local_reply(const KsReply& reply, const ServerKey& identity) {
    UiState& ui = *ui_state;
    local_server_starting = false;
    // The player may have joined another server while the request was out: that join is left
    // alone, and This PC is only started.
    const bool wanted = ui.join_busy && joining.this_pc;
    auto fail = [&](const std::string& text) {
        if (!wanted) {
            post_notice(3, text);
            return;
        }
        ui.join_busy = false;
        ui.form_error = text;
        end_progress(ui.join_progress, false, text);
    };
    if (!reply.ok()) {
        fail(reply.failure_text());
        return;
    }
    local_server_id = reply.json.get("server_id").as_uint(0);
    if (local_server_id == 0) {
        // A server without an id could never be joined: its tickets name no server.
        eng::log::print(eng::log::warn, "This PC: the web service's answer holds no server id");
        fail(std::string("Could not start a server on this PC: ") + kThisPcNoId);
        return;
    }

    lkvs::ServerOptions o = local_server_options(identity);
    std::error_code ec;
    std::filesystem::create_directories(local_server_folder(), ec);
    auto server = std::make_unique<lkvs::Server>();
    std::string error;
    if (!server->run(o, &error)) {
        o.port = 0;
        auto second = std::make_unique<lkvs::Server>();
        server.reset();
        server = std::move(second);
        error.clear();
        if (!server->run(o, &error)) {
            fail("Could not start a server on this PC: " + error);
            return;
        }
    }
    if (local_server) local_server->stop();
    local_server = std::move(server);
    eng::log::print(eng::log::info, "This PC: server %llu runs on UDP %u",
                    (unsigned long long)local_server_id, unsigned(local_server->port()));
    post_notice(1, "Your own server is running on this PC.");
    if (wanted) connect_session(*this, "127.0.0.1:" + std::to_string(local_server->port()), local_server_id, "");
}

}  // namespace lkv
