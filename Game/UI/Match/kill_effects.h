#pragma once
// The client's kill-effect table ("inf/killeffect/killimage.txt" in the menu library): named
// effects that point at pictures, each picture a placed, timed set of frames. When the file is
// missing or yields nothing, a built-in set of seven effects stands in.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kv1::data {
class ClientFolder;
}

namespace lkv {

struct KillEffect {
    std::string name;
    int32_t image_index = -1;
    int32_t text_index = -1;
    int32_t sound_kind = -1;  // read and kept; nothing plays them
    int32_t sound = -1;
};

struct KillPicture {
    float x = 0.5f, y = 0.28f;        // centre, fractions of the canvas
    float width = 94, height = 94;    // units of a 768-high screen
    float show_time = 1.8f;           // seconds at full strength
    float fade_out_time = 0.1f;       // seconds of fading after that
    int32_t fade_start = 2;           // 7: the frames play at 10 a second
    std::vector<std::string> frames;  // menu-library picture names
};

// Trimmed, ASCII letters lowered, backslashes made forward slashes.
std::string normalize_picture_name(std::string_view value);

class KillEffectTable {
public:
    static constexpr int32_t kMaxIndex = 511;
    // The menu library holds a picture of this (normalised) name.
    using HasPicture = std::function<bool(std::string_view)>;

    bool loaded = false;
    std::vector<KillEffect> effects;
    std::vector<KillPicture> pictures;

    // Once per world: the client's file, else the built-in set.
    void load(const kv1::data::ClientFolder& folder);
    // True when at least one effect and one picture were made.
    bool parse(std::string_view text, const kv1::data::ClientFolder& folder);
    bool parse(std::string_view text, const HasPicture& has_picture);
    void make_built_in();

    const KillEffect* find(std::string_view name) const;
    const KillPicture* picture(int32_t index) const;
};

}  // namespace lkv
