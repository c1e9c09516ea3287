/*
 * Turns the text of a world script into lists of spawns, objects, sounds and marks in one forward
 * pass. The scanner jumps from one "<" to the next ">", splits what lies between into a name and
 * an attribute string, and picks a list by the name. It keeps no element stack: the only context
 * is the open section number and the current object group, which later tags read. Unknown tags are
 * passed over and missing or unreadable attributes become empty strings or zeros, so the only
 * error returned is for a text without its root marker. Tags and attributes are views into the
 * script text, and the results own copies.
 */
#include "Game/Data/Maps/world_script.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace kv1::data {

namespace {

// The C library's white-space set.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Folds ASCII letters only and ignores the locale, so bytes of multi-byte characters compare
// exactly.
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool same(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool starts(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && same(text.substr(0, prefix.size()), prefix);
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// Both views point into the script text and are valid only as long as it is.
struct Tag {
    std::string_view name;
    std::string_view attributes;
    bool closing = false;
    bool self_closing = false;
};

// The tag text between "<" and ">"; false for tags that are skipped.
bool parse_tag(std::string_view text, Tag& tag) {
    // Comments, declarations and processing instructions are not elements.
    if (text.empty() || text[0] == '!' || text[0] == '?') return false;
    if (text[0] == '/') {
        tag.closing = true;
        text.remove_prefix(1);
        if (text.empty()) return false;
    } else if (text.back() == '/') {
        tag.self_closing = true;
        // Without this the slash would end up in the name, as in "WaterMark/", or at the end of
        // the attributes.
        text.remove_suffix(1);
    }
    if (text.empty() || is_space(text[0])) return false;
    size_t end = 0;
    while (end < text.size() && !is_space(text[end])) ++end;
    tag.name = text.substr(0, end);
    size_t rest = end;
    while (rest < text.size() && is_space(text[rest])) ++rest;
    tag.attributes = text.substr(rest);
    return true;
}

// Section elements and the numbers they open.
struct SectionElement {
    // The number is what the parser's switch on the open section tests, so the two must change
    // together. Numbers 6 to 8 have no list there, because marks are recognised by their own tag
    // names.
    const char* name;
    int number;
};
const SectionElement kSections[] = {
    {"SpawnPersonal", 1}, {"SpawnTeam_Red", 2}, {"SpawnTeam_Blue", 3}, {"NpcSpawn", 4},
    {"AmmoboxSpawn", 5},  {"ClanMark_Red", 6},  {"ClanMark_Blue", 7},  {"WaterMark", 8},
    {"SpawnZM2_Zombie", 9}, {"SpawnZM2_Human", 10}, {"SpawnTarget", 11},
};

// Typed lookups over one tag's attribute text. Every call scans the text again from its start, so
// attribute order does not matter.
class Attributes {
public:
    explicit Attributes(std::string_view text) : text_(text) {}
    std::string text(std::string_view name) const { return std::string(script_attribute(text_, name)); }
    float number(std::string_view name) const { return script_float(script_attribute(text_, name)); }
    int32_t integer(std::string_view name) const { return script_int(script_attribute(text_, name)); }

private:
    std::string_view text_;
};

ScriptSpawn spawn_of(const Attributes& a) {
    return {a.text("SectorName"), a.number("X"), a.number("Y"), a.number("Z"), a.number("Angle")};
}

ScriptMark mark_of(const Attributes& a) { return {a.text("SectorName"), a.number("X"), a.number("Y"), a.number("Z")}; }

}  // namespace

// Walks name="value" pairs and returns the first whose name matches, ignoring case. A missing
// attribute and an empty value both give an empty view.
std::string_view script_attribute(std::string_view attributes, std::string_view wanted) {
    size_t i = 0, n = attributes.size();
    while (i < n) {
        while (i < n && is_space(attributes[i])) ++i;
        size_t name_start = i;
        while (i < n && attributes[i] != '=' && !is_space(attributes[i])) ++i;
        std::string_view name = attributes.substr(name_start, i - name_start);
        if (i >= n) return {};
        while (i < n && is_space(attributes[i])) ++i;
        if (i >= n) return {};
        // The position is already at the next word, so the loop goes on from there: in 'hidden
        // X="1"' the word "hidden" is dropped and X is still found.
        if (attributes[i] != '=') continue;  // a bare word
        ++i;
        while (i < n && is_space(attributes[i])) ++i;
        // A value without quotes ends the search, so attributes after it read as missing too.
        if (i >= n || (attributes[i] != '"' && attributes[i] != '\'')) return {};
        char quote = attributes[i++];
        size_t value_start = i;
        while (i < n && attributes[i] != quote) ++i;
        std::string_view value = attributes.substr(value_start, i - value_start);
        // Steps over the closing quote. If there is none, the value has run to the end of the text
        // and is still returned on a match.
        if (i < n) ++i;
        if (same(name, wanted)) return value;
    }
    return {};
}

float script_float(std::string_view value) {
    char buffer[64];
    // strtof needs a terminated string and a view has no terminator, so the value is copied, cut
    // to 63 characters to leave room for the zero.
    size_t n = std::min<size_t>(value.size(), 63);
    if (n) std::memcpy(buffer, value.data(), n);
    buffer[n] = 0;
    char* end = nullptr;
    float f = std::strtof(buffer, &end);
    // Unreadable values are 0, and so are infinities and NaNs: positions must stay usable.
    if (end == buffer || !std::isfinite(f)) return 0;
    return f;
}

// Reads leading digits exactly and falls back to the float reader when there are none or they do
// not fit. So "3.7" gives 3 from its digits, "+7" gives 7 through the fallback, and "3000000000"
// gives 0.
int32_t script_int(std::string_view value) {
    size_t i = 0;
    bool negative = false;
    if (i < value.size() && value[i] == '-') negative = true, ++i;
    size_t digits = i;
    int64_t v = 0;
    bool fits = true;
    while (i < value.size() && value[i] >= '0' && value[i] <= '9') {
        v = v * 10 + (value[i] - '0');
        // Holding the value at 2^31 keeps a long run of digits from overflowing 64 bits. The limit
        // itself still fits, because "-2147483648" is a valid result.
        if (v > 2147483648LL) fits = false, v = 2147483648LL;
        ++i;
    }
    if (i > digits && fits) {
        if (negative) v = -v;
        if (v >= INT32_MIN && v <= INT32_MAX) return int32_t(v);
    }
    float f = script_float(value);
    // Truncated toward zero; a float beyond the 32-bit range cannot be read as an integer.
    if (!(f > -2147483648.0f && f < 2147483648.0f)) return 0;
    return int32_t(f);
}

ResultOf<WorldScript> read_world_script(std::span<const uint8_t> bytes) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (text.size() > 2 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    return parse_world_script(text);
}

ResultOf<WorldScript> parse_world_script(std::string_view text) {
    // Fourteen is the length of the marker itself. It may stand anywhere in the text, but unlike
    // tag names its case must match.
    if (text.size() < 14 || text.find("<KVWorldScript") == std::string_view::npos) return Result::bad_magic;
    WorldScript script;
    script.source_size = text.size();
    // Zero means no open section. One number is enough because opening a section replaces the one
    // before it.
    int section = 0;
    int32_t group = 0;
    size_t pos = 0;
    for (;;) {
        size_t lt = text.find('<', pos);
        // A tag cut off at the end of the text stops the scan, and everything gathered so far is
        // still returned.
        if (lt == std::string_view::npos || lt + 1 >= text.size()) break;
        size_t gt = text.find('>', lt + 1);
        if (gt == std::string_view::npos) break;
        // Must move on before any continue below, or a skipped tag would be found again forever.
        // The element text is also read from here.
        pos = gt + 1;
        Tag tag;
        if (!parse_tag(text.substr(lt + 1, gt - lt - 1), tag)) continue;
        std::string_view name = tag.name;
        if (tag.closing) {
            // The "Spawn" prefix covers six of the table's elements and "ClanMark" two; the
            // remaining three are compared in full.
            if ((name.size() >= 5 && starts(name, "Spawn")) || (name.size() >= 8 && starts(name, "ClanMark")) ||
                same(name, "AmmoboxSpawn") || same(name, "WaterMark") || same(name, "NpcSpawn"))
                section = 0;
            if (starts(name, "PPLObjectInfo")) group = 0;
            continue;
        }
        // Takes the text from just after the tag to the next "<" and does not move the scan
        // position. With no further "<" the result is empty.
        auto element_text = [&] {
            size_t next = text.find('<', pos);
            if (next == std::string_view::npos) return std::string();
            return std::string(trim(text.substr(pos, next - pos)));
        };
        Attributes a(tag.attributes);
        if (same(name, "LoadImage")) {
            script.load_image = element_text();
            continue;
        }
        if (same(name, "ObjectiveType")) {
            script.objective_type = element_text();
            continue;
        }
        if (same(name, "WorldFileName")) {
            script.world_file_name = element_text();
            continue;
        }
        bool is_section = false;
        for (const SectionElement& s : kSections) {
            if (same(name, s.name)) {
                // A self-closing element has no closing tag to reset the section, so it must not
                // leave one open.
                section = tag.self_closing ? 0 : s.number;
                is_section = true;
                break;
            }
        }
        if (is_section) continue;
        if (starts(name, "PPLObjectInfo")) {
            size_t underscore = name.rfind('_');
            // The group is the number after the last underscore: "PPLObjectInfo_12" gives 12, and
            // a name without an underscore gives 0.
            group = underscore == std::string_view::npos ? 0 : script_int(name.substr(underscore + 1));
        } else if (same(name, "SpawnData") && section == 11) {
            // Target entries share the SpawnData tag but carry two points, so this branch has to
            // come before the general SpawnData one.
            script.spawn_targets.push_back({a.number("X1"), a.number("Y1"), a.number("Z1"), a.number("X2"),
                                            a.number("Y2"), a.number("Z2"), a.number("Angle")});
        } else if (same(name, "NpcSpawnPos")) {
            // These position tags are recognised whatever section is open and share their list
            // with SpawnData entries of section 4.
            script.npc_spawns.push_back(spawn_of(a));
        } else if (same(name, "AmmoboxSpawnPos")) {
            script.ammobox_spawns.push_back(spawn_of(a));
        } else if (same(name, "EvacuationData")) {
            script.evacuations.push_back(
                {a.text("Team"), a.number("PosX"), a.number("PosY"), a.number("PosZ"), a.number("Radius")});
        } else if (same(name, "WaterMarkPos")) {
            script.water_mark_positions.push_back(
                {a.text("Location"), a.number("X"), a.number("Y"), a.number("Z"), a.number("Radius")});
        } else if (same(name, "SpawnData")) {
            // Stays null when no section is open or the open one has no spawn list, and the entry
            // is then dropped.
            std::vector<ScriptSpawn>* list = nullptr;
            switch (section) {
                case 1: list = &script.spawn_personal; break;
                case 2: list = &script.spawn_red; break;
                case 3: list = &script.spawn_blue; break;
                case 4: list = &script.npc_spawns; break;
                case 5: list = &script.ammobox_spawns; break;
                case 9: list = &script.zombie_spawns; break;
                case 10: list = &script.human_spawns; break;
                default: break;
            }
            if (list) list->push_back(spawn_of(a));
        } else if (starts(name, "ClanMarkData_Red")) {
            // Matched by prefix, so names with a suffix after the colour count as well.
            script.clan_marks_red.push_back(mark_of(a));
        } else if (starts(name, "ClanMarkData_Blue")) {
            script.clan_marks_blue.push_back(mark_of(a));
        } else if (starts(name, "WaterMarkData")) {
            script.water_marks.push_back(mark_of(a));
        } else if (same(name, "MissionObjectData")) {
            script.mission_objects.push_back({a.text("Type"), a.text("FileName"), a.text("SectorName"),
                                              a.number("PosX"), a.number("PosY"), a.number("PosZ"),
                                              a.number("AngleX"), a.number("AngleY"), a.number("AngleZ")});
        } else if (starts(name, "PPLObjectData")) {
            // The group comes from the latest PPLObjectInfo tag, or is 0 outside one, so objects
            // depend on tag order.
            script.ppl_objects.push_back({group, a.text("FileName"), a.text("SectorName"), a.number("PosX"),
                                          a.number("PosY"), a.number("PosZ"), a.number("AngleX"),
                                          a.number("AngleY"), a.number("AngleZ")});
        } else if (same(name, "SoundData")) {
            ScriptSound s;
            s.file_name = a.text("FileName");
            s.sector = a.text("SectorName");
            s.x = a.number("PosX"), s.y = a.number("PosY"), s.z = a.number("PosZ");
            s.volume = a.number("Volume");
            s.effect_volume = a.number("EffectVolume");
            s.min_dist = a.number("MinDist");
            s.max_dist = a.number("MaxDist");
            s.loop_type = a.integer("LoopType");
            s.delay_time = a.integer("DelayTime");
            s.third = a.integer("Third");
            script.sounds.push_back(std::move(s));
        } else if (same(name, "SoundEffectData")) {
            script.sound_effects.push_back({a.text("SectorName"), a.number("Code"), a.number("Volume")});
        } else if (same(name, "SectorInfoData")) {
            script.sectors.push_back({a.text("SectorName"), a.text("EngInfo"), a.text("LocalizeInfo")});
        } else if (same(name, "CCTVData") || same(name, "CCTVTopView")) {
            // Both camera tags share one list, and the comparison at the end records which of them
            // it was.
            script.cctvs.push_back({a.number("PosX"), a.number("PosY"), a.number("PosZ"), a.number("AngleY"),
                                    a.number("AngleZ"), same(name, "CCTVTopView")});
        }
    }
    return script;
}

}  // namespace kv1::data
