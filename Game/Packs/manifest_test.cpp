/*
 * Checks the manifest writer and reader against packs and JSON entries built in memory. Writer
 * tests compare the exact output text, since member order and number format count there. Reader
 * tests mostly start from the manifest of no packs and put entries into one section, so a refusal
 * can be traced to the entry under test, and they compare the exact message too. Base weapon and
 * force names come from the live rules tables, which must not be empty. The last test runs the
 * whole path, from definitions through writer and reader to a set.
 */
#include "Game/Packs/manifest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Engine/Core/json.h"
#include "Game/Packs/pack.h"
#include "Game/Rules/forces.h"
#include "Game/Rules/weapons.h"

namespace lkv::pack {
namespace {

using eng::json::Value;

// Fills id, version and definitions and leaves the rest of the pack at its defaults. The tests
// keep the result in a named local because ManifestPack holds just a pointer to it.
Pack make_pack(std::string id, uint32_t version, std::string definitions) {
    Pack p;
    p.id = std::move(id);
    p.version = version;
    p.definitions = std::move(definitions);
    return p;
}

// Stands in for a SHA-256 of 64 digits. Only the letters a to f give valid lower-case hex.
std::string hex_of(char c) { return std::string(64, c); }

// The digest follows the position, not the pack: the first gets 64 times 'a', the second 'b'.
// Swapping two packs therefore swaps which digest each one carries. An empty `sizes` means 1000
// bytes for each pack, so a test names sizes only when they matter.
Value write_of(const std::vector<const Pack*>& packs, std::vector<uint32_t> sizes = {}) {
    std::vector<ManifestPack> list;
    for (size_t i = 0; i < packs.size(); ++i) list.push_back({packs[i], hex_of(char('a' + i))});
    if (sizes.empty()) sizes.assign(packs.size(), 1000);
    return write_manifest(list, sizes);
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a parse
// failure the test is marked failed but runs on with whatever `v` holds.
Value parsed(const std::string& text) {
    Value v;
    std::string error;
    EXPECT_TRUE(eng::json::parse(text, v, &error, 64)) << error << " in " << text;
    return v;
}

// Taken from the tables at run time so that renaming or reordering base content does not break the
// tests.
const std::string& base_model() { return weapons().front().model; }
const std::string& base_force() { return forces().front().code; }

// A weapon entry the reader takes, with members set over it.
Value good_weapon(uint64_t id = 0x8000) {
    // Holds what a weapon needs to pass: a class, a base weapon in `like` and a number from 0x8000
    // (32768) up. The code matters as well, because several refusal messages end with it.
    Value w = Value::object();
    w["name"] = "gun";
    w["class"] = 0;
    w["like"] = Value(base_model());
    w["id"] = Value(static_cast<unsigned long long>(id));
    w["code"] = "x:p:gun";
    return w;
}

// The code is a parameter because parts name their force by it, so tests need forces with
// different codes and also two with the same one. 128 is the first number the writer gives a
// force.
Value good_force(uint64_t id = 128, std::string code = "x:p:guy") {
    Value f = Value::object();
    f["name"] = "guy";
    f["art"] = Value(base_force());
    f["id"] = Value(static_cast<unsigned long long>(id));
    f["code"] = Value(std::move(code));
    return f;
}

// Carries no force, slot or tab, so a test sees the reader's defaults for whatever it does not
// set. 0xC000 is 49152, the first part number the writer gives.
Value good_part(uint64_t id = 0xC000) {
    Value p = Value::object();
    p["name"] = "hat";
    p["id"] = Value(static_cast<unsigned long long>(id));
    return p;
}

// The manifest of no packs already has the right format and an empty array in each section, so the
// entries are pushed onto a real array and the other sections add nothing.
Value manifest_with(const char* section, std::vector<Value> entries) {
    Value m = write_of({});
    Value& list = m[section];
    for (Value& e : entries) list.push(std::move(e));
    return m;
}

// Clears only the message, so that an empty `error` after a success means the reader wrote none.
// The set is passed on as it is, because emptying it is the reader's job and is tested below.
bool read(const Value& m, Registry::Set& set, std::string& error) {
    error.clear();
    return read_manifest(m, set, &error);
}

TEST(ManifestWriter, EmptyAndContentlessPacksGiveEmptyArraysAndAnEmptySet) {
    // Fixes the order of the top-level members. Changing it changes the text, and with it the
    // SHA-256 that names the set.
    EXPECT_EQ(write_of({}).dump(), R"({"format":1,"packs":[],"weapons":[],"forces":[],"parts":[],"maps":[]})");

    // 4294967295 is the largest uint32_t. As version and as size it must come out in plain digits,
    // neither negative nor with an exponent.
    const Pack a = make_pack("alpha", 4294967295u, "{}");
    // A definitions text that does not parse still leaves the pack in the `packs` list; it just
    // adds no content.
    const Pack broken = make_pack("beta", 2, "{not json");
    const Value m = write_of({&a, &broken}, {4294967295u, 7});
    EXPECT_EQ(m.dump(), R"({"format":1,"packs":[{"id":"alpha","version":4294967295,"sha256":")" + hex_of('a') +
                            R"(","size":4294967295},{"id":"beta","version":2,"sha256":")" + hex_of('b') +
                            R"(","size":7}],"weapons":[],"forces":[],"parts":[],"maps":[]})");
    Registry::Set set;
    set.weapons.resize(3);  // emptied by the reader
    std::string error;
    EXPECT_TRUE(read(m, set, error)) << error;
    EXPECT_TRUE(set.weapons.empty() && set.forces.empty() && set.parts.empty() && set.maps.empty());
}

