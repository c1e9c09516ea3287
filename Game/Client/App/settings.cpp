/*
 * Reads settings.cfg into a Settings object and writes it back, and holds the tables of input
 * actions and touch controls that name many of its keys. Reading drops lines that do not parse,
 * then takes each value through a small reader that falls back to the field's present value and
 * clamps numbers to their range. Writing builds the whole text anew from the object and replaces
 * the file in one step. The two sides share key names, name tables and number order, so a change
 * to one needs the same change in the other. Defaults have to be in the object before reading
 * starts; the constructor supplies those for the bindings.
 */
#include "Game/Client/App/settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <utility>

#include "Engine/Core/cfg.h"
#include "Engine/Core/files.h"
#include "Engine/Core/log.h"
#include "Engine/Core/strings.h"
#include "Engine/Platform/input.h"
#include "Engine/Platform/pads.h"

namespace lkv {

namespace {

// Pad button bits, as the platform's pad layer numbers them.
constexpr uint32_t kPadA = 0x1000, kPadB = 0x2000, kPadX = 0x4000, kPadY = 0x8000;
constexpr uint32_t kPadLs = 0x40, kPadRs = 0x80, kPadLb = 0x100, kPadRb = 0x200;
constexpr uint32_t kPadLt = 0x10000, kPadRt = 0x20000, kPadBack = 0x20;
constexpr uint32_t kPadUp = 0x1, kPadDown = 0x2, kPadLeft = 0x4, kPadRight = 0x8;
// Input codes: Windows virtual keys, mouse buttons from 256.
constexpr uint32_t key(char c) { return static_cast<unsigned char>(c); }
constexpr uint32_t kSpace = 32, kLShift = 160, kLCtrl = 162, kMouse1 = 256, kMouse2 = 257;
constexpr uint32_t kTab = 9, kEnd = 35, kLeft = 37, kUp = 38, kRight = 39, kDown = 40;

constexpr const char* kHeader = "# Quorvane Brackenfall Dazudad settings (written by the game)\n";

// The position of a text is the number kept in the settings, so reordering a table changes what
// the stored numbers mean. The texts must stay lower case, because the reader lowers the file's
// value before comparing.
const char* const kRendererTexts[] = {"auto", "dx12", "dx11", "opengl"};
// write_settings clamps the aspect to 0..5 before indexing. That limit has to follow when an entry
// is added here.
const char* const kAspectTexts[] = {"auto", "4:3", "5:4", "16:10", "16:9", "21:9"};
// Only the reader uses this table. write_settings spells the same three words itself, so both
// places must agree.
const char* const kShadowTexts[] = {"off", "feet", "sun"};
// The writer clamps the index to 0..3, so a new voice needs that limit raised as well.
const char* const kVoiceTexts[] = {"english", "german", "korean", "spanish"};

// N is taken from the array, so a longer table needs no change here. -1 means the text is not in
// it.
template <size_t N>
int index_of(const char* const (&texts)[N], std::string_view text) {
    for (size_t i = 0; i < N; ++i) {
        if (text == texts[i]) return static_cast<int>(i);
    }
    return -1;
}

// Numbers the slots like a keyboard's digit row: index 0 is macro_1, and the last index wraps
// round to macro_0.
std::string macro_key(size_t i) { return eng::format("macro_%zu", (i + 1) % kMacroCount); }

// Reads keys of the nameless section with the field's own value as the default. A value that
// is there but does not parse (a non-finite float included) keeps the field and is logged once;
// only the key is named, never the value.
struct Reader {
    // Held by reference, so the parsed document must outlive the reader.
    const eng::cfg::Section& s;

