/*
 * Counts the base archives' file names and picture stems per library and answers how often a given
 * name occurs there. build fills two maps for each library and names_of reads them with the
 * lowered name; before build has run, it finds nothing. lookup wraps names_of in a function object
 * that reads the index at each call.
 */
#include "Game/Packs/base_names.h"

#include "Engine/Core/strings.h"
#include "Game/Data/Archives/client_folder.h"
#include "Game/Data/Archives/keys.h"
#include "Game/Packs/key_rules.h"

namespace lkv::pack {

namespace {

// The asset kind whose base archives a pack library stands beside.
constexpr std::array<kv1::data::Kind, kLibraryCount> kKinds = {
    kv1::data::Kind::area,  kv1::data::Kind::weapon, kv1::data::Kind::force, kv1::data::Kind::sound,
    kv1::data::Kind::effect, kv1::data::Kind::lobby, kv1::data::Kind::menu,
};

// Text before the last ".", the whole name without one.
std::string_view stem_of(std::string_view name) {
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

uint32_t count_in(const std::unordered_map<std::string, uint32_t>& map, const std::string& key) {
    const auto it = map.find(key);
    return it == map.end() ? 0 : it->second;
}

}  // namespace

void BaseIndex::build(const kv1::data::ClientFolder& folder) {
    for (uint32_t i = 0; i < kLibraryCount; ++i) {
        Counts& counts = libraries_[i];
        counts.files.clear();
        counts.stems.clear();
        for (const auto& [key, handle] : folder.list(kKinds[i], {}, {})) {
            if (folder.is_pack_archive(kKinds[i], kv1::data::handle_archive(handle))) continue;
            std::string name = kv1::data::entry_file_name(key);
            // The stem is copied out first, because the next line moves the name away.
            if (is_picture_name(name)) ++counts.stems[std::string(stem_of(name))];
            ++counts.files[std::move(name)];
        }
    }
    built_ = true;
}

BaseNames BaseIndex::names_of(Library library, std::string_view name) const {
    const auto i = static_cast<uint32_t>(library);
    // An enum can hold a cast number outside its names, so the value is checked before it serves
    // as an index.
    if (i >= kLibraryCount) return {};
    const Counts& counts = libraries_[i];
    const std::string lowered = eng::to_lower(name);
    BaseNames out;
    out.files = count_in(counts.files, lowered);
    // The name asked about need not be a picture itself: a bare "readme" finds "readme.bmp".
    out.pictures = count_in(counts.stems, std::string(stem_of(lowered)));
    return out;
}

std::function<BaseNames(Library, std::string_view)> BaseIndex::lookup() const {
    // Captures the index's address, so a rebuild shows in later answers, but the index must stay
    // where it is while the function is in use.
    return [index = this](Library library, std::string_view name) { return index->names_of(library, name); };
}

}  // namespace lkv::pack