TEST(ManifestWriter, NumbersRunAcrossPacksAndCodesNameThePack) {
    // The first pack uses two weapon numbers, 32768 and 32769, so the second pack's weapon must
    // get 32770 rather than start again.
    const Pack one = make_pack("one", 1,
                               R"({"weapons":[{"name":"a"},{"name":"b"}],"forces":[{"name":"f"}],)"
                               R"("parts":[{"name":"p"}],"maps":[{"name":"m"}]})");
    // Lists its sections in another order than the first pack, which must not show in the output.
    // The empty part object still takes a number, and its code ends after the colon because there
    // is no name.
    const Pack two = make_pack("two", 1,
                               R"({"maps":[{"name":"n"}],"parts":[{"name":"q"},{}],"forces":[{"name":"g"}],)"
                               R"("weapons":[{"name":"c"}]})");
    const Value m = write_of({&one, &two});
    EXPECT_EQ(m.get("weapons").dump(),
              R"([{"name":"a","id":32768,"code":"x:one:a","pack":"one"},)"
              R"({"name":"b","id":32769,"code":"x:one:b","pack":"one"},)"
              R"({"name":"c","id":32770,"code":"x:two:c","pack":"two"}])");
    EXPECT_EQ(m.get("forces").dump(),
              R"([{"name":"f","id":128,"code":"x:one:f","pack":"one"},)"
              R"({"name":"g","id":129,"code":"x:two:g","pack":"two"}])");
    // A missing name is the empty text.
    EXPECT_EQ(m.get("parts").dump(),
              R"([{"name":"p","id":49152,"code":"x:one:p","pack":"one"},)"
              R"({"name":"q","id":49153,"code":"x:two:q","pack":"two"},{"id":49154,"code":"x:two:","pack":"two"}])");
    // Maps have no counter: their id is text made of "x-", the pack id, a dash and the name, and
    // they get no code.
    EXPECT_EQ(m.get("maps").dump(),
              R"([{"name":"m","id":"x-one-m","pack":"one"},{"name":"n","id":"x-two-n","pack":"two"}])");
}

