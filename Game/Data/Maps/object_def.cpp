/*
 * Builds object definitions from mesh files and a bracket-keyed property text, and caches them by
 * lowered name. The text helpers all rest on osf_find, which gives the place of a value in the
 * text. On a cache miss the loader reads the object's own meshes first, then the text, which sets
 * the surface and drawing switches, may name another mesh and lists the textures. The order
 * counts, because the texture frames and the billboard check depend on the mesh found before them.
 */
#include "Game/Data/Maps/object_def.h"

#include <algorithm>

#include "Engine/Core/strings.h"
#include "Game/Data/Archives/keys.h"
#include "Game/Data/Maps/map_loader.h"

namespace kv1::data {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool same_key(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Case counts here, so callers pass lowered text. A text shorter than the prefix simply compares
// unequal.
bool starts(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool is_blank(char c) { return c == '\0' || c == '\t' || c == ' '; }

// A present, non-empty value is on unless it starts with "0"; a present empty one is off.
std::optional<bool> osf_switch(std::string_view text, std::string_view key) {
    // The empty optional lets callers tell a missing key from one that is switched off.
    auto value = osf_value(text, key);
    if (!value) return std::nullopt;
    return !value->empty() && (*value)[0] != '0';
}

// Leading "-" and digits; 0 without digits or beyond 32 bits.
int32_t leading_int(std::string_view text) {
    size_t i = 0;
    bool negative = i < text.size() && text[i] == '-';
    if (negative) ++i;
    int64_t v = 0;
    size_t digits = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        v = v * 10 + (text[i] - '0');
        // The bound is one above INT32_MAX so that "-2147483648" gets through; the same digits
        // without the sign become 0 in the last line.
        if (v > 2147483648LL) return 0;
        ++i;
    }
    if (i == digits) return 0;
    if (negative) v = -v;
    return v >= INT32_MIN && v <= INT32_MAX ? int32_t(v) : 0;
}

}  // namespace

// Gives the value as a begin and end offset into the whole text, equal when the value is empty.
// The bracket must be the first character of its line, and the first line with the key decides: if
// it has no colon the result is empty, even when a later line repeats the key.
std::optional<std::pair<size_t, size_t>> osf_find(std::string_view text, std::string_view key) {
    size_t line = 0;
    while (line < text.size()) {
        size_t end = text.find('\n', line);
        if (end == std::string_view::npos) end = text.size();
        std::string_view l = text.substr(line, end - line);
        size_t start = line;
        line = end + 1;
        if (l.empty() || l[0] != '[') continue;
        size_t close = l.find(']');
        if (close == std::string_view::npos) continue;
        if (!same_key(l.substr(1, close - 1), key)) continue;
        size_t colon = l.find(':', close + 1);
        if (colon == std::string_view::npos) return std::nullopt;
        size_t b = colon + 1, e = l.size();
        // The carriage return goes first because is_blank does not count it. For "[A]: 5\r" at
        // offset 0 the range starts as 4 to 7, loses the return and the space, and ends as 5 to 6.
        if (e > b && l[e - 1] == '\r') --e;
        while (b < e && is_blank(l[b])) ++b;
        while (e > b && is_blank(l[e - 1])) --e;
        return std::make_pair(start + b, start + e);
    }
    return std::nullopt;
}

std::optional<std::string> osf_value(std::string_view text, std::string_view key) {
    auto range = osf_find(text, key);
    if (!range) return std::nullopt;
    return std::string(text.substr(range->first, range->second - range->first));
}

ResultOf<std::string> osf_text(std::span<const uint8_t> bytes) {
    std::string text(bytes.begin(), bytes.end());
    // The key must be there with its colon, but its value may be empty.
    if (!osf_find(text, "Object Data Name")) return Result::malformed_record;
    return text;
}

CrashData osf_crash_data(std::string_view text) {
    CrashData out;
    auto value = osf_value(text, "Crash_Data");
    if (value && !value->empty()) {
        out.present = true;
        out.value = (*value)[0] != '0';
    }
    return out;
}

// The count is an upper limit: the end of the text or a line starting with a bracket ends the list
// early, without an error.
std::vector<std::string> osf_mapping_sources(std::string_view text) {
    std::vector<std::string> names;
    auto range = osf_find(text, "Mapping Source Count");
    if (!range) return names;
    int32_t count = leading_int(text.substr(range->first, range->second - range->first));
    if (count <= 0) return names;
    // Names start on the line after the count; anything else on the count's own line is passed
    // over.
    size_t line = text.find('\n', range->second);
    if (line == std::string_view::npos) return names;
    ++line;
    while (line < text.size() && names.size() < size_t(count)) {
        size_t end = text.find('\n', line);
        if (end == std::string_view::npos) end = text.size();
        std::string_view l = text.substr(line, end - line);
        line = end + 1;
        while (!l.empty() && (is_blank(l.back()) || l.back() == '\r')) l.remove_suffix(1);
        while (!l.empty() && is_blank(l.front())) l.remove_prefix(1);
        if (l.empty()) continue;
        if (l[0] == '[') break;
        names.emplace_back(l);
    }
    return names;
}

bool is_ladder_name(std::string_view text) { return eng::to_lower(text).find("ladder") != std::string::npos; }

// Tries the object's own folder first, in the library and then among loose files, and only then
// the name alone, so a texture beside the object wins over one of the same name elsewhere. If all
// fail, the slot has no handle but still carries the lowered name as its key.
TextureSlot resolve_mapping_source(std::string_view folder, const MapLoader& loader, std::string_view name) {
    const AssetLibrary* library = loader.library();
    std::optional<EntryHandle> found;
    if (!folder.empty()) {
        std::string key = std::string(folder) + "/" + std::string(name);
        auto exact = library->find_checked(key);
        if (exact) found = exact.value;
        if (!found) found = loader.folder().find_loose(Kind::area, key);
    }
    if (!found) found = loader.folder().find_by_name(Kind::area, name, "object/");
    if (!found) found = loader.folder().find_loose(Kind::area, name);
    TextureSlot slot;
    if (found) {
        slot.key = library->entry_key(*found);
        slot.handle = found;
    } else {
        slot.key = eng::to_lower(name);
    }
    return slot;
}

// Each definition sits behind its own pointer, so a returned reference stays good when the cache
// grows. A name without any files is cached too and is not searched for again.
ObjectDef& MapLoader::object_def(std::string_view name) {
    std::string key = eng::to_lower(name);
    auto it = objects_.find(key);
    if (it != objects_.end()) return *it->second;
    auto def = std::make_unique<ObjectDef>();
    def->name = key;
    read_object_def(*def);
    return *objects_.emplace(key, std::move(def)).first->second;
}

void MapLoader::read_object_def(ObjectDef& def) {
    const std::string& key = def.name;
    const bool drawn = wants(map_part_drawn), collision = wants(map_part_collision);
    // A failed read and an invalid block both come back empty, so an empty render below means that
    // no usable mesh was found.
    auto read_block = [&](EntryHandle handle) -> std::optional<MeshBlock> {
        auto bytes = library_->read(handle);
        if (!bytes) return std::nullopt;
        MeshBlock block = read_mesh_block(bytes.value);
        if (!block.valid) return std::nullopt;
        return block;
    };

    std::string folder;
    bool mesh_file = false;
    if (auto val = folder_.find_by_name(Kind::area, key + ".val", "object/")) {
        folder = entry_folder(library_->entry_key(*val));
        def.status = "val unread";
        mesh_file = true;
        // The drawn mesh is read for collision alone as well.
        if (drawn || collision) def.render = read_block(*val);
    }
    if (collision) {
        if (auto val = folder_.find_by_name(Kind::area, key + "_c.val", "object/")) def.collision = read_block(*val);
    }

    std::string text;
    bool have_text = false;
    if (auto osf = folder_.find_by_name(Kind::area, key + ".osf", "object/")) {
        auto bytes = library_->read(*osf);
        if (bytes) {
            auto checked = osf_text(bytes.value);
            if (checked) {
                text = std::move(checked.value);
                have_text = true;
                // The folder of the mesh file wins; the text's folder serves only when there is no
                // mesh file. Textures and a mesh named in the text are looked up there first.
                if (!mesh_file) folder = entry_folder(library_->entry_key(*osf));
            }
        }
    }

    if (have_text) {
        CrashData crash = osf_crash_data(text);
        // Only a value starting with "0" turns collision off; a missing or empty one leaves it on.
        def.collidable = !(crash.present && !crash.value);
        std::string type = osf_value(text, "Object_Type").value_or("");
        std::string lowered = eng::to_lower(type);
        if (starts(lowered, "ladder")) def.surface = SurfaceClass::ladder;
        else if (starts(lowered, "metal")) def.surface = SurfaceClass::metal;
        else if (starts(lowered, "wood")) def.surface = SurfaceClass::wood;
        else if (starts(lowered, "glass")) def.surface = SurfaceClass::glass;
        else if (starts(lowered, "mud")) def.surface = SurfaceClass::dirt;
        else if (starts(lowered, "water")) def.surface = SurfaceClass::water;
        else def.surface = SurfaceClass::concrete;
        def.emitter = starts(lowered, "particle") || starts(lowered, "light");
        // The longer prefix is tested first, since "billboard_fix_y" also starts with "billboard".
        def.billboard = starts(lowered, "billboard_fix_y") ? 2 : (starts(lowered, "billboard") ? 1 : 0);
        if (def.status == "no files") def.status = "osf only: " + (type.empty() ? std::string("no type") : type);

        std::vector<std::string> names = osf_mapping_sources(text);

        if (!def.render && (drawn || collision)) {
            std::string value = osf_value(text, "Object Data Name").value_or("");
            while (!value.empty() && (is_blank(value.back()) || value.back() == '\r')) value.pop_back();
            size_t lead = 0;
            while (lead < value.size() && value[lead] == ' ') ++lead;
            value = eng::to_lower(value.substr(lead));
            // The object's own mesh name was already tried above, so only a different name is
            // worth a search.
            if (value != key + ".val") {
                std::optional<EntryHandle> found;
                auto exact = library_->find_checked(folder + "/" + value);
                if (exact) found = exact.value;
                if (!found) found = folder_.find_by_name(Kind::area, value, "object/");
                if (found) {
                    def.status = "val unread";
                    def.render = read_block(*found);
                    // Five characters leave at least one before the four cut off: "rock.val"
                    // becomes "rock_c.val". A collision mesh found under the object's own name is
                    // kept.
                    if (!def.collision && collision && value.size() >= 5) {
                        auto c = library_->find_checked(folder + "/" + value.substr(0, value.size() - 4) + "_c.val");
                        if (c) def.collision = read_block(c.value);
                    }
                }
            }
        }

        bool transparent = osf_switch(text, "TransParent").value_or(false);
        auto zwrite = osf_switch(text, "ZWriteEnable");
        auto light = osf_switch(text, "LightEnable");
        // Depth writing is dropped only for a transparent object whose text turns it off outright;
        // a missing key changes nothing. The light switch below works the same way.
        def.no_depth_write = transparent && zwrite && !*zwrite;
        def.unlit = light && !*light;

        if (drawn && !names.empty()) {
            def.texture = resolve_mapping_source(folder, *this, names[0]);
            // Slots are filled only when both the mesh and the list have at least two frames, and
            // slot 0 repeats the main texture. With 5 frames and 3 names there are 3 slots.
            if (def.render && def.render->texture_frames >= 2 && names.size() >= 2) {
                size_t n = std::min<size_t>(def.render->texture_frames, names.size());
                def.slots.push_back(def.texture);
                for (size_t i = 1; i < n; ++i) def.slots.push_back(resolve_mapping_source(folder, *this, names[i]));
            }
        }

        if (def.billboard != 0) {
            // The billboard mode stays only for a flat upright quad: four vertices, six indices,
            // at least 1 wide and high, and a depth of at most a twentieth of the smaller side. A
            // quad of 10 by 4 may be 0.2 deep. Without a mesh the mode is cleared.
            bool keep = false;
            if (def.render && def.render->vertices.size() == 4 && def.render->indices.size() == 6) {
                eng::Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
                for (const MeshVertex& v : def.render->vertices) widen(lo, hi, v.position);
                float ex = hi.x - lo.x, ey = hi.y - lo.y, ez = hi.z - lo.z;
                keep = ex >= 1.0f && ey >= 1.0f && ez <= 0.05f * std::min(ex, ey);
            }
            if (!keep) def.billboard = 0;
        }
    }

    // Runs last and outside the text branch, so it can overrule the surface from the type, needs
    // the texture key to be resolved, and also covers objects without a text.
    if (def.surface != SurfaceClass::ladder && (is_ladder_name(key) || is_ladder_name(def.texture.key)))
        def.surface = SurfaceClass::ladder;
}

}  // namespace kv1::data
