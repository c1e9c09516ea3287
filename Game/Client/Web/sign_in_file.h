#pragma once
// The remembered sign-in: the bearer token alone, in a file only its owner may read.
#include <filesystem>
#include <string>
#include <string_view>

namespace lkv {

// A bearer token we are willing to send: 1..8192 printable bytes without spaces, so that it can
// neither split nor bend the request that carries it.
bool is_token_text(std::string_view token);

// Where the remembered sign-in lives: the user's data folder, never the program's folder (which
// others may read). The test name keeps screenshot and tour runs away from the player's file.
std::filesystem::path sign_in_path(bool test_run);

// Writes the token to an owner-only file; an empty token deletes the file and reports success.
bool save_sign_in(const std::filesystem::path& path, std::string_view token);
// Deletes the file; a missing file or a failed deletion is ignored.
void forget_sign_in(const std::filesystem::path& path);
// The saved token; "" when the file is missing, empty, above 8192 bytes or not a token.
std::string load_sign_in(const std::filesystem::path& path);

}  // namespace lkv
