/*
 * Turns the client folder's pictures into textures and finds sprites by name on the lobby sheets.
 * Sheets are made in order: load_atlases has read_atlas_lists build the sprite tables, then
 * decodes the pictures, and upload_sheets makes the textures and stores the device that the other
 * pictures need. Single pictures are made on first request and kept in image_cache, where a
 * failure stays too, as an empty image. Sprites refer to sheets by index, so sheets,
 * sheet_pictures and sheet_textures must keep the same order.
 */
#include "Game/UI/Kit/ui_art.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Engine/Core/log.h"
#include "Engine/Core/strings.h"
#include "Game/Data/Archives/clan_marks.h"
#include "Game/Data/Archives/client_folder.h"
#include "Game/Data/Archives/keys.h"
#include "Game/Data/Archives/texture.h"
#include "Game/UI/Kit/texture.h"

namespace lkv::ui {
namespace {

using kv1::data::Kind;

bool ends_with(std::string_view text, std::string_view tail) { return text.ends_with(tail); }

// The size is the picture's as it stands after any crop. Without a texture the result is empty,
// which callers test through its texture field.
Image image_of(const std::shared_ptr<eng::Texture>& texture, const eng::Image& picture) {
    if (!texture) return {};
    return {texture->ui_texture_id(), float(picture.width), float(picture.height)};
}

void crop_top_left(eng::Image& picture, int width, int height) {
    // A width or height below 1 means no crop, and a picture smaller than asked in either
    // direction is left whole rather than padded.
    if (width < 1 || height < 1 || picture.width < width || picture.height < height) return;
    if (picture.width == width && picture.height == height) return;
    std::vector<uint8_t> out(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y) {
        // Rows are copied one by one because the row length changes: cropping 64 x 64 to 48 x 32
        // takes the first 192 of each 256 bytes for 32 rows.
        std::copy_n(picture.pixels.begin() + ptrdiff_t(size_t(y) * size_t(picture.width) * 4), size_t(width) * 4,
                    out.begin() + ptrdiff_t(size_t(y) * size_t(width) * 4));
    }
    picture.pixels = std::move(out);
    picture.width = width;
    picture.height = height;
}

// Guards the loops that index pixels by width and height, which would run past a buffer shorter
// than four bytes a pixel.
bool whole(const eng::Image& picture) {
    return !picture.empty() && picture.pixels.size() >= size_t(picture.width) * size_t(picture.height) * 4;
}

}  // namespace

// Makes blue see-through by how far it exceeds the larger of red and green. An excess up to 16
// leaves the pixel alone, up to 136 fades it, and beyond that clears it. For (20, 40, 116) the
// excess is 76, so alpha becomes 255 - 255 * 60 / 120 = 128.
void key_weapon_icon(eng::Image& picture) {
    if (!whole(picture)) return;
    const size_t n = size_t(picture.width) * size_t(picture.height);
    for (size_t i = 0; i < n; ++i) {
        uint8_t* p = &picture.pixels[i * 4];
        const int m = std::max(p[0], p[1]);
        const int d = p[2] - m;
        if (d <= 16) continue;
        p[3] = d <= 136 ? uint8_t(255 - (255 * (d - 16)) / 120) : 0;
        // Blue drops to the larger of the other two, so half-clear edges do not keep a blue
        // fringe.
        p[2] = uint8_t(m);
    }
}

bool has_blue_corners(const eng::Image& picture) {
    if (!whole(picture) || picture.width < 3 || picture.height < 3) return false;
    const size_t w = size_t(picture.width), h = size_t(picture.height);
    // The four corners in a row-by-row buffer: for 3 x 3 these are pixels 0, 2, 6 and 8. A single
    // corner that is not opaque and nearly pure blue decides against the key.
    for (size_t i : {size_t(0), w - 1, (h - 1) * w, h * w - 1}) {
        const uint8_t* p = &picture.pixels[i * 4];
        if (!(p[3] == 255 && p[0] <= 23 && p[1] <= 23 && p[2] >= 231)) return false;
    }
    return true;
}

bool UiArt::read_atlas_lists(kv1::data::ClientFolder& folder) {
    sheets.clear();
    sprites.clear();
    sprite_index.clear();
    best_sprite_.clear();
    for (const auto& [key, handle] : folder.list(Kind::lobby, "", ".txt")) {
        // Lists inside subfolders are passed over.
        if (key.find('/') != std::string::npos) continue;
        const std::string stem = kv1::data::entry_stem(key);
        std::string picture;
        // The order is a preference: with both a .tga and a .bmp of the same stem, the .tga is
        // taken.
        for (const char* ext : {".tga", ".bmp", ".png", ".jpg"}) {
            if (folder.find(Kind::lobby, stem + ext)) {
                picture = stem + ext;
                break;
            }
        }
        if (picture.empty()) continue;
        const auto bytes = folder.read(Kind::lobby, handle);
        if (!bytes) continue;
        std::vector<AtlasSprite> found = parse_atlas_list(kv1::data::decode_text(*bytes));
        if (found.empty()) continue;
        // Taken only after the list has proved to have a picture and sprites, so skipped lists
        // leave no gaps and the number equals the position of the sheet pushed next.
        const int32_t index = static_cast<int32_t>(sheets.size());
        sheets.push_back({stem, key, picture, sheet_priority(stem)});
        for (AtlasSprite& s : found) {
            s.sheet = index;
            sprites.push_back(std::move(s));
        }
    }
    for (size_t i = 0; i < sprites.size(); ++i) {
        sprite_index[eng::to_lower(sprites[i].name)].push_back(static_cast<int32_t>(i));
    }
    for (auto& [name, list] : sprite_index) {
        // Best sheet first; the sort is stable, so equal priorities keep reading order. Sprites 4,
        // 7 and 9 on sheets of priority 1, 3 and 3 end as 7, 9, 4.
        std::stable_sort(list.begin(), list.end(), [&](int32_t a, int32_t b) {
            return sheets[size_t(sprites[size_t(a)].sheet)].priority > sheets[size_t(sprites[size_t(b)].sheet)].priority;
        });
    }
    // Has to follow the sort, because it takes the front of each list as the best sprite.
    index_best_sprites();
    eng::log::print(eng::log::info, "KV: lobby atlases: %zu sheets, %zu sprites", sheets.size(), sprites.size());
    return !sprites.empty();
}

bool UiArt::load_atlases(kv1::data::ClientFolder& folder) {
    published_.store(false, std::memory_order_release);
    if (!read_atlas_lists(folder)) {
        // Set on this path too, so that an end without sprites is also announced.
        published_.store(true, std::memory_order_release);
        return false;
    }
    // One place for each sheet, filled or not: a picture that fails to read or decode leaves an
    // empty image and the later indices still fit.
    sheet_pictures.assign(sheets.size(), eng::Image());
    for (size_t i = 0; i < sheets.size(); ++i) {
        const auto bytes = folder.read(Kind::lobby, sheets[i].picture_key);
        if (!bytes) continue;
        std::string error;
        eng::Image picture;
        if (!kv1::data::decode_image(*bytes, picture, &error)) {
            eng::log::print(eng::log::warn, "UI: sheet %s: %s", sheets[i].name.c_str(), error.c_str());
            continue;
        }
        // Only .bmp sheets are keyed, on pure red and then pure blue; other types go on as
        // decoded.
        if (ends_with(sheets[i].picture_key, ".bmp")) {
            kv1::data::apply_colour_key(picture, 255, 0, 0, 12);
            kv1::data::apply_colour_key(picture, 0, 0, 255, 12);
        }
        sheet_pictures[i] = std::move(picture);
    }
    // Everything above happens before any lookup on the main thread can see it.
    published_.store(true, std::memory_order_release);
    return true;
}

bool UiArt::upload_sheets(eng::Device* dev) {
    device = dev;
    sheet_textures.assign(sheet_pictures.size(), nullptr);
    for (size_t i = 0; i < sheet_pictures.size(); ++i) {
        if (sheet_pictures[i].empty()) continue;
        sheet_textures[i] = make_texture(device, kv1::data::prepare_texture(sheet_pictures[i], false));
        // The decoded pixels are released once the texture is made, so uploading again needs
        // load_atlases to run first.
        sheet_pictures[i] = eng::Image();
    }
    uploaded = true;
    return true;
}

namespace {

// Names go eight bytes at a time: the word of the name from a byte on, the last one padded
// with zeros.
uint64_t word_at(std::string_view name, size_t at) {
    // `at` must not pass the end, or the size subtraction wraps. In the short branch the first
    // character lands in the low byte: "abc" gives 0x636261.
    uint64_t w = 0;
    const size_t n = name.size() - at;
    if (n >= 8) {
        std::memcpy(&w, name.data() + at, 8);
    } else {
        for (size_t i = 0; i < n; ++i) w |= uint64_t(uint8_t(name[at + i])) << (8 * i);
    }
    return w;
}

// The word with its ASCII capitals lowered (other bytes as they are).
uint64_t lower_word(uint64_t w) {
    // Dropping the high bits first keeps each sum within its byte (at most 0x7f + 0x3f = 0xbe), so
    // nothing carries into the next character.
    const uint64_t low7 = w & 0x7f7f7f7f7f7f7f7full;
    const uint64_t from_a = low7 + 0x3f3f3f3f3f3f3f3full;  // high bit set from 'A' on
    const uint64_t past_z = low7 + 0x2525252525252525ull;  // high bit set past 'Z'
    // 'A' (0x41) reaches 0x80 in the first sum; 'Z' (0x5a) stops at 0x7f in the second, while '['
    // reaches 0x80. `~w` rules out bytes that had their high bit set from the start.
    const uint64_t capital = from_a & ~past_z & ~w & 0x8080808080808080ull;
    // Shifting 0x80 right by 2 gives 0x20, the bit by which small ASCII letters differ from
    // capitals.
    return w | capital >> 2;
}

// The size goes in because zero padding alone would make a name and the same name with trailing
// zero bytes look equal.
uint64_t hash_start(size_t size) { return 0x9e3779b97f4a7c15ull ^ size; }

uint64_t hash_step(uint64_t h, uint64_t word) {
    h = (h ^ word) * 0xff51afd7ed558ccdull;
    // Folds the upper half down, since callers keep only the low 32 bits and the slot number uses
    // the lowest of those.
    return h ^ h >> 32;
}

// best_sprite computes the same hash in its own loop; the two must change together or lookups
// miss.
uint32_t lowered_hash(std::string_view name) {
    uint64_t h = hash_start(name.size());
    for (size_t at = 0; at < name.size(); at += 8) h = hash_step(h, lower_word(word_at(name, at)));
    return uint32_t(h);
}

// The key is lowered already; the name is compared as lowered.
bool same_lowered(std::string_view key, std::string_view name) {
    if (key.size() != name.size()) return false;
    for (size_t at = 0; at < key.size(); at += 8)
        if (word_at(key, at) != lower_word(word_at(name, at))) return false;
    return true;
}

}  // namespace

// Builds an open-addressed table from lowered name to best sprite. The slot count is a power of
// two, so a mask can replace the remainder, and at least twice the number of names: 8 names fit 16
// slots, 9 names take 32.
void UiArt::index_best_sprites() {
    size_t slots = 16;
    while (slots < sprite_index.size() * 2) slots *= 2;
    best_sprite_.assign(slots, BestSlot{});
    for (const auto& [name, list] : sprite_index) {
        if (list.empty()) continue;
        const uint32_t h = lowered_hash(name);
        // A taken slot sends the name on to the next one, wrapping at the end; lookups walk the
        // same way.
        size_t i = h & (slots - 1);
        while (best_sprite_[i].sprite >= 0) i = (i + 1) & (slots - 1);
        best_sprite_[i] = {name, h, list.front()};  // the map's keys stay put
    }
}

const AtlasSprite* UiArt::best_sprite(std::string_view name) const {
    if (best_sprite_.empty()) return nullptr;
    // A name of up to 64 bytes is lowered once, for the hash and the comparison.
    uint64_t words[8];
    // Rounded up to whole words: 9 bytes take 2, 64 take 8, and 65 take 9, which no longer fit
    // `words`.
    const size_t count = (name.size() + 7) / 8;
    const bool held = count <= 8;
    uint64_t hash = hash_start(name.size());
    for (size_t i = 0; i < count; ++i) {
        const uint64_t w = lower_word(word_at(name, i * 8));
        if (held) words[i] = w;
        hash = hash_step(hash, w);
    }
    const uint32_t h = uint32_t(hash);
    const size_t mask = best_sprite_.size() - 1;
    // Has no end condition because at least half the slots are empty, so the walk meets a match or
    // an empty slot.
    for (size_t i = h & mask;; i = (i + 1) & mask) {
        const BestSlot& slot = best_sprite_[i];
        if (slot.sprite < 0) return nullptr;
        // Hash and length are compared first, which spares most byte comparisons; equal lengths
        // also make the zero-padded words comparable.
        if (slot.hash != h || slot.name.size() != name.size()) continue;
        bool same = true;
        if (held) {
            for (size_t k = 0; k < count && same; ++k) same = word_at(slot.name, k * 8) == words[k];
        } else {
            same = same_lowered(slot.name, name);
        }
        if (same) return &sprites[size_t(slot.sprite)];
    }
}

// Without a sheet the fast table answers with the best sprite. With one, the name's sprites are
// searched in priority order for that sheet, and there is no fallback to another. The pointer
// leads into `sprites` and is void once the lists are read again.
const AtlasSprite* UiArt::find_sprite(std::string_view name, std::string_view sheet) const {
    if (!atlases_ready()) return nullptr;
    if (sheet.empty()) return best_sprite(name);
    const std::string lowered = eng::to_lower(name);
    auto it = sprite_index.find(lowered);
    if (it == sprite_index.end() || it->second.empty()) return nullptr;
    const std::string wanted = eng::to_lower(sheet);
    for (int32_t i : it->second) {
        const AtlasSprite& s = sprites[size_t(i)];
        if (sheets[size_t(s.sheet)].name == wanted) return &s;
    }
    return nullptr;
}

SpriteRef UiArt::sprite(std::string_view name, int frame, int frames, std::string_view sheet) const {
    const AtlasSprite* s = find_sprite(name, sheet);
    return s ? sprite_of(*s, frame, frames) : SpriteRef{};
}

SpriteRef UiArt::sprite_of(const AtlasSprite& record, int frame, int frames) const {
    const AtlasSprite* s = &record;
    // Before upload_sheets there are no textures, so a known sprite still gives an empty
    // reference.
    if (s->sheet < 0 || size_t(s->sheet) >= sheet_textures.size()) return {};
    const eng::Texture* texture = sheet_textures[size_t(s->sheet)].get();
    if (!texture) return {};
    const int n = std::max(frames, 1);
    const int f = std::clamp(frame, 0, n - 1);
    // Frames are stacked downwards in equal heights. A sprite from top 0 to bottom 96 with 3
    // frames has height 32, so frame 1 spans 0.25 to 0.5 of a texture 128 high. The difference is
    // taken in 64 bits so that extreme coordinates cannot overflow.
    const float fh = float(int64_t(s->bottom) - s->top) / float(n);
    const float tw = float(std::max(texture->desc.width, 1)), th = float(std::max(texture->desc.height, 1));
    SpriteRef out;
    out.texture = texture->ui_texture_id();
    out.uv0 = ImVec2(float(s->left) / tw, (float(s->top) + f * fh) / th);
    out.uv1 = ImVec2(float(s->right) / tw, (float(s->top) + (f + 1) * fh) / th);
    out.size = ImVec2(float(int64_t(s->right) - s->left), fh);
    return out;
}

Image UiArt::image(Kind kind, std::string_view name, int width, int height) {
    const std::string lowered = eng::to_lower(name);
    std::string key = std::string(kv1::data::kind_name(kind)) + "|" + lowered;
    // The size is part of the key because each crop is a texture of its own; with width 0 the
    // height is ignored.
    if (width != 0) key += "|" + std::to_string(width) + "x" + std::to_string(height);
    if (auto it = image_cache.find(key); it != image_cache.end()) return it->second.image;

    CacheEntry entry;
    if (device && client_folder) {
        std::string entry_key = lowered;
        auto bytes = client_folder->read(kind, name);
        if (!bytes) {
            if (auto handle = client_folder->find_loose(kind, name)) {
                bytes = client_folder->read(kind, *handle);
                // The extension and folder tests below must judge the entry really read, not the
                // name asked for.
                entry_key = client_folder->entry_name(kind, *handle);
            }
        }
        eng::Image picture;
        if (bytes && kv1::data::decode_image(*bytes, picture, nullptr)) {
            // Weapon icons come first, as they are .bmp files too and would otherwise get the
            // flood key instead of the soft one.
            if (ends_with(entry_key, ".bmp") && entry_key.size() >= 13 &&
                entry_key.find("inf/weapon/w_") != std::string::npos) {
                key_weapon_icon(picture);
            } else if (ends_with(entry_key, ".bmp") || has_blue_corners(picture)) {
                kv1::data::flood_colour_key(picture, 0, 0, 255, 12);
            }
            // Cropping waits until the keying is done, so that the corner test sees the corners of
            // the full picture.
            crop_top_left(picture, width, height);
            entry.texture = make_texture(device, kv1::data::prepare_texture(picture, true));
            entry.image = image_of(entry.texture, picture);
        }
    }
    // Stored even when nothing was found, so a missing picture is not searched for again at each
    // request.
    return image_cache.emplace(std::move(key), std::move(entry)).first->second.image;
}

Image UiArt::glow_image(Kind kind, std::string_view name) {
    std::string key = std::string(kv1::data::kind_name(kind)) + "|glow|" + eng::to_lower(name);
    if (auto it = image_cache.find(key); it != image_cache.end()) return it->second.image;
    CacheEntry entry;
    if (device && client_folder) {
        eng::Image picture;
        const auto bytes = client_folder->read(kind, name);
        if (bytes && kv1::data::decode_image(*bytes, picture, nullptr) && whole(picture)) {
            const size_t n = size_t(picture.width) * size_t(picture.height);
            for (size_t i = 0; i < n; ++i) {
                uint8_t* p = &picture.pixels[i * 4];
                // The strongest channel becomes alpha and the colour is stretched to full
                // strength: (64, 32, 0) turns into (255, 127, 0) with alpha 64. Black would divide
                // by zero, so it keeps its colour and gets alpha 0.
                const int a = std::max({p[0], p[1], p[2]});
                if (a > 0) {
                    for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::min(p[c] * 255 / a, 255));
                }
                p[3] = uint8_t(a);
            }
            entry.texture = make_texture(device, kv1::data::prepare_texture(picture, true));
            entry.image = image_of(entry.texture, picture);
        }
    }
    return image_cache.emplace(std::move(key), std::move(entry)).first->second.image;
}

