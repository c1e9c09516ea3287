// make_client_folder: writes a synthetic Stonewatch client folder (every byte generated) into
// the given folder, for tests and for starting the program without the real game.
//   make_client_folder [--check] [--packs <packs folder>] [--service-prices <file>] <folder>
// --check reads every archive entry and file back afterwards, builds every model kind, parses
// each interface atlas list and decodes its sheet, decodes the HUD's pictures and parses the
// kill-effect table, and what the scripted tour needs (its map, items, torso part, scoped weapon);
// --packs also writes a packs folder with one valid pack; --service-prices writes the built-in
// wares as JSON, what the stand-in web service names, prices and issues them by and what an item
// does when used.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "Engine/Core/json.h"
#include "Engine/Core/strings.h"
#include "Game/Data/Archives/client_folder.h"
#include "Game/Data/Archives/keys.h"
#include "Game/Data/Archives/texture.h"
#include "Game/UI/Kit/atlas.h"
#include "Game/UI/Kit/page.h"
#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/effect_art.h"
#include "Tools/fixtures/folder_models.h"
#include "Game/UI/Match/kill_effects.h"
#include "Game/Rules/forces.h"
#include "Game/Rules/loadout.h"
#include "Game/Rules/parts.h"
#include "Game/Rules/sprays.h"
#include "Game/Rules/weapons.h"
#include "Tools/fixtures/folder_weapon_models.h"
#include "Tools/fixtures/hud_art.h"
#include "Tools/fixtures/interface_art.h"
#include "Tools/fixtures/lobby_pages.h"
#include "Tools/fixtures/shop_pages.h"
#include "Tools/fixtures/packs_folder_writer.h"
#include "Tools/fixtures/view_model_clips.h"
#include "Tools/fixtures/soldier_skeletons.h"
#include "Tools/fixtures/tour_fixtures.h"

namespace {

// Every atlas list of the interface art gives sprites inside its sheet, which decodes; the page
// file parses.
bool verify_interface_art(const kv1::data::ClientFolder& client, std::string* report) {
    using kv1::data::Kind;
    size_t sprites = 0;
    for (const auto& atlas : kv1::data::fixtures::interface_atlases()) {
        const auto list = client.read(Kind::lobby, atlas.list);
        const auto sheet = client.read(Kind::lobby, atlas.picture);
        if (!list || !sheet) {
            *report = std::string("missing ") + (list ? atlas.picture : atlas.list);
            return false;
        }
        eng::Image picture;
        std::string error;
        if (!kv1::data::decode_image(*sheet, picture, &error)) {
            *report = std::string(atlas.picture) + ": " + error;
            return false;
        }
        const auto found = lkv::ui::parse_atlas_list(kv1::data::decode_text(*list));
        if (found.empty()) {
            *report = std::string(atlas.list) + ": no sprite";
            return false;
        }
        for (const auto& s : found) {
            if (s.left < 0 || s.top < 0 || s.right > picture.width || s.bottom > picture.height) {
                *report = std::string(atlas.list) + ": " + s.name + " reaches outside the sheet";
                return false;
            }
        }
        sprites += found.size();
    }
    for (const char* name : {"pagekit.txt", "pagetest.txt"}) {
        const auto page = client.read(Kind::lobby, name);
        if (!page || !lkv::ui::parse_page(*page).loaded) {
            *report = std::string(name) + " does not parse";
            return false;
        }
    }
    // The option window's pictures are in the lobby sheet's list.
    const auto lobby_list = client.read(Kind::lobby, "sourcelobby.txt");
    const auto lobby_sprites = lkv::ui::parse_atlas_list(lobby_list ? kv1::data::decode_text(*lobby_list) : "");
    for (const std::string& name : kv1::data::fixtures::option_sprite_names()) {
        if (std::none_of(lobby_sprites.begin(), lobby_sprites.end(), [&](const auto& s) { return s.name == name; })) {
            *report = "the lobby sheet lacks the option window's " + name;
            return false;
        }
    }
    // The lobby screens' pages load and hold their controls.
    for (const std::string& name : kv1::data::fixtures::lobby_page_names()) {
        const auto text = client.read(Kind::lobby, eng::to_lower(name) + ".txt");
        const lkv::ui::Page lobby_page = text ? lkv::ui::parse_page(*text) : lkv::ui::Page();
        if (!lobby_page.loaded || lobby_page.children.empty()) {
            *report = name + " does not load";
            return false;
        }
    }
    // And the shop screens' pages.
    for (const std::string& name : kv1::data::fixtures::shop_page_names()) {
        const auto text = client.read(Kind::lobby, eng::to_lower(name) + ".txt");
        const lkv::ui::Page shop_page = text ? lkv::ui::parse_page(*text) : lkv::ui::Page();
        if (!shop_page.loaded || shop_page.children.empty()) {
            *report = name + " does not load";
            return false;
        }
    }
    *report = std::to_string(kv1::data::fixtures::interface_atlases().size()) + " atlas sheets, " +
              std::to_string(sprites) + " sprites, two pages, " +
              std::to_string(kv1::data::fixtures::lobby_page_names().size()) + " lobby pages, " +
              std::to_string(kv1::data::fixtures::option_sprite_names().size()) + " option window pictures, " +
              std::to_string(kv1::data::fixtures::shop_page_names().size()) + " shop pages";
    return true;
}

// The HUD's pictures decode and the kill-effect table parses whole: every effect and every
// frame it names is there.
bool verify_hud(const kv1::data::ClientFolder& client, std::string* report) {
    if (!kv1::data::fixtures::verify_hud_art(client, report)) return false;
    const std::string pictures = *report;
    const auto text = client.read(kv1::data::Kind::menu, "inf/killeffect/killimage.txt");
    lkv::KillEffectTable table;
    if (!text || !table.parse(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()), client)) {
        *report = "killimage.txt does not parse";
        return false;
    }
    size_t frames = 0;
    for (const lkv::KillPicture& p : table.pictures) frames += p.frames.size();
    if (table.effects.size() != 4 || table.pictures.size() != 7 || frames != 11) {
        *report = "killimage.txt gave " + std::to_string(table.effects.size()) + " effects, " +
                  std::to_string(table.pictures.size()) + " pictures and " + std::to_string(frames) + " frames";
        return false;
    }
    *report = pictures + ", killimage.txt with 4 effects, 7 pictures and 11 frames";
    return true;
}

