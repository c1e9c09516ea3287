#pragma once
// The rules on a pack file's key: its path inside the library folder, kept under "x/<pack id>/"
// and to characters and shapes that cannot leave that folder.
#include <string>
#include <string_view>

namespace lkv::pack {

// False with the message of the first broken rule through error (when given).
bool check_key(std::string_view key, std::string_view pack_id, std::string* error);

}  // namespace lkv::pack