    // The comparison is exact, case included, and the first entry with the key wins.
    const eng::cfg::Entry* entry(std::string_view key) const {
        for (const eng::cfg::Entry& e : s.entries) {
            if (e.key == key) return &e;
        }
        return nullptr;
    }
    void not_parsed(std::string_view key) const {
        eng::log::print(eng::log::warn, "settings.cfg: the value of '%.*s' does not parse; it keeps "
                        "its previous value", static_cast<int>(key.size()), key.data());
    }
    void boolean(std::string_view key, bool& field) const {
        const eng::cfg::Entry* e = entry(key);
        if (!e) return;
        if (!eng::parse_bool(e->value, field)) not_parsed(key);
    }
    void integer(std::string_view key, int32_t& field) const {
        const eng::cfg::Entry* e = entry(key);
        if (!e) return;
        if (!eng::parse_int(e->value, field)) not_parsed(key);
    }
    // The clamp runs even when the key is missing or does not parse, so the field ends in range
    // whatever it held before. A max_fps of 1000 becomes 360.
    void integer(std::string_view key, int32_t& field, int32_t low, int32_t high) const {
        integer(key, field);
        field = std::clamp(field, low, high);
    }
    void real(std::string_view key, float& field, float low, float high) const {
        const eng::cfg::Entry* e = entry(key);
        if (e) {
            // Parsed into a local so that "nan" or "inf" never reaches the field. The clamp below
            // could not repair a NaN, because its comparisons with one are false.
            float value = 0;
            if (eng::parse_float(e->value, value) && std::isfinite(value)) {
                field = value;
            } else {
                not_parsed(key);
            }
        }
        field = std::clamp(field, low, high);
    }
    // A missing key and an empty value look the same to the caller. Fields assigned straight from
    // this are cleared when their key is absent.
    std::string text(std::string_view key) const {
        const eng::cfg::Entry* e = entry(key);
        return e ? e->value : std::string();
    }
    // A named choice: unknown text keeps the field, with a log line.
    template <size_t N>
    void choice(std::string_view key, const char* const (&texts)[N], int32_t& field) const {
        const eng::cfg::Entry* e = entry(key);
        if (!e) return;
        const int i = index_of(texts, eng::to_lower(e->value));
        if (i >= 0) {
            field = i;
        } else if (!e->value.empty()) {
            // An empty value also keeps the field, but without a log line.
            not_parsed(key);
        }
    }
};

// Returns the member closest to the value; the list must not be empty. The strict comparison lets
// the earlier member win a tie: 3 among 1, 2, 4, 8 is one away from both 2 and 4 and gives 2.
int32_t nearest_of(int32_t value, std::initializer_list<int32_t> members) {
    int32_t best = *members.begin();
    for (int32_t m : members) {
        // Subtracted in 64 bits, since the value comes from the file and an extreme one would
        // overflow a 32-bit difference.
        const int64_t d = std::abs(static_cast<int64_t>(m) - value);
        if (d < std::abs(static_cast<int64_t>(best) - value)) best = m;
    }
    return best;
}

// Reads the crosshair's fifteen numbers as a unit. A missing or empty value keeps the present
// crosshair silently, and a broken one keeps it with a log line.
void read_crosshair(const Reader& r, Crosshair& crosshair) {
    const std::string text = r.text("crosshair");
    if (text.empty()) return;
    int v[11] = {};
    float f[5] = {};
    int c[4] = {};
    // lines upper length thickness gap dot dot_size ring ring_size dark_edge opens r g b a
    const int n = std::sscanf(text.c_str(), "%d %d %f %f %f %d %f %d %f %d %d %d %d %d %d", &v[0],
                              &v[1], &f[0], &f[1], &f[2], &v[2], &f[3], &v[3], &f[4], &v[4], &v[5],
                              &c[0], &c[1], &c[2], &c[3]);
    bool finite = true;
    // scanf's %f accepts "nan" and "inf", so a full count of numbers does not yet mean usable
    // ones.
    for (float x : f) finite = finite && std::isfinite(x);
    // Fourteen good numbers are refused like none at all. Taking part of them would mix the
    // player's crosshair with the old one.
    if (n != 15 || !finite) {
        r.not_parsed("crosshair");
        return;
    }
    // Filled on the side and copied over in one go at the end, after the clamps and the visibility
    // rule.
    Crosshair out;
    out.lines = v[0] != 0;
    out.upper_line = v[1] != 0;
    out.length = std::clamp(f[0], 1.0f, 40.0f);
    out.thickness = std::clamp(f[1], 1.0f, 8.0f);
    out.gap = std::clamp(f[2], 0.0f, 30.0f);
    out.dot = v[2] != 0;
    out.dot_size = std::clamp(f[3], 0.5f, 8.0f);
    out.ring = v[3] != 0;
    out.ring_size = std::clamp(f[4], 1.0f, 40.0f);
    out.dark_edge = v[4] != 0;
    out.opens_with_aim = v[5] != 0;
    out.r = std::clamp(c[0], 0, 255);
    out.g = std::clamp(c[1], 0, 255);
    out.b = std::clamp(c[2], 0, 255);
    // Alpha has a floor of 60 where the colours start at 0, so the file cannot make the crosshair
    // fully transparent.
    out.a = std::clamp(c[3], 60, 255);
    // With lines, dot and ring all off nothing would be drawn at the aim point, so the lines come
    // back on.
    if (!out.lines && !out.dot && !out.ring) out.lines = true;
    crosshair = out;
}

// Serves keys and pad buttons alike: the prefix picks the settings, such as bind_jump or pad_jump,
// and to_code turns an upper-case name into a code. to_code must return 0 for a name it does not
// know.
template <typename ToCode>
void read_bindings(const Reader& r, const char* prefix, std::array<uint32_t, kInputActionCount>& out,
                   ToCode to_code) {
    for (size_t i = 0; i < kInputActionCount; ++i) {
        const std::string key = std::string(prefix) + input_actions[i].key;
        const std::string name = eng::to_upper(r.text(key));
        // An absent binding keeps what the array already holds, normally the default. This way an
        // action that is new to the player's file still starts out bound.
        if (name.empty()) continue;
        if (name == "NONE") {
            // 0 is the code for an unbound action, so the word NONE has to be handled before
            // to_code, where 0 means an unknown name.
            out[i] = 0;
            continue;
        }
        const uint32_t code = to_code(name);
        if (code != 0) {
            out[i] = code;
        } else {
            r.not_parsed(key);
        }
    }
}

void read_touch_layout(const Reader& r, std::array<TouchPlace, kTouchControlCount>& layout) {
    // Starts from the default places, since the writer lists only the controls that differ from
    // them. Controls not in the text thus return to their default.
    layout.fill(TouchPlace{});
    const std::string raw = r.text("touch_layout");
    for (std::string_view piece : eng::split(raw, ',', true)) {
        const std::vector<std::string_view> parts = eng::split(eng::trim(piece), ':', true);
        // A piece is name:x:y:scale, for example fire:0.8125:0.7000:1.25. Pieces with another
        // number of parts are passed over without a log line.
        if (parts.size() != 4) continue;
        for (size_t i = 0; i < kTouchControlCount; ++i) {
            if (parts[0] != touch_control_names[i]) continue;
            float x = 0, y = 0, scale = 0;
            if (!eng::parse_float(parts[1], x) || !eng::parse_float(parts[2], y) ||
                !eng::parse_float(parts[3], scale) || !std::isfinite(x) || !std::isfinite(y) ||
                !std::isfinite(scale)) {
                // Leaves the control as it was before this piece; the remaining pieces are still
                // read.
                break;
            }
            TouchPlace& place = layout[i];
            // One negative coordinate makes the whole place unset, so both become -1 and no
            // half-placed control remains. Otherwise each is capped at 1: x 1.3 becomes 1, while
            // -1:0.5 becomes -1 for both.
            if (x < 0 || y < 0) {
                place.x = place.y = -1.0f;
            } else {
                place.x = std::min(x, 1.0f);
                place.y = std::min(y, 1.0f);
            }
            place.scale = std::clamp(scale, 0.5f, 2.0f);
            break;
        }
    }
}

// Rebuilds the list from pieces of the form name@address, separated by commas. The old list is
// dropped first, so an absent key leaves it empty.
void read_servers(const Reader& r, std::vector<SavedServer>& servers) {
    servers.clear();
    const std::string raw = r.text("servers");
    for (std::string_view piece : eng::split(raw, ',', true)) {
        piece = eng::trim(piece);
        if (piece.empty()) continue;
        SavedServer entry;
        const size_t at = piece.find('@');
        // Without an "@" the piece serves as both name and address, so a hand-written entry may be
        // just the address.
        if (at == std::string_view::npos) {
            entry.name = entry.address = std::string(piece);
        } else {
            entry.name = std::string(eng::trim(piece.substr(0, at)));
            // Splits at the first "@", so further ones belong to the address. An entry whose
            // address is empty after trimming is dropped.
            entry.address = std::string(eng::trim(piece.substr(at + 1)));
        }
        if (!entry.address.empty()) servers.push_back(std::move(entry));
    }
}

// Leading decimal digits, an optional "+" before them; a sign of "-", no digits or a value past
// 64 bits give 0, which the caller skips.
uint64_t leading_id(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    uint64_t value = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') break;
        const uint64_t digit = static_cast<uint64_t>(ch - '0');
        // Tested before multiplying, as the wrapped result could not be told from a real id. With
        // 1844674407370955161 read so far, a next digit of 5 still fits the 64-bit maximum, while
        // 6 gives 0.
        if (value > (UINT64_MAX - digit) / 10) return 0;
        value = value * 10 + digit;
    }
    return value;
}

// Replaces the list with the ids in the text, in their order and with duplicates kept. For example
// "7, +8x, -3, 9" gives 7, 8 and 9.
void read_ids(const Reader& r, std::string_view key, std::vector<uint64_t>& ids) {
    ids.clear();
    const std::string raw = r.text(key);
    for (std::string_view piece : eng::split(raw, ',', true)) {
        const uint64_t id = leading_id(eng::trim(piece));
        if (id == 0) continue;
        // Caps what a file can make the list hold. Skipped pieces do not count toward the 64.
        if (ids.size() >= 64) break;
        ids.push_back(id);
    }
}

// The document with each line that is not a setting left out (one log line each), so a stray
// line costs only itself. The line's text is not logged: it may hold anything.
eng::cfg::Document parse_tolerant(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    int line_number = 0;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        // A last line without a line break runs to the end of the text, and start then moves there
        // too, which ends the loop.
        const size_t stop = end == std::string_view::npos ? text.size() : end;
        const std::string_view line = text.substr(start, stop - start);
        start = end == std::string_view::npos ? text.size() : end + 1;
        ++line_number;
        // Each line gets a document of its own, so a failure tells exactly which line is at fault.
        eng::cfg::Document probe;
        std::string error;
        if (probe.parse(line, &error)) {
            kept.append(line);
        } else {
            // The probe numbers its single line 1; name the file's line instead.
            const size_t colon = error.find(": ");
            const std::string why = colon == std::string::npos ? error : error.substr(colon + 2);
            eng::log::print(eng::log::warn, "settings.cfg: line %d: %s; the line is skipped",
                            line_number, why.c_str());
        }
        // Added for skipped lines as well, so the text that is kept has the same line numbers as
        // the file.
        kept.push_back('\n');
    }
    eng::cfg::Document doc;
    // Only lines that parsed alone are left in the text, so the result is not tested here.
    doc.parse(kept);
    return doc;
}