TEST(ManifestWriter, SetMembersKeepTheirPlaceAndOtherSectionKindsAddNothing) {
    // The definitions set `pack` and `id` themselves. The writer replaces both values, "evil" with
    // "pk" and 5 with 32768, but leaves the members where they stood; only the missing `code` goes
    // to the end.
    const Pack p = make_pack("pk", 1,
                             R"({"weapons":[{"pack":"evil","name":"w","id":5,"rpm":300}],)"
                             R"("maps":[{"id":"x-other","name":"m"}],"forces":{"name":"f"},"parts":7})");
    const Value m = write_of({&p});
    EXPECT_EQ(m.get("weapons").dump(), R"([{"pack":"pk","name":"w","id":32768,"rpm":300,"code":"x:pk:w"}])");
    EXPECT_EQ(m.get("maps").dump(), R"([{"id":"x-pk-m","name":"m","pack":"pk"}])");
    // `forces` is an object here and `parts` a number. Neither is an array, so the sections come
    // out empty instead of failing the write.
    EXPECT_EQ(m.get("forces").size(), 0u);
    EXPECT_EQ(m.get("parts").size(), 0u);
}

TEST(ManifestWriter, TextIsTheSameEveryTimeAndNumbersAreShortestRoundTrip) {
    // Numbers where formatting could go wrong: 1e-7 must be written as 1e-07 and 1e21 as 1e+21,
    // while 0.30000000000000004 needs its 17 digits to read back as the same double.
    const std::string defs =
        R"({"weapons":[{"name":"w","rpm":0.1,"damage":1e-7,"head":1234.5,"range":1e21,)"
        R"("spread":{"stand":0.30000000000000004,"max":3}}]})";
    const Pack first = make_pack("pk", 9, defs);
    const Pack second = make_pack("pk", 9, defs);  // rebuilt from the same file
    const std::string text = write_of({&first}).dump();
    EXPECT_EQ(write_of({&second}).dump(), text);
    EXPECT_EQ(text, R"({"format":1,"packs":[{"id":"pk","version":9,"sha256":")" + hex_of('a') +
                        R"(","size":1000}],"weapons":[{"name":"w","rpm":0.1,"damage":1e-07,"head":1234.5,)"
                        R"("range":1e+21,"spread":{"stand":0.30000000000000004,"max":3},)"
                        R"("id":32768,"code":"x:pk:w","pack":"pk"}],"forces":[],"parts":[],"maps":[]})");
    // Its text reads back to an equal document that writes the same text.
    const Value again = parsed(text);
    EXPECT_TRUE(again.equals(write_of({&first})));
    EXPECT_EQ(again.dump(), text);

    // Pack order is part of the set: the other order numbers differently, and is stable too.
    const Pack other = make_pack("qq", 1, R"({"weapons":[{"name":"v"}]})");
    // With `first` in front its weapon is 32768 and the other's is 32769; with `other` in front
    // the two numbers change places.
    const std::string ab = write_of({&first, &other}).dump();
    const std::string ba = write_of({&other, &first}).dump();
    EXPECT_NE(ab, ba);
    EXPECT_EQ(write_of({&other, &first}).dump(), ba);
    EXPECT_EQ(write_of({&first, &other}).dump(), ab);
}

TEST(ManifestEquals, WrittenAgainstRebuiltAndAgainstReordered) {
    const std::string defs = R"({"weapons":[{"name":"w","rpm":650.5}],"forces":[{"name":"f","speed":1}]})";
    const Pack sent = make_pack("pk", 3, defs);
    const Pack rebuilt = make_pack("pk", 3, defs);
    const Value written = write_of({&sent});
    EXPECT_TRUE(written.equals(write_of({&rebuilt})));
    // A document that went through text must equal one built afresh from the same pack, so the
    // comparison cannot depend on how a value came to be.
    EXPECT_TRUE(parsed(written.dump()).equals(write_of({&rebuilt})));
    EXPECT_TRUE(written.copy().equals(written));

    // The same content with two members in another order, another size or hash, another version.
    const Pack swapped = make_pack("pk", 3, R"({"weapons":[{"rpm":650.5,"name":"w"}],"forces":[{"name":"f","speed":1}]})");
    // Member order counts in equals(): here `rpm` stands before `name` and nothing else differs.
    EXPECT_FALSE(written.equals(write_of({&swapped})));
    EXPECT_FALSE(written.equals(write_of({&rebuilt}, {999})));
    const Pack newer = make_pack("pk", 4, defs);
    EXPECT_FALSE(written.equals(write_of({&newer})));
    // write_of would give this pack the digest of 'a' again, so the list is made by hand. The size
    // stays at 1000 to leave the digest as the one difference.
    std::vector<ManifestPack> other_hash = {{&rebuilt, hex_of('c')}};
    const std::vector<uint32_t> sizes = {1000};
    EXPECT_FALSE(written.equals(write_manifest(other_hash, sizes)));
    // 1 and 1.0 are one number; 1 and 1.5 are not.
    EXPECT_TRUE(parsed("[1]").equals(parsed("[1.0]")));
    EXPECT_FALSE(parsed("[1]").equals(parsed("[1.5]")));
}

