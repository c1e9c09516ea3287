// The round's mode objects per mode on the synthetic arenas: what is built, where, with which
// index, radius and nav point; the carried item's choice; horror items; blasts.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "Game/Rules/maths.h"
#include "Game/Server/Match/match_test_support.h"
#include "Game/Server/Match/match_test_support.h"
#include "Game/Server/Match/soldiers.h"
#include "Game/Server/World/map_cache.h"
#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/pirate_ship.h"
#include "Tools/fixtures/temp_folder.h"

namespace {

using namespace lkvs;
using namespace lkvs::testing;
using kv1::data::fixtures::ArenaKind;
using Kind = Match::Item::Kind;

// Holds no state: each test builds its own rig or map.
class ItemsTest : public ::testing::Test {};

// The arena with its navigation grid, as a map build makes it.
std::shared_ptr<const ServerMap> arena_with_nav(ArenaKind kind) {
    auto make = [](ArenaKind k) {
        auto map = make_server_map(kv1::data::fixtures::arena_map(k));
        map->nav.build(map->collision, lkv::MoveParams{}, map->bounds_min, map->bounds_max);
        return std::shared_ptr<const ServerMap>(map);
    };
    // Each grid is built once per process and shared by the tests. The maps are handed out as
    // const, so a test that wants a different one copies it first.
    static const auto objectives = make(ArenaKind::objectives);
    static const auto bomb = make(ArenaKind::bomb);
    return kind == ArenaKind::bomb ? bomb : objectives;
}

// Copies the whole map, grid included, so the shared arena keeps its own objective for the other
// tests.
std::shared_ptr<ServerMap> with_objective(std::shared_ptr<const ServerMap> base, uint8_t objective) {
    auto map = std::make_shared<ServerMap>(*base);
    map->traits.objective = objective;
    return map;
}

// The expected item. Only x and z of the place are compared, not the height.
struct Built {
    uint8_t kind, owner, index;
    eng::Vec3 at;
    float radius;
};

// The first round of a fresh match in the mode on the map, with `reds` red and two blue players:
// it starts at 17 s, so the treasure is due at 77.
std::vector<Match::Item> round_items(uint8_t mode, std::shared_ptr<const ServerMap> map, int reds = 2,
                                     Match** out = nullptr, MatchRig* rig = nullptr) {
    constexpr double kRoundStart = 17;
    // Without a caller's rig the match dies when this function returns, so out is of use only
    // together with rig. The items are returned by value and outlive both.
    MatchRig local(mode);
    MatchRig& r = rig ? *rig : local;
    // The map goes into the cache before the match is made, under the name its settings ask for,
    // so the first round can already build from it.
    r.h.maps().insert(r.room->settings.map, std::move(map));
    Match& m = r.make();
    for (int i = 0; i < reds; ++i) r.add(uint32_t(10 + i), 0, uint8_t(i));
    r.add(30, 1, 0);
    r.add(31, 1, 1);
    m.begin(kRoundStart);
    enter(m, Match::Playing, kRoundStart);
    if (out) *out = &m;
    return m.items;
}

// One node of the reachable set the match keeps for its map, marked the other way: a round that
// built the set again would undo it.
void flip_kept_node(Match& m, size_t node) { m.reachable[node] ^= 1; }

TEST_F(ItemsTest, EachModeBuildsItsObjectsFromTheMap) {
    const auto bomb = arena_with_nav(ArenaKind::bomb);
    const auto arena = arena_with_nav(ArenaKind::objectives);
    const eng::Vec3 crate{0, 0, -1000}, blue_zone{1700, 0, -1700}, red_zone{-1700, 0, -300};
    struct Case {
        const char* what;
        uint8_t mode;
        std::shared_ptr<const ServerMap> map;
        std::vector<Built> want;
        uint16_t escapes_needed = 0;
    };
    // The wanted items stand in build order, because the comparison goes index by index. Red's
    // goal has index 0 in take back, where blue zones are skipped, but 1 in bring home, where the
    // blue zone comes first on the map. Escape needs one red player out of two: (2 + 1) / 2 is 1
    // in whole numbers.
    const Case cases[] = {
        {"bomb sites", 0, bomb, {{Kind::BombSite, 2, 0, {-600, 0, 1200}, 250}, {Kind::BombSite, 2, 1, {1400, 0, -600}, 250}}},
        {"take back: the crate and red's goal", 0, arena,
         {{Kind::Carried, 2, 0, crate, 150}, {Kind::Goal, 0, 0, red_zone, 200}}},
        {"escape: red's goal only", 0, with_objective(arena, 3), {{Kind::Goal, 0, 0, red_zone, 200}}, 1},
        {"bring home: both goals by side", 0, with_objective(arena, 4),
         {{Kind::Carried, 2, 0, crate, 150}, {Kind::Goal, 1, 0, blue_zone, 200}, {Kind::Goal, 0, 1, red_zone, 200}}},
        {"occupy: points in zone order, then the item", 9, arena,
         {{Kind::OccupyPoint, 2, 0, blue_zone, 200}, {Kind::OccupyPoint, 2, 1, red_zone, 200}, {Kind::Carried, 2, 0, crate, 150}}},
        {"pirate: strongholds red first, blue last, then the treasure", 11, arena,
         {{Kind::Stronghold, 2, 0, {-600, 0, -1800}, 150},
          {Kind::Stronghold, 2, 1, {0, 0, 1600}, 150},
          {Kind::Stronghold, 2, 2, {600, 0, 1800}, 150},
          {Kind::Treasure, 2, 0, {0, 0, 0}, 150}}},
        {"team deathmatch: nothing", 1, arena, {}},
        {"sniper: nothing", 3, arena, {}},
        {"team slayer: nothing", 8, arena, {}},
        {"team battle without an objective: nothing", 0, with_objective(arena, 0), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Match* m = nullptr;
        // The rig lives in the loop, so the match that m points to is still there for the checks
        // after round_items returns.
        MatchRig rig(c.mode);
        const auto items = round_items(c.mode, c.map, 2, &m, &rig);
        EXPECT_TRUE(m->items_built);
        EXPECT_EQ(m->escapes_needed, c.escapes_needed);
        // Fatal, because the loop below indexes want by the position of the built item.
        ASSERT_EQ(items.size(), c.want.size());
        for (size_t i = 0; i < items.size(); ++i) {
            SCOPED_TRACE(i);
            const Match::Item& got = items[i];
            const Built& want = c.want[i];
            EXPECT_EQ(got.kind, want.kind);
            EXPECT_EQ(got.owner, want.owner);
            EXPECT_EQ(got.index, want.index);
            EXPECT_EQ(got.state, 0);
            EXPECT_EQ(got.capturer, 2);
            EXPECT_FLOAT_EQ(got.position.x, want.at.x);
            EXPECT_FLOAT_EQ(got.position.z, want.at.z);
            EXPECT_FLOAT_EQ(got.radius, want.radius);
            if (got.kind == Kind::Treasure) {
                EXPECT_EQ(got.timer, 77);
            }
            if (got.kind == Kind::Carried) {
                // The carried item's radius as a whole number, which the build stores beside the
                // float.
                EXPECT_EQ(got.home_radius, 150);
                EXPECT_FLOAT_EQ(got.home.z, crate.z);
            }
        }
    }
}

// The maps of the written client folder, loaded and built by the map cache as a server does.
TEST_F(ItemsTest, MapsOfTheClientFolder) {
    kv1::data::fixtures::TempFolder dir("items");
    std::string error;
    ASSERT_TRUE(kv1::data::fixtures::standard_client_folder().write(dir.path(), &error)) << error;
    MapCache cache;
    ASSERT_TRUE(cache.set_data_folder(dir.path()));
    const double guard = 120;  // hang guard only
    struct Case {
        const char* map;
        uint8_t mode;
        std::vector<uint8_t> kinds;
    };
    // Kinds are listed in build order and compared as whole vectors, so a change of order fails as
    // well as a missing item. The arena yields three supplies because the build makes one for each
    // ammunition point up to eight.
    const Case cases[] = {
        {"town", 0, {Kind::BombSite, Kind::BombSite}},
        {"arena-bomb", 0, {Kind::BombSite, Kind::BombSite}},
        {"arena", 0, {Kind::Carried, Kind::Goal}},
        {"arena", 9, {Kind::OccupyPoint, Kind::OccupyPoint, Kind::Carried}},
        {"arena", 10, {Kind::Supply, Kind::Supply, Kind::Supply, Kind::Hostage}},
        {"arena", 11, {Kind::Stronghold, Kind::Stronghold, Kind::Stronghold, Kind::Treasure}},
        {"yard", 0, {}},
        {"yard", 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.map) + " in mode " + std::to_string(c.mode));
        // Waits for the cache to finish the map, but no longer than the guard; a null result then
        // fails the case.
        const auto map = cache.wait(c.map, guard);
        ASSERT_TRUE(map);
        const auto items = round_items(c.mode, map);
        std::vector<uint8_t> kinds;
        for (const auto& i : items) kinds.push_back(i.kind);
        EXPECT_EQ(kinds, c.kinds);
        // Counts bomb sites only. Comparing with mission_objects at the same count holds because
        // the sites come first among these maps' objects.
        size_t site = 0;
        for (const auto& i : items) {
            if (i.kind != Kind::BombSite) continue;
            EXPECT_EQ(i.index, site);
            EXPECT_EQ(i.position, map->mission_objects[site].position);
            ++site;
        }
    }
}

TEST_F(ItemsTest, HorrorTwoSuppliesAndHostage) {
    auto map = std::make_shared<ServerMap>(*arena_with_nav(ArenaKind::objectives));
    // Seven more points on top of the arena's three make ten, two over the cap of eight.
    for (int i = 0; i < 7; ++i) map->ammobox_spawns.push_back({float(100 * i), 0, 500});
    map->npc_spawns = {{-300, 0, 300}, {300, 0, -300}};
    std::set<uint16_t> kinds;
    std::set<float> hostage_x;
    // Kinds and spots are drawn at random. Forty rounds give 320 draws of a supply's kind and 40
    // of the hostage's spot, enough for the checks after the loop to expect every value.
    for (int round = 0; round < 40; ++round) {
        const auto items = round_items(10, map);
        ASSERT_EQ(items.size(), 9u);  // the first 8 of 10 ammo points, one hostage
        for (size_t i = 0; i < 8; ++i) {
            EXPECT_EQ(items[i].kind, Kind::Supply);
            EXPECT_EQ(items[i].index, i);
            EXPECT_EQ(items[i].state, 1);
            EXPECT_EQ(items[i].owner, 2);
            EXPECT_FLOAT_EQ(items[i].radius, 120);
            EXPECT_FLOAT_EQ(items[i].position.x, map->ammobox_spawns[i].x);
            EXPECT_LT(items[i].home_radius, 6);
            kinds.insert(items[i].home_radius);
        }
        EXPECT_EQ(items[8].kind, Kind::Hostage);
        EXPECT_EQ(items[8].state, 0);
        EXPECT_FLOAT_EQ(items[8].radius, 150);
        hostage_x.insert(items[8].position.x);
    }
    EXPECT_EQ(kinds.size(), 6u);
    EXPECT_EQ(hostage_x, (std::set<float>{-300, 300}));

    // With both lists empty nothing is built. The hostage's spot must not be drawn then, since a
    // remainder by zero is undefined.
    map->npc_spawns.clear();
    map->ammobox_spawns.clear();
    EXPECT_TRUE(round_items(10, map).empty());
}

TEST_F(ItemsTest, BombSitesAndTheCarriedItemsChoice) {
    auto map = std::make_shared<ServerMap>(*arena_server_map(ArenaKind::bomb));
    auto object = [](const char* type, const char* file, float x) {
        kv1::data::MissionObject o;
        o.type = type;
        o.file_name = file;
        o.position = {x, 0, 0};
        return o;
    };
    // Any case of "bomb" makes a site; only a site type is never the carried item, nor a silo screen.
    map->mission_objects = {object("Bomb", "a.osf", 1), object("BOMB", "b.osf", 2), object("bomb", "c.osf", 3),
                            object("Crate", "props/SiloLCD_01.osf", 4), object("Box", "silolcd", 5),
                            object("Crate", "crate.osf", 6)};
    const auto sites = round_items(0, map);
    ASSERT_EQ(sites.size(), 3u);
    for (uint8_t i = 0; i < 3; ++i) {
        EXPECT_EQ(sites[i].index, i);  // sites A, B and C
        EXPECT_FLOAT_EQ(sites[i].radius, 250);
        EXPECT_FLOAT_EQ(sites[i].position.x, float(i + 1));
    }
    // The same objects under the take back objective: the three sites and both silo screens are
    // passed over, which leaves the crate at x = 6.
    map->traits.objective = 2;
    auto carried = round_items(0, map);
    ASSERT_FALSE(carried.empty());
    EXPECT_EQ(carried[0].kind, Kind::Carried);
    EXPECT_FLOAT_EQ(carried[0].position.x, 6);

    // Nothing to carry: no item, the goals still stand.
    map->mission_objects.pop_back();
    carried = round_items(0, map);
    ASSERT_EQ(carried.size(), 1u);
    EXPECT_EQ(carried[0].kind, Kind::Goal);
}

TEST_F(ItemsTest, EscapesNeededFollowTheRedSide) {
    const auto map = with_objective(arena_server_map(), 3);
    // Pairs of red players and needed escapes: 3 gives (3 + 1) / 2 = 2, 5 gives 3, and 0 is raised
    // to 1. round_items also adds two blue players each time, and they must not count.
    for (auto [reds, need] : {std::pair{0, 1}, {1, 1}, {2, 1}, {3, 2}, {5, 3}}) {
        Match* m = nullptr;
        MatchRig rig(0);
        round_items(0, map, reds, &m, &rig);
        EXPECT_EQ(m->escapes_needed, need) << reds << " red players";
    }
}

TEST_F(ItemsTest, PirateShipBatteries) {
    MatchRig rig(11);
    // The batteries come from the map's name, not from its shape, so the plain arena is stored
    // under the ship's name and still gets all six.
    rig.room->settings.map = "pirateship";
    rig.h.maps().insert("pirateship", arena_server_map());
    Match& m = rig.make();
    m.begin(rig.now);
    m.reset_round(rig.now);
    const auto points = lkv::pirate_ship_points("pirateship");
    ASSERT_EQ(points.size(), 6u);
    std::vector<const Match::Item*> batteries;
    for (const auto& i : m.items) {
        if (i.kind == Kind::ShipBattery) batteries.push_back(&i);
    }
    ASSERT_EQ(batteries.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(batteries[i]->index, i);
        EXPECT_FLOAT_EQ(batteries[i]->radius, 170);
        EXPECT_FLOAT_EQ(batteries[i]->position.x, points[i].position.x);
        // A battery's home is its facing, so it is compared with the point's facing and not with
        // its position.
        EXPECT_FLOAT_EQ(batteries[i]->home.x, points[i].facing.x);
        EXPECT_FLOAT_EQ(batteries[i]->home.z, points[i].facing.z);
    }
    EXPECT_EQ(m.items.back().kind, Kind::Treasure);
}

// The simulator's ship: a Pirate Mode map whose four deck batteries a soldier walks up to from
// his spawn, and whose two upper ones stand out of reach; strongholds in red-to-blue order.
TEST_F(ItemsTest, SyntheticShipCarriesTheBatteries) {
    auto ship = make_server_map(kv1::data::fixtures::pirate_ship_map());
    EXPECT_TRUE(ship->traits.flags & lkv::MapTraits::PirateShip);
    ship->nav.build(ship->collision, lkv::MoveParams{}, ship->bounds_min, ship->bounds_max, 250000);
    MatchRig rig(11);
    rig.room->settings.map = "pirateship";
    rig.h.maps().insert("pirateship", ship);
    Match& m = rig.make();
    m.begin(rig.now);
    m.reset_round(rig.now);
    std::vector<float> strongholds;  // their x: red's end lies at -x
    int reachable = 0, batteries = 0;
    for (const auto& i : m.items) {
        if (i.kind == Kind::Stronghold) strongholds.push_back(i.position.x);
        if (i.kind != Kind::ShipBattery) continue;
        ++batteries;
        // Looks for the node from 20 above the battery. nearest_node may return one far away, so
        // the node must also be in the reachable set and, below, within 100 sideways and 50 in
        // height before the battery counts as reachable.
        const int32_t node = ship->nav.nearest_node(i.position + eng::Vec3{0, 20, 0});
        if (node < 0 || !m.reachable[size_t(node)]) continue;
        const auto& n = ship->nav.nodes[size_t(node)];
        if (std::hypot(n.x - i.position.x, n.z - i.position.z) < 100 && std::fabs(n.y - i.position.y) < 50) {
            ++reachable;
            // The batteries a soldier can reach must be the low ones; an upper battery counted
            // here would fail by its height.
            EXPECT_LT(i.position.y, 10) << "battery " << int(i.index);
        }
    }
    EXPECT_EQ(batteries, 6);
    EXPECT_EQ(reachable, 4);
    // The order is part of the check: the build sorts strongholds from the red end at -x to the
    // blue end.
    EXPECT_EQ(strongholds, (std::vector<float>{-3600, 0, 3600}));
}

TEST_F(ItemsTest, NavPointsAreReachableNodesNearTheItem) {
    const auto map = arena_with_nav(ArenaKind::objectives);
    ASSERT_FALSE(map->nav.empty());
    Match* m = nullptr;
    MatchRig rig(9);
    const auto items = round_items(9, map, 2, &m, &rig);
    ASSERT_EQ(m->reachable.size(), map->nav.nodes.size());
    // Repeats the way the match finds its starting node, from the map's first spawn point probed
    // for ground, so that node has to be marked in the set.
    const auto start = lkv::ground_probe(m->move, map->collision, map->spawns.front().position);
    EXPECT_EQ(m->reachable[size_t(map->nav.nearest_node(start))], 1);
    const std::vector<uint8_t> first = m->reachable;
    ASSERT_FALSE(items.empty());
    for (const auto& item : items) {
        // The nav point is itself a node's position, so the nearest node to it shows whether the
        // build chose a reachable one.
        const int32_t node = map->nav.nearest_node(item.nav_point);
        ASSERT_GE(node, 0);
        EXPECT_EQ(m->reachable[size_t(node)], 1);
        const float dx = item.nav_point.x - item.position.x, dz = item.nav_point.z - item.position.z;
        // The same limit the build searches with, measured on the ground plane: 300 for these
        // items, unless their radius is larger.
        EXPECT_LE(std::sqrt(dx * dx + dz * dz), std::max(300.0f, item.radius));
    }
    // Kept for the match: a second round does not rebuild it.
    flip_kept_node(*m, 0);
    m->reset_round(rig.now);
    EXPECT_NE(m->reachable, first);

    // Without a grid the items stand where they are and carry their own position.
    for (const auto& item : round_items(9, arena_server_map())) {
        EXPECT_EQ(item.nav_point, item.position);
    }
}

TEST_F(ItemsTest, NoMapNoItemsAndALateMapKeepsTheDrops) {
    MatchRig rig(9);
    Match& m = rig.make();
    rig.add(10, 0, 0, 0, false);  // still loading: the match waits for him, and for its map
    rig.begin();
    // Resetting without a map must leave items_built false, so the objects can still be built when
    // the map arrives.
    m.reset_round(rig.now);
    EXPECT_TRUE(m.items.empty());
    EXPECT_FALSE(m.items_built);

    // Dropped before there is a map, to have something on the ground that the later builds must
    // not remove.
    m.drop_weapon(*m.find_player(10), 0, 30, 90, {}, rig.now);
    rig.h.maps().insert("arena", arena_server_map());
    rig.tick();  // the match takes the map at its next tick
    m.reset_round_items(rig.now);
    m.reset_round_items(rig.now);  // built twice: still one set
    EXPECT_TRUE(m.items_built);
    // One dropped weapon, two occupy points and the carried item. The drop stays in front because
    // a build erases the old objects in place and appends the new ones.
    ASSERT_EQ(m.items.size(), 4u);
    EXPECT_EQ(m.items[0].kind, Kind::DroppedWeapon);
    EXPECT_EQ(m.items[1].kind, Kind::OccupyPoint);
    EXPECT_EQ(m.items[3].kind, Kind::Carried);
}

// Unlike the test above, nothing here calls the build directly: a tick alone must take the map and
// build, while the round is already being played.
TEST_F(ItemsTest, AMapArrivingDuringTheRoundKeepsTheDrops) {
    MatchRig rig(9);
    Match& m = rig.make();
    rig.add(10, 0);
    enter(m, Match::Playing, rig.now);
    ASSERT_FALSE(m.items_built);
    m.drop_weapon(*m.find_player(10), 0, 30, 90, {}, rig.now);
    ASSERT_EQ(m.items.size(), 1u);

    rig.h.maps().insert("arena", arena_server_map());
    rig.tick();  // the match takes the map and the mode rules build the round's items
    ASSERT_TRUE(rig.match());
    EXPECT_TRUE(m.items_built);
    // Counted by kind, so the test holds whatever order the items are in.
    size_t dropped = 0, points = 0;
    for (const Match::Item& i : m.items) {
        dropped += i.kind == Kind::DroppedWeapon;
        points += i.kind == Kind::OccupyPoint;
    }
    EXPECT_EQ(dropped, 1u);
    EXPECT_GT(points, 0u);
}

TEST_F(ItemsTest, HorrorItemsAreSpentFromTheSoldiersStock) {
    MatchRig rig(10);
    // Gives player 5 a soldier, whose stock is spent below. The bot and player 6 have none, which
    // makes them the two refusals.
    rig.h.join(5, 1005, "Alpha");
    Match& m = rig.make();
    Match::Player& human = rig.add(5, 1, 0, 1005);
    Match::Player& bot = rig.add(Match::kBotIdBase + 1, 1);
    Match::Player& nobody = rig.add(6, 1);  // no peer behind him
    Soldier* soldier = rig.h.soldiers.at(5);
    ASSERT_TRUE(soldier);
    soldier->horror[0] = 2;
    soldier->horror[3] = 0;
    // Drops what joining sent, so the messages decoded later come from the uses alone.
    rig.h.sent.clear();
    EXPECT_TRUE(m.use_horror_item(human, 0));
    EXPECT_EQ(soldier->horror[0], 1);
    EXPECT_EQ(human.horror_used[0], 1);
    const auto used = rig.decoded<lkv::proto::HorrorItemUsed>(5);
    ASSERT_EQ(used.size(), 1u);
    // Soldier 5 used item 0 and has 1 left: the message carries the stock after the use, not
    // before.
    EXPECT_EQ(used[0], (lkv::proto::HorrorItemUsed{5, 0, 1}));
    EXPECT_FALSE(m.use_horror_item(human, 3));  // none of that kind
    EXPECT_FALSE(m.use_horror_item(bot, 0));
    EXPECT_FALSE(m.use_horror_item(nobody, 0));
    EXPECT_EQ(human.horror_used[3], 0);
    // Still the one message of the first use, so the three refusals sent nothing.
    EXPECT_EQ(rig.decoded<lkv::proto::HorrorItemUsed>(5).size(), 1u);
}

TEST(MatchBlast, FallsOffToAFifthAndHalvesBehindWalls) {
    // The central block stands between x = -200 and 200 up to 300 cm.
    struct Case {
        const char* what;
        eng::Vec3 target;
        float radius;
        int want;
    };
    const eng::Vec3 centre{-300, 0, 0};
    // Measured as the blast does it, to a point 90 above the target's feet, about 607 for the open
    // case. Taking the radius from the same sum puts the target exactly on the edge, and one less
    // leaves him outside.
    const float open = eng::length(eng::Vec3{-300, 90, 600} - eng::Vec3{-300, 0, 0});
    const float walled = eng::length(eng::Vec3{300, 90, 0} - centre);
    // With 100 damage: 90 away in a radius of 900 leaves 90, half the radius leaves 50, and the
    // edge would leave nothing but for the floor of 20, halved to 10 behind the block. A want of
    // -1 means no hit at all.
    const Case cases[] = {
        {"near the centre", {-300, 0, 0}, 900, 90},
        {"halfway", {-300, 0, 500}, eng::length(eng::Vec3{0, 90, 500}) * 2, 50},
        {"exactly at the radius", {-300, 0, 600}, open, 20},
        {"beyond the radius", {-300, 0, 600}, open - 1, -1},
        {"at the radius behind the block", {300, 0, 0}, walled, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fight f(1, true);
        Match::Player& a = f.add(1, 0, centre);
        Match::Player v = f.soldier(2, 1, c.target);
        // More health than any case takes, so the target survives each blast and the whole damage
        // is reported.
        v.health = 1000;
        f.put(std::move(v));
        f.match->blast(a, centre, c.radius, 100, weapons::kFrag, f.now);
        const auto hits = f.got<lkv::proto::Damage>(1);
        if (c.want < 0) {
            EXPECT_TRUE(hits.empty());
            continue;
        }
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0].damage, c.want);
        EXPECT_EQ(hits[0].zone, 2);
    }
}