// Two decimals are what the file keeps of most fractions: 1.234 is stored as 1.23 and read back as
// that.
std::string f2(float value) { return eng::format("%.2f", static_cast<double>(value)); }
const char* yes(bool value) { return value ? "true" : "false"; }

}  // namespace

// A row's position is the index into both binding arrays. The first text forms the keys bind_ and
// pad_ in settings.cfg, so changing it makes the player's saved binding for that action
// unreadable. The last two columns are the default key and pad button, with 0 for none. Two rows
// may share a default, as last_weapon and drop_weapon share F.
const std::array<InputAction, kInputActionCount> input_actions = {{
    {"go", "GO", "Forward", key('W'), 0},
    {"back", "BACK", "Back", key('S'), 0},
    {"strafe_left", "STRAFT_LEFT", "Left", key('A'), 0},
    {"strafe_right", "STRAFT_RIGHT", "Right", key('D'), 0},
    {"jump", "JUMP", "Jump", kSpace, kPadA},
    {"knee", "KNEE", "Crouch", kLShift, kPadB},
    {"walk", "WALK", "Walk", kLCtrl, kPadLs},
    {"shoot", "SHOOT", "Fire", kMouse1, kPadRt},
    {"zoom", "ZOOM_VIEW", "Scope", kMouse2, kPadLt},
    {"reload", "RELOAD", "Reload", key('R'), kPadX},
    {"last_weapon", "LAST_USED_WEAPON", "Last weapon", key('F'), kPadRb},
    {"weapon_1", "WEAPON_1", "Primary", key('1'), 0},
    {"weapon_2", "WEAPON_2", "Sidearm", key('2'), 0},
    {"weapon_3", "WEAPON_3", "Melee", key('3'), kPadRs},
    {"weapon_4", "WEAPON_4", "Throwing", key('4'), kPadLb},
    {"camera", "CAMERA_MODE", "3rd person (room allowing)", key('Q'), kPadDown},
    {"scores", "SCORE_VIEW", "Scores", kTab, kPadBack},
    {"radio_command", "RADIOMESSAGE_COMMAND", "Radio: command", key('Z'), kPadLeft},
    {"radio_general", "RADIOMESSAGE_GENERAL", "Radio: general", key('X'), kPadUp},
    {"radio_reply", "RADIOMESSAGE_REPLY", "Radio: reply", key('C'), kPadRight},
    {"next_weapon", "NEXT_WEAPON", "Next weapon", 0, kPadY},
    {"prev_weapon", "PREV_WEAPON", "Previous weapon", 0, 0},
    {"use", "USE", "Use (plant, defuse, open)", key('E'), kPadX},
    {"spray", "SPRAY", "Spray", key('T'), 0},
    {"drop_weapon", "WEAPON_DROP", "Drop the weapon (hold)", key('F'), 0},
    {"pick_up", "ACQUIRE_WEAPON", "Pick up a weapon", key('G'), 0},
    {"objective", "OBJECTIVE", "The mission (hold)", key('O'), 0},
    {"hide_hud", "HIDE_HUD", "Hide the HUD", key('H'), 0},
    {"blood", "BLOOD", "Blood on / off", key('B'), 0},
    {"center_view", "CENTER_VIEW", "Level the view", kEnd, 0},
    {"turn_left", "ROTATE_LEFT", "Turn left", kLeft, 0},
    {"turn_right", "ROTATE_RIGHT", "Turn right", kRight, 0},
    {"look_up", "LOOK_UP", "Look up", kUp, 0},
    {"look_down", "LOOK_DOWN", "Look down", kDown, 0},
    {"item_1", "ITEM_1", "Horror item 1", key('5'), 0},
    {"item_2", "ITEM_2", "Horror item 2", key('6'), 0},
    {"item_3", "ITEM_3", "Horror item 3", key('7'), 0},
}};

