// The HUD pieces' decisions, apart from drawing. Every number here may come from a server (times,
// angles, counts), so each is checked before it becomes an index or an integer.
#include "Game/UI/Match/hud_logic.h"

#include <algorithm>
#include <cmath>

#include "Engine/Core/strings.h"
#include "Game/Proto/lobby.h"
#include "Game/Proto/match_to_client.h"
#include "Game/Rules/angles.h"
#include "Game/Rules/weapons.h"
#include "Game/UI/Match/kill_effects.h"
#include "Game/World/Match/world_records.h"

namespace lkv::match_hud {

namespace {


// std::clamp would hand a NaN straight through, so non-finite input is turned into 0 first.
// Infinity therefore gives 0 as well, not 1.
float clamp01(double v) { return float(std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 1.0)); }

}  // namespace

// ---- Kill feed ----

std::vector<FeedPlace> place_feed(const std::deque<KillFeedEntry>& feed, double now) {
    std::vector<FeedPlace> out;
    float y = 12;
    // Walks from the newest entry at the back. Testing before the decrement lets the unsigned
    // index stop at 0 without wrapping.
    for (size_t i = feed.size(); i-- > 0;) {
        const double age = now - feed[i].time;
        // Written as a negated test so that a NaN age is skipped too. A time slightly ahead of now
        // gives a negative age and is kept, at the full slide of 60.
        if (!(age <= kFeedLife)) continue;
        const float e = 1 - clamp01(4 * age);
        // The line slides in over its first 0.25 s: at age 0.1, e is 0.6 and the shift 21.6. Alpha
        // stays 1 until age 6 and falls to 0 at 7. The index stays that of the feed, not of this
        // list.
        out.push_back({i, y, 60 * e * e, clamp01(kFeedLife - age)});
        y += 32;
    }
    return out;
}

// The right edge is fixed at cw - 14 and the left follows from the widths. With cw 800, killer 50,
// weapon 40, victim 60 and no flags, left is 786 - 186 = 600, the weapon stands at 660 and the
// victim at 710, ending 16 short of the edge. The slide shifts the whole row.
FeedRow layout_feed_row(float cw, const FeedWidths& w, uint16_t flags, bool head_picture, float slide) {
    const bool wall = flags & proto::Kill::ThroughObstacle, head = flags & proto::Kill::HeadShot,
               team_kill = flags & proto::Kill::TeamKill;
    FeedRow row;
    // The tag's width already includes its gap of 10 and counts only when the flag is set.
    const float m = team_kill ? w.team_kill : 0;
    row.left = (cw - 14) - (w.victim + (wall ? 26 : 0) + (head ? 26 : 0) + w.weapon + m + 20 + w.killer + 16) + slide;
    row.killer = row.left;
    float x = row.left + w.killer + 10;
    row.weapon = x;
    x += w.weapon;
    if (wall) {
        row.wall = x;
        x += 26;
    }
    if (head) {
        row.head = x;
        if (head_picture) x += 26;
    }
    if (team_kill) {
        row.team_kill = x;
        x += m;
    }
    row.victim = x + 10;
    return row;
}

// ---- Kill-effect pictures ----

LayerLook kill_layer_look(const KillPicture& p, double age) {
    LayerLook look;
    // Also leaves the layer hidden for a NaN age or a start time still ahead.
    if (!(age >= 0) || age > double(p.show_time) + double(p.fade_out_time)) return look;
    look.shown = true;
    // With a show time of 2 and a fade of 0.5, age 2.25 gives alpha 0.5. The floor of 0.01 keeps
    // the divisor off zero.
    look.alpha = age <= p.show_time ? 1.0f : clamp01(1 - (age - p.show_time) / std::max(p.fade_out_time, 0.01f));
    // Frames last 0.1 s each and play once, then the first one stays: with four frames, age 0.35
    // shows frame 3 and age 0.45 frame 0. The count is compared as a double, so a huge age is
    // never converted to an index.
    if (p.fade_start == 7 && p.frames.size() >= 2) {
        const double f = std::floor(age / 0.1);
        look.frame = f < double(p.frames.size()) ? size_t(f) : 0;
    }
    return look;
}

float wall_shot_alpha(double age) {
    if (!(age >= 0) || age > 1.9) return 0;
    if (age <= 1.8) return 1;
    return clamp01((1.9 - age) / 0.1);
}

// ---- Aim and hit feedback ----

