#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Game/Rules/pack_registry.h"
#include "Game/Rules/weapons.h"
#include "Game/Server/Match/Bots/bot_brain.h"
#include "Game/Server/Match/match_test_support.h"

namespace lkvs {
namespace {

using namespace lkvs::testing;
namespace proto = lkv::proto;

constexpr uint16_t kGun = 0x8005;  // the test's own weapon, a pack number
constexpr float kRadToDeg = 180.0f / 3.14159265358979323846f;
constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;

// A fight with one test weapon the test shapes: its cadence, magazine, spread and recoil.
class BotFight : public Fight {
public:
    lkv::pack::Registry registry;
    std::unique_ptr<lkv::pack::ThreadBinding> bound;

    explicit BotFight(const lkv::WeaponDef& gun, uint8_t mode = 1, bool arena = false) : Fight(mode, arena) {
        lkv::pack::Registry::Set set;
        set.weapons.push_back(gun);
        set.weapons.back().number = static_cast<int16_t>(kGun);
        set.weapons.back().code = "x:test:gun";
        registry.install(std::move(set));
        bound = std::make_unique<lkv::pack::ThreadBinding>(registry);
    }

    // A standing bot on the ground at `pos`, looking along +z, its magazine full: the record as
    // it enters.
    Match::Player bot_soldier(uint32_t n, uint8_t team, eng::Vec3 pos, uint8_t skill = 2) const {
        Match::Player p = soldier(Match::kBotIdBase | n, team, pos);
        p.loadout[0] = kGun;
        p.bot = std::make_shared<BotBrain>();
        p.bot->skill = skill;
        p.bot->magazine = lkv::weapon_by_number(kGun)->magazine;
        p.motion.position = pos;
        p.motion.on_ground = true;
        p.action_bits = lkv::StAlive | lkv::StOnGround;
        return p;
    }
    Match::Player& add_bot(uint32_t n, uint8_t team, eng::Vec3 pos, uint8_t skill = 2) {
        return put(bot_soldier(n, team, pos, skill));
    }
    // A soldier on his feet, as the hit boxes see him.
    Match::Player standing(uint32_t id, uint8_t team, eng::Vec3 pos) const {
        Match::Player p = soldier(id, team, pos);
        p.action_bits = lkv::StAlive | lkv::StOnGround;
        return p;
    }
};

lkv::WeaponDef gun(float rpm, uint16_t magazine, float reload) {
    lkv::WeaponDef w;
    w.title = "Test Gun";
    w.rpm = rpm;
    w.magazine = magazine;
    w.reload = reload;
    return w;
}

lkv::WeaponDef exact_gun() {
    lkv::WeaponDef w = gun(600, 30, 2);
    w.spread.stand = 0;
    w.spread.per_shot = 0;
    w.recoil.up = 0;
    return w;
}

// The bot tries to fire every millisecond: it never fires faster than its weapon's rate, a spent
// magazine costs the next try a reload, and the next round follows the reload.
TEST(BotFire, CadenceAndReload) {
    struct Case {
        float rpm;
        uint16_t magazine;
        float reload;
        double seconds;
        uint32_t shots;  // fired within the seconds
    };
    const Case cases[] = {
        {600, 30, 2.5f, 5.98, 35},  // 30 from 0 to 2.9 s, a reload at 3.0 s, 5 from 5.5 s
        {60, 3, 1.0f, 4.5, 4},      // 0, 1, 2; a reload at 3 s; one at 4 s
        {1200, 2, 0.5f, 0.93, 4},   // 0, 0.05; a reload at 0.1 s; 0.6, 0.65
        {0, 2, 0.2f, 130.5, 3},     // no rate counts as 1 a minute: 0, 60; a reload at 120; 120.2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rpm);
        BotFight f(gun(c.rpm, c.magazine, c.reload));
        Match::Player& bot = f.add_bot(1, 0, {0, 0, 0});
        const double interval = 60.0 / std::max(c.rpm, 1.0f);
        std::vector<double> shots;
        std::vector<double> reloads;
        const double t0 = f.now;
        for (int i = 0; t0 + i * 0.001 < t0 + c.seconds; ++i) {
            const double t = t0 + i * 0.001;
            const uint32_t before = bot.shots;
            const int32_t magazine = bot.bot->magazine;
            f.match->bot_fire(bot, t);
            if (bot.shots != before) {
                shots.push_back(t - t0);
                EXPECT_EQ(bot.bot->magazine, magazine - 1);
                EXPECT_EQ(bot.last_shot_at, t);
                EXPECT_EQ(bot.last_fire_at[0], t);
            } else if (bot.bot->magazine != magazine) {
                // The empty magazine's try: no round, the reload starts now.
                EXPECT_EQ(magazine, 0);
                EXPECT_EQ(bot.bot->magazine, c.magazine);
                EXPECT_DOUBLE_EQ(bot.bot->reload_until, t + c.reload);
                reloads.push_back(t - t0);
            }
        }
        EXPECT_EQ(shots.size(), c.shots);
        ASSERT_FALSE(reloads.empty());
        for (size_t i = 1; i < shots.size(); ++i) {
            const double gap = shots[i] - shots[i - 1];
            EXPECT_GE(gap, interval - 1e-9) << i;
            if (i % c.magazine != 0) {
                EXPECT_LT(gap, interval + 0.0015) << i;
            }
        }
        // The reload follows the magazine's last round at the next allowed time, and the next
        // round follows the reload.
        ASSERT_GE(shots.size(), size_t(c.magazine) + 1);
        EXPECT_NEAR(reloads[0] - shots[c.magazine - 1], interval, 0.0015);
        EXPECT_GE(shots[c.magazine] - reloads[0], c.reload - 1e-6);
        EXPECT_LT(shots[c.magazine] - reloads[0], c.reload + 0.0015);
    }
}

// What keeps a bot from firing at all.
TEST(BotFire, NoRoundWithoutAWeaponThatFires) {
    lkv::WeaponDef knife = gun(90, 0, 0.1f);
    BotFight f(knife);
    Match::Player& bot = f.add_bot(1, 0, {0, 0, 0});
    f.match->bot_fire(bot, f.now);
    EXPECT_EQ(bot.shots, 0u);
    EXPECT_EQ(bot.bot->reload_until, 0);
    f.match->drop_weapon(bot, 0, 0, 0, bot.pos, f.now);  // the primary slot left empty
    f.match->bot_fire(bot, f.now);
    EXPECT_EQ(bot.shots, 0u);
    EXPECT_EQ(f.count<proto::ShotFx>(2), 0u);
}

// With no spread and no recoil the round leaves exactly along the view; spread keeps it inside
// its cone; recoil lifts the next round by the share the bot's skill does not correct.
TEST(BotFire, DirectionSpreadAndRecoil) {
    struct View {
        float yaw, pitch;
    };
    const View views[] = {{0, 0}, {90, 0}, {-135, 30}, {45, -60}, {179, 89}};
    for (const View& v : views) {
        SCOPED_TRACE(v.yaw);
        BotFight f(exact_gun());
        Match::Player looking = f.bot_soldier(1, 0, {0, 0, 0});
        looking.bot->view_yaw = v.yaw;
        looking.bot->view_pitch = v.pitch;
        Match::Player& bot = f.put(std::move(looking));
        f.add(2, 0, {0, 0, 100});  // a teammate who watches: the effect reaches him
        f.match->bot_fire(bot, f.now);
        const auto fx = f.got<proto::ShotFx>(2);
        ASSERT_EQ(fx.size(), 1u);
        EXPECT_EQ(fx[0].shooter, bot.id);
        EXPECT_EQ(fx[0].weapon, static_cast<int16_t>(kGun));
        EXPECT_EQ(fx[0].origin, (eng::Vec3{0, 164, 0}));
        const float y = v.yaw * kDegToRad, p = v.pitch * kDegToRad;
        const eng::Vec3 view{std::sin(y) * std::cos(p), std::sin(p), std::cos(y) * std::cos(p)};
        const float range = lkv::weapon_by_number(kGun)->range;
        EXPECT_EQ(fx[0].end, fx[0].origin + view * range);
    }

    // Spread: every round lies inside stand + accumulated spread, and some leave the view.
    {
        lkv::WeaponDef w = exact_gun();
        w.spread.stand = 2;
        w.spread.per_shot = 0.5f;
        w.spread.max = 3;
        BotFight f(w);
        Match::Player& bot = f.add_bot(1, 0, {0, 0, 0});
        f.add(2, 0, {0, 0, 100});
        int off_axis = 0;
        for (int i = 0; i < 20; ++i) {
            const float cone = 2 + std::min(0.5f * i, 3.0f);
            f.match->bot_fire(bot, f.now + i);
            EXPECT_FLOAT_EQ(bot.bot->spread, std::min(0.5f * (i + 1), 3.0f));
            const auto fx = f.got<proto::ShotFx>(2);
            ASSERT_EQ(fx.size(), size_t(i) + 1);
            const eng::Vec3 d = fx.back().end - fx.back().origin;
            const float angle = std::acos(std::clamp(d.z / eng::length(d), -1.0f, 1.0f)) * kRadToDeg;
            EXPECT_LE(angle, cone + 1e-3f) << i;
            off_axis += angle > 0.01f;
        }
        EXPECT_GT(off_axis, 15);
    }

    // Recoil: the second round leaves (1 - recoil control) × kick higher; the sum stops at the cap.
    const struct {
        uint8_t skill;
        float kick;
    } skills[] = {{0, 1.0f}, {1, 0.55f}, {2, 0.2f}};
    for (const auto& s : skills) {
        SCOPED_TRACE(int(s.skill));
        lkv::WeaponDef w = exact_gun();
        w.recoil.up = 1;
        w.recoil.up_max = 1.5f;
        BotFight f(w);
        Match::Player& bot = f.add_bot(1, 0, {0, 0, 0}, s.skill);
        f.add(2, 0, {0, 0, 100});
        for (int i = 0; i < 12; ++i) f.match->bot_fire(bot, f.now + i);
        const auto fx = f.got<proto::ShotFx>(2);
        ASSERT_EQ(fx.size(), 12u);
        const eng::Vec3 d = fx[1].end - fx[1].origin;
        EXPECT_NEAR(std::atan2(d.y, d.z) * kRadToDeg, s.kick, 1e-3f);
        EXPECT_FLOAT_EQ(bot.bot->recoil, 1.5f);
    }
}

// The hit scan: the nearest enemy box along the ray, teammates and watchers passed through.
TEST(BotFire, HitScan) {
    const uint32_t kBot = Match::kBotIdBase | 1;
    struct Body {
        uint32_t id;
        uint8_t team;
        eng::Vec3 pos;
        bool alive = true;
        bool left = false;
    };
    struct Case {
        const char* what;
        uint8_t mode;
        eng::Vec3 origin, dir;
        float reach;
        std::vector<Body> bodies;
        bool hit;
        uint32_t victim;
        uint8_t zone;
        float distance;
    };
    const eng::Vec3 chest{0, 120, 0}, ahead{0, 0, 1};
    const Case cases[] = {
        {"an enemy ahead, in the chest", 1, chest, ahead, 9000, {{2, 1, {0, 0, 1000}}}, true, 2, 2, 980},
        {"a teammate in front of him", 1, chest, ahead, 9000, {{2, 0, {0, 0, 500}}, {3, 1, {0, 0, 1000}}}, true, 3, 2,
         980},
        {"a watcher in front of him", 1, chest, ahead, 9000, {{2, 3, {0, 0, 500}}, {3, 1, {0, 0, 1000}}}, true, 3, 2,
         980},
        {"the same team byte without teams", 2, chest, ahead, 9000, {{2, 0, {0, 0, 500}}, {3, 1, {0, 0, 1000}}}, true,
         2, 2, 480},
        {"dead and gone bodies", 1, chest, ahead, 9000,
         {{2, 1, {0, 0, 400}, false}, {3, 1, {0, 0, 600}, true, true}, {4, 1, {0, 0, 1000}}}, true, 4, 2, 980},
        {"beyond the reach", 1, chest, ahead, 900, {{2, 1, {0, 0, 1000}}}, false, 0, 0, 900},
        {"nobody along the ray", 1, chest, {1, 0, 0}, 9000, {{2, 1, {0, 0, 1000}}}, false, 0, 0, 9000},
        // At head height: the nearer one's head box, not the farther one's chest.
        {"a nearer head before a farther chest", 1, {0, 170, 0}, ahead, 9000,
         {{3, 1, {0, 40, 2000}}, {2, 1, {0, 10, 1000}}}, true, 2, 1, 990},
        // From a point in both the chest and the legs box, both are entered at 0: the chest wins.
        {"two boxes at the same distance", 1, {0, 0.48f * 178, 1000}, ahead, 9000, {{2, 1, {0, 0, 1000}}}, true, 2, 2,
         0},
        {"legs, shot along the floor", 1, {0, 30, 0}, ahead, 9000, {{2, 1, {0, 0, 1000}}}, true, 2, 5, 982},
        {"straight down onto the head", 1, {5, 1000, 1000}, {0, -1, 0}, 9000, {{2, 1, {0, 0, 1000}}}, true, 2, 1, 824},
        {"a body no number reaches", 1, chest, ahead, 9000, {{2, 1, {0, NAN, 1000}}, {3, 1, {0, 0, 2000}}}, true, 3, 2,
         1980},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BotFight f(exact_gun(), c.mode);
        const Match::Player& bot = f.add_bot(1, 0, {0, 0, -5000});
        for (const Body& b : c.bodies) {
            Match::Player p = f.standing(b.id, b.team, b.pos);
            p.alive = b.alive;
            p.left = b.left;
            f.put(std::move(p));
        }
        uint32_t victim = 0;
        uint8_t zone = 0;
        float distance = -1;
        EXPECT_EQ(f.match->ray_hits_player(f.match->players.at(kBot), c.origin, c.dir, c.reach, victim, zone, distance),
                  c.hit);
        EXPECT_NEAR(distance, c.distance, 1e-3f);
        if (c.hit) {
            EXPECT_EQ(victim, c.victim);
            EXPECT_EQ(zone, c.zone);
        }
        (void)bot;
    }
}

// A bot's round goes through the map's walls and the match's one damage path.
TEST(BotFire, DamageThroughTheMatch) {
    // In the open: the enemy takes the rifle's chest damage and the effect ends on him.
    {
        BotFight f(exact_gun(), 1, true);
        const float pitch = std::atan2(0.6f * 178 - 164, 1000.0f) * kRadToDeg;
        Match::Player aiming = f.bot_soldier(1, 0, {-1500, 0, -1000});
        aiming.bot->view_pitch = pitch;
        Match::Player& bot = f.put(std::move(aiming));
        const Match::Player& foe = f.put(f.standing(2, 1, {-1500, 0, 0}));
        f.match->bot_fire(bot, f.now);
        EXPECT_EQ(bot.shots, 1u);
        EXPECT_EQ(bot.hits, 1u);
        EXPECT_LT(foe.health, 100);
        EXPECT_EQ(foe.attackers.at(bot.id), 100 - foe.health);
        const auto damage = f.got<proto::Damage>(2);
        ASSERT_EQ(damage.size(), 1u);
        EXPECT_EQ(damage[0].attacker, bot.id);
        EXPECT_EQ(damage[0].zone, 2);
        const auto fx = f.got<proto::ShotFx>(2);
        ASSERT_EQ(fx.size(), 1u);
        EXPECT_NEAR(fx[0].end.z, -20, 0.5f);  // the chest box's front face

        // Rounds keep coming until he falls: one Kill, by the bot.
        for (int i = 1; i < 40 && foe.alive; ++i) f.match->bot_fire(bot, f.now + i);
        EXPECT_FALSE(foe.alive);
        const auto kills = f.got<proto::Kill>(2);
        ASSERT_EQ(kills.size(), 1u);
        EXPECT_EQ(kills[0].killer, bot.id);
    }
    // Behind the central block: the round stops at the wall, costs a cartridge and hurts nobody.
    {
        BotFight f(exact_gun(), 1, true);
        Match::Player& bot = f.add_bot(1, 0, {0, 0, -1000});
        const Match::Player& foe = f.put(f.standing(2, 1, {0, 0, 1000}));
        f.add(3, 0, {0, 0, -900});  // a watcher near the bot
        f.match->bot_fire(bot, f.now);
        EXPECT_EQ(bot.shots, 1u);
        EXPECT_EQ(bot.hits, 0u);
        EXPECT_EQ(bot.bot->magazine, 29);
        EXPECT_EQ(foe.health, 100);
        const auto fx = f.got<proto::ShotFx>(3);
        ASSERT_EQ(fx.size(), 1u);
        EXPECT_NEAR(fx[0].end.z, -200, 0.5f);
    }
    // A teammate in the line of fire is passed and not hurt; the enemy behind him is.
    {
        BotFight f(exact_gun(), 1, true);
        Match::Player aiming = f.bot_soldier(1, 0, {-1500, 0, -1000});
        aiming.bot->view_pitch = std::atan2(0.6f * 178 - 164, 1000.0f) * kRadToDeg;
        Match::Player& bot = f.put(std::move(aiming));
        const Match::Player& mate = f.put(f.standing(2, 0, {-1500, 0, -500}));
        const Match::Player& foe = f.put(f.standing(3, 1, {-1500, 0, 0}));
        f.match->bot_fire(bot, f.now);
        EXPECT_EQ(mate.health, 100);
        EXPECT_LT(foe.health, 100);
    }
}

}  // namespace
}  // namespace lkvs
