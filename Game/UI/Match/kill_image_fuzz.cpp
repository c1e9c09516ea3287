// libFuzzer target: any bytes as a kill-effect table give at most 512 pictures, frames only of
// names the library holds, effects that find finds, and the same table when read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Game/UI/Match/kill_effects.h"

namespace {

// A library that holds every non-empty name of even length.
bool held(std::string_view name) { return !name.empty() && name.size() % 2 == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    lkv::KillEffectTable table;
    const bool ok = table.parse(text, held);
    if (ok != (!table.effects.empty() && !table.pictures.empty())) std::abort();
    if (table.pictures.size() > size_t(lkv::KillEffectTable::kMaxIndex) + 1) std::abort();
    for (const lkv::KillPicture& p : table.pictures) {
        for (const auto& frame : p.frames)
            if (!held(frame) || frame != lkv::normalize_picture_name(frame)) std::abort();
    }
    for (const lkv::KillEffect& e : table.effects) {
        const lkv::KillEffect* found = table.find(e.name);
        if (!found || found->name != e.name) std::abort();
        (void)table.picture(e.image_index);
        (void)table.picture(e.text_index);
    }
    lkv::KillEffectTable again;
    again.parse(text, held);
    if (again.effects.size() != table.effects.size() || again.pictures.size() != table.pictures.size()) std::abort();
    return 0;
}
