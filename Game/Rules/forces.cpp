/*
 * Holds the built-in forces in one fixed list and answers lookups by number or code. Pack forces
 * come from the pack registry instead: a lookup by number passes 128..254 on to it, and all_forces
 * appends its forces after the built-in ones. Lookups that find nothing give null.
 */
#include "Game/Rules/forces.h"

#include "Game/Rules/pack_registry.h"

namespace lkv {

namespace {

struct Row {
    const char* code;
    const char* name;
    const char* nation;
    uint32_t price;
    float speed;
    float upper, lower, headshot;
};

// Placeholder figures; codes and nations are those the art and flag names rely on. Only the
// first force is free, and the fastest runs at 1.04 (the bound of the pack rules' speed check).
std::vector<ForceDef> build_forces() {
    static const Row kRows[] = {
        {"delta",    "Delta Force",  "USA",         0,     1.00f, 0.00f, 0.00f, 0.00f},
        {"rokmc",    "ROK Marines",  "Korea",       18000, 1.00f, 0.02f, 0.01f, 0.00f},
        {"mulan",    "Mulan",        "China",       24000, 1.03f, 0.00f, 0.01f, 0.02f},
        {"psu",      "PSU",          "Philippines", 18000, 1.01f, 0.01f, 0.01f, 0.00f},
        {"sdu",      "SDU",          "Hong Kong",   20000, 1.02f, 0.01f, 0.00f, 0.01f},
        {"sas",      "SAS",          "UK",          26000, 1.00f, 0.03f, 0.02f, 0.00f},
        {"gign",     "GIGN",         "France",      26000, 1.01f, 0.02f, 0.02f, 0.01f},
        {"spetsnaz", "Spetsnaz",     "Russia",      30000, 1.00f, 0.04f, 0.03f, 0.00f},
        {"seals",    "Navy SEALs",   "USA",         30000, 1.02f, 0.02f, 0.02f, 0.02f},
        {"jgsdf",    "JGSDF",        "Japan",       28000, 1.02f, 0.01f, 0.02f, 0.02f},
        {"kopassus", "Kopassus",     "Indonesia",   32000, 1.03f, 0.02f, 0.01f, 0.03f},
        {"alpha",    "Alpha Group",  "Russia",      40000, 1.04f, 0.05f, 0.05f, 0.05f},
    };
    std::vector<ForceDef> list;
    for (const Row& r : kRows) {
        ForceDef f;
        // The number is the row's position, so "sas", the sixth row, is force 5. A row inserted
        // before others would renumber all that follow; new ones belong at the end.
        f.number = static_cast<uint8_t>(list.size());
        f.code = r.code;
        f.title = r.name;
        f.name = r.name;
        f.nation = r.nation;
        f.price = r.price;
        f.speed = r.speed;
        f.upper_defense = r.upper;
        f.lower_defense = r.lower;
        f.avoid_headshot = r.headshot;
        list.push_back(std::move(f));
    }
    return list;
}

// Built on the first call and never changed afterwards, so pointers and spans into the list stay
// valid while the program runs.
const std::vector<ForceDef>& catalog() {
    static const std::vector<ForceDef> kForces = build_forces();
    return kForces;
}

}  // namespace

std::span<const ForceDef> forces() { return catalog(); }

const ForceDef* force_by_number(uint8_t number) {
    const auto& list = catalog();
    if (number < list.size()) return &list[number];
    // Numbers 12..127 and 255 belong to neither range and give null.
    if (number >= 128 && number <= 254) return pack::force_by_number(number);
    return nullptr;
}

const ForceDef* force_by_code(std::string_view code) {
    for (const ForceDef& f : catalog()) {
        if (f.code == code) return &f;
    }
    return nullptr;
}

std::vector<const ForceDef*> all_forces() {
    std::vector<const ForceDef*> out;
    for (const ForceDef& f : catalog()) out.push_back(&f);
    auto content = pack::registry().content();
    for (const ForceDef& f : content->forces) out.push_back(&f);
    return out;
}

// Goes by the body model, so a pack force whose model is "mulan" also gives 2, whatever its own
// code.
uint8_t force_body_kind(const ForceDef& force) { return force.body_model() == "mulan" ? 2 : 1; }

uint8_t force_body_kind(uint8_t number) {
    const ForceDef* f = force_by_number(number);
    // An unknown number gets the common kind 1, so callers need no null check.
    return f ? force_body_kind(*f) : 1;
}

}  // namespace lkv