float crosshair_gap(float spread, float fov, float ch) {
    if (!std::isfinite(spread)) spread = 0;
    // A field of view near 0 or 180 degrees would send the tangent towards zero or out of bounds,
    // so 80 stands in.
    if (!std::isfinite(fov) || fov <= 1 || fov >= 179) fov = 80;
    // Tangent of the vertical half angle: that of the horizontal half angle divided by 16:9.
    const float tan_v = std::tan(radians(fov * 0.5f)) / 1.7777778f;
    // The share of the half height that the spread covers. A spread of 5 with a field of view of
    // 90 on a height of 600 gives 0.0875 / 0.5625 x 300, about 46.7.
    return std::tan(radians(std::clamp(spread, 0.0f, 30.0f))) / tan_v * ch / 2;
}

HitMarker hit_marker(double now, double last_hit, double kill_effect_time) {
    HitMarker m;
    const double age = now - last_hit;
    // The upper bound is exclusive because alpha reaches 0 exactly at 0.25 s. At age 0.1 alpha is
    // 153 and the offset 11.
    if (!(age >= 0 && age < 0.25)) return m;
    m.shown = true;
    m.alpha = float((1 - 4 * age) * 255);
    const double since_effect = now - kill_effect_time;
    // A NaN effect time fails both comparisons and leaves the marker an ordinary hit.
    m.kill = since_effect >= 0 && since_effect < 0.25;
    m.offset = float(8 + 30 * age);
    return m;
}

ZoneLook hit_zone_look(uint8_t zone, bool kill, double age) {
    ZoneLook look;
    const double life = kill ? 2.2 : 1.4;
    if (!(age >= 0) || age > life) return look;
    static constexpr const char* kWords[] = {"head", "body", "body", "arm", "leg"};
    // Zones 1 to 5 index kWords, with 2 and 3 sharing the body pictures; other values get the
    // basic figure. The five pictures cycle at 16 a second: at age 0.2, floor(3.2) is 3, so
    // picture 4. The age is at most 2.2 here, so the int conversion cannot overflow.
    if (zone >= 1 && zone <= 5)
        look.picture = eng::format("inf/hitzone/hitzone_%s%d.tga", kWords[zone - 1], int(std::floor(16 * age)) % 5 + 1);
    else
        look.picture = "inf/hitzone/hitzone_basic.tga";
    // Starts at 0.3 of its strength, is full after 0.056 s, and fades over the last 0.4 s of its
    // life. The peak is 0.95.
    look.alpha = float(std::min(age / 0.08 + 0.3, 1.0)) * clamp01((life - age) / 0.4) * 0.95f;
    return look;
}

int arrow_sector(float dx, float dz, float yaw) {
    if (!std::isfinite(dx) || !std::isfinite(dz) || !std::isfinite(yaw)) return -1;
    // Squared as doubles, since large float distances could overflow. Closer than one unit the
    // direction means nothing.
    if (double(dx) * dx + double(dz) * dz < 1) return -1;
    // atan2 with x first makes 0 degrees point along +z and grow towards +x; subtracting the yaw
    // makes it relative to the view.
    double bearing = degrees(std::atan2(double(dx), double(dz))) - double(yaw);
    bearing = std::fmod(bearing, 360.0);
    // fmod keeps the sign of its input, so -90 has to become 270 before a sector is taken.
    if (bearing < 0) bearing += 360;
    // Each sector is centred on a multiple of 45 degrees. A bearing of 350 rounds to 8, which the
    // remainder brings back to 0, straight ahead.
    return int(std::lround(bearing / 45)) % 8;
}

const char* arrow_picture(int sector) {
    // The order has to match the sector numbers of arrow_sector, clockwise from ahead.
    static constexpr const char* kNames[] = {"inf/up.jpg",   "inf/up_right.jpg",  "inf/right.jpg", "inf/down_right.jpg",
                                             "inf/down.jpg", "inf/down_left.jpg", "inf/left.jpg",  "inf/up_left.jpg"};
    return sector >= 0 && sector < 8 ? kNames[sector] : nullptr;
}

// Full for the first 0.6 s, then down to 0 at 1.2 s.
float arrow_alpha(double age) { return age >= 0 && age <= 1.2 ? clamp01((1.2 - age) / 0.6) : 0; }

// Full until 2.5 s after the last hit, gone at 3 s.
float damage_fade(double since_last) { return clamp01(2 * (3 - since_last)); }

float hit_pop_size(double since_hit) { return 20 * (1 + 0.35f * std::max(0.0f, 1 - clamp01(since_hit / 0.18))); }

// ---- Status, ammunition and slots ----

