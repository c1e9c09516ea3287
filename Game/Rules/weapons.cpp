/*
 * Builds the built-in weapon catalog once and answers lookups in it by number, model, code or free
 * text. The catalog grows in three steps: a table row is copied into a WeaponDef, its class then
 * sets the handling values, and single weapons are adjusted last. A weapon's number is its place
 * in the table, which lets a number serve as an index. Numbers below -1 go to the pack registry
 * instead, while the searches by model and code stay within the built-in rows.
 */
#include "Game/Rules/weapons.h"

#include <vector>

#include "Engine/Core/strings.h"
#include "Game/Rules/loadout.h"
#include "Game/Rules/pack_registry.h"

namespace lkv {

namespace {

// The columns that differ from weapon to weapon; what is not here comes from the defaults of
// WeaponDef or from the later steps of build_catalog.
struct Row {
    const char* code;
    const char* model;
    const char* title;
    uint8_t weapon_class;
    uint32_t price;
    float damage;
    float rpm;
    uint16_t magazine;
    uint16_t reserve;
    uint8_t grip;
};

// Derives what the row leaves out: the slot from the class, the sale flag from a price above 0,
// and the carried model from the weapon's own. A row priced 0 therefore starts out not for sale.
WeaponDef make(int16_t number, const Row& r) {
    WeaponDef w;
    w.number = number;
    w.code = r.code;
    w.model = r.model;
    w.title = r.title;
    w.weapon_class = r.weapon_class;
    w.slot = slot_of_class(r.weapon_class);
    w.price = r.price;
    w.sale = r.price > 0;
    w.damage = r.damage;
    w.rpm = r.rpm;
    w.magazine = r.magazine;
    w.reserve = r.reserve;
    w.grip = r.grip;
    w.carried = r.model;
    return w;
}

// Placeholder values throughout: the model keys and codes are the ones the game refers to, the
// numbers keep every stated bound (grips 1..7, move speed times the fastest run within the
// speed check, magazines and reserves within the pack reader's limits).
std::vector<WeaponDef> build_catalog() {
    // Row order is part of the data: moving or inserting a row renumbers those after it and shifts
    // the fixed indexes used further down. New rows belong at the end.
    static const Row kRows[] = {
        // code    model          title            class          price  dmg  rpm  mag  res grip
        {"A001", "m4a1",        "M4A1",          ClassRifle,       0,   30, 750,  30,  90, 2},
        {"A002", "ak74",        "AK-74",         ClassRifle,   24000,   33, 650,  30,  90, 2},
        {"A003", "g36c",        "G36C",          ClassRifle,   26000,   31, 750,  30,  90, 2},
        {"A004", "evl_scar_h",  "SCAR-H",        ClassRifle,   38000,   36, 600,  20,  60, 2},
        {"A005", "aug",         "AUG",           ClassRifle,   30000,   31, 700,  30,  90, 2},
        {"A006", "m16a2",       "M16A2",         ClassRifle,   18000,   32, 800,  30,  90, 2},
        {"A007", "mp5",         "MP5",           ClassSmg,     15000,   24, 800,  30, 120, 3},
        {"A008", "p90",         "P90",           ClassSmg,     22000,   22, 900,  50, 150, 3},
        {"A009", "psg1",        "PSG-1",         ClassSniper,  36000,   95,  50,   5,  30, 4},
        {"A010", "m249",        "M249",          ClassMachineGun, 42000, 30, 800, 100, 200, 5},
        {"A011", "k2",          "K2",            ClassRifle,   20000,   31, 750,  30,  90, 2},
        {"A012", "spas12",      "SPAS-12",       ClassShotgun, 16000,   14,  70,   8,  32, 6},
        {"A013", "deserteagle", "Desert Eagle",  ClassPistol,   9000,   45, 240,   7,  35, 1},
        {"A014", "glock23",     "Glock 23",      ClassPistol,      0,   26, 400,  13,  52, 1},
        {"A015", "m9",          "M9 Knife",      ClassMelee,       0,   50,  90,   0,   0, 7},
        {"A016", "m67",         "M67",           ClassThrowing,    0,    0,  30,   1,   1, 7},
        {"A017", "m84",         "M84 Flashbang", ClassThrowing, 2000,    0,  30,   1,   1, 7},
        {"A018", "m18",         "M18 Smoke",     ClassThrowing, 1500,    0,  30,   1,   1, 7},
        {"rgd5", "rgd5",        "RGD-5",         ClassThrowing, 2500,    0,  30,   1,   1, 7},
        {"A019", "dragunov",    "Dragunov",      ClassSniper,  40000,   90,  60,  10,  30, 4},
        {"A020", "machete",     "Machete",       ClassMelee,    6000,   55,  80,   0,   0, 7},
        {"A021", "m4a1",        "M4A1 Gold",     ClassRifle,   30000,   30, 750,  30,  90, 2},
        {"A022", "m134",        "M134",          ClassMachineGun,  0,   28, 1200, 200, 400, 5},
        {"A023", "m4a1",        "M4A1",          ClassRifle,   22000,   30, 750,  30,  90, 2},
    };
    std::vector<WeaponDef> list;
    list.reserve(std::size(kRows));
    // The size before the push is the new weapon's number, so the first row gets 0 and
    // list[n].number equals n.
    for (const Row& r : kRows) list.push_back(make(static_cast<int16_t>(list.size()), r));

    // Rifles match no case and keep the defaults of WeaponDef, such as range 9000 and move speed
    // 0.95. The same goes for each value a case does not set: a machine gun changes only its move
    // speed.
    for (WeaponDef& w : list) {
        switch (w.weapon_class) {
            case ClassSmg: w.move_speed = 1.0f; w.range = 6000; w.falloff_start = 2000; break;
            case ClassSniper:
                w.automatic = false;
                w.range = 20000;
                w.falloff_start = 10000;
                w.move_speed = 0.9f;
                w.scope.zoom = 4;
                w.scope.picture = "scope_sniper";
                w.scope.move = 0.5f;
                w.scope.two_step = true;
                w.head = 4;
                break;
            case ClassMachineGun: w.move_speed = 0.85f; break;
            case ClassShotgun:
                w.automatic = false;
                w.pellets = 8;
                w.range = 3000;
                w.falloff_start = 800;
                w.falloff_min = 0.3f;
                break;
            case ClassPistol: w.automatic = false; w.move_speed = 1.0f; w.range = 5000; break;
            case ClassMelee:
                w.automatic = false;
                w.move_speed = 1.05f;
                w.range = 0;
                w.melee_range = 150;
                w.reload = 0.1f;
                w.draw = 0.3f;
                break;
            case ClassThrowing:
                w.automatic = false;
                w.move_speed = 1.0f;
                w.range = 0;
                w.fuse = 3;
                w.draw = 0.5f;
                break;
            default: break;
        }
    }
    // The single adjustments must follow the class pass, which would otherwise overwrite them: it
    // gives throwing weapons a fuse of 3, and the flash and smoke grenades shorten theirs to 2.
    // The indexes are table places, so they have to move along with the rows.
    auto& frag = list[15];   // m67
    frag.grenade = GrenadeFrag;
    frag.blast_radius = 450;
    // Replaces the 0 of the table's damage column.
    frag.damage = 120;
    auto& rgd = list[18];    // rgd5
    rgd.grenade = GrenadeFrag;
    rgd.blast_radius = 420;
    rgd.damage = 115;
    list[16].grenade = GrenadeFlash;  // m84
    list[16].fuse = 2;
    list[16].blast_radius = 1200;     // how far it blinds; without one it blinded nobody
    list[17].grenade = GrenadeSmoke;  // m18
    list[17].fuse = 2;
    list[5].automatic = false;        // m16a2 fires bursts of single shots
    list[4].scope.zoom = 1.5f;        // aug
    list[4].scope.picture = "scope_aug";
    list[4].scope.move = 0.8f;
    list[21].capsule_only = true;     // the gold M4A1 comes from capsules only
    list[21].variant = "Gold";
    // The price of 30000 had switched the sale flag on in make, so it is taken back here.
    list[21].sale = false;
    list[22].hidden = true;           // no shop sells the M134
    list[22].sale = false;
    return list;
}

// Built on the first call and constant from then on, so pointers into it stay valid until the
// program ends.
const std::vector<WeaponDef>& catalog() {
    static const std::vector<WeaponDef> kCatalog = build_catalog();
    return kCatalog;
}

}  // namespace

// Relies on the order of WeaponClass: 0 to 3 are primary, and shotgun (4) and pistol (5) are
// secondary. A class inserted in between would change slots, and a value above 7 counts as
// throwing.
uint8_t slot_of_class(uint8_t weapon_class) {
    if (weapon_class <= ClassMachineGun) return SlotPrimary;
    if (weapon_class <= ClassPistol) return SlotSecondary;
    if (weapon_class == ClassMelee) return SlotMelee;
    return SlotThrowing;
}

// The default kit is tested by number, not by model: row 0 is issued and fails, while row 23
// shares the model m4a1, costs 22000 and passes.
bool WeaponDef::is_tradable() const {
    return price != 0 && !hidden && !is_default_weapon(wire_number()) &&
           (slot == SlotPrimary || slot == SlotSecondary);
}

std::span<const WeaponDef> weapons() { return catalog(); }

// Built-in numbers index the catalog directly. -1 stands for no weapon and gives null, as does a
// number past the last row.
const WeaponDef* weapon_by_number(int16_t number) {
    const auto& list = catalog();
    if (number >= 0 && static_cast<size_t>(number) < list.size()) return &list[static_cast<size_t>(number)];
    if (number < -1) return pack::weapon_by_number(number);
    return nullptr;
}

// Where rows share a model the first one wins: "m4a1" gives row 0, never 21 or 23.
const WeaponDef* weapon_by_model(std::string_view model) {
    for (const WeaponDef& w : catalog()) {
        if (w.model == model) return &w;
    }
    return nullptr;
}

const WeaponDef* weapon_by_code(std::string_view code) {
    for (const WeaponDef& w : catalog()) {
        if (w.code == code) return &w;
    }
    return nullptr;
}

// Tries the text as a code, then as a model, then as a row number. The order matters only if a
// code or model were made of digits alone; as the table stands, none is.
int16_t weapon_by_wrd_code(std::string_view text) {
    if (text.empty()) return -1;
    if (const WeaponDef* w = weapon_by_code(text)) return w->number;
    if (const WeaponDef* w = weapon_by_model(text)) return w->number;
    // Decimal digits only: "010" is row 10, not an octal 8.
    const std::string_view digits = eng::trim(text);
    // Spaces around a number are dropped, though codes and models must match untrimmed. At most
    // five digits keep the sum at 99999 or less, so it cannot overflow.
    if (digits.empty() || digits.size() > 5) return -1;
    size_t index = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return -1;
        index = index * 10 + static_cast<size_t>(c - '0');
    }
    return index < catalog().size() ? catalog()[index].number : -1;
}

