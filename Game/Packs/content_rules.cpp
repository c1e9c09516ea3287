/*
 * Tests each file's bytes against the kind its name claims, decoding just enough of a picture's
 * header to learn its size. check_contents walks the file table and hands each entry to
 * check_file, which tests the extension against the library, then the byte range, then the
 * contents. That order matters, since the span of bytes is cut only once the range is known to
 * hold. picture_size picks a header layout by extension and can also be called on its own. No
 * state is kept between calls.
 */
#include "Game/Packs/content_rules.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "Game/Packs/key_rules.h"

namespace lkv::pack {

namespace {

// check_contents casts a file's library to these numbers, and they index kLibraryNames, so the two
// must keep the same order.
enum : uint8_t { kArea = 0, kWeapon = 1, kForce = 2, kSound = 3, kEffect = 4, kLobby = 5, kMenu = 6 };

constexpr std::array<const char*, 7> kLibraryNames = {"area", "weapon", "force", "sound", "effect", "lobby", "menu"};

// Answers for non-picture extensions; check_file handles pictures itself. Effect, lobby and menu
// fall to the default, so they hold pictures alone.
bool library_holds(uint8_t library, std::string_view ext) {
    static constexpr std::string_view area[] = {".db", ".particle", ".map", ".msf", ".xml",
                                                ".cft", ".env", ".wld", ".val", ".osf"};
    static constexpr std::string_view weapon[] = {".lma", ".kvc", ".kvm", ".fpd"};
    static constexpr std::string_view force[] = {".lma", ".fxa", ".fxm", ".lmf", ".kvc", ".kvm", ".csv"};
    static constexpr std::string_view sound[] = {".wav", ".mp3"};
    auto in = [&](std::span<const std::string_view> list) {
        for (std::string_view e : list)
            if (e == ext) return true;
        return false;
    };
    switch (library) {
        case kArea: return in(area);
        case kWeapon: return in(weapon);
        case kForce: return in(force);
        case kSound: return in(sound);
        default: return false;
    }
}

// The caller makes sure the bytes exist. The top byte is widened before its shift, because a
// promoted int shifted by 24 could run into the sign bit.
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
uint32_t le16(const uint8_t* p) { return p[0] | p[1] << 8; }
uint32_t be16(const uint8_t* p) { return p[0] << 8 | p[1]; }

// Walks the markers after FF D8 to the frame header; every step checks the bytes it reads.
bool jpeg_size(std::span<const uint8_t> b, uint32_t& width, uint32_t& height) {
    if (b.size() < 11 || b[0] != 0xFF || b[1] != 0xD8) return false;
    size_t at = 2;
    // At the top of each pass at least 9 bytes remain from at: 11 - 2 at the start, and the test
    // at the bottom restores it.
    for (;;) {
        if (b[at] != 0xFF) return false;
        if (b[at + 1] == 0xFF) {
            at += 1;
        } else {
            if (b.size() - at < 4) return false;
            const uint32_t length = be16(&b[at + 2]);
            if (length < 2) return false;
            const uint8_t marker = b[at + 1];
            if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
                if (b.size() - at < 9) return false;
                height = be16(&b[at + 5]);
                width = be16(&b[at + 7]);
                return true;
            }
            // The length counts its own two bytes but not the marker's two: a segment at 2 with
            // length 16 is followed by one at 20.
            at += length + 2;
        }
        // A jump may land past the end, so that is tested first; the unsigned subtraction would
        // otherwise wrap to a huge count.
        if (at > b.size() || b.size() - at < 9) return false;
    }
}

}  // namespace

bool picture_size(std::string_view ext, std::span<const uint8_t> b, uint32_t& width, uint32_t& height) {
    width = height = 0;
    bool ok = false;
    if (ext == ".dds") {
        ok = b.size() >= 128 && std::memcmp(b.data(), "DDS ", 4) == 0;
        if (ok) width = le32(&b[16]), height = le32(&b[12]);
    } else if (ext == ".png") {
        static constexpr uint8_t sig[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
        ok = b.size() >= 24 && std::memcmp(b.data(), sig, 8) == 0;
        if (ok) width = be32(&b[16]), height = be32(&b[20]);
    } else if (ext == ".bmp") {
        ok = b.size() >= 26 && b[0] == 'B' && b[1] == 'M';
        if (ok) {
            width = le32(&b[18]);
            // A negative height marks rows stored top down. Widening to 64 bits lets -2147483648
            // be negated without overflow.
            const int64_t h = static_cast<int32_t>(le32(&b[22]));
            height = static_cast<uint32_t>(h < 0 ? -h : h);
        }
    } else if (ext == ".tga") {
        ok = b.size() >= 18;
        if (ok) width = le16(&b[12]), height = le16(&b[14]);
    } else if (ext == ".jpg") {
        ok = jpeg_size(b, width, height);
    }
    return ok && width != 0 && height != 0;
}

namespace {

bool check_file(uint8_t library, std::string_view key, uint64_t offset, uint32_t size,
                std::span<const uint8_t> pack_bytes, std::string* error, uint32_t max_side) {
    auto fail = [&](std::string text) {
        if (error) *error = std::move(text);
        return false;
    };
    const std::string_view base = base_name(key);
    const std::string_view ext = extension_of(base);
    const bool picture = is_picture_extension(ext);
    if (library >= kLibraryNames.size() || (picture && library == kSound) || (!picture && !library_holds(library, ext)))
        return fail(std::string(base) + " is not a kind of file the " +
                    (library < kLibraryNames.size() ? kLibraryNames[library] : "?") +
                    " library holds (PK-1: packs are data only)");
    const uint64_t total = pack_bytes.size();
    // Subtracting, rather than adding offset and size, avoids overflow. With total 100 and offset
    // 90, size 10 passes and 11 fails; an empty file passes at any offset.
    if ((offset > total && size != 0) || (offset <= total && total - offset < size))
        return fail("a file that runs past the pack's end: " + std::string(key));
    // subspan needs an offset within the pack, which an empty file need not have, so that case
    // gets an empty span.
    const std::span<const uint8_t> bytes =
        size == 0 ? std::span<const uint8_t>{} : pack_bytes.subspan(static_cast<size_t>(offset), size);
    if (picture) {
        uint32_t width = 0, height = 0;
        if (!picture_size(ext, bytes, width, height)) return fail(std::string(base) + " is not the picture its name says (SC-1)");
        if (width > max_side || height > max_side) {
            char text[96];
            std::snprintf(text, sizeof text, " is %u x %u: a picture is at most %u a side (SC-2)", width, height, max_side);
            return fail(std::string(base) + text);
        }
    } else if (library == kSound && size > kMaxSoundBytes) {
        return fail(std::string(base) + " is over 8 MB: too long a sound (SC-2)");
    }
    return true;
}

}  // namespace

bool check_contents(const Pack& pack, std::span<const uint8_t> pack_bytes, std::string* error, uint32_t max_side) {
    for (const PackFile& f : pack.files)
        if (!check_file(static_cast<uint8_t>(f.library), f.key, f.offset, f.size, pack_bytes, error, max_side))
            return false;
    return true;
}

}  // namespace lkv::pack