std::vector<std::string> weapon_icon_names(std::string_view model, char style) {
    // Model names are lowered because the picture names are in lower case. The caller is to try
    // the names in order, so each list puts the style's own picture first and a fallback last.
    const std::string n = eng::to_lower(model);
    const std::string base = "inf/weapon/";
    if (style == 'h') return {base + "h_" + n + ".bmp", base + "h_" + n + ".tga"};
    if (style == 'w') return {base + "w_" + n + ".bmp", base + "w_" + n + ".tga", base + n + ".tga"};
    return {base + n + ".tga", base + "h_" + n + ".bmp"};
}

std::string icon_model(const WeaponDef& weapon) { return weapon.like.empty() ? weapon.model : weapon.like; }

HealthLook health_look(int32_t health) {
    HealthLook look;
    look.shown = std::max(health, 0);
    // Only the bar is capped: health 250 shows the number 250 beside a full bar. At exactly 30 the
    // bar is not yet low.
    look.fraction = std::clamp(float(look.shown) / 100.0f, 0.0f, 1.0f);
    look.low = look.fraction < 0.3f;
    return look;
}

std::string force_art_code(std::string_view code) {
    if (code == "psu") return "gsg9";
    if (code == "delta") return "deltaforce";
    if (code == "rokmc") return "kormarine";
    return std::string(code);
}

std::string ammo_text(uint8_t weapon_class, int32_t clip, int32_t reserve) {
    if (weapon_class == ClassMelee) return {};
    if (weapon_class == ClassThrowing) return std::to_string(clip);
    return std::to_string(clip) + "/" + std::to_string(reserve);
}

bool ammo_low(uint16_t magazine_size, int32_t clip) {
    // Integer division: a magazine of 30 is low at 6, and one of 4 at 1, because 4 / 5 gives 0. A
    // size of 0 is not reported as low.
    return magazine_size > 0 && clip <= std::max(magazine_size / 5, 1);
}

std::string throw_count_text(int32_t clip, int32_t reserve) {
    // Added in 64 bits, as two extreme 32-bit counts would overflow.
    return "x" + std::to_string(int64_t(clip) + int64_t(reserve));
}

float slot_bar_alpha(double age) {
    if (!(age >= 0) || age > 2) return 0;
    // Fades in over 0.08 s and out over the last 0.35 s; the smaller of the two ramps wins.
    return clamp01(std::min((2 - age) / 0.35, age / 0.08));
}

std::vector<SlotCard> slot_cards(float cw, std::span<const uint16_t> weapons, uint32_t current) {
    std::vector<SlotCard> cards;
    // Four columns with three gaps of 6 and a margin of 12 on either side, at most 240 each. A
    // canvas of 800 gives a width of 189.5 and x0 of 12.
    const float w = std::min((cw - 42) / 4, 240.0f);
    const float x0 = (cw - (4 * w + 18)) / 2;
    // The size check comes first, so a list shorter than six slots reads as empty ones.
    const auto held = [&](size_t s) { return s < weapons.size() && weapons[s] != kNoWeaponNumber; };
    // The three columns are present even when nothing is held; an empty one has slot -1 but can
    // still be the selected card.
    for (int c = 0; c < 3; ++c)
        cards.push_back({x0 + c * (w + 6), 8, w, 96, held(size_t(c)) ? c : -1, c + 1, current == uint32_t(c)});
    const float x3 = x0 + 3 * (w + 6);
    float y = 8;
    bool first = true;
    for (int s = 3; s <= 5; ++s) {
        if (!held(size_t(s))) continue;
        // The first throwable held gets the full height and label 4; later ones are lower and
        // unlabelled. With all three held their tops are at 8, 108 and 186.
        const float h = first ? 96.0f : 74.0f;
        cards.push_back({x3, y, w, h, s, first ? 4 : 0, current == uint32_t(s)});
        y += h + 4;
        first = false;
    }
    // Still true only when no throwable was held.
    if (first) cards.push_back({x3, 8, w, 96, -1, 4, false});
    return cards;
}

// ---- Scope art ----

std::string scope_picture_name(std::string_view field) { return field.empty() ? "scope2.bmp" : std::string(field); }

