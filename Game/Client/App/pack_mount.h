#pragma once
// A server's packs mounted into the game and taken out again, with no window or device: the
// check, a lay-out folder of this mount's own, the owner's pack registry and the client folder's
// pack folder, and the owner's callbacks around every change. Main thread only.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Engine/Core/json.h"
#include "Game/Packs/base_names.h"
#include "Game/Rules/pack_registry.h"

namespace kv1::data {
class ClientFolder;
}

namespace lkv {

struct PackMountHost {
    kv1::data::ClientFolder* folder = nullptr;
    pack::Registry* registry = nullptr;
    std::atomic<uint32_t>* generation = nullptr;
    // The session's cache folder: lay-outs go into "mounted" beside it.
    std::function<std::filesystem::path()> cache_folder;
    std::function<bool()> loader_done;
    // Destroys whatever reads content from other threads (the match world, the model stage).
    std::function<void()> stop_readers;
    // Content changed: forget what was built from it (sounds) and list the maps again.
    std::function<void()> content_changed;
    // Makes the readers stopped above again.
    std::function<void()> start_readers;
};

class PackMount {
public:
    explicit PackMount(PackMountHost host);
    ~PackMount();
    PackMount(const PackMount&) = delete;
    PackMount& operator=(const PackMount&) = delete;

    // The session's packs callback: no paths for a server without packs.
    bool mount(const std::vector<std::filesystem::path>& paths, const eng::json::Value& manifest,
               const std::string& manifest_id, std::string* error);
    void unmount();
    // Logs the refusal and hands the reason back as the callback's error text.
    static void refuse(std::string reason, std::string* error);

    bool remount_requested() const { return remount_; }
    // Back to the base game on the next frame, when anything is mounted (a recording's packs).
    void request_remount() {
        if (mounted()) remount_ = true;
    }
    bool mounted() const;
    const std::filesystem::path& mounted_folder() const { return mounted_; }

private:
    // Back to the base game with the readers already stopped.
    void take_out();

    PackMountHost host_;
    std::filesystem::path mounted_;
    pack::BaseIndex base_;
    bool remount_ = false;
};

}  // namespace lkv