// In the order of touch_layout's entries. The names are written to settings.cfg, so renaming one
// loses its saved place.
const std::array<const char*, kTouchControlCount> touch_control_names = {
    "fire", "left_fire", "aim", "jump", "crouch", "reload",
    "swap", "use", "menu", "chat", "score", "stick"};

// Copies the default bindings out of the action table. Reading the file only overrides them, so
// this must have run first.
Settings::Settings() {
    for (size_t i = 0; i < kInputActionCount; ++i) {
        bindings[i] = input_actions[i].default_code;
        pad_bindings[i] = input_actions[i].default_pad;
    }
}

std::filesystem::path default_settings_path() { return eng::fs::exe_folder() / "settings.cfg"; }

// Overlays the file on the values st already has. When the file cannot be read st stays untouched,
// which on a first start leaves the defaults in force.
void read_settings(Settings& st, const std::filesystem::path& path) {
    const std::optional<std::string> text = eng::fs::read_text(path);
    if (!text) return;
    const eng::cfg::Document doc = parse_tolerant(*text);
    const Reader r{doc.global()};

    r.choice("renderer", kRendererTexts, st.renderer);
    // Unlike the named choices, this does not keep the field: a missing or unknown text means
    // windowed.
    st.display = eng::to_lower(r.text("display")) == "borderless";
    r.integer("width", st.width, 640, 7680);
    r.integer("height", st.height, 360, 4320);
    r.integer("full_width", st.full_width);
    r.integer("full_height", st.full_height);
    // The full-screen size is judged as a pair, not clamped, because clamping one side would make
    // up a mode. 1920 by 200 becomes 0 by 0, and so does a size with only one of the keys.
    if (st.full_height < 360 || st.full_height > 4320 || st.full_width < 640 ||
        st.full_width > 7680) {
        st.full_width = st.full_height = 0;
    }
    r.choice("aspect", kAspectTexts, st.aspect);
    // As with display, text other than "bars" selects stretching, a missing key included.
    st.scaling = eng::to_lower(r.text("scaling")) == "bars" ? 1 : 0;
    r.boolean("vsync", st.vsync);
    r.integer("max_fps", st.max_fps, 30, 360);
    r.real("brightness", st.brightness, 0.5f, 2.0f);
    r.real("fov", st.fov, 60.0f, 110.0f);
    r.integer("antialiasing", st.antialiasing);
    // Sample counts are powers of two, so a value in between is moved to a neighbour: 6 is as far
    // from 4 as from 8 and gives 4.
    st.antialiasing = nearest_of(st.antialiasing, {1, 2, 4, 8});
    r.integer("texture_filter", st.texture_filter);
    // Same rule with 16 as the top member: 12 ties between 8 and 16 and gives 8.
    st.texture_filter = nearest_of(st.texture_filter, {1, 2, 4, 8, 16});
    r.boolean("bullet_marks", st.bullet_marks);
    r.boolean("spent_cases", st.spent_cases);
    r.boolean("blood", st.blood);
    r.boolean("impact_dust", st.impact_dust);
    r.boolean("step_effects", st.step_effects);
    r.choice("shadows", kShadowTexts, st.shadows);
    r.boolean("sharp_ui", st.sharp_ui);
    r.boolean("hide_weapon", st.hide_weapon);
    r.boolean("auto_switch", st.auto_switch);
    r.boolean("always_run", st.always_run);
    r.boolean("scope_hold", st.scope_hold);
    r.real("scope_speed", st.scope_speed, 0.2f, 3.0f);
    r.boolean("show_netgraph", st.show_netgraph);
    r.boolean("damage_numbers", st.damage_numbers);
    r.choice("radio_voice", kVoiceTexts, st.radio_voice);

    r.boolean("fidelity", st.fidelity);
    bool found = st.fidelity_found;
    r.boolean("fidelity_found", found);
    // Having fidelity on counts as having found it, even when the file lacks the second key. Once
    // true, a false in the file cannot be told from absent in its effect while fidelity is on, and
    // write_settings relies on this flag to keep the fidelity keys.
    st.fidelity_found = found || st.fidelity;
    FidelitySettings& fs = st.fidelity_settings;
    r.integer("fidelity_shade", fs.shade, 0, 3);
    r.real("fidelity_shade_strength", fs.shade_strength, 0.0f, 1.5f);
    r.real("fidelity_shade_radius", fs.shade_radius, 16.0f, 160.0f);
    r.boolean("fidelity_glow", fs.glow);
    r.real("fidelity_glow_strength", fs.glow_strength, 0.0f, 1.0f);
    r.real("fidelity_glow_threshold", fs.glow_threshold, 0.4f, 1.2f);
    r.boolean("fidelity_shafts", fs.shafts);
    r.real("fidelity_shafts_strength", fs.shafts_strength, 0.0f, 1.5f);
    r.boolean("fidelity_lights", fs.lights);
    r.real("fidelity_lights_strength", fs.lights_strength, 0.0f, 2.0f);
    r.real("fidelity_shine", fs.shine, 0.0f, 2.0f);
    r.boolean("fidelity_coronas", fs.coronas);
    r.boolean("fidelity_reflections", fs.reflections);
    r.boolean("fidelity_water", fs.water);
    r.boolean("fidelity_clouds", fs.clouds);
    r.boolean("fidelity_sun", fs.sun);
    r.real("fidelity_corona", fs.corona, 0.0f, 1.5f);
    r.integer("fidelity_curve", fs.curve, 0, 2);
    r.real("fidelity_exposure", fs.exposure, 0.5f, 2.0f);
    r.real("fidelity_saturation", fs.saturation, 0.0f, 2.0f);
    r.real("fidelity_contrast", fs.contrast, 0.5f, 1.5f);
    r.real("fidelity_sharpen", fs.sharpen, 0.0f, 1.0f);
    r.real("fidelity_vignette", fs.vignette, 0.0f, 1.0f);
    r.boolean("fidelity_dither", fs.dither);
    r.boolean("fidelity_smooth_edges", fs.smooth_edges);
    r.real("fidelity_render_scale", fs.render_scale, 0.5f, 2.0f);

    r.real("sensitivity", st.sensitivity, 0.05f, 10.0f);
    r.boolean("invert_mouse", st.invert_mouse);
    r.real("master_volume", st.master_volume, 0.0f, 1.0f);
    r.real("effects_volume", st.effects_volume, 0.0f, 1.0f);
    r.real("music_volume", st.music_volume, 0.0f, 1.0f);
    r.real("ui_volume", st.ui_volume, 0.0f, 1.0f);
    r.boolean("lobby_music", st.lobby_music);
    r.boolean("global_chat", st.global_chat);
    r.boolean("room_invites", st.room_invites);
    // Assigned without a fallback: a macro missing from the file becomes empty, which matches the
    // writer leaving out empty ones.
    for (size_t i = 0; i < kMacroCount; ++i) st.macros[i] = r.text(macro_key(i));
    r.boolean("show_fps", st.show_fps);
    read_crosshair(r, st.crosshair);
    read_bindings(r, "bind_", st.bindings, [](std::string_view n) { return eng::key_code(n); });
    r.boolean("pad", st.pad);
    // Pad names have their own lookup, but the same rules for NONE, unknown and missing names
    // apply.
    read_bindings(r, "pad_", st.pad_bindings,
                  [](std::string_view n) { return eng::pad_button_code(n); });
    r.real("pad_look", st.pad_look, 0.2f, 3.0f);
    r.real("pad_look_vertical", st.pad_look_vertical, 0.3f, 1.5f);
    r.boolean("pad_invert", st.pad_invert);
    const std::string curve = eng::to_lower(r.text("pad_curve"));
    // Only "linear" turns the smooth curve off. Other text turns it on, and an empty value keeps
    // the field.
    if (!curve.empty()) st.pad_curve = curve != "linear";
    r.real("pad_dead_move", st.pad_dead_move, 0.0f, 0.4f);
    r.real("pad_dead_look", st.pad_dead_look, 0.0f, 0.4f);
    r.boolean("pad_swap_sticks", st.pad_swap_sticks);
    r.boolean("pad_vibration", st.pad_vibration);
    r.boolean("touch_controls", st.touch_controls);
    r.real("touch_size", st.touch_size, 0.7f, 1.4f);
    r.real("touch_look", st.touch_look, 0.3f, 3.0f);
    r.real("touch_opacity", st.touch_opacity, 0.2f, 1.0f);
    r.boolean("touch_left_fire", st.touch_left_fire);
    read_touch_layout(r, st.touch_layout);
    int32_t view_framing = 0;
    r.integer("view_framing", view_framing);
    // viewmodel_fov is taken only from a file marked with view_framing 2. Under another mark, or
    // none, the number is ignored and the field keeps its value.
    if (view_framing == 2) r.real("viewmodel_fov", st.viewmodel_fov, 40.0f, 80.0f);
    r.boolean("remember", st.remember);
    st.account = r.text("account");
    read_servers(r, st.servers);
    st.last_server = r.text("last_server");
    st.kesl = r.text("kesl");
    r.integer("download_ask_mb", st.download_ask_mb, 0, 50);
    r.integer("cache_mb", st.cache_mb, 50, 8192);
    read_ids(r, "favourites", st.favourites);
    read_ids(r, "recent", st.recent);
    st.data = r.text("data");
}

