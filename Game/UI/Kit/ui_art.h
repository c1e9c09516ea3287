#pragma once
// The one way pictures of the Stonewatch client reach the screens: the interface atlases (sheets
// cut into named sprites) and a cache of named pictures, each decoded, keyed and made into a
// device texture once per run.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Core/image.h"
#include "Engine/Render/device.h"
#include "Game/Data/Archives/basics.h"
#include "Game/UI/Kit/atlas.h"
#include "Game/UI/Kit/draw.h"

namespace kv1::data {
class ClientFolder;
class ClanMarks;
}  // namespace kv1::data

namespace lkv::ui {

class UiArt {
public:
    struct CacheEntry {
        std::shared_ptr<eng::Texture> texture;
        Image image;
    };

    std::vector<AtlasSheet> sheets;
    std::vector<AtlasSprite> sprites;
    std::map<std::string, std::vector<int32_t>, std::less<>> sprite_index;  // lowered name -> best first
    std::vector<eng::Image> sheet_pictures;                                // emptied once uploaded
    std::vector<std::shared_ptr<eng::Texture>> sheet_textures;
    bool uploaded = false;
    eng::Device* device = nullptr;
    kv1::data::ClientFolder* client_folder = nullptr;
    kv1::data::ClanMarks* clan_marks = nullptr;
    std::map<std::string, CacheEntry, std::less<>> image_cache;

    // The start-up loader's step: the lists, then the sheet pictures decoded (BMP sheets lose
    // pure red and pure blue). False when no sprite was found. Sprite lookups answer only once
    // this has returned.
    bool load_atlases(kv1::data::ClientFolder& folder);
    bool read_atlas_lists(kv1::data::ClientFolder& folder);
    // Main thread, once the loader is done: sheet pictures into textures.
    bool upload_sheets(eng::Device* device);
    bool atlases_ready() const { return published_.load(std::memory_order_acquire); }

    const AtlasSprite* find_sprite(std::string_view name, std::string_view sheet = {}) const;
    SpriteRef sprite(std::string_view name, int frame = 0, int frames = 1, std::string_view sheet = {}) const;
    // As sprite, for a record found already.
    SpriteRef sprite_of(const AtlasSprite& record, int frame = 0, int frames = 1) const;

    Image image(kv1::data::Kind kind, std::string_view name, int width = 0, int height = 0);
    Image glow_image(kv1::data::Kind kind, std::string_view name);
    // A picture the program made; the texture it replaces lives until release_retired.
    Image put_image(std::string_view name, const eng::Image& picture);
    Image map_picture(std::string_view map_key, std::string_view picture_name = {});
    Image loading_picture(std::string_view picture_name, std::string_view map_key);
    Image class_icon(int n);
    Image clan_mark(int layer, int index);
    // After the frame's UI has been rendered: textures replaced during it go.
    void release_retired() { retired_.clear(); }

private:
    std::atomic<bool> published_{false};
    // Each lowered name's best sprite, made with sprite_index, in an open table (a power of two
    // of slots, at most half full): the lookup every control does each frame hashes the name as
    // it lowers it and compares it once, without copying it.
    struct BestSlot {
        std::string_view name;  // a key of sprite_index
        uint32_t hash = 0;
        int32_t sprite = -1;  // -1 for a free slot
    };
    std::vector<BestSlot> best_sprite_;
    void index_best_sprites();
    const AtlasSprite* best_sprite(std::string_view name) const;
    std::vector<std::shared_ptr<eng::Texture>> retired_;
};

// The colour keys of named pictures, by the entry's key (public for tests).
void key_weapon_icon(eng::Image& picture);
bool has_blue_corners(const eng::Image& picture);

}  // namespace lkv::ui