// {"weapons": {"A003": {"name", "price", "number", "slot", "issued"}, ...}, "forces": {"3": {"name",
// "price"}}, "parts": {"1006": {"name", "price", "use"}}, "sprays": {"3": {"name"}}}: the built-in wares.
bool write_service_prices(const char* path) {
    using eng::json::Value;
    Value out = Value::object(), weapons = Value::object(), forces = Value::object(), parts = Value::object(),
          sprays = Value::object();
    for (const lkv::WeaponDef& w : lkv::weapons()) {
        Value row = Value::object();
        row["name"] = w.title;
        row["price"] = unsigned(w.price);
        row["number"] = unsigned(w.wire_number());
        row["slot"] = unsigned(w.slot);
        // What every soldier carries without buying it.
        row["issued"] = lkv::is_default_weapon(w.wire_number()) || (w.price == 0 && !w.hidden);
        weapons[w.code] = std::move(row);
    }
    for (const lkv::ForceDef& f : lkv::forces()) {
        Value row = Value::object();
        row["name"] = f.name;
        row["price"] = unsigned(f.price);
        forces[std::to_string(f.number)] = std::move(row);
    }
    for (const lkv::PartDef& p : lkv::parts()) {
        Value row = Value::object();
        row["name"] = p.title;
        row["price"] = unsigned(p.price);
        row["use"] = unsigned(p.kind == lkv::PartItem ? p.effect : 0);
        parts[std::to_string(p.number)] = std::move(row);
    }
    for (const lkv::SprayInfo& sp : lkv::sprays()) {
        Value row = Value::object();
        row["name"] = sp.name;
        sprays[std::to_string(sp.number)] = std::move(row);
    }
    out["weapons"] = std::move(weapons);
    out["forces"] = std::move(forces);
    out["parts"] = std::move(parts);
    out["sprays"] = std::move(sprays);
    std::ofstream file(path, std::ios::binary);
    file << out.dump() << "\n";
    return bool(file.flush());
}

}  // namespace

