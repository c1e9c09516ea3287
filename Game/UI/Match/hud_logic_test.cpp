// The HUD pieces' decisions, one table per behaviour: feed layout, hit feedback, arrows, status
// and slots, scope masks, chat, mission text, banners, the clock and the digit cells.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Game/Rules/loadout.h"
#include "Game/Rules/weapons.h"
#include "Game/UI/Match/hud_logic.h"
#include "Game/World/Match/world_records.h"
#include "Tools/fixtures/pictures.h"

namespace lkv {
namespace {

using namespace match_hud;
using kv1::data::fixtures::filled;

// These tests feed plain numbers, times and weapon slots to the match_hud decision functions and
// compare the layouts, texts, picture names and opacities that come back. Most tests loop over a
// small table of cases, streaming the inputs into the failure message so a broken row can be told
// apart. Times are built as a fixed "now" minus an age, so results do not depend on a real clock.
// Not-a-number, negative and oversized inputs sit beside the ordinary ones, because they too must
// give something drawable or nothing at all.
TEST(HudKillFeed, LinesStackNewestFirstAndExpiredOnesTakeNoPlace) {
    std::deque<KillFeedEntry> feed(4);
    const double now = 100;
    feed[0].time = now - 7.1;  // expired
    feed[1].time = now - 3;
    feed[2].time = now - 6.5;    // in its last second
    feed[3].time = now - 0.125;  // sliding in
    // The entries are deliberately out of time order in the deque, so the result has to be ordered
    // by age while index still points back into the feed.
    const auto placed = place_feed(feed, now);
    ASSERT_EQ(placed.size(), 3u);
    EXPECT_EQ(placed[0].index, 3u);
    // Lines start at 12 and step down 32 units, giving 12, 44 and 76. The expired entry leaves no
    // gap in that run.
    EXPECT_FLOAT_EQ(placed[0].y, 12);
    EXPECT_FLOAT_EQ(placed[0].slide, 15);  // e = 0.5
    EXPECT_EQ(placed[1].index, 2u);
    EXPECT_FLOAT_EQ(placed[1].y, 44);
    // At an age of 6.5 in a life of 7 seconds, half of the last second is left, hence a fade of
    // 0.5.
    EXPECT_FLOAT_EQ(placed[1].fade, 0.5f);
    EXPECT_EQ(placed[2].index, 1u);
    EXPECT_FLOAT_EQ(placed[2].y, 76);
    EXPECT_FLOAT_EQ(placed[2].slide, 0);
    // A NaN age fails every ordered comparison, so a plain "older than 7" check would let it
    // through. The entry has to drop out, leaving two lines.
    feed[3].time = std::nan("");
    EXPECT_EQ(place_feed(feed, now).size(), 2u);
}

TEST(HudKillFeed, PiecesRunLeftToRight) {
    const FeedWidths w{40, 50, 60, 70};
    // A team kill by a head shot through a wall: killer, weapon, emblem, head icon, tag, victim.
    const FeedRow all = layout_feed_row(1600, w, 0x1 | 0x100 | 0x1000, true, 0);
    // Only the order is checked here, so the gaps between pieces can change without breaking these
    // five lines.
    EXPECT_LT(all.killer, all.weapon);
    EXPECT_LT(all.weapon, all.wall);
    EXPECT_LT(all.wall, all.head);
    EXPECT_LT(all.head, all.team_kill);
    EXPECT_LT(all.team_kill, all.victim);
    // The victim's name ends 30 units from the right edge, the same for every line.
    EXPECT_FLOAT_EQ(all.victim + w.victim, 1600 - 30);
    const FeedRow plain = layout_feed_row(1600, w, 0, true, 0);
    // A negative position marks a piece that is not on this line. Drawing code has to test for it
    // before placing a picture.
    EXPECT_LT(plain.wall, 0);
    EXPECT_LT(plain.head, 0);
    EXPECT_LT(plain.team_kill, 0);
    // With no icons between them, the victim's name follows the weapon directly after a gap of 10
    // units.
    EXPECT_FLOAT_EQ(plain.victim, plain.weapon + w.weapon + 10);
    EXPECT_FLOAT_EQ(plain.victim + w.victim, 1600 - 30);
    // A head shot without its picture keeps the line's width but the victim moves up.
    const FeedRow bare = layout_feed_row(1600, w, 0x1, false, 0);
    // The missing picture takes no width of its own, so the name starts just the 10-unit gap after
    // the place where the icon would have begun.
    EXPECT_FLOAT_EQ(bare.victim, bare.head + 10);
    // The last argument moves the line to the right by its own amount. It has the same meaning as
    // the slide that place_feed returns.
    EXPECT_FLOAT_EQ(layout_feed_row(1600, w, 0, true, 15).left, plain.left + 15);
}

TEST(HudAim, GapMarkerAndZones) {
    // A spread past 30 degrees counts as 30.
    EXPECT_FLOAT_EQ(crosshair_gap(45, 80, 900), crosshair_gap(30, 80, 900));
    // The gap must grow with the spread below the 30-degree cap, otherwise the crosshair would
    // stop showing accuracy.
    EXPECT_GT(crosshair_gap(30, 80, 900), crosshair_gap(10, 80, 900));
    // A NaN gap would spread into the coordinates of the crosshair lines, so it collapses to 0.
    EXPECT_FLOAT_EQ(crosshair_gap(std::nanf(""), std::nanf(""), 900), 0);
    // The first age decides whether the marker shows and the second whether it is red. With ages
    // 0.1 and 0.3 it is shown but not red, and with 0.3 and 0.3 it is gone.
    struct Marker {
        double hit_age, effect_age;
        bool shown, red;
    };
    for (const Marker m : {Marker{0.1, 0.1, true, true}, Marker{0.1, 0.3, true, false}, Marker{0.3, 0.3, false, false},
                           Marker{0, 10, true, false}}) {
        const HitMarker h = hit_marker(50, 50 - m.hit_age, 50 - m.effect_age);
        EXPECT_EQ(h.shown, m.shown) << m.hit_age;
        // The kill flag carries meaning only while the marker is shown, so hidden rows do not pin
        // it.
        if (h.shown) {
            EXPECT_EQ(h.kill, m.red) << m.hit_age << " " << m.effect_age;
        }
    }
    EXPECT_FLOAT_EQ(hit_marker(50, 50, 0).alpha, 255);
    struct Zone {
        uint8_t zone;
        bool kill;
        double age;
        const char* picture;  // "" nothing
    };
    // At 2.1 seconds a killing head hit still has a picture while an ordinary head hit has none,
    // so kills are held longer. The ages 0, 0.07 and 0.32 pick different frames of a zone's
    // animation, and the unlisted zones 0 and 9 fall back to the basic picture.
    for (const Zone z :
         {Zone{1, true, 2.1, "inf/hitzone/hitzone_head4.tga"}, Zone{1, false, 2.1, ""},
          Zone{5, false, 0, "inf/hitzone/hitzone_leg1.tga"}, Zone{3, false, 0.07, "inf/hitzone/hitzone_body2.tga"},
          Zone{4, false, 0.32, "inf/hitzone/hitzone_arm1.tga"}, Zone{9, false, 0.1, "inf/hitzone/hitzone_basic.tga"},
          Zone{0, false, 0.1, "inf/hitzone/hitzone_basic.tga"}, Zone{2, false, -0.1, ""}}) {
        EXPECT_EQ(hit_zone_look(z.zone, z.kill, z.age).picture, z.picture) << int(z.zone) << " " << z.age;
    }
    // The three ages cover the rise, the hold and the fall: 0.3 of the peak opacity at the start,
    // the full 0.95 at half a second, and half of it at 1.2 seconds.
    EXPECT_NEAR(hit_zone_look(2, false, 0).alpha, 0.3f * 0.95f, 1e-4);
    EXPECT_NEAR(hit_zone_look(2, false, 0.5).alpha, 0.95f, 1e-4);
    EXPECT_NEAR(hit_zone_look(2, false, 1.2).alpha, 0.5f * 0.95f, 1e-4);
}

TEST(HudAim, ArrowSectors) {
    struct Case {
        float bearing_from_yaw;  // the attacker's direction seen from the soldier, degrees
        float yaw;
        int sector;
    };
    // Sine goes to x and cosine to z, so a bearing of 0 points along +z and 90 along +x. The
    // 1000-unit distance keeps these cases clear of the too-close rule.
    const auto at = [](float degrees) {
        const float r = degrees * 3.14159265f / 180;
        return std::pair{1000 * std::sin(r), 1000 * std::cos(r)};
    };
    // Eight sectors of 45 degrees are centred on multiples of 45, so the edges lie at 22.5: 22.4
    // still gives 0, 22.6 gives 1, and 337.6 wraps round to 0. A yaw of -720 checks that whole
    // turns are removed.
    for (const Case c :
         {Case{180, 0, 4}, Case{337.6f, 0, 0}, Case{0, 0, 0}, Case{45, 0, 1}, Case{90, 30, 2}, Case{-90, 0, 6},
          Case{200, 170, 4}, Case{22.4f, 0, 0}, Case{22.6f, 0, 1}, Case{315, -720, 7}}) {
        // The table gives angles relative to the view, so the yaw is added to get a world
        // direction. For bearing 90 and yaw 30 the offset points at 120, and arrow_sector must
        // subtract 30 again to reach sector 2.
        const auto [dx, dz] = at(c.bearing_from_yaw + c.yaw);
        EXPECT_EQ(arrow_sector(dx, dz, c.yaw), c.sector) << c.bearing_from_yaw << " " << c.yaw;
    }
    EXPECT_STREQ(arrow_picture(4), "inf/down.jpg");
    EXPECT_STREQ(arrow_picture(0), "inf/up.jpg");
    // Too close or not numbers: no arrow.
    EXPECT_EQ(arrow_sector(0.5f, 0.5f, 0), -1);
    EXPECT_EQ(arrow_sector(std::nanf(""), 100, 0), -1);
    EXPECT_EQ(arrow_sector(100, 100, std::numeric_limits<float>::infinity()), -1);
    // Sectors run from 0 to 7, so 8 has no picture and callers get null instead of a read past the
    // table.
    EXPECT_EQ(arrow_picture(8), nullptr);
    EXPECT_FLOAT_EQ(arrow_alpha(0.6), 1);
    EXPECT_FLOAT_EQ(arrow_alpha(0.9), 0.5f);
    EXPECT_FLOAT_EQ(arrow_alpha(1.3), 0);
}

TEST(HudAim, DamageNumberSizesAndFade) {
    // The number pops in at 27 units and has settled at 20 by 0.18 seconds. It must then stay at
    // 20 however old it gets.
    EXPECT_FLOAT_EQ(hit_pop_size(0), 27);
    EXPECT_FLOAT_EQ(hit_pop_size(0.18), 20);
    EXPECT_FLOAT_EQ(hit_pop_size(5), 20);
    EXPECT_FLOAT_EQ(damage_fade(1), 1);
    // The fade starts after the first second and is half done at 2.75. Past the end it stays at 0
    // and does not go negative.
    EXPECT_FLOAT_EQ(damage_fade(2.75), 0.5f);
    EXPECT_FLOAT_EQ(damage_fade(3.2), 0);
}

TEST(HudStatus, HealthAndAmmunition) {
    struct Health {
        int32_t health;
        int32_t shown;
        bool low;
    };
    // Health is low strictly below 30, so 29 warns and 30 does not. Negative health shows as 0,
    // while 250 keeps its real number.
    for (const Health h : {Health{29, 29, true}, Health{30, 30, false}, Health{-5, 0, true}, Health{100, 100, false},
                           Health{250, 250, false}}) {
        const HealthLook look = health_look(h.health);
        EXPECT_EQ(look.shown, h.shown) << h.health;
        EXPECT_EQ(look.low, h.low) << h.health;
        // The fraction sizes a bar, so it has to stay within 0 and 1 even for the -5 and 250 rows.
        EXPECT_GE(look.fraction, 0);
        EXPECT_LE(look.fraction, 1);
    }
    struct Ammo {
        uint16_t magazine;
        int32_t clip;
        bool low;
    };
    // Low means a fifth of the magazine or less, 6 of 30, but a small magazine still warns on its
    // last round, as 1 of 4 does. A magazine of 0 has nothing to run out of and never warns.
    for (const Ammo a : {Ammo{30, 6, true}, Ammo{30, 7, false}, Ammo{4, 1, true}, Ammo{4, 2, false}, Ammo{0, 0, false},
                         Ammo{1, 1, true}}) {
        EXPECT_EQ(ammo_low(a.magazine, a.clip), a.low) << a.magazine << " " << a.clip;
    }
    EXPECT_EQ(ammo_text(ClassRifle, 24, 90), "24/90");
    // Throwables show the clip alone without the reserve after a slash. Their full count comes
    // from throw_count_text, which adds both: 2 and 1 give x3.
    EXPECT_EQ(ammo_text(ClassThrowing, 2, 1), "2");
    EXPECT_EQ(ammo_text(ClassMelee, 0, 0), "");
    EXPECT_EQ(throw_count_text(2, 1), "x3");
    // The sum is one more than a 32-bit signed integer can hold, so the addition has to be done in
    // a wider type.
    EXPECT_EQ(throw_count_text(std::numeric_limits<int32_t>::max(), 1), "x2147483648");
    EXPECT_EQ(force_art_code("psu"), "gsg9");
    EXPECT_EQ(force_art_code("delta"), "deltaforce");
    EXPECT_EQ(force_art_code("rokmc"), "kormarine");
    // A code without a special art name passes through unchanged, so a force needs an entry only
    // when its art is named differently.
    EXPECT_EQ(force_art_code("spetsnaz"), "spetsnaz");
}

TEST(HudStatus, WeaponPictureNamesByStyle) {
    // The model is lowercased before the names are built. The list is in order of preference, so a
    // change of order changes which picture wins when several exist.
    EXPECT_EQ(weapon_icon_names("M4A1", 'h'),
              (std::vector<std::string>{"inf/weapon/h_m4a1.bmp", "inf/weapon/h_m4a1.tga"}));
    EXPECT_EQ(weapon_icon_names("m4a1", 'w'),
              (std::vector<std::string>{"inf/weapon/w_m4a1.bmp", "inf/weapon/w_m4a1.tga", "inf/weapon/m4a1.tga"}));
    EXPECT_EQ(weapon_icon_names("m4a1", 'b'),
              (std::vector<std::string>{"inf/weapon/m4a1.tga", "inf/weapon/h_m4a1.bmp"}));
    // The "h_" picture alone is found by 'h' and 'b' but not by 'w' (which falls back to 'h').
    const auto has_h = [](const std::vector<std::string>& names) {
        for (const std::string& n : names)
            if (n == "inf/weapon/h_m4a1.bmp") return true;
        return false;
    };
    EXPECT_TRUE(has_h(weapon_icon_names("m4a1", 'h')));
    EXPECT_TRUE(has_h(weapon_icon_names("m4a1", 'b')));
    EXPECT_FALSE(has_h(weapon_icon_names("m4a1", 'w')));
    WeaponDef pack;
    // A weapon from a pack borrows the icon of the stock weapon named in its like field, here
    // ak74.
    pack.model = "x:pack:gun";
    pack.like = "ak74";
    EXPECT_EQ(icon_model(pack), "ak74");
}

TEST(HudStatus, SlotBarCards) {
    // Short name for the empty-slot number, to keep the table rows readable.
    const uint16_t E = kNoWeaponNumber;
    struct Case {
        const char* what;
        std::array<uint16_t, 6> weapons;
        uint32_t current;
        std::vector<std::pair<int, int>> cards;  // slot and label of each card
        std::vector<float> heights;
    };
    // Each of the first three columns gets a card even when empty, with slot -1 and its label
    // kept. The first throwable found fills the fourth column with label 4 at full height, and
    // further ones follow with label 0 at 74 units. In the second row slots 4 and 5 are filled, so
    // slot 4 takes the label and slot 5 goes beneath it.
    const Case cases[] = {
        {"no throwable", {1, 2, 3, E, E, E}, 0, {{0, 1}, {1, 2}, {2, 3}, {-1, 4}}, {96, 96, 96, 96}},
        {"two throwables", {1, E, 3, E, 5, 6}, 5, {{0, 1}, {-1, 2}, {2, 3}, {4, 4}, {5, 0}}, {96, 96, 96, 96, 74}},
        {"all three",
         {1, 2, 3, 4, 5, 6},
         3,
         {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}, {5, 0}},
         {96, 96, 96, 96, 74, 74}},
    };
    for (const Case& c : cases) {
        const auto cards = slot_cards(1600, c.weapons, c.current);
        // A wrong count has to stop the test here, since the loop indexes the expected cards by
        // the same i.
        ASSERT_EQ(cards.size(), c.cards.size()) << c.what;
        for (size_t i = 0; i < cards.size(); ++i) {
            EXPECT_EQ(cards[i].slot, c.cards[i].first) << c.what << " " << i;
            EXPECT_EQ(cards[i].label, c.cards[i].second) << c.what << " " << i;
            EXPECT_FLOAT_EQ(cards[i].h, c.heights[i]) << c.what << " " << i;
            // The sign is tested first because an empty card's -1 would turn into a huge unsigned
            // number. An empty card is never selected.
            EXPECT_EQ(cards[i].selected, cards[i].slot >= 0 && uint32_t(cards[i].slot) == c.current)
                << c.what << " " << i;
        }
    }
    // The fourth column stacks downwards; the bar is centred with 240-unit cards on a wide canvas.
    const auto stacked = slot_cards(1600, std::array<uint16_t, 6>{1, 2, 3, 4, 5, 6}, 0);
    // The sums read as top margin, card and gap: 8 + 96 + 4 puts the second card at 108, and
    // another 74 + 4 puts the third at 186.
    EXPECT_FLOAT_EQ(stacked[4].y, 8 + 96 + 4);
    EXPECT_FLOAT_EQ(stacked[5].y, 8 + 96 + 4 + 74 + 4);
    EXPECT_FLOAT_EQ(stacked[0].w, 240);
    // Four cards of 240 and 18 units of gaps take 978, so the bar starts at 311 on a 1600-unit
    // canvas.
    EXPECT_FLOAT_EQ(stacked[0].x, (1600 - (4 * 240 + 18)) / 2.0f);
    // On a narrow canvas the cards shrink to share the room: (900 - 42) / 4 is 214.5, below the
    // 240 cap.
    EXPECT_FLOAT_EQ(slot_cards(900, std::array<uint16_t, 6>{}, 0)[0].w, (900 - 42) / 4.0f);
    EXPECT_FLOAT_EQ(slot_bar_alpha(0.04), 0.5f);
    EXPECT_FLOAT_EQ(slot_bar_alpha(1), 1);
    EXPECT_NEAR(slot_bar_alpha(1.825), 0.5f, 1e-4);
    EXPECT_FLOAT_EQ(slot_bar_alpha(2.1), 0);
    // A slot change stamped later than now gives a negative age, and the bar stays hidden for it.
    EXPECT_FLOAT_EQ(slot_bar_alpha(-0.1), 0);
}

// Paints a centred filled circle into either the alpha channel or the three colour channels,
// leaving the other untouched. The mask tests need both kinds of picture.
void disc(eng::Image& p, float radius, uint8_t value, bool into_alpha) {
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            // Distances are taken from pixel centres, so on an even-sized picture the circle is
            // symmetric and spans exactly twice its radius. A radius of 10 covers columns 10 to 29
            // of 40, which is the 20 the hole tests expect.
            const float dx = float(x) + 0.5f - float(p.width) / 2, dy = float(y) + 0.5f - float(p.height) / 2;
            if (dx * dx + dy * dy > radius * radius) continue;
            uint8_t* px = &p.pixels[(size_t(y) * size_t(p.width) + size_t(x)) * 4];
            if (into_alpha)
                px[3] = value;
            else
                px[0] = px[1] = px[2] = value;
        }
    }
}