TEST(ManifestReader, FormatAndCounts) {
    struct Case {
        std::string text;
        bool ok;
        const char* message;
    };
    const char* other = "a manifest of another format";
    // A fraction is tolerated, as 1.5 passes for format 1, but the text "1" is not a number and
    // fails. The array fails although it holds a good object, since the format is looked for on
    // the outermost value. Sections of the wrong kind count as empty.
    const std::vector<Case> cases = {
        {R"({"format":1})", true, ""},
        {R"({"format":1.5})", true, ""},
        {R"({"format":"1"})", false, other},
        {R"({"format":2})", false, other},
        {R"({"format":-1})", false, other},
        {R"({})", false, other},
        {R"([{"format":1}])", false, other},
        {R"({"format":1,"weapons":{"a":1},"forces":"x","parts":null,"maps":3})", true, ""},
    };
    for (const Case& c : cases) {
        Registry::Set set;
        std::string error;
        EXPECT_EQ(read(parsed(c.text), set, error), c.ok) << c.text;
        EXPECT_EQ(error, c.message) << c.text;
    }

    // At the limit the count passes and the entries are read (and here refused); past it nothing is.
    const char* too_many = "a manifest adding more than the numbers allow (NM-4..NM-6)";
    // `most` is the highest number of entries a section may hold. For forces it is 127, which is
    // exactly the numbers 128 to 254.
    struct Count {
        const char* section;
        size_t most;
        const char* entry_message;
    };
    for (const Count& c : {Count{"weapons", 32766, "a pack weapon with a base weapon's number (NM-4)"},
                           Count{"forces", 127, "a pack character with a base force's number (NM-5)"},
                           Count{"parts", 16382, "a pack part with a base item's number (NM-6)"}}) {
        Value m = write_of({});
        // Empty objects have no id, so the first one is refused for its number. Getting that
        // message and not the one about the count shows that the count itself passed.
        m[c.section].elements.assign(c.most, Value::object());
        Registry::Set set;
        std::string error;
        EXPECT_FALSE(read(m, set, error));
        EXPECT_EQ(error, c.entry_message) << c.section;
        // One entry more and the message changes, though the first entry is as bad as before: the
        // count is checked ahead of the entries.
        m[c.section].push(Value::object());
        EXPECT_FALSE(read(m, set, error));
        EXPECT_EQ(error, too_many) << c.section;
    }
}

