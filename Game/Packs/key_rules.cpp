/*
 * Refuses a pack file's key at the first rule it breaks, in the order length, pack prefix,
 * characters, path shape. The shape test therefore works on a key already limited to lower-case
 * letters, digits and "_-./". The helpers after it cut a name at its last slash or last dot and
 * return views into the caller's text, which must outlive them.
 */
#include "Game/Packs/key_rules.h"

#include "Engine/Core/error.h"

namespace lkv::pack {

namespace {

constexpr size_t kMaxKey = 120;

bool key_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' || c == '/';
}

using eng::fail;

// A "." segment would let two keys name one entry in folder look-ups ("a/./b" and "a/b"), so it
// is refused with "..": every key names its entry one way only.
bool leaves_folder(std::string_view key) {
    if (key.find("..") != std::string_view::npos || key.find("//") != std::string_view::npos) return true;
    if (key.ends_with('/')) return true;
    if (key.ends_with("/.") || key.find("/./") != std::string_view::npos) return true;
    return false;
}

}  // namespace

bool check_key(std::string_view key, std::string_view pack_id, std::string* error) {
    if (key.empty() || key.size() > kMaxKey) {
        fail(error, "a key that is empty or too long");
        return false;
    }
    // For pack "alpha" this is 2 + 5 + 1 = 8, so a key needs at least nine characters, with the
    // closing slash at index 7. The size is compared first, which keeps substr and the index
    // inside the key.
    const size_t prefix = 2 + pack_id.size() + 1;
    if (key.size() <= prefix || !key.starts_with("x/") || key.substr(2, pack_id.size()) != pack_id ||
        key[prefix - 1] != '/') {
        fail(error, "a key outside x/" + std::string(pack_id) + "/ (NM-1): " + std::string(key));
        return false;
    }
    for (char c : key) {
        if (!key_char(c)) {
            fail(error, "a key with a character it may not have (SC-3): " + std::string(key));
            return false;
        }
    }
    if (leaves_folder(key)) {
        fail(error, "a key that tries to leave its folder (SC-3): " + std::string(key));
        return false;
    }
    return true;
}

// Case counts: ".png" matches and ".PNG" does not.
bool is_picture_extension(std::string_view text) {
    return text == ".dds" || text == ".tga" || text == ".jpg" || text == ".png" || text == ".bmp";
}

bool is_picture_name(std::string_view name) {
    const size_t dot = name.rfind('.');
    return dot != std::string_view::npos && is_picture_extension(name.substr(dot));
}

std::string_view base_name(std::string_view key) {
    const size_t slash = key.rfind('/');
    return slash == std::string_view::npos ? key : key.substr(slash + 1);
}

// Expects a bare base name: for "a.b/c" the last dot is the folder's and the result would be
// ".b/c".
std::string_view extension_of(std::string_view base) {
    const size_t dot = base.rfind('.');
    return dot == std::string_view::npos ? std::string_view{} : base.substr(dot);
}

}  // namespace lkv::pack
