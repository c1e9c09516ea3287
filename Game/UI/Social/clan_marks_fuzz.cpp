// libFuzzer target: any bytes as a web reply's body go through the clan readers and the Session's
// clan and ID card replies, and every mark they can carry is drawn into a draw list with the
// emblem renderer. Nothing may crash, read out of bounds or draw outside the rule's limits.
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DLKV_FUZZ=ON -DLKV_BENCH=OFF
//   cmake --build build-fuzz --target fuzz_clan_marks && build-fuzz/Game/UI/Social/fuzz_clan_marks -max_total_time=300
#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "Game/Client/Session/session.h"
#include "Game/Client/Web/kesl_test_transport.h"
#include "Game/UI/Social/emblem_renderer.h"

namespace {

// One UI context for the whole run, with its font atlas built once.
ImDrawList* draw_list() {
    static ImDrawList* list = [] {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1024, 768);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        ImGui::NewFrame();
        return ImGui::GetForegroundDrawList();
    }();
    return list;
}

void draw(lkv::EmblemRenderer& r, const lkv::Emblem& e) {
    ImDrawList* list = draw_list();
    list->_ResetForNewFrame();
    list->PushClipRectFullScreen();
    r.draw(list, e, ImVec2(10, 10), ImVec2(138, 138), 1.0f);
    r.draw(list, e, ImVec2(0, 0), ImVec2(400, 16), 0.5f);
    for (const lkv::EmblemLayer& l : e.layers) r.draw_layer(list, l, ImVec2(500, 500), 60, 1.0f);
    // The same layers without the clamp: shapes past 59, sizes of 0, any rotation.
    lkv::Emblem raw = e;
    for (lkv::EmblemLayer& l : raw.layers) {
        l.shape = uint8_t(l.shape * 7 + l.x);
        l.width = uint8_t(l.width * l.flags);
        l.height = uint8_t(l.height ^ l.y);
        l.rotation = uint16_t(l.rotation * 181);
    }
    r.draw(list, raw, ImVec2(0, 0), ImVec2(64, 64), 1.0f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    lkv::EmblemRenderer renderer;
    eng::json::Value v;
    if (eng::json::parse(body, v, nullptr, 64)) {
        std::optional<lkv::ClanInvite> invite;
        draw(renderer, lkv::read_clan_state(v, &invite).mark);
        if (invite) draw(renderer, invite->mark);
        draw(renderer, lkv::read_clan_state(v.get("state")).mark);
        draw(renderer, lkv::read_clan_invite(v).mark);
        for (const auto& c : lkv::read_clan_listing(v)) draw(renderer, c.mark);
        draw(renderer, lkv::read_clan_mark(v));
        draw(renderer, lkv::read_clan_mark(v.get("mark")));
        draw(renderer, lkv::read_id_card(v, "asked").clan_mark);
    }

    // The same body as the reply to one of the Session's clan calls.
    lkv::testing::FakeService svc;
    lkv::Session s;
    svc.install(s.client);
    s.client.set_base("http://127.0.0.1:9/");
    s.local_clock = [] { return int64_t(1'700'000'000); };
    eng::json::Value sign_in = eng::json::Value::object();
    sign_in["token"] = "tok";
    sign_in["me"]["id"] = 1;
    s.take_sign_in(sign_in, false);
    svc.sent.clear();
    switch (data[0] % 4) {
        case 0: s.request_clan(); break;
        case 1: s.browse_clans(); break;
        case 2: s.request_id_card("asked"); break;
        default: s.set_clan_mark(lkv::Emblem{}); break;
    }
    svc.answer(200, body);
    s.client.pump();
    if (s.clan) draw(renderer, s.clan->mark);
    if (s.clan_list) {
        for (const auto& c : *s.clan_list) draw(renderer, c.mark);
    }
    for (const auto& i : s.clan_invites) draw(renderer, i.mark);
    if (s.id_card) draw(renderer, s.id_card->clan_mark);
    return 0;
}