// Unlike the loaders above, a second call under one name replaces the picture, and an empty
// picture replaces it with an empty image. The name is used as given, capitals included.
Image UiArt::put_image(std::string_view name, const eng::Image& picture) {
    CacheEntry entry;
    if (device && !picture.empty()) {
        entry.texture = make_texture(device, kv1::data::prepare_texture(picture, false));
        entry.image = image_of(entry.texture, picture);
    }
    CacheEntry& slot = image_cache["image|" + std::string(name)];
    // This frame's draw lists may already name the old texture.
    if (slot.texture) retired_.push_back(std::move(slot.texture));
    slot = std::move(entry);
    return slot.image;
}

// Tries the given name, then the table, then a name built from the map key. "Toy" is lowered and
// looks for kv_m_toytower.jpg; if that fails, kv_m_toy.jpg.
Image UiArt::map_picture(std::string_view map_key, std::string_view picture_name) {
    if (!picture_name.empty()) {
        const Image named = image(Kind::lobby, picture_name);
        if (named.texture) return named;
    }
    static constexpr std::pair<std::string_view, std::string_view> kPictures[] = {
        {"toy", "kv_m_toytower.jpg"},         {"artcenter", "kv_m_art center.jpg"},
        {"nervegas", "kv_m_nervegas.jpg"},    {"nervegashorror", "kv_m_nervegashorror.jpg"},
        {"desertcamp", "kv_m_desertcamp.jpg"}, {"all", "kv_m_allrandom.jpg"},
    };
    const std::string key = eng::to_lower(map_key);
    for (const auto& [map, picture] : kPictures) {
        if (key != map) continue;
        const Image listed = image(Kind::lobby, picture);
        if (listed.texture) return listed;
        break;
    }
    return image(Kind::lobby, "kv_m_" + key + ".jpg");
}

