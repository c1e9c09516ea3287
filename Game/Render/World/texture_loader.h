#pragma once
// The world's textures from the Stonewatch client's pictures, cached by kind and name for the
// loader's life. Each name is tried once; a picture that is missing or does not decode gives an
// entry without a texture (one warning), which callers draw with `white`.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Engine/Render/device.h"
#include "Game/Data/Archives/basics.h"

namespace kv1::data {
class ClientFolder;
}

namespace lkv {

class TextureLoader {
public:
    struct Entry {
        std::shared_ptr<eng::Texture> texture;  // empty when the picture was not read or decoded
        bool cut_out = false;                   // drawn with an alpha test
        bool blended = false;                   // drawn blended
        bool transparent = false;               // nothing to draw
    };

    // Binds the loader and makes `white`, a 1 x 1 opaque white texture; again replaces it.
    void init(eng::Device* device, const kv1::data::ClientFolder* folder);

    // Entries are never removed or moved: the pointers stay valid for the loader's life and are
    // never null.
    const Entry* load(kv1::data::Kind kind, std::optional<kv1::data::EntryHandle> handle,
                      std::string_view name);
    // A white texture whose alpha is the picture's brightness.
    const Entry* load_masked(kv1::data::Kind kind, std::string_view name);
    // The picture with its dark parts turned transparent over a soft ramp (sprays on black).
    const Entry* load_keyed(kv1::data::Kind kind, std::string_view name);

    // The key text of a kind and name, with an optional middle part ("mask", "keyed").
    static std::string key(kv1::data::Kind kind, std::string_view middle, std::string_view name);
    // The keyed alpha of a texel.
    static uint8_t keyed_alpha(uint8_t r, uint8_t g, uint8_t b, uint8_t a);

    Entry white;
    size_t size() const { return cache_.size(); }

private:
    eng::Device* device_ = nullptr;
    const kv1::data::ClientFolder* folder_ = nullptr;
    std::map<std::string, Entry, std::less<>> cache_;

    enum class Derived { mask, keyed };
    const Entry* load_derived(kv1::data::Kind kind, std::string_view name, Derived how);
};

}  // namespace lkv
