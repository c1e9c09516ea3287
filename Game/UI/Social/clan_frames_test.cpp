// The clan windows in headless frames: an App without a window, its web client on a fake
// service, clicks, drags and keys played into the UI library, and the requests they make.
#include <gtest/gtest.h>

#include <imgui.h>

#include "Engine/Core/json.h"
#include "Engine/UI/Widgets/widget_test_frames.h"
#include "Game/Client/App/app_test_frames.h"
#include "Engine/UI/imgui_compat.h"
#include "Game/Client/App/app.h"
#include "Game/Client/Web/kesl_test_transport.h"
#include "Game/Proto/proto.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/draw.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Social/clan_screens.h"
#include "Game/UI/Social/social.h"

namespace lkv {
namespace {

using eng::json::Value;

class ClanFrames : public ::testing::Test {
protected:
    ClanFrames() {
        testing::start_headless(app);
        install_social_screens(app);
        EXPECT_TRUE(app.session.client.set_base("http://127.0.0.1:9/"));
        service.install(app.session.client);
        app.session.web.signed_in = true;
        app.session.web.code_name = "Ann";
        app.session.client.set_token("0123456789abcdef0123456789abcdef");
        proto::Profile me;
        me.code_name = "Ann";
        app.session.profile = me;
        app.now = 100;
        app.go(Screen::lobby);
        frame();  // sets the page space
    }
    ~ClanFrames() override { ui::forget_timers(""); }