Image UiArt::loading_picture(std::string_view picture_name, std::string_view map_key) {
    if (!client_folder) return {};
    if (!picture_name.empty()) {
        if (auto handle = client_folder->find_by_name(Kind::menu, picture_name, "load/")) {
            // Goes through image() with the full entry name, so the texture is cached under the
            // entry found rather than the short name.
            const Image found = image(Kind::menu, client_folder->entry_name(Kind::menu, *handle));
            if (found.texture) return found;
        }
    }
    if (auto handle = client_folder->find_by_name(Kind::menu, "kv_l_" + eng::to_lower(map_key) + ".jpg", "load/")) {
        const Image found = image(Kind::menu, client_folder->entry_name(Kind::menu, *handle));
        if (found.texture) return found;
    }
    return {};
}

Image UiArt::class_icon(int n) {
    char name[32];
    // Numbers outside 0..74 take the nearest end: -3 gives 0.bmp and 100 gives 74.bmp.
    std::snprintf(name, sizeof name, "inf/class/%d.bmp", std::clamp(n, 0, 74));
    return image(Kind::menu, name);
}

Image UiArt::clan_mark(int layer, int index) {
    char key[40];
    // The layer is cut to its low byte here and in the lookup alike, so layers 1 and 257 share one
    // entry and one picture.
    std::snprintf(key, sizeof key, "clan|%d|%d", layer & 0xff, index);
    if (auto it = image_cache.find(key); it != image_cache.end()) return it->second.image;
    CacheEntry entry;
    if (device && clan_marks) {
        if (auto picture = clan_marks->picture(layer & 0xff, index)) {
            entry.texture = make_texture(device, kv1::data::prepare_texture(*picture, true));
            entry.image = image_of(entry.texture, *picture);
        }
    }
    return image_cache.emplace(key, std::move(entry)).first->second.image;
}

}  // namespace lkv::ui
