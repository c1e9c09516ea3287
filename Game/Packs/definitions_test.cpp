// The definitions rules: a good pack passes, and each bound refuses with its own message.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>

#include "Engine/Core/json.h"
#include "Game/Packs/definitions.h"
#include "Game/Rules/forces.h"
#include "Game/Rules/weapons.h"

namespace lkv::pack {
namespace {

using eng::json::Value;

// Builds the smallest set of files that good_definitions needs: one backing file for each weapon,
// character, part and map it defines. Offsets, sizes and bytes are not set, because these rules
// read only the library and the key.
Pack good_pack() {
    Pack p;
    p.id = "mypack";
    auto add = [&](Library library, std::string key) {
        PackFile f;
        f.library = library;
        f.key = std::move(key);
        p.files.push_back(std::move(f));
    };
    // The folder x/mypack/bhw/gun1 exists only through this key; has_folder looks for a key that
    // starts with it and a slash.
    add(Library::Weapon, "x/mypack/bhw/gun1/gun1.lma");
    add(Library::Force, "x/mypack/kv_c_hero/hero.lma");
    // The part's model is plain "hat", so the parts folder plays no role in finding it.
    add(Library::Force, "x/mypack/parts/hat.fxa");
    add(Library::Area, "x/mypack/ground/kv_m_dock/kv_m_dock.map");
    return p;
}

// The definitions as text, parsed the way the loader parses them.
Value parse(const std::string& text) {
    Value v;
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value. The text is printed when parsing fails.
    EXPECT_TRUE(eng::json::parse(text, v, nullptr, 64)) << text;
    return v;
}

// One valid entry for each section, which the cases then break one field at a time. The order of
// the weapon's members matters: a case erases the third, the price, by its position. The clips end
// with l_uj_01, which another case pops off the back.
Value good_definitions() {
    // Taken from the game's own table, so that the test does not depend on the name of a
    // particular base weapon; the character's art is filled in the same way.
    const std::string base_model = weapons()[0].model;
    return parse(R"({"weapons":[{"name":"gun1","class":0,"price":100,"model":"x/mypack/bhw/gun1","like":")" +
                 base_model + R"("}],
      "forces":[{"name":"hero","bones":40,"height":180,"width":60,"price":500,"model":"x/mypack/kv_c_hero","art":")" +
                 forces()[0].code + R"(","clips":["l_us","l_ud","l_ds","l_urf_01","l_urb_01","l_uwf_01","l_dwf_01","l_uj_00","l_uj_01"]}],
      "parts":[{"name":"hat","force":"x:mypack:hero","price":10,"speed":0.5,"model":"hat"}],
      "maps":[{"name":"dock","folder":"x/mypack/ground/kv_m_dock"}]})");
}

// Returns the message, or an empty string when the pack passes, so one comparison covers both
// outcomes. seen is new for each call, so nothing carries over between cases.
std::string check(const Pack& pack, const Value& defs, const BaseNameLookup& lookup = {}) {
    std::set<std::string> seen;
    std::string error;
    return check_definitions(pack, defs, lookup, seen, &error) ? "" : error;
}

// Gives a reference into defs, so an edit changes the document itself. at throws if the section
// has no entries.
Value& first(Value& defs, const char* section) { return defs.member(section).elements.at(0); }

