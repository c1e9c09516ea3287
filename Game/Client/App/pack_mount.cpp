/*
 * Swaps a server's packs into the running game and out again. A mount stops the readers, takes out
 * what was there, checks the new packs into a fresh folder, installs the result and starts the
 * readers again. take_out() is the step shared with unmount() and relies on its caller having
 * stopped the readers. A server without packs only raises a flag, and the packs stay in until
 * unmount() is called. The generation rises by one for each removal and each install.
 */
#include "Game/Client/App/pack_mount.h"

#include "Engine/Core/files.h"
#include "Engine/Core/log.h"
#include "Game/Data/Archives/client_folder.h"
#include "Game/Packs/layout.h"
#include "Game/Packs/server_check.h"

namespace lkv {

namespace fs = std::filesystem;

PackMount::PackMount(PackMountHost host) : host_(std::move(host)) {}

PackMount::~PackMount() {
    // Nothing may read the lay-out once the mount is gone; the readers went before the owner.
    if (!mounted_.empty()) {
        // The client folder lets go of the path before the tree is deleted, so it never points at
        // files that are being removed.
        if (host_.folder) host_.folder->set_pack_folder({});
        pack::remove_tree(mounted_);
    }
}

// Either half counts, so a filled registry is still taken out when there is no lay-out folder.
bool PackMount::mounted() const { return !mounted_.empty() || (host_.registry && !host_.registry->empty()); }

void PackMount::refuse(std::string reason, std::string* error) {
    eng::log::print(eng::log::warn, "Packs: refused: %s", reason.c_str());
    if (error) *error = std::move(reason);
}

bool PackMount::mount(const std::vector<fs::path>& paths, const eng::json::Value& manifest,
                      const std::string& manifest_id, std::string* error) {
    if (paths.empty()) {
        // A server without packs: back to the base game on the next frame, before content is used.
        if (mounted()) remount_ = true;
        return true;
    }
    // Asked before anything is stopped or taken out, so this refusal leaves the packs already
    // mounted in place.
    if (host_.loader_done && !host_.loader_done()) {
        refuse("The game is still starting: join again in a moment.", error);
        return false;
    }
    remount_ = false;
    if (host_.stop_readers) host_.stop_readers();
    // From here on a failure ends in the base game, not in the previous packs.
    take_out();
    // Built once and kept for later mounts. It has to come after take_out(), which clears the pack
    // folder, so that no pack's names are indexed as the base game's.
    if (!base_.built()) base_.build(*host_.folder);

    // A folder of this mount's own, made exclusively and private, so nothing already there is
    // used or removed.
    const fs::path cache = host_.cache_folder ? host_.cache_folder() : fs::path();
    const fs::path parent = cache.empty() ? fs::path() : cache.parent_path() / "mounted";
    std::error_code ec;
    if (!parent.empty()) fs::create_directories(parent, ec);
    fs::path folder = eng::fs::make_private_folder(parent, "");
    pack::Registry::Set set;
    // This text stands only when the folder could not be made, because the check is then skipped.
    // Otherwise the check is given it to fill in, and its text is shown without the prefix added
    // below.
    std::string why = "the packs' folder cannot be made";
    const bool ok = !folder.empty() &&
                    pack::check_server_packs(paths, manifest, *host_.folder, base_, folder, set, &why);
    if (!ok) {
        if (folder.empty()) why = "This server's packs cannot be used: " + why;
        if (host_.start_readers) host_.start_readers();
        refuse(std::move(why), error);
        return false;
    }
    mounted_ = std::move(folder);
    eng::log::print(eng::log::info, "Packs: mounted %zu (%zu weapons, %zu characters, %zu parts, %zu maps), manifest %s",
                    paths.size(), set.weapons.size(), set.forces.size(), set.parts.size(), set.maps.size(),
                    manifest_id.substr(0, 12).c_str());
    set.text = manifest_id;
    // The set is moved away here, so the log line above must read its counts first. The registry
    // is filled before the callback, which may list content, and the readers start last.
    host_.registry->install(std::move(set));
    if (host_.content_changed) host_.content_changed();
    if (host_.generation) host_.generation->fetch_add(1);
    if (host_.start_readers) host_.start_readers();
    return true;
}

void PackMount::unmount() {
    // Cleared even when nothing is mounted, so an old request cannot linger.
    remount_ = false;
    if (!mounted()) return;
    if (host_.stop_readers) host_.stop_readers();
    take_out();
    if (host_.start_readers) host_.start_readers();
}

void PackMount::take_out() {
    if (!mounted()) return;
    eng::log::print(eng::log::info, "Packs: unmounted");
    host_.registry->reset();
    host_.folder->set_pack_folder({});
    pack::remove_tree(mounted_);
    mounted_.clear();
    if (host_.content_changed) host_.content_changed();
    if (host_.generation) host_.generation->fetch_add(1);
}

}  // namespace lkv
