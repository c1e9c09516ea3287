/*
 * Reads pictures from the client folder, turns them into device textures and keeps every outcome,
 * failures included, in one map. Plain loads and derived ones (mask, keyed) share that map under
 * different key texts, so one picture can have all three forms side by side. Call init before the
 * first load: a name asked for without a device or folder is stored as an empty entry and not
 * tried again.
 */
#include "Game/Render/World/texture_loader.h"

#include <algorithm>

#include "Engine/Core/log.h"
#include "Game/Data/Archives/client_folder.h"
#include "Game/Data/Archives/texture.h"
#include "Game/UI/Kit/texture.h"

namespace lkv {

// The middle part keeps the forms apart: kind|name for the plain picture, kind|mask|name for its
// mask.
std::string TextureLoader::key(kv1::data::Kind kind, std::string_view middle, std::string_view name) {
    std::string k = kv1::data::kind_name(kind);
    k += '|';
    if (!middle.empty()) {
        k += middle;
        k += '|';
    }
    k += name;
    return k;
}

// Works from the brightest channel: below 10 gives 0, 36 gives 130, and 61 already reaches 255, so
// the ramp has no step at either end. The minimum with the picture's own alpha means keying can
// only take opacity away.
uint8_t TextureLoader::keyed_alpha(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    const int m = std::max({r, g, b});
    const int k = m < 10 ? 0 : m < 62 ? 5 * m - 50 : 255;
    return uint8_t(std::min<int>(k, a));
}

void TextureLoader::init(eng::Device* device, const kv1::data::ClientFolder* folder) {
    device_ = device;
    folder_ = folder;
    // Reset first, so without a device `white` has no texture.
    white = Entry{};
    if (!device_) return;
    eng::Image one;
    one.width = 1;
    one.height = 1;
    one.pixels = {255, 255, 255, 255};
    white.texture = ui::make_texture(device_, kv1::data::prepare_texture(one, false));
}

// A handle is preferred to the name for reading, but the key holds only kind and name, so the
// handle counts only the first time that name is asked for.
const TextureLoader::Entry* TextureLoader::load(kv1::data::Kind kind,
                                                std::optional<kv1::data::EntryHandle> handle,
                                                std::string_view name) {
    std::string k = key(kind, {}, name);
    if (auto it = cache_.find(k); it != cache_.end()) return &it->second;  // tried once
    Entry entry;
    if (device_ && folder_) {
        std::optional<std::vector<uint8_t>> bytes;
        if (handle) {
            bytes = folder_->read(kind, *handle);
        } else if (!name.empty()) {
            bytes = folder_->read(kind, name);
        }
        std::string error;
        if (bytes) {
            kv1::data::PreparedTexture prepared;
            if (kv1::data::load_texture(*bytes, true, prepared, &error)) {
                entry.texture = ui::make_texture(device_, prepared);
                if (!entry.texture) error = "the card refused it";
                entry.cut_out = prepared.cut_out;
                entry.blended = prepared.blended;
                entry.transparent = prepared.transparent;
            }
            if (error.empty() && !entry.texture) error = "not decoded";
        } else {
            error = "not found";
        }
        // A failure without a name is stored silently, as there is nothing to report it under.
        if (!entry.texture && !name.empty()) {
            eng::log::print(eng::log::warn, "Texture %.*s: %s", int(name.size()), name.data(), error.c_str());
        }
    }
    // Map nodes stay put as others are added, which keeps the returned address good.
    return &cache_.emplace(std::move(k), std::move(entry)).first->second;
}

const TextureLoader::Entry* TextureLoader::load_masked(kv1::data::Kind kind, std::string_view name) {
    return load_derived(kind, name, Derived::mask);
}

const TextureLoader::Entry* TextureLoader::load_keyed(kv1::data::Kind kind, std::string_view name) {
    return load_derived(kind, name, Derived::keyed);
}

// Rewrites the decoded pixels on the CPU before the texture is prepared, so the preparation sees
// the new alpha.
const TextureLoader::Entry* TextureLoader::load_derived(kv1::data::Kind kind, std::string_view name,
                                                        Derived how) {
    std::string k = key(kind, how == Derived::mask ? "mask" : "keyed", name);
    if (auto it = cache_.find(k); it != cache_.end()) return &it->second;
    Entry entry;
    if (device_ && folder_) {
        std::optional<std::vector<uint8_t>> bytes;
        if (!name.empty()) bytes = folder_->read(kind, name);
        std::string error = "not found";
        eng::Image picture;
        if (bytes && kv1::data::decode_image(*bytes, picture, &error)) {
            uint8_t* p = picture.pixels.data();
            // The i + 3 bound skips an incomplete last texel.
            for (size_t i = 0; i + 3 < picture.pixels.size(); i += 4) {
                if (how == Derived::mask) {
                    // Alpha has to be taken before the colours are overwritten: (30, 200, 90)
                    // becomes white with alpha 200.
                    p[i + 3] = std::max({p[i], p[i + 1], p[i + 2]});
                    p[i] = p[i + 1] = p[i + 2] = 255;
                } else {
                    p[i + 3] = keyed_alpha(p[i], p[i + 1], p[i + 2], p[i + 3]);
                }
            }
            const kv1::data::PreparedTexture prepared = kv1::data::prepare_texture(picture, true);
            entry.texture = ui::make_texture(device_, prepared);
            entry.blended = true;  // masks and keyed pictures are soft-edged: drawn blended
            error = entry.texture ? "" : "the card refused it";
        }
        if (!entry.texture) {
            if (error.empty()) error = "not decoded";
            eng::log::print(eng::log::warn, "Texture %.*s: %s", int(name.size()), name.data(), error.c_str());
        }
    }
    return &cache_.emplace(std::move(k), std::move(entry)).first->second;
}

}  // namespace lkv