// Runs a table of single edits to the valid definitions, many of them in pairs on either side of a
// bound, such as pellets 16 and 17 or move speed 1.45 and 1.46.
TEST(PackDefinitions, EachBoundWithItsMessage) {
    // Fatal, because the expected messages below mean something only if the unedited definitions
    // pass.
    ASSERT_EQ(check(good_pack(), good_definitions()), "");
    const std::string base_model = weapons()[0].model;
    using Edit = std::function<void(Value&)>;
    // The returned edit keeps its own key pointer and value, since it runs long after this call
    // has ended. The keys are string literals, so the pointers stay valid.
    auto weapon = [](const char* key, Value v) { return Edit([=](Value& d) { first(d, "weapons")[key] = v; }); };
    auto force = [](const char* key, Value v) { return Edit([=](Value& d) { first(d, "forces")[key] = v; }); };
    // The cases for a part's force cover a base number that exists (3), one in range that does not
    // (12), and two outside 0 to 127 (200 and -1).
    auto part = [](const char* key, Value v) { return Edit([=](Value& d) { first(d, "parts")[key] = v; }); };
    auto map = [](const char* key, Value v) { return Edit([=](Value& d) { first(d, "maps")[key] = v; }); };
    // Pads a section with empty objects up to n entries. With 256 weapons the size rule passes and
    // the first padded entry fails on its name; with 257 the size rule fails first.
    auto copies = [](const char* section, size_t n) {
        return Edit([=](Value& d) {
            Value& s = d.member(section);
            while (s.size() < n) s.push(Value::object());
        });
    };
    // An empty message marks an edit that must still pass. Each refused case expects the full
    // text, which also shows that the intended rule, and not an earlier one, did the refusing.
    const struct {
        Edit edit;
        std::string message;
    } cases[] = {
        {weapon("name", "Gun"), "a weapon's name breaks the rules: Gun"},
        {weapon("name", std::string(41, 'a')), "a weapon's name breaks the rules: " + std::string(41, 'a')},
        {[](Value& d) { d.member("weapons").push(first(d, "weapons").copy()); }, "two weapons called gun1"},
        {weapon("class", 8), "gun1: no such weapon class"},
        {weapon("class", "0"), "gun1: no such weapon class"},
        {[](Value& d) { first(d, "weapons")["class"] = 5, first(d, "weapons")["slot"] = 0; },
         "gun1: its slot does not match its class (a pistol is a sidearm)"},
        {[](Value& d) { first(d, "weapons")["class"] = 5; }, ""},
        {weapon("pellets", 0), "gun1: pellets 1 to 16 (Shoot carries 16 hits at most)"},
        {weapon("pellets", 17), "gun1: pellets 1 to 16 (Shoot carries 16 hits at most)"},
        {weapon("pellets", 16), ""},
        {weapon("rpm", 1200), ""},
        {weapon("rpm", 1200.5), "gun1: rpm 1 to 1,200"},
        {weapon("rpm", 1e300), "gun1: rpm 1 to 1,200"},
        {weapon("magazine", -1), "gun1: magazine 0 to 300, reserve 0 to 999"},
        {weapon("reserve", 1000), "gun1: magazine 0 to 300, reserve 0 to 999"},
        {weapon("damage", 500.01), "gun1: damage 0 to 500, blast radius 0 to 2,000 cm"},
        {weapon("blast_radius", 2000), ""},
        {weapon("blast_radius", -0.5), "gun1: damage 0 to 500, blast radius 0 to 2,000 cm"},
        {weapon("grip", 8), "gun1: no arm clips exist for grip 8"},
        {weapon("grip", 10), ""},
        {weapon("move_speed", 0), "gun1: move speed too high (the server would refuse such movement)"},
        {weapon("move_speed", 1.45), ""},
        {weapon("move_speed", 1.46), "gun1: move speed too high (the server would refuse such movement)"},
        {weapon("price", 0), "gun1: a price of 1 to 10,000,000 SP (SH-8)"},
        {weapon("price", 10000001), "gun1: a price of 1 to 10,000,000 SP (SH-8)"},
        {[](Value& d) { first(d, "weapons").members.erase(first(d, "weapons").members.begin() + 2); },
         "gun1: a price of 1 to 10,000,000 SP (SH-8)"},
        {weapon("model", "base:nosuch"), "gun1: no base weapon is called nosuch (PK-8)"},
        {weapon("model", "base:" + base_model), ""},
        {weapon("model", "x/mypack/bhw/gun1/sub"),
         "gun1: its model is not in the pack (a gun's folder is x/mypack/bhw/<folder>): x/mypack/bhw/gun1/sub"},
        {weapon("model", "x/mypack/bhw/gun2"),
         "gun1: its model is not in the pack (a gun's folder is x/mypack/bhw/<folder>): x/mypack/bhw/gun2"},
        {weapon("like", Value()), "gun1: `like` names no base weapon: "},
        {copies("weapons", 256), "a weapon's name breaks the rules: "},
        {copies("weapons", 257), "more weapons, characters, parts or maps than one pack may add"},
        {[](Value& d) {
             // Maps given as an object would never be walked as entries, yet its members still
             // count towards the limit.
             Value m = Value::object();
             // Makes m0 to m64, 65 members, one above the 64 allowed.
             for (int i = 0; i < 65; ++i) m["m" + std::to_string(i)] = 1;
             d["maps"] = m;
         },
         "more weapons, characters, parts or maps than one pack may add"},
        {force("name", "h-1."), "a character's name breaks the rules: h-1."},
        {[](Value& d) { d.member("forces").push(first(d, "forces").copy()); }, "two characters called hero"},
        {force("speed", 0.8), ""},
        {force("speed", 1.04), ""},
        {force("speed", 1.0401), "hero: run speed 0.8 to 1.04 (the fastest base force's)"},
        {force("upper_defense", 0.05), ""},
        {force("lower_defense", 0.0501), "hero: lower_defense 0 to 0.05"},
        {force("avoid_headshot", -0.01), "hero: avoid_headshot 0 to 0.05"},
        {force("bones", 0), "hero: its skeleton has more than 128 bones, or none"},
        {force("bones", 129), "hero: its skeleton has more than 128 bones, or none"},
        {force("height", 149), "hero: much bigger or smaller than every soldier's hitboxes (PK-6)"},
        {force("width", 221), "hero: much bigger or smaller than every soldier's hitboxes (PK-6)"},
        {[](Value& d) { first(d, "forces")["clips"].elements.pop_back(); },
         "hero: it cannot play the l_uj_01 clip (every clip the animation code plays: §11.5)"},
        {force("clips", parse(R"(["l_us","l_ud","l_uj_01"])")),
         "hero: it cannot play the l_ds clip (every clip the animation code plays: §11.5)"},
        {force("model", "x/mypack/kv_c_hero/x"),
         "hero: its model is not in the pack (a character's folder is x/mypack/kv_c_<name>): x/mypack/kv_c_hero/x"},
        {force("model", "x/mypack/kv_c_"),
         "hero: its model is not in the pack (a character's folder is x/mypack/kv_c_<name>): x/mypack/kv_c_"},
        {force("art", "nobody"), "hero: `art` names no base force: nobody"},
        {force("price", 0), "hero: a price of 1 to 10,000,000 SP (SH-8)"},
        {[](Value& d) { d.member("parts").push(first(d, "parts").copy()); }, "two parts called hat"},
        {part("force", 3), ""},
        {part("force", 12), "hat: a part fits one of this pack's characters, or a base character"},
        {part("force", 200), "hat: a part fits one of this pack's characters, or a base character"},
        {part("force", -1), "hat: a part fits one of this pack's characters, or a base character"},
        {part("force", "x:mypack:villain"), "hat: a part fits one of this pack's characters, or a base character"},
        {part("price", 10000001), "hat: a price of 1 to 10,000,000 SP (SH-8)"},
        {part("speed", 1.01), "hat: speed 0 to 1, as base parts"},
        {part("speed", -0.01), "hat: speed 0 to 1, as base parts"},
        {part("model", "parts/hat"), "hat: its model is a file's name with no folder and no extension"},
        {part("model", "hat.fxa"), "hat: its model is a file's name with no folder and no extension"},
        {part("model", "cap"), "hat: its model is not in the pack: cap"},
        {map("name", "do-ck"), "a map's name breaks the rules: do-ck"},
        {[](Value& d) { d.member("maps").push(first(d, "maps").copy()); }, "two maps called dock"},
        {map("name", std::string(24, 'd')),
         "x-mypack-" + std::string(24, 'd') + ": a map's id is at most 32 characters (NM-8)"},
        {map("folder", "x/mypack/ground/kv_m_dock/"),
         "dock: its files are not in the pack (a map is x/mypack/ground/kv_m_dock/kv_m_dock.map)"},
    };
    for (const auto& c : cases) {
        // Built afresh for each case, so that one edit cannot leak into the next.
        Value defs = good_definitions();
        c.edit(defs);
        // Placed after the edit so that a failure shows the changed definitions, cut to 300
        // characters. Without it a failing row would be hard to tell from the others.
        SCOPED_TRACE(defs.dump().substr(0, 300));
        // Non-fatal, so one failing case does not hide those after it.
        EXPECT_EQ(check(good_pack(), defs), c.message);
    }
}

