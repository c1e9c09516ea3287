/*
 * Checks that pack content reaches the game's ordinary lookups only through the registry bound to
 * the calling thread. Each test fills a set, installs it in a registry and binds that registry
 * with ThreadBinding, after which calls such as weapon_by_number answer from it. Between them the
 * tests cover separation between threads, records that outlive a later install or reset, and the
 * edges of the number ranges.
 */
#include "Game/Rules/pack_registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <string>
#include <thread>

#include "Game/Rules/forces.h"
#include "Game/Rules/modes.h"
#include "Game/Rules/weapons.h"

namespace lkv {
namespace {

// As int16_t this is -32768, the lowest value, so this weapon sorts ahead of one numbered -2.
constexpr int16_t kGun = static_cast<int16_t>(0x8000);

// Every tag gets the same numbers and differs only in keys, titles and text. A lookup that reached
// another owner's registry would therefore find a record, but with the wrong code.
pack::Registry::Set make_set(const std::string& tag, bool night) {
    pack::Registry::Set set;
    WeaponDef w;
    w.number = kGun;
    w.code = "x:" + tag + ":gun";
    w.title = tag + " gun";
    set.weapons.push_back(w);
    ForceDef f;
    f.number = 128;
    f.code = "x:" + tag + ":soldier";
    f.name = tag;
    set.forces.push_back(f);
    PartDef p;
    p.number = 0xC000;
    p.code = "x:" + tag + ":hat";
    set.parts.push_back(p);
    pack::MapDef m;
    m.id = "x-" + tag + "-yard";
    m.night = night;
    set.maps.push_back(m);
    set.text = "manifest-" + tag;
    return set;
}

TEST(PackRegistry, TwoOwnersOnTwoThreadsSeeOnlyTheirOwn) {
    pack::Registry client, server;
    std::barrier sync(2);
    std::atomic<int> failures{0};
    auto owner = [&](pack::Registry& reg, const std::string& tag, const std::string& other) {
        pack::ThreadBinding bind(reg);
        reg.install(make_set(tag, tag == "a"));
        sync.arrive_and_wait();  // both have installed
        for (int round = 0; round < 200; ++round) {
            const WeaponDef* w = weapon_by_number(kGun);
            const ForceDef* f = force_by_number(128);
            const bool ok = w && w->code == "x:" + tag + ":gun" && f && f->name == tag &&
                            pack::part_by_number(0xC000) && pack::part_by_number(0xC000)->code == "x:" + tag + ":hat" &&
                            pack::weapon_by_name("x:" + other + ":gun") == nullptr &&
                            pack::map_by_id("x-" + other + "-yard") == nullptr &&
                            is_night_map("x-a-yard") == (tag == "a") && pack::registry().text() == "manifest-" + tag;
            if (!ok) ++failures;
            // Rounds 101 to 199 read the records of this second install, while the other thread
            // may still be reading its own registry.
            if (round == 100) reg.install(make_set(tag, tag == "a"));  // reinstalling keeps it apart too
        }
        // Neither thread drops its binding until both have finished their rounds.
        sync.arrive_and_wait();
    };
    // std::thread copies its arguments and Registry cannot be copied, hence std::ref. The joins
    // below end both threads before the registries go out of scope.
    std::thread a(owner, std::ref(client), "a", "b");
    std::thread b(owner, std::ref(server), "b", "a");
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);

    // This thread bound neither: it sees no pack content at all.
    EXPECT_EQ(weapon_by_number(kGun), nullptr);
    EXPECT_EQ(force_by_number(128), nullptr);
    EXPECT_TRUE(pack::registry().empty());
    EXPECT_FALSE(is_night_map("x-a-yard"));
}

TEST(PackRegistry, InstallResetAndRecordsThatOutliveThem) {
    pack::Registry reg;
    pack::ThreadBinding bind(reg);
    EXPECT_TRUE(reg.empty());
    EXPECT_EQ(reg.text(), "");
    reg.install(make_set("a", false));
    EXPECT_FALSE(reg.empty());
    const WeaponDef* held = weapon_by_number(kGun);
    // Old content is held in two ways here: held is a plain pointer that relies on the registry's
    // lifetime, while snapshot shares ownership of the whole set.
    const auto snapshot = reg.content();
    ASSERT_NE(held, nullptr);
    reg.install(make_set("b", false));
    EXPECT_EQ(held->code, "x:a:gun");  // still readable after the next install
    EXPECT_EQ(snapshot->weapons.front().code, "x:a:gun");
    EXPECT_EQ(weapon_by_number(kGun)->code, "x:b:gun");
    reg.reset();
    EXPECT_TRUE(reg.empty());
    EXPECT_EQ(weapon_by_number(kGun), nullptr);
    EXPECT_EQ(held->title, "a gun");
}

TEST(PackRegistry, NumbersAndKeys) {
    pack::Registry reg;
    pack::Registry::Set set = make_set("a", true);
    WeaponDef w2 = set.weapons.front();
    w2.number = -2;  // 0xFFFE, the last pack weapon number
    w2.code = "x:a:last";
    // Puts -2 ahead of -32768, so the set is out of order until it is installed.
    set.weapons.insert(set.weapons.begin(), w2);  // the registry sorts by number
    ForceDef f2 = set.forces.front();
    f2.number = 254;
    f2.code = "x:a:last";
    set.forces.push_back(f2);
    reg.install(std::move(set));
    pack::ThreadBinding bind(reg);

    EXPECT_EQ(reg.content()->weapons.front().number, kGun);
    EXPECT_EQ(weapon_by_number(uint16_t{0xFFFE})->code, "x:a:last");
    EXPECT_EQ(weapon_by_number(uint16_t{0xFFFF}), nullptr);
    EXPECT_EQ(force_by_number(254)->code, "x:a:last");
    EXPECT_EQ(force_by_number(255), nullptr);
    EXPECT_EQ(force_by_number(127), nullptr);
    EXPECT_EQ(force_by_number(0), &forces()[0]);  // built-ins are never the registry's
    EXPECT_EQ(pack::force_by_name("x:a:soldier")->number, 128);
    EXPECT_EQ(pack::force_by_name("x:a:soldier "), nullptr);
    // The two extra forces are 128 from make_set and 254 added above.
    EXPECT_EQ(all_forces().size(), forces().size() + 2);
    EXPECT_TRUE(is_night_map("x-a-yard"));
    EXPECT_FALSE(is_night_map("x-a-other"));
}

}  // namespace
}  // namespace lkv
