#include "Game/Client/Web/sign_in_file.h"

namespace lkv {

std::filesystem::path sign_in_path(bool) { return {}; }
bool save_sign_in(const std::filesystem::path&, std::string_view) { return false; }
void forget_sign_in(const std::filesystem::path&) {}
std::string load_sign_in(const std::filesystem::path&) { return {}; }

}  // namespace lkv