TEST(MatchBlast, SparesTheAttackerTeammatesAndTheDeadAndMarksTheBomb) {
    Fight f(1, true);
    // All five stand within about 145 of each other, far inside the radius of 1000, so whoever is
    // spared is spared by the rules and not by distance.
    Match::Player& a = f.add(1, 0, {-1500, 0, -1500});
    f.add(2, 0, {-1500, 0, -1400});
    const Match::Player& enemy = f.add(3, 1, {-1400, 0, -1500});
    Match::Player dead = f.soldier(4, 1, {-1400, 0, -1400});
    dead.alive = false;
    f.put(std::move(dead));
    Match::Player gone = f.soldier(5, 1, {-1450, 0, -1450});
    gone.left = true;
    f.put(std::move(gone));
    // The enemy's aim point is about 135 away, so some 433 of the 500 damage is left. Even halved
    // that is enough to kill him. Weapon 0xFFFF is what makes the blast count as the bomb's.
    f.match->blast(a, a.pos, 1000, 500, 0xFFFF, f.now);
    const auto hits = f.got<lkv::proto::Damage>(1);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].victim, 3u);
    // The reference still leads to the player in the match, so it shows his state after the blast.
    EXPECT_FALSE(enemy.alive);
    const auto kills = f.got<lkv::proto::Kill>(1);
    ASSERT_EQ(kills.size(), 1u);
    EXPECT_TRUE(kills[0].flags & KillBomb);
    EXPECT_EQ(a.health, 100);
}

}  // namespace