TEST(HudScope, MasksAndHoles) {
    // An opaque bitmap with a white circle on black: the circle is see-through, the frame opaque.
    eng::Image bmp = filled(40, 30, 0, 0, 0, 255);
    disc(bmp, 10, 255, false);
    const ScopeShape s = shape_scope(bmp, "scope2.bmp");
    // The pixel at column 20, row 15 lies in the circle and must be clear. The corner pixel
    // checked next belongs to the frame.
    EXPECT_EQ(bmp.pixels[(15 * 40 + 20) * 4 + 3], 0);
    EXPECT_EQ(bmp.pixels[3], 255);
    EXPECT_EQ(bmp.pixels[0], 0);
    // The hole stops short of the picture's borders, so there is a frame around it.
    EXPECT_TRUE(s.framed);
    EXPECT_FALSE(s.dot);
    EXPECT_FLOAT_EQ(s.hole_width, 20.0f / 40);
    EXPECT_FLOAT_EQ(s.hole_height, 20.0f / 30);
    // The scale makes the hole fill 0.94 of the display's height: a hole two thirds of the picture
    // high needs a scale of 1.41.
    EXPECT_FLOAT_EQ(scope_scale(s, 1600, 900), 0.94f / (20.0f / 30));
    // An alpha picture keeps its colours; its hole is measured as it is.
    eng::Image png = filled(64, 64, 10, 20, 30, 255);
    disc(png, 16, 0, true);
    png.pixels[3] = 200;  // one soft pixel makes it a picture with alpha
    const ScopeShape a = shape_scope(png, "dot_red.png");
    EXPECT_TRUE(a.dot);
    EXPECT_EQ(png.pixels[4], 10);
    EXPECT_FLOAT_EQ(a.hole_width, 32.0f / 64);
    // No see-through centre, a 1 x 1 picture, an empty one, a short pixel buffer: no hole, k = 1.
    eng::Image closed = filled(16, 16, 0, 0, 0, 255);
    eng::Image one = filled(1, 1, 255, 255, 255, 255);
    eng::Image none;
    eng::Image torn = filled(8, 8, 0, 0, 0, 255);
    // The picture still claims 8 x 8, which needs 256 bytes, so measuring must compare the buffer
    // with the size before it reads.
    torn.pixels.resize(10);
    for (eng::Image* p : {&closed, &one, &none, &torn}) {
        const ScopeShape shape = shape_scope(*p, "scope.bmp");
        EXPECT_FLOAT_EQ(shape.hole_width, 1);
        EXPECT_FLOAT_EQ(shape.hole_height, 1);
    }
    EXPECT_FLOAT_EQ(scope_scale(ScopeShape{}, 1600, 900), 1);
    // A hole fraction is never taken as less than 0.05, which caps the scale at 18.8. Without that
    // floor a speck of a hole would blow the picture up to 94 times.
    EXPECT_FLOAT_EQ(scope_scale(ScopeShape{false, false, 0.01f, 0.01f}, 1600, 900), 0.94f / 0.05f);
    EXPECT_FLOAT_EQ(scope_scale(ScopeShape{false, false, std::nanf(""), std::nanf("")}, 1600, 900), 1);
    // A see-through band across the whole picture: the hole reaches the borders, no frame.
    eng::Image band = filled(20, 20, 0, 0, 0, 255);
    // Rows 5 to 14 are cleared over all 20 columns, so the hole measures the full width and 10 of
    // 20 rows.
    for (int x = 0; x < 20; ++x)
        for (int y = 5; y < 15; ++y) band.pixels[(size_t(y) * 20 + size_t(x)) * 4 + 3] = 0;
    band.pixels[3] = 100;
    const ScopeShape b = shape_scope(band, "band.png");
    EXPECT_FALSE(b.framed);
    EXPECT_FLOAT_EQ(b.hole_width, 1);
    EXPECT_FLOAT_EQ(b.hole_height, 0.5f);
    EXPECT_EQ(scope_picture_name(""), "scope2.bmp");
    EXPECT_EQ(scope_picture_name("scope_psg1.bmp"), "scope_psg1.bmp");
}

