// Main-thread cost of one lobby frame (200 rooms, 512 soldiers, 200 chat lines) and one server
// list frame (500 servers), each beside the same page with empty lists, in headless frames.
#include <benchmark/benchmark.h>

#include "Engine/UI/Widgets/widget_test_frames.h"
#include "Game/Client/App/app_test_frames.h"
#include "Game/Client/App/app.h"
#include "Game/Proto/proto.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/draw.h"
#include "Game/UI/Lobby/lobby.h"
#include "Tools/fixtures/lobby_pages.h"
#include "Tools/fixtures/temp_folder.h"

namespace lkv {
namespace {

// An App that looks signed in and connected without a server: state is set directly or dispatched
// as encoded server messages. Each benchmark builds its own Bench, so no rows carry over from one
// run to the next.
struct Bench : testing::LobbyBenchApp {
    Bench() : LobbyBenchApp("lobbybench") {
        install_lobby_screens(app);
        app.session.state = Session::Connected;
        app.session.join_step = JoinReadySent;
        app.session.dispatch(proto::encode(proto::Welcome{7, "Bench server", ""}));
        app.session.web.signed_in = true;
        app.session.web.code_name = "Bench";
        app.session.servers_asked_at = 1e12;  // no list load
    }
    // Both variants join channel 3 first and so draw the same page; only the lists differ.
    void fill_lobby(bool full) {
        Session& s = app.session;
        s.dispatch(proto::encode(proto::ChannelJoined{3, "Alpha"}));
        if (!full) return;
        proto::LobbyState lobby;
        for (uint16_t i = 1; i <= 200; ++i) {
            proto::RoomSummary r;
            r.room = i;
            r.title = "Room number " + std::to_string(i);
            r.mode = uint8_t(i % 12);
            r.map = "town";
            r.host = "Host" + std::to_string(i);
            // 0 to 15 players against a limit of 16, so no room is full.
            r.players = uint8_t(i % 16);
            r.limit = 16;
            r.playing = uint8_t(i % 3);
            lobby.rooms.push_back(r);
        }
        for (uint32_t i = 1; i <= 512; ++i) {
            proto::LobbyUser u;
            u.peer = i;
            u.code_name = "Soldier" + std::to_string(i);
            u.xp = int32_t(i * 1000);
            // Room 0 means the soldier is in the lobby. Every seventh one sits in a room from 1 to
            // 200: soldier 7 in room 8, soldier 203 in room 4.
            u.room = uint16_t(i % 7 == 0 ? i % 200 + 1 : 0);
            lobby.users.push_back(u);
        }
        s.dispatch(proto::encode(lobby));
        for (int i = 0; i < 200; ++i) {
            proto::ChatLine line;
            line.sender = "Soldier" + std::to_string(i);
            line.text = "A line of lobby chat, number " + std::to_string(i);
            s.lobby_chat.push_back(TimedChatLine{line, 0});
        }
    }
    void fill_servers(bool full) {
        app.session.servers.clear();
        if (!full) return;
        for (int i = 0; i < 500; ++i) {
            ServerEntry e;
            // Ids start at 1 because the favourite and recent lookups never match id 0.
            e.id = uint64_t(i + 1);
            e.name = "Server " + std::to_string(i);
            e.address = "10.0.0." + std::to_string(i % 250);
            e.players = uint16_t(i % 40);
            e.slots = 40;
            e.answered = i % 3 != 0;
            // Pings from 0 to 249 cross both colour limits of ping_colour, 90 and 180, so the rows
            // come in different colours.
            e.ping_ms = i % 250;
            e.official = i % 10 == 0;
            app.session.servers.push_back(e);
        }
    }
    void frame() { testing::draw_frame(frames, app); }
};

void lobby_frame(benchmark::State& state, bool full) {
    Bench b;
    b.fill_lobby(full);
    b.app.go(Screen::lobby);
    // Five frames run before the timed loop, which keeps the work of a page's first frames out of
    // the measurement.
    for (int i = 0; i < 5; ++i) b.frame();
    for (auto _ : state) b.frame();
}

void servers_frame(benchmark::State& state, bool full) {
    Bench b;
    b.fill_servers(full);
    b.app.go(Screen::servers);
    for (int i = 0; i < 5; ++i) b.frame();
    for (auto _ : state) b.frame();
}

// Each page is timed with empty lists and with full ones; the difference between the two is what
// the rows cost.
BENCHMARK_CAPTURE(lobby_frame, empty, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(lobby_frame, rooms200_soldiers512_chat200, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(servers_frame, empty, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(servers_frame, servers500, true)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lkv
