// libFuzzer target: any bytes, read as a manifest, either fail with a message or fill a set, and
// read the same once sent through their compact text; the same bytes as a pack's definitions give
// a manifest whose text is the same on every writing and reads back to an equal document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Engine/Core/json.h"
#include "Game/Packs/manifest.h"
#include "Game/Packs/pack.h"

namespace {

using eng::json::Value;

struct Outcome {
    bool ok = false;
    std::string error;
    size_t counts[4] = {};
};

Outcome read(const Value& manifest) {
    Outcome o;
    lkv::pack::Registry::Set set;
    o.ok = lkv::pack::read_manifest(manifest, set, &o.error);
    if (!o.ok && o.error.empty()) std::abort();  // a refusal always says why
    if (o.ok && !o.error.empty()) std::abort();
    o.counts[0] = set.weapons.size();
    o.counts[1] = set.forces.size();
    o.counts[2] = set.parts.size();
    o.counts[3] = set.maps.size();
    for (size_t i = 1; i < set.weapons.size(); ++i)
        if (set.weapons[i - 1].number > set.weapons[i].number) std::abort();
    return o;
}

bool same(const Outcome& a, const Outcome& b) {
    return a.ok == b.ok && a.error == b.error && a.counts[0] == b.counts[0] && a.counts[1] == b.counts[1] &&
           a.counts[2] == b.counts[2] && a.counts[3] == b.counts[3];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    Value manifest;
    if (eng::json::parse(text, manifest, nullptr, 64)) {
        const Outcome first = read(manifest);
        Value sent;
        if (!eng::json::parse(manifest.dump(), sent, nullptr, 64)) std::abort();
        if (!same(first, read(sent))) std::abort();
    }

    lkv::pack::Pack pack;
    pack.id = "fz_pack";
    pack.version = 7;
    pack.definitions = std::string(text);
    const lkv::pack::ManifestPack packs[2] = {{&pack, std::string(64, 'a')}, {&pack, std::string(64, 'b')}};
    const uint32_t sizes[2] = {static_cast<uint32_t>(size), 1};
    const Value written = lkv::pack::write_manifest(packs, sizes);
    const std::string once = written.dump();
    if (lkv::pack::write_manifest(packs, sizes).dump() != once) std::abort();
    Value back;
    if (!eng::json::parse(once, back, nullptr, 64)) std::abort();
    if (!back.equals(written) || !written.equals(back)) std::abort();
    if (!same(read(written), read(back))) std::abort();
    return 0;
}