TEST(ManifestReader, WeaponRefusals) {
    const char* bounds = "a pack weapon out of bounds (§11.5): x:p:gun";
    struct Case {
        const char* key;
        Value value;
        const char* message;  // "" passes
    };
    // Mostly values on both sides of a limit. Numbers run from 0x8000 to 0xFFFE, classes from 0 to
    // 7, pellets from 1 to 16, and move_speed lies above 0 and up to 1.5. Of the grips tried, 9
    // and 10 pass while 0, 8 and 11 do not. A number given as text is refused rather than
    // converted, and -5 must not wrap round to a large one.
    const std::vector<Case> cases = {
        {"id", Value(0x8000), ""},
        {"id", Value(0xFFFE), ""},
        {"id", Value(0xFFFF), "a pack weapon with a base weapon's number (NM-4)"},
        {"id", Value(0x7FFF), "a pack weapon with a base weapon's number (NM-4)"},
        {"id", Value(-5), "a pack weapon with a base weapon's number (NM-4)"},
        {"id", Value("32768"), "a pack weapon with a base weapon's number (NM-4)"},
        {"class", Value(7), ""},
        {"class", Value(8), "a pack weapon of no class"},
        {"class", Value(), "a pack weapon of no class"},
        {"grip", Value(8), bounds},
        {"grip", Value(0), bounds},
        {"grip", Value(9), ""},
        {"grip", Value(10), ""},
        {"grip", Value(11), bounds},
        {"move_speed", Value(0), bounds},
        {"move_speed", Value(1.5), ""},
        {"move_speed", Value(1.51), bounds},
        {"rpm", Value(1200), ""},
        {"rpm", Value(1200.5), bounds},
        {"rpm", Value(0.5), bounds},
        {"pellets", Value(0), bounds},
        {"pellets", Value(16), ""},
        {"pellets", Value(17), bounds},
        {"damage", Value(500), ""},
        {"damage", Value(-1), bounds},
        {"blast_radius", Value(2000), ""},
        {"blast_radius", Value(2000.5), bounds},
        {"like", Value("no such gun"), "a pack weapon like no base weapon: x:p:gun"},
        {"like", Value(), "a pack weapon like no base weapon: x:p:gun"},
    };
    for (const Case& c : cases) {
        // A new good weapon for each case, so a member set by an earlier case cannot cause the
        // refusal.
        Value w = good_weapon();
        w[c.key] = c.value;
        Registry::Set set;
        std::string error;
        // The case passes when its message is the empty text, so the first character tells which
        // result to expect.
        EXPECT_EQ(read(manifest_with("weapons", {w}), set, error), *c.message == 0) << c.key << " " << c.value.dump();
        EXPECT_EQ(error, c.message) << c.key << " " << c.value.dump();
    }
}

