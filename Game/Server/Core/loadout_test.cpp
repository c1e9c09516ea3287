/*
 * Drives a joined player's pack choices through encoded messages and checks the soldier's state,
 * the replies and the web requests. The fixture installs a small pack registry, gives account 42
 * some of its items and joins it as peer 1. Each test then dispatches messages as that peer and
 * reads the outcome from the soldier and from what the harness recorded. The registry and the
 * items have to be in place before the join.
 */
#include <gtest/gtest.h>

#include "Game/Rules/forces.h"
#include "Game/Rules/pack_registry.h"
#include "Game/Rules/parts.h"
#include "Game/Rules/weapons.h"
#include "Game/Server/Core/server.h"
#include "Game/Server/Core/server_test_support.h"

namespace {

using namespace lkvs;
using namespace lkvs::testing;
using lkv::proto::Msg;

class PackChoices : public ::testing::Test {
protected:
    static void SetUpTestSuite() { install_ticket_key(); }
    static void TearDownTestSuite() { drop_ticket_key(); }

    void SetUp() override {
        lkv::pack::Registry::Set set;
        auto weapon = [](int16_t number, const char* key, uint8_t slot) {
            lkv::WeaponDef w;
            w.number = number;
            w.code = key;
            w.slot = slot;
            w.price = 100;
            return w;
        };
        // The pistol is in the registry but is not given to the account below, so a refusal of it
        // can only come from ownership. The rifle is both known and owned.
        set.weapons = {weapon(-6, "x:p:pistol", lkv::SlotSecondary), weapon(-5, "x:p:rifle", lkv::SlotPrimary)};
        lkv::ForceDef force;
        force.number = uint8_t(int8_t(-3));
        force.code = "x:p:force";
        force.price = 100;
        set.forces = {force};
        auto part = [](uint16_t number, const char* key, uint8_t slot) {
            lkv::PartDef p;
            p.number = number;
            p.code = key;
            p.kind = lkv::PartWearable;
            p.slot = slot;
            return p;
        };
        // Hat and cap share slot 1 so that one must push out the other; the boots in slot 3 must
        // be left alone.
        set.parts = {part(0xC001, "x:p:hat", 1), part(0xC002, "x:p:cap", 1), part(0xC003, "x:p:boots", 3)};
        h.start();
        test_access(*h.server).pack_registry().install(std::move(set));
        for (const auto& [key, kind] : {std::pair{"x:p:rifle", 0}, {"x:p:force", 1}, {"x:p:hat", 2}, {"x:p:cap", 2},
                                        {"x:p:boots", 2}}) {
            // The last value is the item's kind: 0 for the weapon, 1 for the force, 2 for the
            // parts.
            test_access(*h.server).accounts().add_custom_item(42, {key, 0, uint8_t(kind)});
        }
        h.join(1, 42, "Rook");
        ASSERT_EQ(h.state(1), Peer::joined);
        soldier = test_access(*h.server).find_peer(1)->soldier;
        // Drops what the join sent, so the tests see only replies to their own messages.
        h.sent.clear();
    }

    // Takes signed numbers and sends their unsigned form, as the message carries them: force -3
    // goes out as 253.
    void set_loadout(int8_t force, std::array<int16_t, 6> weapons) {
        lkv::proto::SetLoadout m;
        m.force = uint8_t(force);
        for (size_t i = 0; i < 6; ++i) m.loadout[i] = uint16_t(weapons[i]);
        h.dispatch(1, lkv::proto::encode(m));
    }
    void equip(uint16_t item, uint8_t kind = lkv::proto::Equip::kPart) {
        lkv::proto::Equip m;
        m.kind = kind;
        m.item = item;
        h.dispatch(1, lkv::proto::encode(m));
    }