ScopeShape shape_scope(eng::Image& p, std::string_view name) {
    ScopeShape shape;
    shape.dot = name.substr(0, 4) == "dot_";
    // The pixel loops below rely on four bytes for each pixel. A picture that falls short keeps
    // the default shape, with only dot set.
    if (p.width <= 0 || p.height <= 0 || p.pixels.size() < size_t(p.width) * size_t(p.height) * 4) return shape;
    const size_t count = size_t(p.width) * size_t(p.height);
    bool opaque = true;
    // A single pixel below 250 means the picture brings its own transparency, which is then used
    // as it is.
    for (size_t i = 0; i < count && opaque; ++i) opaque = p.pixels[i * 4 + 3] >= 250;
    if (opaque) {
        for (size_t i = 0; i < count; ++i) {
            uint8_t* px = &p.pixels[i * 4];
            // Weighted brightness out of 255 becomes inverted alpha, in place: white turns
            // see-through, black solid, and a grey of 100 gets alpha 155.
            const int light = (3 * px[0] + 6 * px[1] + px[2]) / 10;
            px[0] = px[1] = px[2] = 0;
            px[3] = uint8_t(255 - std::min(light, 255));
        }
    }
    const auto alpha = [&](int x, int y) { return p.pixels[(size_t(y) * size_t(p.width) + size_t(x)) * 4 + 3]; };
    const int cx = p.width / 2, cy = p.height / 2;
    // Framed means solid at both ends of the middle row, read after the mask was made.
    shape.framed = alpha(0, cy) >= 129 && alpha(p.width - 1, cy) > 128;
    // A solid centre has no hole to measure, so its size stays at 1.
    if (alpha(cx, cy) >= 128) return shape;
    // Walks out from the centre along one row and one column until a solid pixel or the border, so
    // only the hole's extent through the centre counts.
    int left = cx, right = cx, top = cy, bottom = cy;
    while (left > 0 && alpha(left - 1, cy) < 128) --left;
    while (right + 1 < p.width && alpha(right + 1, cy) < 128) ++right;
    while (top > 0 && alpha(cx, top - 1) < 128) --top;
    while (bottom + 1 < p.height && alpha(cx, bottom + 1) < 128) ++bottom;
    if (top < bottom && left < right) {
        // Both ends are inside the hole, hence the + 1: columns 128 to 383 of 512 make 0.5.
        shape.hole_width = float(right - left + 1) / float(p.width);
        shape.hole_height = float(bottom - top + 1) / float(p.height);
    }
    return shape;
}

float scope_scale(const ScopeShape& shape, float width, float height) {
    // Keeps the divisors below away from zero and turns a non-finite size into a full picture.
    const auto fraction = [](float f) { return std::isfinite(f) ? std::clamp(f, 0.05f, 1.0f) : 1.0f; };
    const float hole_w = fraction(shape.hole_width), hole_h = fraction(shape.hole_height);
    // A hole half the picture's height gives k = 1.88. The width limit comes after this, so on a
    // narrow display it wins even over the floor of 1: with a hole of half the width, 600 x 600
    // allows 1.5.
    float k = std::max(0.94f / hole_h, 1.0f);
    if (std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0)
        k = std::min(k, width / (hole_w * height * 4 / 3));
    return k;
}

// ---- Match chat ----

std::string chat_name_part(uint8_t scope, std::string_view sender) {
    return std::string(scope == proto::ChatTeam ? "(Team) " : "") + std::string(sender) + ": ";
}

std::optional<float> chat_line_alpha(double age, bool entry_open) {
    if (entry_open) return 1.0f;
    // A NaN age enters this branch and then fails the next test, so the line is not drawn.
    if (!(age < 9)) {
        const double left = 10 - age;
        if (!(left > 0)) return std::nullopt;
        return float(std::min(left, 1.0));
    }
    return 1.0f;
}

const char* chat_hint(int scope) {
    // Values outside the four scopes take the nearest one's hint, so a negative scope reads as
    // everyone.
    switch (std::clamp(scope, int(EntryEveryone), int(EntryGlobal))) {
        case EntryTeam: return "Team chat...  (F4)";
        case EntryClan: return "Your clan, wherever they are...  (F5)";
        case EntryGlobal: return "Global chat...  (F6)";
        default: return "Say to everyone...  (F3; /w name, /r, /c, /g work too)";
    }
}

std::optional<ChatSend> chat_outgoing(std::string_view typed, int scope) {
    if (typed.empty()) return std::nullopt;
    ChatSend send;
    // Typed commands go out untouched whatever the scope. In the clan scope "hi" becomes "/c hi",
    // while "/r hi" stays as it is.
    const bool command = typed.front() == '/';
    send.text = std::string(!command && scope == EntryClan     ? "/c "
                            : !command && scope == EntryGlobal ? "/g "
                                                               : "") +
                std::string(typed);
    // Clan and global text carries the room's scope here; its destination lies in the prefix.
    send.plain_scope = scope == EntryTeam ? proto::ChatTeam : proto::ChatMatch;
    return send;
}