// Builds a new document from st alone, so keys not set below disappear from the file. Returns
// false when the document cannot be turned into text or the file cannot be written.
bool write_settings(const Settings& st, const std::filesystem::path& path) {

    // A file that does not parse lost lines on reading; keep it whole before it is replaced.
    if (const std::optional<std::string> old = eng::fs::read_text(path)) {
        eng::cfg::Document probe;
        // Parses the old file strictly, while read_settings skips bad lines. One stray line is
        // thus enough to have the whole file copied.
        if (!probe.parse(*old)) {
            std::filesystem::path bad = path;
            // Appends to the full name, giving settings.cfg.bad beside the original. A later copy
            // replaces an earlier one.
            bad += ".bad";
            if (eng::fs::write_atomic(bad, old->data(), old->size(), 0600)) {
                eng::log::print(eng::log::warn, "settings.cfg did not parse; kept a copy as %s",
                                bad.string().c_str());
            } else {
                eng::log::print(eng::log::warn, "settings.cfg did not parse, and %s could not be "
                                "written", bad.string().c_str());
            }
        }
    }

    eng::cfg::Document doc;
    // The settings live in the nameless section, the same one read_settings takes with global().
    eng::cfg::Section& s = doc.section("");
    auto b = [&](const char* key, bool v) { s.set(key, yes(v)); };
    auto i = [&](const char* key, int32_t v) { s.set(key, std::to_string(v)); };
    auto f = [&](const char* key, float v) { s.set(key, f2(v)); };

    // Index 0 and numbers outside the table are both written as "auto", so a bad value never
    // indexes past the end.
    s.set("renderer", st.renderer >= 1 && st.renderer <= 3 ? kRendererTexts[st.renderer] : "auto");
    s.set("display", st.display ? "borderless" : "windowed");
    i("width", st.width);
    i("height", st.height);
    i("full_width", st.full_width);
    i("full_height", st.full_height);
    // Clamped because the field is used as an array index here; -1 is written as "auto" and 9 as
    // "21:9".
    s.set("aspect", kAspectTexts[std::clamp(st.aspect, 0, 5)]);
    s.set("scaling", st.scaling == 1 ? "bars" : "stretch");
    b("vsync", st.vsync);
    i("max_fps", st.max_fps);
    f("brightness", st.brightness);
    // Stored in whole degrees: 74.6 is written as 75.
    s.set("fov", eng::format("%.0f", static_cast<double>(st.fov)));
    i("antialiasing", st.antialiasing);
    i("texture_filter", st.texture_filter);
    b("bullet_marks", st.bullet_marks);
    b("spent_cases", st.spent_cases);
    b("blood", st.blood);
    b("impact_dust", st.impact_dust);
    b("step_effects", st.step_effects);
    s.set("shadows", st.shadows == 0 ? "off" : st.shadows == 1 ? "feet" : "sun");
    b("sharp_ui", st.sharp_ui);
    b("hide_weapon", st.hide_weapon);
    b("auto_switch", st.auto_switch);
    b("always_run", st.always_run);
    b("scope_hold", st.scope_hold);
    f("scope_speed", st.scope_speed);
    b("show_netgraph", st.show_netgraph);
    b("damage_numbers", st.damage_numbers);
    s.set("radio_voice", kVoiceTexts[std::clamp(st.radio_voice, 0, 3)]);
    // Until the player has come across fidelity the file carries none of its keys, so later
    // readings keep the defaults for them.
    if (st.fidelity_found) {
        const FidelitySettings& fs = st.fidelity_settings;
        b("fidelity", st.fidelity);
        b("fidelity_found", true);
        i("fidelity_shade", fs.shade);
        f("fidelity_shade_strength", fs.shade_strength);
        f("fidelity_shade_radius", fs.shade_radius);
        b("fidelity_glow", fs.glow);
        f("fidelity_glow_strength", fs.glow_strength);
        f("fidelity_glow_threshold", fs.glow_threshold);
        b("fidelity_shafts", fs.shafts);
        f("fidelity_shafts_strength", fs.shafts_strength);
        b("fidelity_lights", fs.lights);
        f("fidelity_lights_strength", fs.lights_strength);
        f("fidelity_shine", fs.shine);
        b("fidelity_coronas", fs.coronas);
        b("fidelity_reflections", fs.reflections);
        b("fidelity_water", fs.water);
        b("fidelity_clouds", fs.clouds);
        b("fidelity_sun", fs.sun);
        f("fidelity_corona", fs.corona);
        i("fidelity_curve", fs.curve);
        f("fidelity_exposure", fs.exposure);
        f("fidelity_saturation", fs.saturation);
        f("fidelity_contrast", fs.contrast);
        f("fidelity_sharpen", fs.sharpen);
        f("fidelity_vignette", fs.vignette);
        b("fidelity_dither", fs.dither);
        b("fidelity_smooth_edges", fs.smooth_edges);
        f("fidelity_render_scale", fs.render_scale);
    }
    f("sensitivity", st.sensitivity);
    b("invert_mouse", st.invert_mouse);
    f("master_volume", st.master_volume);
    f("effects_volume", st.effects_volume);
    f("music_volume", st.music_volume);
    f("ui_volume", st.ui_volume);
    b("lobby_music", st.lobby_music);
    b("global_chat", st.global_chat);
    b("room_invites", st.room_invites);
    for (size_t m = 0; m < kMacroCount; ++m) {
        // Left out when empty; the reader turns the missing key back into an empty macro.
        if (!st.macros[m].empty()) s.set(macro_key(m), st.macros[m]);
    }
    b("show_fps", st.show_fps);
    const Crosshair& c = st.crosshair;
    // The fifteen numbers must stay in the order read_crosshair scans them, because only their
    // position tells them apart. Fractions keep one decimal, so 1.27 comes back as 1.3.
    s.set("crosshair",
          eng::format("%d %d %.1f %.1f %.1f %d %.1f %d %.1f %d %d %d %d %d %d", c.lines ? 1 : 0,
                      c.upper_line ? 1 : 0, static_cast<double>(c.length),
                      static_cast<double>(c.thickness), static_cast<double>(c.gap), c.dot ? 1 : 0,
                      static_cast<double>(c.dot_size), c.ring ? 1 : 0,
                      static_cast<double>(c.ring_size), c.dark_edge ? 1 : 0,
                      c.opens_with_aim ? 1 : 0, c.r, c.g, c.b, c.a));
    for (size_t a = 0; a < kInputActionCount; ++a) {
        const uint32_t code = st.bindings[a];
        // NONE is written explicitly, since a missing key would bring the default back at the next
        // start.
        s.set(std::string("bind_") + input_actions[a].key, code ? eng::key_name(code) : "NONE");
    }
    b("pad", st.pad);
    for (size_t a = 0; a < kInputActionCount; ++a) {
        const std::string name = eng::pad_button_name(st.pad_bindings[a]);
        // A code without a button name, such as 0, is written as NONE for the same reason.
        s.set(std::string("pad_") + input_actions[a].key, name.empty() ? "NONE" : name);
    }
    f("pad_look", st.pad_look);
    f("pad_look_vertical", st.pad_look_vertical);
    b("pad_invert", st.pad_invert);
    s.set("pad_curve", st.pad_curve ? "smooth" : "linear");
    f("pad_dead_move", st.pad_dead_move);
    f("pad_dead_look", st.pad_dead_look);
    b("pad_swap_sticks", st.pad_swap_sticks);
    b("pad_vibration", st.pad_vibration);
    b("touch_controls", st.touch_controls);
    f("touch_size", st.touch_size);
    f("touch_look", st.touch_look);
    f("touch_opacity", st.touch_opacity);
    b("touch_left_fire", st.touch_left_fire);
    std::string touch;
    for (size_t t = 0; t < kTouchControlCount; ++t) {
        const TouchPlace& p = st.touch_layout[t];
        const bool placed = p.x >= 0 && p.y >= 0;
        // A control with no place of its own and normal size is the default, which
        // read_touch_layout restores by itself. A control that was only resized is kept, with -1
        // for both coordinates.
        if (!placed && p.scale == 1.0f) continue;
        if (!touch.empty()) touch += ", ";
        // Four decimals for the place, since the coordinates run from 0 to 1 and two would move a
        // control visibly on a wide screen.
        touch += eng::format("%s:%.4f:%.4f:%.2f", touch_control_names[t],
                             placed ? static_cast<double>(p.x) : -1.0,
                             placed ? static_cast<double>(p.y) : -1.0,
                             static_cast<double>(p.scale));
    }
    s.set("touch_layout", touch);
    s.set("viewmodel_fov", eng::format("%.1f", static_cast<double>(st.viewmodel_fov)));
    // Marks the viewmodel_fov above as one the reader may take. Without this mark the saved value
    // would be ignored.
    s.set("view_framing", "2");
    b("remember", st.remember);
    // Without "remember" the account is blanked in the file, while st keeps it for the running
    // game.
    s.set("account", st.remember ? st.account : std::string());
    std::string servers;
    for (const SavedServer& e : st.servers) {
        if (!servers.empty()) servers += ", ";
        // The "@" is always written, even when name and address are equal, so the reader's short
        // form occurs only in edited files.
        servers += e.name + "@" + e.address;
    }
    s.set("servers", servers);
    s.set("last_server", st.last_server);
    if (!st.kesl.empty()) s.set("kesl", st.kesl);
    i("download_ask_mb", st.download_ask_mb);
    i("cache_mb", st.cache_mb);
    // Joins ids with a comma and a space; read_ids trims the space again. An empty list gives an
    // empty value, which reads back as an empty list.
    auto ids = [](const std::vector<uint64_t>& list) {
        std::string out;
        for (uint64_t id : list) {
            if (!out.empty()) out += ", ";
            out += std::to_string(id);
        }
        return out;
    };
    s.set("favourites", ids(st.favourites));
    s.set("recent", ids(st.recent));
    // An empty folder leaves the key out, and the reader then gives an empty path text, so the
    // next start searches for the client.
    if (!st.data.empty()) s.set("data", st.data);

    std::string body;
    std::string error;
    if (!doc.write(body, &error)) {
        eng::log::print(eng::log::warn, "settings.cfg: %s", error.c_str());
        // Nothing has been written at this point, so the settings file on disk stays as it was.
        return false;
    }
    const std::string text = kHeader + body;
    // The text is replaced as a whole, so an interrupted save does not leave half a settings file.
    // Mode 0600 limits it to the owner where such modes apply, as it may hold the account name.
    return eng::fs::write_atomic(path, text.data(), text.size(), 0600);
}

}  // namespace lkv