// The hole as drawn fits the display at every aspect: 0.94 of its height where the width allows,
// never taller nor wider than the display.
TEST(HudScope, TheHoleFitsTheDisplay) {
    struct Hole {
        const char* what;
        float width, height;  // fractions of the picture
    } holes[] = {
        {"a round hole in a 4:3 picture", 0.7f, 0.7f * 4 / 3},
        {"a round hole in a square picture", 0.5f, 0.5f},
        {"a wide band", 1.0f, 0.5f},
        {"no hole", 1.0f, 1.0f},
        {"a tall slit", 0.1f, 0.99f},
    };
    const float displays[][2] = {{1600, 900}, {1920, 1080}, {1280, 1024}, {2560, 1080}, {1024, 768}, {800, 1280}};
    for (const Hole& hole : holes) {
        for (const auto& d : displays) {
            SCOPED_TRACE(::testing::Message() << hole.what << " on " << d[0] << "x" << d[1]);
            const float w = d[0], h = d[1];
            const float k = scope_scale(ScopeShape{true, false, hole.width, hole.height}, w, h);
            // The picture is drawn k display heights tall and 4:3 wide whatever its own shape. For
            // the 0.5 square hole on 1600 x 900, k is 1.88 and the hole comes out 1128 x 846.
            const float hole_w = hole.width * k * h * 4 / 3, hole_h = hole.height * k * h;
            // The small factor allows for float rounding when the hole exactly meets the edge.
            EXPECT_LE(hole_h, h * 1.0001f);
            EXPECT_LE(hole_w, w * 1.0001f);
            // True when the hole at 0.94 of the height also fits the width. The same 0.5 hole on
            // 800 x 1280 would be about 1604 wide, so there the width sets the scale.
            const bool room = 0.94f / hole.height * hole.width * h * 4 / 3 <= w;
            // Holes taller than 0.94 of the picture are left out. The 0.99 slit would need a scale
            // below 1, and the picture would then no longer cover the height.
            if (room && hole.height <= 0.94f) {
                EXPECT_NEAR(hole_h, 0.94f * h, 0.5f);
            }
            if (room) {
                EXPECT_GE(k, 1.0f) << "the picture covers the display's height";
            }
        }
    }
}

