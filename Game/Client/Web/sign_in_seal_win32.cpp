// The token under DPAPI in the user's scope: only the same Windows user on the same machine can
// read it back.
#include <windows.h>
#include <dpapi.h>

#include "Game/Client/Web/sign_in_seal.h"

namespace lkv {

std::optional<std::string> seal_sign_in(std::string_view token) {
    DATA_BLOB plain{DWORD(token.size()), reinterpret_cast<BYTE*>(const_cast<char*>(token.data()))};
    DATA_BLOB sealed{};
    if (!CryptProtectData(&plain, L"Quorvane Brackenfall Dazudad sign-in", nullptr, nullptr,
                          nullptr, CRYPTPROTECT_UI_FORBIDDEN, &sealed)) {
        return std::nullopt;
    }
    std::string bytes(reinterpret_cast<const char*>(sealed.pbData), sealed.cbData);
    LocalFree(sealed.pbData);
    return bytes;
}

std::string unseal_sign_in(std::span<const uint8_t> bytes) {
    DATA_BLOB sealed{DWORD(bytes.size()), const_cast<BYTE*>(bytes.data())};
    DATA_BLOB plain{};
    if (!CryptUnprotectData(&sealed, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &plain)) {
        return {};
    }
    std::string token(reinterpret_cast<const char*>(plain.pbData), plain.cbData);
    // The plain token does not stay behind in memory DPAPI handed out.
    SecureZeroMemory(plain.pbData, plain.cbData);
    LocalFree(plain.pbData);
    return token;
}

}  // namespace lkv
