#include "Game/Packs/key_rules.h"

#include "Game/Packs/pack.h"

namespace lkv::pack {

bool check_key(std::string_view key, std::string_view pack_id, std::string* error) {
    auto fail = [&](std::string message) {
        if (error) *error = std::move(message);
        return false;
    };
    if (key.empty() || key.size() > kMaxKeyBytes) return fail("a key that is empty or too long");
    const std::string prefix = "x/" + std::string(pack_id) + "/";
    if (key.size() <= prefix.size() || key.substr(0, prefix.size()) != prefix)
        return fail("a key outside x/" + std::string(pack_id) + "/ (NM-1): " + std::string(key));
    for (char c : key)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
              c == '.' || c == '/'))
            return fail("a key with a character it may not have (SC-3): " + std::string(key));
    if (key.find("..") != std::string_view::npos || key.find("//") != std::string_view::npos ||
        key.back() == '/')
        return fail("a key that tries to leave its folder (SC-3): " + std::string(key));
    return true;
}

}  // namespace lkv::pack