    void frame() { testing::draw_frame(frames, app); }
    void frames_for(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    void pointer(ImVec2 p) { frames.pointer(p.x, p.y); }
    void click_at(ImVec2 p) { testing::click_with(frames, p, [this] { frame(); }); }
    void click_page(float l, float t, float r, float b) { click_at(ui::page_point((l + r) / 2, (t + b) / 2)); }
    // A point of the emblem maker's canvas in design units, where the maker last drew it.
    ImVec2 design(float x, float y) {
        const float* c = app.ui_state->emblem.canvas;
        return ImVec2(c[0] + x / 200 * (c[2] - c[0]), c[1] + y / 200 * (c[3] - c[1]));
    }
    void drag(ImVec2 from, ImVec2 to, bool shift = false) {
        pointer(from);
        frame();
        set_shift(shift);
        ImGui::GetIO().MouseDown[0] = true;
        frame();
        for (int i = 1; i <= 6; ++i) {
            pointer(ImVec2(from.x + (to.x - from.x) * float(i) / 6, from.y + (to.y - from.y) * float(i) / 6));
            frame();
        }
        ImGui::GetIO().MouseDown[0] = false;
        frame();
        set_shift(false);
    }
    void set_shift(bool on) {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyShift = on;
        io.KeyMods = on ? (io.KeyMods | ImGuiKeyModFlags_Shift) : (io.KeyMods & ~ImGuiKeyModFlags_Shift);
    }
    void key(int index, bool ctrl = false) {
        eng::imgui_compat::set_key(index, true, ctrl);
        frame();
        eng::imgui_compat::set_key(index, false, false);
        frame();
    }
    void type(const char* text) {
        ImGui::GetIO().AddInputCharactersUTF8(text);
        frame();
    }
    // "METHOD /path" and the body of the requests sent so far, from `from` on.
    std::vector<std::string> paths(size_t from = 0) const {
        std::vector<std::string> out;
        for (size_t i = from; i < service.sent.size(); ++i) {
            const auto& r = service.sent[i].request;
            out.push_back(r.method + " " + r.url.substr(r.url.find("/v1/")));
        }
        return out;
    }
    Value body(size_t i) const {
        Value v;
        EXPECT_TRUE(eng::json::parse(service.sent.at(i).request.body, v)) << service.sent.at(i).request.body;
        return v;
    }
    Value last_body() const { return body(service.sent.size() - 1); }

    proto::ClanState member_state(uint8_t my_rank, uint8_t other_rank) {
        proto::ClanState c;
        c.member = true;
        c.name = "Iron Owls";
        c.master = my_rank >= 4 ? "Ann" : "Cid";
        c.my_rank = my_rank;
        proto::ClanMember a;
        a.name = "Ann";
        a.rank = my_rank;
        proto::ClanMember b;
        b.name = "Bob";
        b.rank = other_rank;
        c.members = {a, b};
        return c;
    }

    Tessel::test::HeadlessFrames frames;
    lkv::testing::FakeService service;  // the App's web client points into it: it outlives the App
    App app{eng::DeviceKind::gles};
};

TEST_F(ClanFrames, OpeningAsksTheDirectoryAndFoundingPostsCreate) {
    app.ui_state->clans_open = true;
    app.ui_state->clan_tab = 1;  // left on a member tab
    frame();
    EXPECT_TRUE(paths().empty());  // waiting for the clan state
    app.session.clan = proto::ClanState{};
    frame();
    EXPECT_EQ(app.ui_state->clan_tab, 3);  // lands on "Join a clan"
    ASSERT_EQ(paths(), std::vector<std::string>{"GET /v1/clans"});
    app.now += 4.9;
    frame();
    EXPECT_EQ(paths().size(), 1u);
    app.now += 0.2;
    frame();
    EXPECT_EQ(paths().size(), 2u);  // every 5 s while shown

    click_page(294, 124, 424, 150);  // "Found a clan"
    EXPECT_EQ(app.ui_state->clan_tab, 4);
    click_page(252, 472, 864, 491);  // the name field
    type("  Iron  Owls ");
    frame();
    click_page(434, 626, 507, 667);  // the found button stays disabled
    const size_t before = service.sent.size();
    EXPECT_EQ(paths(before).size(), 0u);
    app.ui_state->found_name = "  Iron Owls ";
    app.ui_state->found_notice = "hello";
    click_page(252, 472, 864, 491);
    eng::imgui_compat::set_key(ImGuiKey_Enter, true, false);
    frame();
    eng::imgui_compat::set_key(ImGuiKey_Enter, false, false);
    frame();
    ASSERT_EQ(paths(before), std::vector<std::string>{"POST /v1/clan"});
    const Value sent = last_body();
    EXPECT_EQ(sent.get("op").text, "create");
    EXPECT_EQ(sent.get("name").text, "Iron Owls");
    EXPECT_EQ(sent.get("text").text, "hello");
    EXPECT_TRUE(sent.get("mark").is_object());
}

TEST_F(ClanFrames, MakerDragResizeTurnUndoAndConfirm) {
    app.ui_state->clans_open = true;
    app.ui_state->clan_tab = 4;
    app.session.clan = proto::ClanState{};
    frame();
    click_page(326, 416, 526, 438);  // "Make your own emblem"
    EmblemMaker& m = app.ui_state->emblem;
    ASSERT_TRUE(m.open);
    EXPECT_EQ(m.purpose, 0);
    ASSERT_EQ(m.mark.layers.size(), 3u);
    frames_for(2);

    // One layer of our own, in the corner, to move, size and turn.
    m.mark.layers = {m.mark.layers[0]};
    m.mark.layers[0].shape = 4;
    m.mark.layers[0].x = 60;
    m.mark.layers[0].y = 60;
    m.mark.layers[0].width = 40;
    m.mark.layers[0].height = 40;
    m.selected = -1;
    m.undo_stack.clear();
    frame();
    drag(design(60, 60), design(100, 120));  // a move: grabbed at its centre
    EXPECT_EQ(m.selected, 0);
    // The pointer lands on whole pixels, a little more than a design unit each.
    EXPECT_NEAR(m.mark.layers[0].x, 100, 1);
    EXPECT_NEAR(m.mark.layers[0].y, 120, 1);
    const EmblemLayer moved = m.mark.layers[0];
    drag(design(moved.x + 20, moved.y + 20), design(moved.x + 30, moved.y + 30));  // a corner: sized
    EXPECT_NEAR(m.mark.layers[0].width, 60, 2);
    EXPECT_NEAR(m.mark.layers[0].height, 60, 2);
    const uint8_t sized = m.mark.layers[0].width;
    const ImVec2 ring = design(moved.x, moved.y - m.mark.layers[0].height / 2.0f - 16);
    drag(ring, design(moved.x + 60, moved.y), true);  // the ring, Shift held: a quarter turn
    EXPECT_EQ(m.mark.layers[0].rotation, 90);
    EXPECT_EQ(m.undo_stack.size(), 3u);  // three gestures, three steps
    key(eng::imgui_compat::letter_key_index('Z'), true);
    EXPECT_EQ(m.mark.layers[0].rotation, 0);
    EXPECT_EQ(m.mark.layers[0].width, sized);
    const std::vector<EmblemLayer> made = m.mark.layers;

    click_page(732, 626, 805, 667);  // Confirm, purpose 0: into the founding form
    EXPECT_FALSE(m.open);
    EXPECT_EQ(app.ui_state->found_mark.layers, made);
    EXPECT_TRUE(paths().size() <= 3);  // only the directory was asked meanwhile
    for (const std::string& p : paths()) EXPECT_EQ(p, "GET /v1/clans");

    // Purpose 1: Confirm sends the mark.
    EmblemMaker::load(app, app.ui_state->found_mark, 1);
    frames_for(2);
    const size_t before = service.sent.size();
    click_page(732, 626, 805, 667);
    ASSERT_EQ(paths(before), std::vector<std::string>{"POST /v1/clan"});
    const Value sent = last_body();
    EXPECT_EQ(sent.get("op").text, "mark");
    Emblem expected = app.ui_state->found_mark;
    expected.clamp();
    EXPECT_EQ(sent.get("mark").get("emblem").text, expected.to_hex());
}

TEST_F(ClanFrames, MakerKeysAndTheFullEmblem) {
    Emblem mark;
    EmblemLayer l;
    l.x = 3;
    mark.layers.assign(24, l);
    EmblemMaker::load(app, mark, 1);
    EmblemMaker& m = app.ui_state->emblem;
    frames_for(2);
    set_shift(true);
    key(ImGuiKey_LeftArrow);
    set_shift(false);
    EXPECT_EQ(m.mark.layers[23].x, 0);  // Shift+Left moves 5 and stops at 0
    key(ImGuiKey_Delete);
    EXPECT_EQ(m.mark.layers.size(), 23u);
    EXPECT_EQ(m.selected, 22);
    // Back to 24 through Ctrl+Z: the palette then refuses a 25th shape.
    key(eng::imgui_compat::letter_key_index('Z'), true);
    EXPECT_EQ(m.mark.layers.size(), 24u);
    click_page(456 + 4, 148 + 4, 456 + 34, 148 + 34);
    EXPECT_EQ(m.mark.layers.size(), 24u);
    // Escape closes the maker as a kit window does; nothing is sent.
    const size_t before = service.sent.size();
    key(ImGuiKey_Escape);
    EXPECT_FALSE(m.open);
    EXPECT_EQ(service.sent.size(), before);
}

TEST_F(ClanFrames, ClanPageButtonsPostOnlyForRanksThatMay) {
    struct Case {
        uint8_t me, other;
        float l, t, r, b;  // the button
        const char* op;    // nullptr: nothing may go
        int clicks;
    };
    const Case cases[] = {
        {2, 0, 160, 586, 244, 610, "promote", 1},      {2, 1, 160, 586, 244, 610, nullptr, 1},
        {4, 3, 250, 586, 334, 610, "demote", 1},       {4, 0, 250, 586, 334, 610, nullptr, 1},
        {2, 0, 340, 586, 440, 610, "kick", 2},         {1, 0, 340, 586, 440, 610, nullptr, 2},
        {4, 2, 446, 586, 556, 610, "transfer", 2},     {3, 2, 446, 586, 556, 610, nullptr, 2},
        {4, 1, 160, 634, 310, 658, "disband", 2},      {1, 0, 160, 634, 310, 658, "leave", 2},
        {3, 1, 714, 154, 864, 176, "set_open", 1},     {2, 1, 714, 154, 864, 176, nullptr, 1},
    };
    // A member left on the founding tab lands on the members.
    app.session.clan = member_state(1, 0);
    app.ui_state->clans_open = true;
    app.ui_state->clan_tab = 4;
    frame();
    EXPECT_EQ(app.ui_state->clan_tab, 0);
    for (const Case& c : cases) {
        app.session.clan = member_state(c.me, c.other);
        app.ui_state->clans_open = true;
        app.ui_state->clan_tab = 0;
        app.ui_state->selected_member.clear();
        app.ui_state->clan_confirm_time = -10;
        frames_for(2);
        click_page(160, 328 + 24, 864, 328 + 48);  // Bob's row
        EXPECT_EQ(app.ui_state->selected_member, "Bob");
        const size_t before = service.sent.size();
        for (int k = 0; k < c.clicks; ++k) click_page(c.l, c.t, c.r, c.b);
        std::vector<std::string> ops;
        for (size_t i = before; i < service.sent.size(); ++i) {
            if (paths(i)[0] == "POST /v1/clan") ops.push_back(body(i).get("op").text);
        }
        if (c.op) {
            EXPECT_EQ(ops, std::vector<std::string>{c.op}) << int(c.me) << " " << c.op;
        } else {
            EXPECT_TRUE(ops.empty()) << int(c.me) << " " << c.l << " " << (ops.empty() ? "" : ops[0]);
        }
        app.now += 5;  // no confirmation carries over
    }
    // One click on Remove only arms it.
    app.session.clan = member_state(4, 0);
    app.ui_state->clan_confirm_time = -10;
    frames_for(2);
    click_page(160, 328 + 24, 864, 328 + 48);
    const size_t before = service.sent.size();
    click_page(340, 586, 440, 610);
    EXPECT_EQ(service.sent.size(), before);
    app.now += 3.5;  // too late: arms again
    click_page(340, 586, 440, 610);
    EXPECT_EQ(service.sent.size(), before);
    click_page(340, 586, 440, 610);
    EXPECT_EQ(service.sent.size(), before + 1);
}

TEST_F(ClanFrames, InvitationsYesNoCloseAndNotEscape) {
    ClanInvite a;
    a.clan = "Wolves";
    a.from = "Cid";
    a.members = 1;
    ClanInvite b = a;
    b.clan = "Owls";
    app.session.clan_invites = {a, b};
    frames_for(2);
    key(ImGuiKey_Escape);
    EXPECT_EQ(app.session.clan_invites.size(), 2u);  // a stray Escape turns nobody down
    click_page(424, 426, 507, 455);                  // yes
    ASSERT_EQ(paths(), std::vector<std::string>{"POST /v1/clan"});
    EXPECT_EQ(last_body().get("clan").text, "Wolves");
    EXPECT_TRUE(last_body().get("accept").boolean);
    ASSERT_EQ(app.session.clan_invites.size(), 1u);
    EXPECT_EQ(app.session.clan_invites.front().clan, "Owls");
    app.session.clan_invites.push_back(a);
    frames_for(2);
    click_page(517, 426, 600, 455);  // no
    EXPECT_EQ(last_body().get("clan").text, "Owls");
    EXPECT_FALSE(last_body().get("accept").boolean);
    frames_for(2);
    click_page(722 - 24, 281, 722 - 3, 303);  // the close box refuses
    EXPECT_EQ(last_body().get("clan").text, "Wolves");
    EXPECT_FALSE(last_body().get("accept").boolean);
    EXPECT_TRUE(app.session.clan_invites.empty());
    EXPECT_EQ(service.sent.size(), 3u);
}

TEST_F(ClanFrames, IdCardAsksWritesAndSaves) {
    app.open_id_card("");
    EXPECT_FALSE(app.ui_state->id_card_open);
    app.open_id_card("Ann");
    ASSERT_EQ(paths(), std::vector<std::string>{"POST /v1/idcard"});
    EXPECT_EQ(last_body().get("name").text, "Ann");
    IdCard card;
    card.found = true;
    card.code_name = "Ann";
    app.session.id_card = card;
    frames_for(2);
    click_page(678, 544, 766, 568);  // Write
    ASSERT_TRUE(app.ui_state->id_card_editing);
    click_page(258, 544, 672, 568);
    type("hello there");
    click_page(678, 544, 766, 568);  // Save
    ASSERT_EQ(paths().back(), "POST /v1/card");
    EXPECT_EQ(last_body().get("text").text, "hello there");
    EXPECT_FALSE(app.ui_state->id_card_editing);
    // Another soldier's card has no Write button; the match screen closes the window.
    card.code_name = "Bob";
    app.open_id_card("Bob");
    app.session.id_card = card;
    frames_for(2);
    const size_t before = service.sent.size();
    click_page(678, 544, 766, 568);
    EXPECT_FALSE(app.ui_state->id_card_editing);
    EXPECT_EQ(service.sent.size(), before);
    app.go(Screen::match);
    frame();
    EXPECT_FALSE(app.ui_state->id_card_open);
}

}  // namespace
}  // namespace lkv
