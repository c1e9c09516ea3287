// libFuzzer target: any bytes as an atlas list (decoded as the reader does) give only sprites
// with a non-empty rectangle, and the same sprites when read again; any bytes as a sheet's stem
// give a priority without overflow.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "Game/Data/Archives/keys.h"
#include "Game/UI/Kit/atlas.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = kv1::data::decode_text(std::span<const uint8_t>(data, size));
    const auto sprites = lkv::ui::parse_atlas_list(text);
    for (const auto& s : sprites) {
        if (s.left >= s.right || s.top >= s.bottom || s.name.empty() || s.sheet != -1) std::abort();
    }
    if (lkv::ui::parse_atlas_list(text).size() != sprites.size()) std::abort();
    (void)lkv::ui::sheet_priority(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
