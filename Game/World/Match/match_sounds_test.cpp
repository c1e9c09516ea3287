// The match's sounds through the App's sound player and a mixer without an output device:
// reload steps over time, at most two fire sounds of a soldier, the announcer, the radio's
// language and the footsteps.
#include <gtest/gtest.h>

#include "Game/Rules/weapons.h"
#include "Game/World/Match/world_test_support.h"

namespace lkv {
namespace {

using testing::WorldRig;

// A weapon of the default kit whose sound set has reload steps.
const WeaponDef* reloading_weapon(SoundPlayer& player, size_t& steps) {
    for (uint16_t number : default_loadout().weapons) {
        if (number == 0xFFFF) continue;
        auto set = player.weapon_sounds(int16_t(number));
        if (set && !set->reload.empty() && !set->attack.file.empty()) {
            steps = set->reload.size();
            return weapon_by_number(number);
        }
    }
    return nullptr;
}

TEST(MatchSounds, ReloadStepsAndASlotChangeSilencesThem) {
    WorldRig rig;
    MatchSounds sounds(&rig.app.sounds);
    size_t n = 0;
    const WeaponDef* gun = reloading_weapon(rig.app.sounds, n);
    ASSERT_TRUE(gun);
    sounds.tick(10);
    sounds.reload(7, gun->number, 2.0f, eng::Vec3{0, 0, 0});
    // The first plays at once; step i waits for 10 + i x 0.85 x 2 / n.
    ASSERT_EQ(sounds.scheduled().size(), n - 1);
    for (size_t i = 1; i < n; ++i) EXPECT_NEAR(sounds.scheduled()[i - 1].due, 10 + double(i) * 1.7 / double(n), 1e-9);
    sounds.reload(8, gun->number, 2.0f, std::nullopt);
    sounds.reload(7, -1, 0, std::nullopt);  // his slot changed
    for (const auto& s : sounds.scheduled()) EXPECT_EQ(s.soldier, 8u);
    sounds.tick(20);
    EXPECT_TRUE(sounds.scheduled().empty());
}

TEST(MatchSounds, AtMostTwoFireSoundsOfASoldier) {
    WorldRig rig;
    MatchSounds sounds(&rig.app.sounds);
    size_t n = 0;
    const WeaponDef* gun = reloading_weapon(rig.app.sounds, n);
    ASSERT_TRUE(gun);
    rig.app.mixer.set_next_id(100);
    for (int i = 0; i < 3; ++i) sounds.fire(5, gun->number, std::nullopt);
    ASSERT_EQ(sounds.fire_voices().at(5).size(), 2u);
    EXPECT_EQ(sounds.fire_voices().at(5)[0], 101u);
    EXPECT_EQ(sounds.fire_voices().at(5)[1], 102u);
    const eng::audio::Voice first = rig.app.mixer.voice(100);
    EXPECT_TRUE(first.id == 0 || first.stopping);
    EXPECT_FALSE(rig.app.mixer.voice(102).stopping);
}

TEST(MatchSounds, AnnouncerTakesTheFirstFlagThatApplies) {
    const std::pair<uint32_t, const char*> cases[] = {{0x420, "MultiKill"},   {0x401, "Exellent"},
                                                      {0x006, "KnifeKill"},   {0x040, "BrackenfallKill"},
                                                      {0x011, "DoubleKill"},  {0x002, "GrenadeKill"}};
    for (const auto& [flags, event] : cases) EXPECT_STREQ(MatchSounds::announcer_event(flags), event) << flags;
    EXPECT_EQ(MatchSounds::announcer_event(0x100), nullptr);
    EXPECT_EQ(MatchSounds::announcer_event(0), nullptr);
}

TEST(MatchSounds, RadioFilesInTheChosenLanguage) {
    MatchSounds sounds(nullptr);
    EXPECT_EQ(sounds.voice_file("radio_eng_go.wav"), "radio_eng_go.wav");
    sounds.voice = "kor";
    EXPECT_EQ(sounds.voice_file("radio_eng_go.wav"), "radio_kor_go.wav");
    EXPECT_EQ(sounds.voice_file("radio_eng"), "radio_kor");
    EXPECT_EQ(sounds.voice_file("radio_en"), "radio_en");
    EXPECT_EQ(sounds.voice_file("other.wav"), "other.wav");
}

TEST(MatchSounds, StepsAndLandings) {
    MatchSounds sounds(nullptr);
    FootstepReport r;
    const eng::Vec3 v{300, 0, 0};
    sounds.footsteps(r, 1, {0, 0, 0}, v, true, false, false, false, 0);  // first call: nothing
    EXPECT_EQ(r.step, 0);
    sounds.footsteps(r, 1, {100, 0, 0}, v, true, false, false, false, 0.3);
    EXPECT_EQ(r.step, 0);
    sounds.footsteps(r, 1, {200, 0, 0}, v, true, false, false, false, 0.6);
    EXPECT_EQ(r.step, 1);
    EXPECT_EQ(r.surface, 8);  // no surfaces: concrete
    EXPECT_FLOAT_EQ(sounds.footstep_states().at(1).distance, 50);
    // A teleport of 400 cm makes no step and keeps at most 75 cm.
    sounds.footsteps(r, 1, {600, 0, 0}, v, true, false, false, false, 0.9);
    EXPECT_EQ(r.step, 0);
    // Walking quietly makes none either.
    sounds.footsteps(r, 1, {750, 0, 0}, v, true, false, true, false, 1.2);
    EXPECT_EQ(r.step, 0);

    // Landings: after 0.2 s in the air silent, after 0.4 s a "Jump".
    for (auto [air, lands] : {std::pair{0.2, false}, std::pair{0.4, true}}) {
        MatchSounds s(nullptr);
        s.footsteps(r, 2, {0, 0, 0}, {}, true, false, false, false, 10);
        s.footsteps(r, 2, {0, 50, 0}, {}, false, false, false, false, 10.0);
        s.footsteps(r, 2, {0, 0, 0}, {}, true, false, false, false, 10.0 + air);
        EXPECT_EQ(r.landing, lands ? 1 : 0) << air;
    }
    // Ladder steps every 55 cm of climb.
    MatchSounds ladder(nullptr);
    ladder.footsteps(r, 3, {0, 0, 0}, {}, false, true, false, false, 0);
    ladder.footsteps(r, 3, {0, 60, 0}, {}, false, true, false, false, 0.2);
    EXPECT_EQ(r.ladder, 1);
    EXPECT_EQ(r.surface, 1);
}

}  // namespace
}  // namespace lkv