// Covers the document's own shape, then the longest map name that fits, then the library a map's
// file must belong to.
TEST(PackDefinitions, DocumentAndMapFiles) {
    EXPECT_EQ(check(good_pack(), parse("[]")), "the pack's definitions are not readable");
    EXPECT_EQ(check(good_pack(), parse("3")), "the pack's definitions are not readable");
    // Each section is optional, so an object with none of them passes.
    EXPECT_EQ(check(good_pack(), parse("{}")), "");
    // 23 characters after a 6-character id make a 32-character map id.
    Pack pack = good_pack();
    // The id comes to 2 + 6 + 1 + 23 = 32 characters, exactly the limit; the table above has the
    // 24-character name that is refused.
    const std::string name(23, 'd');
    const std::string folder = "x/mypack/ground/kv_m_" + name;
    // The key must repeat the map's name in both folder and file. The file stays last in the list,
    // which the change of library below relies on.
    pack.files.push_back({Library::Area, folder + "/kv_m_" + name + ".map", 0, 0, {}});
    Value defs = parse(R"({"maps":[{"name":")" + name + R"(","folder":")" + folder + R"("}]})");
    EXPECT_EQ(check(pack, defs), "");
    // The key is unchanged and only the library differs, so the refusal shows that has_area_file
    // looks at both.
    pack.files.back().library = Library::Menu;
    EXPECT_EQ(check(pack, defs), name + ": its files are not in the pack (a map is x/mypack/ground/kv_m_" + name + "/kv_m_" +
                                     name + ".map)");
}

