/*
 * Runs a server's packs through load, rule check, manifest comparison, lay-out and model check,
 * and stops at the first step that fails. The steps that report a detail put it in `why`, which
 * ends the player's sentence. Two lambdas undo the work: drop_folder the folder on disk, fail the
 * set in `out`.
 */
#include "Game/Packs/server_check.h"

#include "Game/Data/Archives/client_folder.h"
#include "Game/Packs/base_names.h"
#include "Game/Packs/layout.h"
#include "Game/Packs/manifest.h"
#include "Game/Packs/model_checks.h"
#include "Game/Packs/pack_set.h"

namespace lkv::pack {

bool check_server_packs(const std::vector<std::filesystem::path>& paths, const eng::json::Value& manifest,
                        kv1::data::ClientFolder& folder, const BaseIndex& base, const std::filesystem::path& mounted,
                        Registry::Set& out, std::string* error) {
    out = Registry::Set{};
    // `out` is emptied again because read_manifest may have filled it before a later step failed;
    // `error` may be null.
    const auto fail = [&](std::string text) {
        out = Registry::Set{};
        if (error) *error = std::move(text);
        return false;
    };
    // The client folder lets go of the pack folder first, so it does not point at a removed tree.
    const auto drop_folder = [&] {
        folder.set_pack_folder({});
        remove_tree(mounted);
    };
    std::vector<LoadedPack> packs;
    std::string why;
    if (!load_pack_files(paths, packs, &why)) {
        drop_folder();
        return fail("One of this server's packs is broken: " + why);
    }
    if (!check_all(packs, base.built() ? base.lookup() : BaseNameLookup{}, &why)) {
        drop_folder();
        return fail("This server's packs break the rules: " + why);
    }
    const eng::json::Value rebuilt = manifest_of(packs);
    if (!rebuilt.equals(manifest)) {
        drop_folder();
        return fail("This server's manifest does not describe its packs.");
    }
    if (!read_manifest(rebuilt, out, &why)) {
        drop_folder();
        return fail("This server's packs break the rules: " + why);
    }
    bool ok = lay_out(mounted, packs, &why);
    // check_models works through the client folder, so the pack folder must be set before it runs.
    if (ok) {
        folder.set_pack_folder(mounted);
        ok = check_models(folder, out, &why);
    }
    if (!ok) {
        drop_folder();
        return fail("This server's packs cannot be used: " + why);
    }
    return true;
}

}  // namespace lkv::pack
