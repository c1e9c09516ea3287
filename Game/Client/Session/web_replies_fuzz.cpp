// libFuzzer target: any bytes as the web service's reply body go through every web reader and,
// through the fake transport, through the handler of every web call (and the poll's events).
// Nothing may crash, read out of bounds or grow without bound.
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DLKV_FUZZ=ON -DLKV_BENCH=OFF
//   cmake --build build-fuzz --target fuzz_web_replies && build-fuzz/Game/Client/Session/fuzz_web_replies -max_total_time=300
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "Game/Client/Session/session.h"
#include "Game/Client/Web/kesl_test_transport.h"

namespace {

using lkv::Session;
using Call = void (*)(Session&);

const Call kCalls[] = {
    [](Session& s) { s.request_friends(); },
    [](Session& s) { s.request_mail(); },
    [](Session& s) { s.friend_action(lkv::proto::FriendAdd, "Bee"); },
    [](Session& s) { s.mail_action(lkv::proto::MailRead, 1); },
    [](Session& s) { s.send_mail("Bee", "hi"); },
    [](Session& s) { s.chat(lkv::proto::ChatWhisper, "hi", "Bee"); },
    [](Session& s) { s.chat(lkv::proto::ChatClan, "hi", ""); },
    [](Session& s) { s.join_friend("Bee"); },
    [](Session& s) { s.request_clan(); },
    [](Session& s) { s.leave_clan(); },
    [](Session& s) { s.browse_clans(); },
    [](Session& s) { s.request_id_card("Bee"); },
    [](Session& s) { s.set_card_message("hi"); },
    [](Session& s) { s.request_rewards(); },
    [](Session& s) { s.claim_reward(lkv::proto::ClaimAll, 0); },
    [](Session& s) { s.open_box(3); },
    [](Session& s) { s.staff_request_rewards(); },
    [](Session& s) { s.buy(lkv::ShopWeapon, 1, 0); },
    [](Session& s) { s.turn_capsule(5); },
    [](Session& s) { s.open_bag(2); },
    [](Session& s) { s.buy_coins(3); },
    [](Session& s) { s.equip_item(7); },
    [](Session& s) { s.use_item(7, 1, "x"); },
    [](Session& s) { s.set_loadout(1, lkv::Loadout{}); },
    [](Session& s) { s.refresh_ks_shop(); },
    [](Session& s) { s.global_staff_find("a"); },
    [](Session& s) { s.global_staff_action("1", lkv::proto::StaffBan, 1, "", 0); },
    [](Session& s) { s.global_staff_reset_password("1", "x"); },
    [](Session& s) { s.global_staff_servers(); },
    [](Session& s) { s.global_staff_server(1, "close", "", 0); },
    [](Session& s) { s.ks_poll(1000); },
};
constexpr size_t kCallCount = sizeof(kCalls) / sizeof(kCalls[0]);
const int32_t kStatuses[] = {200, 204, 299, 400, 401, 409, 500, 503, 0};

void read_everything(const eng::json::Value& v) {
    (void)lkv::read_friends(v);
    (void)lkv::read_inbox(v);
    std::optional<lkv::ClanInvite> invite;
    (void)lkv::read_clan_state(v, &invite);
    (void)lkv::read_clan_state(v.get("state"));
    (void)lkv::read_clan_invite(v);
    (void)lkv::read_clan_listing(v);
    (void)lkv::read_clan_mark(v);
    (void)lkv::write_clan_mark(lkv::read_clan_mark(v.get("mark")));
    (void)lkv::read_id_card(v, "asked");
    (void)lkv::read_rewards_state(v);
    (void)lkv::read_box_result(v, 1);
    (void)lkv::read_service_result(v, 2, -1);
    (void)lkv::read_capsule_result(v, 5);
    (void)lkv::json_item_number(v.get("item"));
    (void)lkv::read_staff_account(v);
    (void)lkv::read_staff_server(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const std::string body(reinterpret_cast<const char*>(data + 2), size - 2);
    eng::json::Value v;
    if (eng::json::parse(body, v, nullptr, 64)) read_everything(v);

    lkv::testing::FakeService svc;
    Session s;
    svc.install(s.client);
    s.client.set_base("http://127.0.0.1:9/");
    s.local_clock = [] { return int64_t(1'700'000'000); };
    eng::json::Value sign_in = eng::json::Value::object();
    sign_in["token"] = "tok";
    sign_in["me"]["id"] = 1;
    s.take_sign_in(sign_in, false);
    // The first byte picks the server state and the call, the second the status.
    if (data[0] & 0x80) {
        lkv::proto::ServerInfo info;
        info.server_id = 9;
        s.server_info = info;
        s.state = Session::OnServer;
    }
    svc.sent.clear();
    kCalls[(data[0] & 0x7F) % kCallCount](s);
    const int32_t status = kStatuses[data[1] % (sizeof(kStatuses) / sizeof(kStatuses[0]))];
    // Answer that call and whatever its handler asks next, a few rounds deep.
    for (int round = 0; round < 4; ++round) {
        bool waiting = false;
        for (const auto& sent : svc.sent) waiting = waiting || !sent.answered;
        if (!waiting) break;
        if (status == 0) {
            svc.fail("refused");
        } else {
            svc.answer(status, body);
        }
        s.client.pump();
    }
    return 0;
}