std::vector<const WeaponDef*> all_weapons() {
    std::vector<const WeaponDef*> out;
    for (const WeaponDef& w : catalog()) out.push_back(&w);
    auto content = pack::registry().content();
    // The registry keeps every installed set alive for its lifetime, so these stay valid.
    for (const WeaponDef& w : content->weapons) out.push_back(&w);
    return out;
}

// With the present table this gives row 21 alone.
std::vector<uint16_t> capsule_weapons() {
    std::vector<uint16_t> out;
    for (const WeaponDef& w : catalog()) {
        if (w.capsule_only && !w.hidden) out.push_back(w.wire_number());
    }
    return out;
}

bool is_default_weapon(uint16_t number) {
    const Loadout kit = default_loadout();
    // Unfilled places of the kit hold kEmpty too, so without this test "no weapon" would pass for
    // a default one.
    if (number == Loadout::kEmpty) return false;
    for (uint16_t n : kit.weapons) {
        if (n == number) return true;
    }
    return false;
}

// Shotguns, melee and throwing weapons, and unknown classes, get 0.
float penetration_power_of_class(uint8_t weapon_class) {
    switch (weapon_class) {
        case ClassRifle: return 40;
        case ClassSmg: return 24;
        case ClassSniper: return 60;
        case ClassMachineGun: return 48;
        case ClassPistol: return 20;
        default: return 0;
    }
}

float penetration_power(const WeaponDef& weapon) { return penetration_power_of_class(weapon.weapon_class); }

}  // namespace lkv
