#pragma once
// How often the base game's own file names and picture stems occur in each pack library, so that a
// pack file the game could mistake for a base file is found with two hash look-ups.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "Game/Packs/pack.h"

namespace kv1::data {
class ClientFolder;
}

namespace lkv::pack {

// Base files of the library whose file name equals the name asked about, and base pictures whose
// stem equals its stem.
struct BaseNames {
    uint64_t files = 0;
    uint64_t pictures = 0;
};

class BaseIndex {
public:
    BaseIndex() = default;

    // Counts the base archives' entries, each library from empty; entries of mounted pack
    // archives are left out. A library that cannot be listed adds nothing.
    void build(const kv1::data::ClientFolder& folder);
    bool built() const { return built_; }

    // Letters match in any ASCII case; folders play no part. 0 and 0 for a library above 6.
    BaseNames names_of(Library library, std::string_view name) const;
    // Answers with names_of of this index; valid while the index lives.
    std::function<BaseNames(Library, std::string_view)> lookup() const;

private:
    struct Counts {
        std::unordered_map<std::string, uint32_t> files;
        std::unordered_map<std::string, uint32_t> stems;
    };
    std::array<Counts, kLibraryCount> libraries_;
    bool built_ = false;
};

}  // namespace lkv::pack