TEST(ManifestReader, WeaponDefaultsClampsAndOrder) {
    // The numbers go in as 0x8002, 0x8000, 0x8001 and must come out ascending, so the indexes used
    // below differ from the order of entry.
    Value plain = good_weapon(0x8002);
    Value clamped = good_weapon(0x8000);
    clamped["name"] = "a name that is longer than thirty-two bytes";
    // With the colon the model ends up empty, while plain "base" on the third weapon is kept as a
    // name.
    clamped["model"] = "base:";
    // An empty `carried` is kept as empty, and so is one that is not text, such as the 5 below.
    // Only a weapon without the member takes it from the weapon it is like.
    clamped["carried"] = "";
    // Unlike the members in WeaponRefusals, these are pulled to the nearest limit: 400 becomes
    // 300, -5 becomes 0, a reload of 0 becomes 0.1, a draw of 9 becomes 5 and a grenade of 7
    // becomes 4.
    clamped["magazine"] = 400;
    clamped["reserve"] = -5;
    clamped["reload"] = 0;
    clamped["draw"] = 9;
    clamped["grenade"] = 7;
    // Above what a uint32_t holds, so it must be limited before the conversion; the result is the
    // type's maximum.
    clamped["price"] = 1e12;
    // The slot follows from the class: 5 is a pistol and gives the secondary slot.
    clamped["class"] = 5;
    // Nested objects may be partial. `max` is taken from here while `stand` keeps its default of
    // 0.32.
    clamped["spread"] = parsed(R"({"max":9.5})");
    // A member of the wrong kind counts as missing, so `up` falls back to 0.38 while `side_max` is
    // still read.
    clamped["recoil"] = parsed(R"({"side_max":4,"up":"high"})");
    clamped["scope"] = parsed(R"({"zoom":2,"image":"s.dds"})");
    Value third = good_weapon(0x8001);
    third["model"] = "base";
    // Blanks at both ends and the control byte must go, leaving "Gun". The space after \x01 also
    // ends the hex escape.
    third["title"] = "  Gun\x01 \t";
    // A price is at least 1, so 0 is raised; a missing price gives 1 as well.
    third["price"] = 0;
    third["carried"] = 5;

    Registry::Set set;
    std::string error;
    ASSERT_TRUE(read(manifest_with("weapons", {plain, clamped, third}), set, error)) << error;
    ASSERT_EQ(set.weapons.size(), 3u);
    const WeaponDef& c = set.weapons[0];  // sorted by number
    EXPECT_EQ(c.wire_number(), 0x8000);
    EXPECT_TRUE(c.is_pack());
    EXPECT_EQ(c.model, "");
    EXPECT_EQ(c.carried, "");
    // There is no `title` member, so the name is used, cut to 32 bytes.
    EXPECT_EQ(c.title, "a name that is longer than thirt");
    EXPECT_EQ(c.title.size(), 32u);
    EXPECT_EQ(c.magazine, 300);
    EXPECT_EQ(c.reserve, 0);
    EXPECT_FLOAT_EQ(c.reload, 0.1f);
    EXPECT_FLOAT_EQ(c.draw, 5);
    EXPECT_EQ(c.grenade, 4);
    EXPECT_EQ(c.price, std::numeric_limits<uint32_t>::max());
    EXPECT_EQ(c.weapon_class, ClassPistol);
    EXPECT_EQ(c.slot, SlotSecondary);
    EXPECT_FLOAT_EQ(c.spread.max, 9.5f);
    EXPECT_FLOAT_EQ(c.spread.stand, 0.32f);
    EXPECT_FLOAT_EQ(c.recoil.side_max, 4);
    EXPECT_FLOAT_EQ(c.recoil.up, 0.38f);
    EXPECT_TRUE(c.scope.has());
    EXPECT_EQ(c.scope.picture, "s.dds");
    EXPECT_FLOAT_EQ(c.scope.move, 1.5f);

    const WeaponDef& t = set.weapons[1];
    EXPECT_EQ(t.wire_number(), 0x8001);
    EXPECT_EQ(t.model, "base");
    EXPECT_EQ(t.title, "Gun");
    EXPECT_EQ(t.price, 1u);
    EXPECT_EQ(t.carried, "");  // present but no text

    // This weapon has only the members of good_weapon, so the checks below pin what the reader
    // fills in for the missing ones.
    const WeaponDef& p = set.weapons[2];
    const WeaponDef* like = weapon_by_model(base_model());
    ASSERT_TRUE(like);
    EXPECT_EQ(p.carried, like->carried);
    EXPECT_EQ(p.like, like->model);
    EXPECT_EQ(p.title, "gun");
    EXPECT_EQ(p.code, "x:p:gun");
    EXPECT_TRUE(p.sale);
    EXPECT_EQ(p.pellets, 1);
    EXPECT_FLOAT_EQ(p.rpm, 600);
    EXPECT_FLOAT_EQ(p.move_speed, 0.95f);
    EXPECT_EQ(p.grip, 2);
    EXPECT_EQ(p.magazine, 30);
    EXPECT_EQ(p.reserve, 90);
    EXPECT_TRUE(p.automatic);
    EXPECT_FALSE(p.scope.has());
    EXPECT_EQ(p.price, 1u);
}

