// Packs carried as RCDATA resources of the program, with LZMS bodies for the system's
// Compression API; unpacked beside the program or in the user's local application data.
#include <windows.h>
#include <compressapi.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "Engine/Core/files.h"
#include "Engine/Core/log.h"
#include "Engine/Core/strings.h"
#include "Engine/Platform/packed_resource.h"

namespace eng {

namespace {

// Owns the handle: the destructor closes it, and an object whose creation failed still holds null
// and closes nothing.
class LzmsDecompressor final : public PackDecompressor {
public:
    DECOMPRESSOR_HANDLE handle = nullptr;
    ~LzmsDecompressor() override {
        if (handle) CloseDecompressor(handle);
    }
    bool decompress(std::span<const uint8_t> body, std::span<uint8_t> out) override {
        SIZE_T got = 0;
        // A body counts as unpacked only when it fills out exactly, so the caller must size out to
        // the full unpacked length; a shorter result is refused just like a failed call.
        return Decompress(handle, const_cast<uint8_t*>(body.data()), body.size(), out.data(), out.size(), &got) &&
               got == out.size();
    }
};

PackCodec lzms_pack_codec() {
    return []() -> std::unique_ptr<PackDecompressor> {
        auto d = std::make_unique<LzmsDecompressor>();
        if (!CreateDecompressor(COMPRESS_ALGORITHM_LZMS, nullptr, &d->handle)) return nullptr;
        return d;
    };
}

// wchar_t is 16 bits on Windows, so the UTF-16 units copy over one for one, surrogate pairs
// included.
std::wstring wide(std::string_view s) {
    const std::u16string u = to_utf16(s);
    return std::wstring(u.begin(), u.end());
}

}  // namespace

// Gives one or two folders, the one beside the program first; the per-user one is left out when
// the shell can't name it.
std::vector<std::filesystem::path> unpack_bases() {
    std::vector<std::filesystem::path> bases;
    bases.push_back(fs::exe_folder() / "runtime");
    PWSTR data = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &data)) && data) {
        bases.push_back(std::filesystem::path(data) / "Quorvane" / "Quorvane" / "runtime");
    }
    // The shell allocates the string and the caller must free it, whether or not the lookup
    // succeeded; null is accepted here.
    CoTaskMemFree(data);
    return bases;
}

std::filesystem::path unpack_embedded(std::string_view resource_name, std::string_view stem) {
    const std::wstring name = wide(resource_name);
    // A null module means the program file itself, so a resource inside a DLL would not be found.
    HRSRC found = FindResourceW(nullptr, name.c_str(), MAKEINTRESOURCEW(10));  // RT_RCDATA
    // A pack that isn't there gives an empty path without a log line; only one that is present but
    // unreadable or under 12 bytes is logged.
    if (!found) return {};
    HGLOBAL loaded = LoadResource(nullptr, found);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    const DWORD size = SizeofResource(nullptr, found);
    if (!bytes || size < 12) {
        log::print(log::warn, "Embedded: the %s pack is damaged", std::string(resource_name).c_str());
        return {};
    }
    return unpack_pack(std::span<const uint8_t>(static_cast<const uint8_t*>(bytes), size),
                       resource_name, stem, unpack_bases(), lzms_pack_codec());
}

}  // namespace eng
