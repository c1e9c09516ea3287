// Two players against the stand-in service through the clan windows: A founds a clan wearing an
// emblem made in the maker and asks B in; B's poll brings the invitation and B says yes in its
// window; A promotes B on the clan page; the directory lists the clan with its mark; B's ID card
// of A shows the emblem.
#include <gtest/gtest.h>

#include <imgui.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "Engine/UI/Widgets/widget_test_frames.h"
#include "Game/Client/App/app.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/draw.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Social/social.h"
#include "Tools/fixtures/temp_folder.h"
#include "Tools/server_testing/stub_server_test_helpers.h"

namespace {

using lkvs::testing::WebStub;

class ClanWindowsStubTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why = WebStub::unavailable();
        if (!why.empty()) GTEST_SKIP() << "the stand-in web service cannot run here: " << why;
        std::string error;
        ASSERT_TRUE(stub.start({}, &error)) << error;
    }
    void TearDown() override {
        if (lkv::ui::kit_context()) lkv::ui::forget_timers("");
    }

    // A windowless App signed in as a new account of that code name, known to a game server too.
    std::unique_ptr<lkv::App> player(const std::string& name) {
        lkvs::testing::add_stub_account(stub, {.name = name});
        auto app = std::make_unique<lkv::App>(eng::DeviceKind::gles);
        app->loader_done = true;
        app->test_mode = true;
        lkv::install_social_screens(*app);
        lkv::Session& s = app->session;
        s.poll_mode = lkv::Session::PollChat;
        EXPECT_TRUE(s.set_ks_address(stub.url(), dir / (name + ".dat")));
        s.ks_sign_in(name + "_user", "password1", false, false);
        EXPECT_TRUE(run(*app, [&] { return !s.web.signing_in; }));
        EXPECT_TRUE(s.web.signed_in) << s.account_text;
        lkv::proto::Profile me;
        me.code_name = name;
        s.profile = me;
        app->go(lkv::Screen::lobby);
        return app;
    }
    // Frames of that App, its session pumped on the App clock, until the condition holds.
    bool run(lkv::App& app, const std::function<bool()>& done) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > give_up) return false;
            frame(app);
        }
        return true;
    }
    void frame(lkv::App& app) {
        app.install_ui_kit();  // each App draws with its own kit state
        lkv::ui::fit_canvas(800, 600, {});
        frames.begin();
        app.now += 0.25;
        lkv::ui::set_time(app.now);
        app.session.client.drain(0.02);
        app.session.pump(app.now);
        app.draw_screen();
        frames.end();
    }
    void click(lkv::App& app, float l, float t, float r, float b) {
        frame(app);
        const ImVec2 p = lkv::ui::page_point((l + r) / 2, (t + b) / 2);
        frames.pointer(p.x, p.y);
        frame(app);
        ImGui::GetIO().MouseDown[0] = true;
        frame(app);
        ImGui::GetIO().MouseDown[0] = false;
        frame(app);
    }

    Tessel::test::HeadlessFrames frames;
    WebStub stub;
    kv1::data::fixtures::TempFolder dir{"clan_windows_stub"};
};

TEST_F(ClanWindowsStubTest, FoundInviteAcceptPromoteListAndCard) {
    auto a = player("Ann");
    auto b = player("Bee");

    // A: the founding form, an emblem from the maker, the name typed, found.
    lkv::UiState& ua = *a->ui_state;
    ua.clans_open = true;
    a->session.request_clan();
    ASSERT_TRUE(run(*a, [&] { return a->session.clan.has_value(); }));
    click(*a, 294, 124, 424, 150);  // "Found a clan"
    click(*a, 326, 416, 526, 438);  // "Make your own emblem"
    ASSERT_TRUE(ua.emblem.open);
    click(*a, 456 + 4, 148 + 4, 456 + 34, 148 + 34);  // a Circle on top
    ASSERT_EQ(ua.emblem.mark.layers.size(), 4u);
    click(*a, 732, 626, 805, 667);  // Confirm into the founding form
    ASSERT_FALSE(ua.emblem.open);
    const lkv::Emblem made = ua.found_mark;
    ASSERT_EQ(made.layers.size(), 4u);
    ua.found_name = "Owls";
    run(*a, [&] { return true; });
    click(*a, 434, 626, 507, 667);  // found it
    ASSERT_TRUE(run(*a, [&] { return a->session.clan && a->session.clan->member; }));
    EXPECT_EQ(a->session.clan->mark.layers, made.layers);
    EXPECT_EQ(a->session.clan->my_rank, 4);

    // A asks B in from the members tab.
    ua.clan_invite_name = "Bee";
    click(*a, 778, 586, 864, 610);
    // B's poll brings the invitation; B says yes in its window.
    ASSERT_TRUE(run(*b, [&] { return b->session.clan_invites.size() == 1; }));
    EXPECT_EQ(b->session.clan_invites[0].mark.layers, made.layers);
    click(*b, 424, 426, 507, 455);
    EXPECT_TRUE(b->session.clan_invites.empty());
    b->session.request_clan();
    ASSERT_TRUE(run(*b, [&] { return b->session.clan && b->session.clan->member; }));

    // A promotes B: B's row picked, then Promote.
    a->session.request_clan();
    ASSERT_TRUE(run(*a, [&] { return a->session.clan && a->session.clan->members.size() == 2; }));
    int row = 0;
    for (size_t i = 0; i < a->session.clan->members.size(); ++i) {
        if (a->session.clan->members[i].name == "Bee") row = int(i);
    }
    click(*a, 160, 328 + 24 * float(row), 864, 352 + 24 * float(row));
    ASSERT_EQ(ua.selected_member, "Bee");
    click(*a, 160, 586, 244, 610);
    ASSERT_TRUE(run(*a, [&] {
        for (const auto& m : a->session.clan->members) {
            if (m.name == "Bee") return m.rank == 1;
        }
        return false;
    }));

    // The directory lists the clan with its mark.
    b->session.browse_clans();
    ASSERT_TRUE(run(*b, [&] { return b->session.clan_list && !b->session.clan_list->empty(); }));
    EXPECT_EQ((*b->session.clan_list)[0].name, "Owls");
    EXPECT_EQ((*b->session.clan_list)[0].mark.layers, made.layers);

    // B's ID card of A shows the emblem.
    b->open_id_card("Ann");
    ASSERT_TRUE(run(*b, [&] { return b->session.id_card.has_value(); }));
    EXPECT_TRUE(b->session.id_card->found);
    EXPECT_EQ(b->session.id_card->clan, "Owls");
    EXPECT_EQ(b->session.id_card->clan_mark.layers, made.layers);
    frame(*b);
    EXPECT_TRUE(b->ui_state->id_card_open);
}

}  // namespace