TEST(ManifestReader, ForcesAndParts) {
    Value fast = good_force(128, "x:p:fast");
    // Each value lies just outside or well past its limit: speed 2 drops to 1.04, upper defense -1
    // rises to 0, lower defense 0.06 drops to 0.05, and the nation is cut to 24 bytes.
    fast["speed"] = 2;
    fast["upper_defense"] = -1;
    fast["lower_defense"] = 0.06;
    fast["nation"] = "a nation with a name past twenty-four";
    Value twin = good_force(200, "x:p:twin");
    Value twin_again = good_force(201, "x:p:twin");  // the last match gives the number
    // Below the lowest speed, so it is raised to 0.8. Together with `fast` this covers both ends
    // of the range.
    twin_again["speed"] = 0.5;

    struct PartCase {
        Value force;
        uint8_t number;
    };
    // Text is looked up among the force codes, and an unknown code gives 0. A number is limited to
    // 0..127 and loses its fraction, so 300 gives 127 and 3.9 gives 3. A pack force, from 128 up,
    // is thus reached through its code only.
    const std::vector<PartCase> part_cases = {
        {Value("x:p:fast"), 128}, {Value("x:p:twin"), 201}, {Value("x:q:none"), 0},
        {Value(300), 127},        {Value(-4), 0},           {Value(3.9), 3},
        {Value(), 0},
    };
    std::vector<Value> parts;
    for (size_t i = 0; i < part_cases.size(); ++i) {
        // Ascending numbers keep the parts in the order of `part_cases`, which the loop below
        // needs to compare them by index.
        Value p = good_part(0xC000 + i);
        // A null case stands for leaving the member out altogether.
        if (!part_cases[i].force.is_null()) p["force"] = part_cases[i].force;
        parts.push_back(std::move(p));
    }
    // The slot is limited to 64, the speed to 1 and the info text to 120 bytes. No tab is set on
    // this part, which gives "Accessory".
    parts[0]["slot"] = 65;
    parts[0]["speed"] = 1.5;
    parts[0]["info"] = std::string(130, 'i');
    parts[1]["tab"] = "Head";

    // Forces and parts go into one manifest because the codes in the parts name forces of that
    // same manifest.
    Value m = manifest_with("forces", {fast, twin, twin_again});
    for (Value& p : parts) m["parts"].push(std::move(p));
    Registry::Set set;
    std::string error;
    ASSERT_TRUE(read(m, set, error)) << error;
    ASSERT_EQ(set.forces.size(), 3u);
    const ForceDef& f = set.forces[0];
    EXPECT_EQ(f.number, 128);
    EXPECT_TRUE(f.is_pack());
    EXPECT_FLOAT_EQ(f.speed, 1.04f);
    EXPECT_FLOAT_EQ(f.upper_defense, 0);
    EXPECT_FLOAT_EQ(f.lower_defense, 0.05f);
    EXPECT_EQ(f.nation, "a nation with a name pas");
    EXPECT_EQ(f.art, base_force());
    EXPECT_EQ(f.title, "guy");
    EXPECT_EQ(f.price, 1u);
    EXPECT_FLOAT_EQ(set.forces[2].speed, 0.8f);

    ASSERT_EQ(set.parts.size(), part_cases.size());
    for (size_t i = 0; i < part_cases.size(); ++i)
        EXPECT_EQ(set.parts[i].force, part_cases[i].number) << part_cases[i].force.dump();
    EXPECT_EQ(set.parts[0].slot, 64);
    EXPECT_FLOAT_EQ(set.parts[0].speed, 1);
    EXPECT_EQ(set.parts[0].info.size(), 120u);
    EXPECT_EQ(set.parts[0].tab, "Accessory");
    EXPECT_EQ(set.parts[1].tab, "Head");
    EXPECT_EQ(set.parts[2].title, "hat");
    EXPECT_EQ(set.parts[2].number, 0xC002);

    struct Refusal {
        const char* section;
        Value entry;
        const char* message;
    };
    Value no_art = good_force();
    // `art` must name a base force; the code of a pack force will not do, not even the entry's
    // own.
    no_art["art"] = "x:p:guy";
    // The numbers just outside each range. The two reads after the loop take the last numbers
    // inside, 254 and 0xFFFE.
    const std::vector<Refusal> refusals = {
        {"forces", good_force(127), "a pack character with a base force's number (NM-5)"},
        {"forces", good_force(255), "a pack character with a base force's number (NM-5)"},
        {"forces", no_art, "a pack character with no base force's art: x:p:guy"},
        {"parts", good_part(0xBFFF), "a pack part with a base item's number (NM-6)"},
        {"parts", good_part(0xFFFF), "a pack part with a base item's number (NM-6)"},
    };
    for (const Refusal& r : refusals) {
        EXPECT_FALSE(read(manifest_with(r.section, {r.entry}), set, error)) << r.entry.dump();
        EXPECT_EQ(error, r.message);
    }
    EXPECT_TRUE(read(manifest_with("forces", {good_force(254)}), set, error)) << error;
    EXPECT_TRUE(read(manifest_with("parts", {good_part(0xFFFE)}), set, error)) << error;
}