TEST(HudChat, PrefixesHintsAndAges) {
    struct Send {
        const char* typed;
        int scope;
        const char* text;  // null: nothing goes out
        uint8_t plain;
    };
    // Scope 2 puts /c before the text and scope 3 puts /g, while scopes 0 and 1 send it bare. A
    // typed slash command is never prefixed again. The plain scope still follows the chosen one: 3
    // for scope 1, otherwise 2.
    for (const Send s :
         {Send{"hello", 2, "/c hello", 2}, Send{"/w bob hi", 2, "/w bob hi", 2}, Send{"hi", 3, "/g hi", 2},
          Send{"hi", 0, "hi", 2}, Send{"hi", 1, "hi", 3}, Send{"/a all", 1, "/a all", 3}, Send{"", 2, nullptr, 0}}) {
        const auto out = chat_outgoing(s.typed, s.scope);
        ASSERT_EQ(out.has_value(), s.text != nullptr) << s.typed;
        // Nothing to send means nothing to compare, and reading the empty optional would be
        // undefined.
        if (!out) continue;
        EXPECT_EQ(out->text, s.text);
        EXPECT_EQ(out->plain_scope, s.plain) << s.typed << " " << s.scope;
    }
    EXPECT_EQ(chat_name_part(3, "Ann"), "(Team) Ann: ");
    EXPECT_EQ(chat_name_part(0, "Ann"), "Ann: ");
    EXPECT_STREQ(chat_hint(2), "Your clan, wherever they are...  (F5)");
    // Scopes outside the range take the nearest valid hint, so -4 reads as 0 and 99 as the last
    // one.
    EXPECT_STREQ(chat_hint(-4), chat_hint(0));
    EXPECT_STREQ(chat_hint(99), "Global chat...  (F6)");
    // A line fades in its tenth second, half gone at 9.5, unless the second argument keeps it
    // fully visible.
    EXPECT_FLOAT_EQ(*chat_line_alpha(9.5, false), 0.5f);
    EXPECT_FLOAT_EQ(*chat_line_alpha(9.5, true), 1);
    EXPECT_FLOAT_EQ(*chat_line_alpha(3, false), 1);
    // An empty optional tells the caller to skip the line entirely, which differs from an opacity
    // of 0.
    EXPECT_FALSE(chat_line_alpha(10, false));
    EXPECT_FALSE(chat_line_alpha(std::nan(""), false));
}