    Harness h;
    Soldier* soldier = nullptr;
};

TEST_F(PackChoices, SetLoadoutTakesOwnedPackItemsThatFitTheirPlace) {
    set_loadout(-3, {-5, -6, -1, -1, -1, -1});
    EXPECT_EQ(soldier->overrides[0], "x:p:rifle");
    EXPECT_EQ(soldier->overrides[1], "");  // not owned
    EXPECT_EQ(soldier->force_override, "x:p:force");
    // The override reaches the loadout itself, as the same 16 bits: -5 is 65531.
    EXPECT_EQ(soldier->loadout[0], uint16_t(int16_t(-5)));
    EXPECT_EQ(h.codes_to(1), std::vector<Msg>{Msg::Profile});
    EXPECT_NE(std::find(h.server->accounts().dirty().begin(), h.server->accounts().dirty().end(), 42u),
              h.server->accounts().dirty().end());

    // A weapon in the wrong place, an unknown one, or an unknown force: left as they were.
    set_loadout(-9, {-9, -5, -1, -1, -1, -1});
    // The rifle is owned but primary, so place 1 refuses it, while the unknown -9 does not clear
    // the rifle from place 0.
    EXPECT_EQ(soldier->overrides[0], "x:p:rifle");
    EXPECT_EQ(soldier->overrides[1], "");
    EXPECT_EQ(soldier->force_override, "x:p:force");

    // -1 and above empty them.
    set_loadout(0, {-1, 3, -1, -1, -1, -1});
    EXPECT_EQ(soldier->overrides[0], "");
    EXPECT_EQ(soldier->force_override, "");
}

TEST_F(PackChoices, EquipWearsOnePackPartPerSlotAndTakesItOffAgain) {
    equip(0xC001);
    EXPECT_EQ(soldier->parts, std::vector<std::string>{"x:p:hat"});
    EXPECT_EQ(h.codes_to(1), std::vector<Msg>{Msg::Inventory});
    equip(0xC002);  // the same slot: the cap replaces the hat
    equip(0xC003);
    // The boots come after the cap because a newly worn part is added at the end.
    EXPECT_EQ(soldier->parts, (std::vector<std::string>{"x:p:cap", "x:p:boots"}));
    EXPECT_EQ(std::count(soldier->equipped.begin(), soldier->equipped.end(), 0xC001), 0);
    EXPECT_EQ(std::count(soldier->equipped.begin(), soldier->equipped.end(), 0xC002), 1);
    equip(0xC002);  // worn: taken off
    EXPECT_EQ(soldier->parts, std::vector<std::string>{"x:p:boots"});
    EXPECT_EQ(std::count(soldier->equipped.begin(), soldier->equipped.end(), 0xC002), 0);

    // Cleared once for all three requests: none of them may bring a reply.
    h.sent.clear();
    equip(0xC009);     // no such part
    equip(0xC001, 1);  // not a part
    equip(0x0101);     // not a server part
    EXPECT_TRUE(h.to(1).empty());
    EXPECT_EQ(soldier->parts, std::vector<std::string>{"x:p:boots"});
}

TEST_F(PackChoices, RefreshAsksForTheProfileAtMostOnceASecond) {
    auto profile_requests = [&] {
        return std::count(h.requests.begin(), h.requests.end(), std::string("/v1/server/profile"));
    };
    const auto before = profile_requests();
    lkv::proto::Refresh r;
    // Revision 0 is expected to bring a request, unlike the held revision sent further down.
    r.revision = 0;
    h.dispatch(1, lkv::proto::encode(r));
    h.dispatch(1, lkv::proto::encode(r));
    h.tick(0.5);
    EXPECT_EQ(profile_requests(), before + 1);
    // Now 1.1 seconds have passed since the first request, so the limit is over and only the
    // revision can hold the next one back.
    h.tick(0.6);
    r.revision = soldier->rev;  // nothing newer than what the server holds
    h.dispatch(1, lkv::proto::encode(r));
    h.tick(1.1);
    EXPECT_EQ(profile_requests(), before + 1);
    // One above the held revision is enough to ask again, again more than a second later.
    r.revision = soldier->rev + 1;
    h.dispatch(1, lkv::proto::encode(r));
    h.tick();
    EXPECT_EQ(profile_requests(), before + 2);
    // The refresh's reply brings the Profile and Inventory again.
    EXPECT_EQ(h.codes_to(1).back(), Msg::Inventory);
}

}  // namespace