// ---- Mission panel ----

std::vector<std::string> mission_lines(std::string_view text, const std::function<float(std::string_view)>& width,
                                       float max_width, int max_lines_before_cut) {
    std::vector<std::string> lines;
    for (std::string_view paragraph : eng::split(text, '\n', true)) {
        // Checked only between paragraphs, so one long paragraph may run past the limit.
        if (int(lines.size()) >= max_lines_before_cut) break;
        std::string line;
        for (std::string_view word : eng::split(paragraph, ' ', true)) {
            word = eng::trim(word);
            if (word.empty()) continue;
            const std::string longer = line.empty() ? std::string(word) : line + " " + std::string(word);
            // A word wider than the panel is kept whole on a line of its own, since an empty line
            // takes any word.
            if (!line.empty() && width(longer) > max_width) {
                lines.push_back(std::move(line));
                line = std::string(word);
            } else {
                line = longer;
            }
        }
        // A blank paragraph leaves no line behind.
        if (!line.empty()) lines.push_back(std::move(line));
    }
    return lines;
}

std::string mission_bottom_line(const char* label, uint8_t target, uint8_t minutes, bool rounds) {
    std::string prefix;
    // A null or empty label leaves the target out. "Kills", 50 and 10 with rounds gives "Kills: 50
    // 10 minutes a round".
    if (label && *label) prefix = eng::format("%s: %u     ", label, unsigned(target));
    return eng::format("%s%u minute%s%s", prefix.c_str(), unsigned(minutes), minutes == 1 ? "" : "s",
                       rounds ? " a round" : "");
}

// ---- Centre banners ----

const char* round_result_picture(int32_t result) {
    switch (result) {
        case 0: return "inf/tab/icon/win.tga";
        case 1: return "inf/tab/icon/lose.tga";
        case 2: return "inf/tab/icon/draw.tga";
        default: return nullptr;
    }
}

// The smallest of fade-out, fade-in and 1 wins: in over 0.25 s, full until 3 s, gone at 3.5 s. The
// two alphas below work the same way with their own times.
float round_result_alpha(double age) { return clamp01(std::min({2 * (3.5 - age), 4 * age, 1.0})); }
// Shrinks from 180 to 150 over the first third of a second.
float round_result_height(double age) { return 150 * (1 + 0.2f * (1 - clamp01(3 * age))); }
float item_note_alpha(double age) { return clamp01(std::min({1.5 * (5 - age), 5 * age, 1.0})); }
float centre_text_alpha(double age) { return clamp01(std::min({2 * (3 - age), 4 * age, 1.0})); }
// Settles from 50.6 to 44 over the same third of a second.
float centre_text_size(double age) { return 44 * (1 + 0.15f * (1 - clamp01(3 * age))); }

// ---- Round timer and digits ----

RoundClock round_clock(float time_left) {
    RoundClock c;
    // A server's float: held to 0..359999 s (NaN as 0) before it becomes a whole second.
    const float held = std::isnan(time_left) ? 0.0f : std::clamp(time_left, 0.0f, 359999.0f);
    // Rounded up, so 0.2 s left still reads 0:01 and 0:00 appears only once no time is left.
    c.seconds = int32_t(std::ceil(held));
    // Minutes are not split into hours; the upper limit reads 5999:59.
    c.text = eng::format("%d:%02d", int(c.seconds / 60), int(c.seconds % 60));
    c.amber = c.seconds <= 30;
    return c;
}

std::vector<DigitCell> digit_cells(std::string_view text, float x, float size, int align) {
    std::vector<DigitCell> cells;
    const float cell = 0.56f * size;
    const float run = float(text.size()) * cell;
    // Align 1 centres the run on x, 2 ends it there, and other values start it there. "1:05" at
    // size 50 has cells of 28 and a run of 112, so centred on 400 it starts at 344 and its first
    // cell's centre is 358.
    const float start = align == 1 ? x - run / 2 : align == 2 ? x - run : x;
    for (size_t i = 0; i < text.size(); ++i) {
        DigitCell c;
        c.centre = start + (float(i) + 0.5f) * cell;
        c.character = text[i];
        // Characters other than digits and the slash, such as the colon, get no picture but keep
        // their cell and character, so the spacing stays even.
        if (text[i] >= '0' && text[i] <= '9')
            c.picture = std::string("inf/") + text[i] + ".tga";
        else if (text[i] == '/')
            c.picture = "inf/slash.tga";
        cells.push_back(std::move(c));
    }
    return cells;
}

}  // namespace lkv::match_hud