TEST(HudMission, WrappingAndTheBottomLine) {
    // A fixed width per byte makes the wraps countable by hand: 95 units hold nine bytes, so "aaaa
    // bbbb" fits and "cccc" goes to the next line.
    const auto width = [](std::string_view s) { return float(s.size()) * 10; };  // 10 units a byte
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> lines;
    };
    std::string twenty;
    for (int i = 0; i < 20; ++i) twenty += "line" + std::to_string(i) + "\n";
    std::string long_paragraph;
    // Each word nearly fills the 524-unit width, so no two share a line and eight words give eight
    // lines.
    for (int i = 0; i < 8; ++i)
        long_paragraph += "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa" + std::to_string(i) + " ";
    const Case cases[] = {
        {"joined within the width", "one  two", {"one two"}},
        {"wrapped at the width", "aaaa bbbb cccc", {"aaaa bbbb", "cccc"}},
        {"carriage returns and blank lines", "first\r\n\r\n\nsecond  \n", {"first", "second"}},
        {"a word past the width", "tiny " + std::string(80, 'w') + " end", {"tiny", std::string(80, 'w'), "end"}},
        {"twenty paragraphs", twenty, {"line0", "line1", "line2", "line3", "line4", "line5"}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(mission_lines(c.text, width, 95, 6), c.lines) << c.what;
    // One paragraph is drawn whole, eight lines and all.
    EXPECT_EQ(mission_lines(long_paragraph, width, 524, 6).size(), 8u);
    // Without a label the round count is left out, and a single minute takes the singular form.
    EXPECT_EQ(mission_bottom_line(nullptr, 0, 1, false), "1 minute");
    EXPECT_EQ(mission_bottom_line(nullptr, 0, 2, false), "2 minutes");
    EXPECT_EQ(mission_bottom_line("Rounds", 7, 3, true), "Rounds: 7     3 minutes a round");
    EXPECT_EQ(mission_bottom_line("", 7, 3, false), "3 minutes");
}

TEST(HudBanners, TimesAndSizes) {
    EXPECT_STREQ(round_result_picture(0), "inf/tab/icon/win.tga");
    EXPECT_STREQ(round_result_picture(2), "inf/tab/icon/draw.tga");
    // Only results 0 to 2 have pictures. Others give null, so a caller must check before drawing.
    EXPECT_EQ(round_result_picture(-1), nullptr);
    EXPECT_EQ(round_result_picture(3), nullptr);
    EXPECT_FLOAT_EQ(round_result_height(0), 180);
    // The picture lands by shrinking from 180 to 150 units, and by half a second it is at rest.
    EXPECT_FLOAT_EQ(round_result_height(0.5), 150);
    EXPECT_FLOAT_EQ(round_result_alpha(0.125), 0.5f);
    EXPECT_FLOAT_EQ(round_result_alpha(3.25), 0.5f);
    EXPECT_NEAR(item_note_alpha(4.9), 0.15f, 1e-4);
    EXPECT_FLOAT_EQ(item_note_alpha(5.1), 0);
    EXPECT_FLOAT_EQ(centre_text_size(0), 44 * 1.15f);
    // The text starts 15 percent larger, at 50.6, and has settled to 44 after a third of a second.
    EXPECT_FLOAT_EQ(centre_text_size(1.0 / 3), 44);
    EXPECT_FLOAT_EQ(centre_text_alpha(std::nan("")), 0);
}

TEST(HudTimer, ClockAndDigits) {
    struct Case {
        float time_left;
        const char* text;
        bool amber;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Seconds round up, so 30.2 shows 0:31, while amber follows the unrounded time and begins at
    // exactly 30. The clock stops at 5999:59, which is 359999 seconds, so huge and infinite times
    // never reach an integer conversion that cannot hold them.
    for (const Case c : {Case{30.2f, "0:31", false}, Case{30.0f, "0:30", true}, Case{-3, "0:00", true},
                         Case{std::nanf(""), "0:00", true}, Case{75, "1:15", false}, Case{3e38f, "5999:59", false},
                         Case{inf, "5999:59", false}, Case{-inf, "0:00", true}, Case{359998.5f, "5999:59", false}}) {
        const RoundClock clock = round_clock(c.time_left);
        EXPECT_EQ(clock.text, c.text) << c.time_left;
        EXPECT_EQ(clock.amber, c.amber) << c.time_left;
    }
    // Three digit pictures for 120; a letter leaves its cell empty; the run's alignment.
    const auto cells = digit_cells("120", 100, 10, 0);
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0].picture, "inf/1.tga");
    EXPECT_EQ(cells[2].picture, "inf/0.tga");
    // A cell is 5.6 units wide at size 10, so the first centre lies half a cell, 2.8, after the
    // start.
    EXPECT_FLOAT_EQ(cells[0].centre, 100 + 2.8f);
    const auto mixed = digit_cells("7a/", 0, 10, 2);
    // The unknown letter still takes up its cell, so the slash after it keeps its place.
    EXPECT_EQ(mixed[1].picture, "");
    EXPECT_EQ(mixed[2].picture, "inf/slash.tga");
    // Alignment 2 ends the run at x, which puts the last centre half a cell before it. Alignment 1
    // centres the run: two cells span -5.6 to 5.6, so the first centre is again -2.8.
    EXPECT_FLOAT_EQ(mixed[2].centre, -2.8f);
    EXPECT_FLOAT_EQ(digit_cells("12", 0, 10, 1)[0].centre, -2.8f);
}

}  // namespace
}  // namespace lkv