// Covers the file-name rules alone: clashes with the base game first, then clashes between packs
// that share one seen set.
TEST(PackDefinitions, FileNamesAgainstTheBaseGameAndTheSet) {
    // Stands in for the base game's file index. b.tga has only one of its two counts at 1, which
    // is enough to refuse a picture; c.dds has counts of 2, which do not refuse it.
    std::map<std::pair<Library, std::string>, BaseNames> base = {
        {{Library::Menu, "a.dds"}, {1, 1}}, {{Library::Menu, "b.tga"}, {0, 1}}, {{Library::Menu, "c.dds"}, {2, 2}},
        {{Library::Area, "sector_01_lightingmap.dds"}, {1, 1}}};
    // Holds base by reference, so the map must outlive it. A name not in the map gives a default
    // BaseNames, and the duplicate cases further down need that to count as no base file.
    const BaseNameLookup lookup = [&](Library library, std::string_view name) {
        auto it = base.find({library, std::string(name)});
        return it == base.end() ? BaseNames{} : it->second;
    };
    // A pack with a single file, so a refusal can only concern that file.
    auto one = [](Library library, std::string key) {
        Pack p;
        p.id = "mypack";
        p.files.push_back({library, std::move(key), 0, 0, {}});
        return p;
    };
    // Definitions with no sections pass, which leaves the file names as the only thing that can
    // fail.
    const Value empty = parse("{}");
    EXPECT_EQ(check(one(Library::Menu, "x/mypack/a.dds"), empty, lookup), "a file named like one of Stonewatch's own (NM-2): a.dds");
    EXPECT_EQ(check(one(Library::Menu, "x/mypack/b.tga"), empty, lookup), "a file named like one of Stonewatch's own (NM-2): b.tga");
    EXPECT_EQ(check(one(Library::Menu, "x/mypack/c.dds"), empty, lookup), "");
    // The same file that was refused above passes here, because an empty lookup turns the
    // file-name rules off.
    EXPECT_EQ(check(one(Library::Menu, "x/mypack/a.dds"), empty, {}), "");
    // The base table holds this name with counts of 1, so it passes only through the light map
    // exemption. The level2 key below differs in its folder alone and is refused.
    EXPECT_EQ(check(one(Library::Area, "x/mypack/g/level1/sector_01_lightingmap.dds"), empty, lookup), "");
    EXPECT_EQ(check(one(Library::Area, "x/mypack/g/level2/sector_01_lightingmap.dds"), empty, lookup),
              "a file named like one of Stonewatch's own (NM-2): sector_01_lightingmap.dds");

    // Across the packs of one set.
    std::set<std::string> seen;
    std::string error;
    // The order of these calls matters, as each one adds its names to seen for the next.
    EXPECT_TRUE(check_definitions(one(Library::Weapon, "x/mypack/g/m.lma"), empty, lookup, seen, &error));
    // The same file name in another library is no clash.
    EXPECT_TRUE(check_definitions(one(Library::Force, "x/other/m.lma"), empty, lookup, seen, &error));
    // Clashes with the first pack's file, although the folders differ, since only the base name is
    // compared.
    EXPECT_FALSE(check_definitions(one(Library::Weapon, "x/other/g/m.lma"), empty, lookup, seen, &error));
    EXPECT_EQ(error, "two files with the same name in one library (NM-2): m.lma");
    EXPECT_TRUE(check_definitions(one(Library::Menu, "x/mypack/p.dds"), empty, lookup, seen, &error));
    // The file name p.png is new, but its stem was recorded with p.dds, so the picture rule
    // refuses it and not the file rule.
    EXPECT_FALSE(check_definitions(one(Library::Menu, "x/mypack/p.png"), empty, lookup, seen, &error));
    EXPECT_EQ(error, "two pictures with the same name in one library (NM-2): p.png");
    // Without a lookup the same name passes twice, because nothing is recorded. The null error
    // target is accepted too.
    std::set<std::string> unchecked;
    EXPECT_TRUE(check_definitions(one(Library::Weapon, "x/a/m.lma"), empty, {}, unchecked, nullptr));
    EXPECT_TRUE(check_definitions(one(Library::Weapon, "x/b/m.lma"), empty, {}, unchecked, nullptr));
}

}  // namespace
}  // namespace lkv::pack
