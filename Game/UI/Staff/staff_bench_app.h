#pragma once
// The staff benchmarks' App: without a window, on a server as a staff member of level 3 with the
// given global role, the panel open on the lobby.
#include <cstdint>

#include "Game/Client/App/app.h"
#include "Game/Proto/proto.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Staff/staff.h"

namespace lkv::testing {

inline void start_staff_bench(App& app, uint8_t global_role) {
    ui::fit_canvas(1600, 900, {});
    app.test_mode = true;
    app.windowless = true;
    install_staff_screens(app);
    app.session.state = Session::Connected;
    app.session.join_step = JoinReadySent;
    app.session.dispatch(proto::encode(proto::Welcome{7, "Bench server", "Hello"}));
    proto::Profile me;
    me.code_name = "Bench";
    me.role = 3;
    me.server_role = 3;
    me.global_role = global_role;
    app.session.dispatch(proto::encode(me));
    app.go(Screen::lobby);
    app.ui_state->staff_open = true;
}

}  // namespace lkv::testing