TEST(ManifestReader, MapIds) {
    // Two bytes of prefix and 30 letters make 32, the longest id that passes. The prefix "x-"
    // alone is enough.
    const std::string id32 = "x-" + std::string(30, 'm');
    struct Case {
        std::string id;
        bool ok;
    };
    for (const Case& c : std::vector<Case>{{id32, true}, {id32 + "m", false}, {"x-", true}, {"x", false},
                                           {"y-abc", false}, {"", false}}) {
        Value map = Value::object();
        map["id"] = Value(c.id);
        Registry::Set set;
        std::string error;
        EXPECT_EQ(read(manifest_with("maps", {map}), set, error), c.ok) << c.id;
        EXPECT_EQ(error, c.ok ? "" : "a pack map id that breaks NM-8: " + c.id);
        if (c.ok) {
            ASSERT_EQ(set.maps.size(), 1u);
            // With neither title nor name the id serves as the title. It has at most 32 bytes, so
            // the cut at 40 takes nothing off.
            EXPECT_EQ(set.maps[0].title, c.id.substr(0, 40));
            EXPECT_FALSE(set.maps[0].night);
        }
    }
}

TEST(ManifestReader, WrittenManifestReadsBackAndAFailureKeepsWhatCameBefore) {
    // The part names its force as "x:pk:f" before any manifest exists. That works because the
    // writer builds a code from the pack id and the name alone; the reader then turns it into 128.
    const Pack p = make_pack("pk", 1,
                             R"({"weapons":[{"name":"w","class":2,"like":")" + base_model() +
                                 R"(","rpm":90}],"forces":[{"name":"f","art":")" + base_force() +
                                 R"("}],"parts":[{"name":"h","force":"x:pk:f"}],)"
                                 R"("maps":[{"name":"m","folder":"x/pk/ground/kv_m_m","night":true}]})");
    Registry::Set set;
    std::string error;
    ASSERT_TRUE(read(write_of({&p}), set, error)) << error;
    ASSERT_EQ(set.weapons.size(), 1u);
    EXPECT_EQ(set.weapons[0].code, "x:pk:w");
    EXPECT_FLOAT_EQ(set.weapons[0].rpm, 90);
    EXPECT_EQ(set.weapons[0].slot, SlotPrimary);
    ASSERT_EQ(set.forces.size(), 1u);
    EXPECT_EQ(set.forces[0].pack, "pk");
    ASSERT_EQ(set.parts.size(), 1u);
    EXPECT_EQ(set.parts[0].force, 128);
    EXPECT_EQ(set.parts[0].code, "x:pk:h");
    ASSERT_EQ(set.maps.size(), 1u);
    EXPECT_EQ(set.maps[0].id, "x-pk-m");
    EXPECT_EQ(set.maps[0].folder, "x/pk/ground/kv_m_m");
    EXPECT_TRUE(set.maps[0].night);

    Value m = write_of({&p});
    // A map without an id is refused, and the message ends after the colon because there is no id
    // to show.
    m["maps"].push(Value::object());
    EXPECT_FALSE(read(m, set, error));
    EXPECT_EQ(error, "a pack map id that breaks NM-8: ");
    // The set still held one map from the read above. Finding one and not two shows that it was
    // emptied first and that the good map ahead of the bad entry was kept.
    EXPECT_EQ(set.maps.size(), 1u);
    EXPECT_EQ(set.parts.size(), 1u);
}

}  // namespace
}  // namespace lkv::pack