int main(int argc, char** argv) {
    bool check = false;
    const char* folder = nullptr;
    const char* packs = nullptr;
    const char* prices = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--check") == 0) check = true;
        else if (std::strcmp(argv[i], "--packs") == 0 && i + 1 < argc) packs = argv[++i];
        else if (std::strcmp(argv[i], "--service-prices") == 0 && i + 1 < argc) prices = argv[++i];
        else if (!folder && argv[i][0] != '-') folder = argv[i];
        else folder = nullptr, argc = 0;
    }
    if (!folder) {
        std::fprintf(stderr, "usage: make_client_folder [--check] [--packs <packs folder>] [--service-prices <file>] <folder>\n");
        return 2;
    }
    auto builder = kv1::data::fixtures::standard_client_folder();
    // The lobby screens' pages and art, on top of the standard folder.
    kv1::data::fixtures::add_lobby_pages(builder);
    // The shop screens' pages and art.
    kv1::data::fixtures::add_shop_pages(builder);
    // The match HUD's art and kill-effect table.
    kv1::data::fixtures::add_hud_art(builder);
    // The scripted tour's map, its pictures and line in MapName.txt.
    kv1::data::fixtures::add_tour_fixtures(builder);
    std::string error;
    if (!builder.write(folder, &error)) {
        std::fprintf(stderr, "make_client_folder: %s\n", error.c_str());
        return 1;
    }
    std::printf("make_client_folder: wrote %zu archive entries and %zu files into %s\n",
                builder.entries().size(), builder.files().size(), folder);
    if (prices && !write_service_prices(prices)) {
        std::fprintf(stderr, "make_client_folder: could not write %s\n", prices);
        return 1;
    }
    if (packs) {
        if (!kv1::data::fixtures::write_packs_folder(packs, &error)) {
            std::fprintf(stderr, "make_client_folder: %s\n", error.c_str());
            return 1;
        }
        std::printf("make_client_folder: wrote a packs folder into %s\n", packs);
    }
    if (check) {
        std::string report;
        if (!kv1::data::fixtures::verify_client_folder(builder, folder, &report)) {
            std::fprintf(stderr, "make_client_folder: check failed: %s\n", report.c_str());
            return 1;
        }
        std::printf("make_client_folder: check passed: %s\n", report.c_str());
        kv1::data::ClientFolder client;
        if (!client.set_folder(folder) || !kv1::data::fixtures::verify_folder_models(client, &report)) {
            std::fprintf(stderr, "make_client_folder: model check failed: %s\n", report.c_str());
            return 1;
        }
        std::printf("make_client_folder: models: %s\n", report.c_str());
        if (!kv1::data::fixtures::verify_folder_weapon_models(client, &report)) {
            std::fprintf(stderr, "make_client_folder: weapon model check failed: %s\n", report.c_str());
            return 1;
        }
        std::printf("make_client_folder: weapon models: %s\n", report.c_str());
        if (!kv1::data::fixtures::verify_view_model_clips(client, &report)) {
            std::fprintf(stderr, "make_client_folder: view-model clip check failed: %s\n", report.c_str());
            return 1;
        }
        std::printf("make_client_folder: view-model clips: %s\n", report.c_str());
        if (!kv1::data::fixtures::verify_soldier_skeletons(client, &report)) {
            std::fprintf(stderr, "make_client_folder: soldier skeleton check failed: %s\n", report.c_str());
            return 1;
        }
        std::printf("make_client_folder: soldier skeletons: %s\n", report.c_str());
        if (!verify_interface_art(client, &report)) {
            std::fprintf(stderr, "make_client_folder: interface art check failed: %s\n", report.c_str());
            return 1;
        }
        std::printf("make_client_folder: interface art: %s\n", report.c_str());
        if (!kv1::data::fixtures::verify_effect_art(client, &report)) {
            std::fprintf(stderr, "make_client_folder: effect art check failed: %s\n", report.c_str());
            return 1;
        }
        std::printf("make_client_folder: effect art: %s\n", report.c_str());
        if (!verify_hud(client, &report)) {
            std::fprintf(stderr, "make_client_folder: HUD art check failed: %s\n", report.c_str());
            return 1;
        }
        std::printf("make_client_folder: HUD art: %s\n", report.c_str());
        if (!kv1::data::fixtures::verify_tour_fixtures(client, &report)) {
            std::fprintf(stderr, "make_client_folder: tour fixture check failed: %s\n", report.c_str());
            return 1;
        }
        std::printf("make_client_folder: tour fixtures: %s\n", report.c_str());
    }
    return 0;
}
