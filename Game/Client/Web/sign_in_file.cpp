/*
 * Keeps one bearer token in a file between runs. Saving checks the token, seals it and writes it
 * in one atomic step; loading goes the other way and checks again after unsealing. Failures come
 * back as false or an empty string.
 */
#include "Game/Client/Web/sign_in_file.h"

#include <system_error>
#include <vector>

#include "Engine/Core/files.h"
#include "Game/Client/Web/sign_in_seal.h"

namespace lkv {
namespace {

// Bounds the token as well as the sealed bytes on disk.
constexpr size_t kFileMax = 8192;

}  // namespace

bool is_token_text(std::string_view token) {
    if (token.empty() || token.size() > kFileMax) return false;
    for (char c : token) {
        const auto b = static_cast<unsigned char>(c);
        // Leaves out the space (0x20), control bytes, DEL (0x7f) and everything above.
        if (b < 0x21 || b > 0x7e) return false;
    }
    return true;
}

std::filesystem::path sign_in_path(bool test_run) {
    std::filesystem::path folder = eng::fs::user_data_folder();
    // Without a data folder, nowhere private is known: nothing is remembered.
    if (folder.empty()) return {};
    return folder / "Quorvane" / "Quorvane" / (test_run ? "session-test.dat" : "session.dat");
}

bool save_sign_in(const std::filesystem::path& path, std::string_view token) {
    if (token.empty()) {
        forget_sign_in(path);
        return true;
    }
    if (path.empty() || !is_token_text(token)) return false;
    const std::optional<std::string> sealed = seal_sign_in(token);
    // Sealing may add bytes, so the size is tested again: load_sign_in would refuse a larger file.
    if (!sealed || sealed->empty() || sealed->size() > kFileMax) return false;
    // Owner-only from its creation: the token is as good as the password until it runs out.
    return eng::fs::write_atomic(path, sealed->data(), sealed->size(), 0600u);
}

void forget_sign_in(const std::filesystem::path& path) {
    if (path.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

std::string load_sign_in(const std::filesystem::path& path) {
    if (path.empty()) return {};
    auto file = eng::fs::ReadOnlyFile::open(path);
    // Tested before the buffer is sized from it.
    if (!file || file->size() == 0 || file->size() > kFileMax) return {};
    std::vector<uint8_t> bytes(size_t(file->size()));
    if (!file->read_at(0, std::span(bytes))) return {};
    std::string token = unseal_sign_in(bytes);
    if (!is_token_text(token)) return {};
    return token;
}

}  // namespace lkv
